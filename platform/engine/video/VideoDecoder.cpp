/*
 * Decodes the video stream of a file frame by frame and writes the current picture as RGBA into a
 * Texture. Opening loads the libraries, opens file and codec and decodes the first frame, so a
 * decoder that was handed out already holds a picture. Next() is the centre: it takes frames from
 * the codec, feeds it packets when it runs dry and drains it when the data ends; seeking repeats
 * it until the wanted index is reached. The read state decides what Next() may still do, and a
 * seek that repositions the file resets it. Converting to RGBA waits until a picture is written
 * out.
 */
#include "platform/engine/video/VideoDecoder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <system_error>
#include <tuple>

#include "platform/engine/core/Log.h"
#include "platform/engine/video/LibavLoader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace Vantor::Engine {

namespace {

// libav's close and free functions take the address of a pointer and null it. Here that is the
// address of the by-value parameter, which is enough because the unique_ptr is letting go of its
// own copy anyway.
struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
// sws_freeContext takes the plain pointer, unlike the four above, and accepts null.
struct ScalerFreer {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFreer>;

// av_strerror writes a generic text even for a code it does not know, so the result is usable for
// every error.
std::string AvErrorText(int code) {
    std::array<char, AV_ERROR_MAX_STRING_SIZE> buffer{};
    av_strerror(code, buffer.data(), buffer.size());
    return buffer.data();
}

// libav writes its diagnostics to stderr by default; route warnings and worse into the engine log
// so headless runs and tests stay quiet and the lines can still be read.
void LibavLog(void* object, int level, const char* format, va_list args) {
    // libav's levels grow with verbosity: errors are 16, warnings 24, information 32. Greater than
    // AV_LOG_WARNING therefore means less important.
    if (level > AV_LOG_WARNING) return;
    std::array<char, 1024> line{};
    // libav reads and updates this flag to decide whether a line starts with the name of its
    // component. A fresh local makes every message start with it and leaves no state shared
    // between codec threads, which may log at the same time.
    int printPrefix = 1;
    av_log_format_line2(object, level, format, args, line.data(), line.size(), &printPrefix);
    // Text beyond the buffer's 1023 characters is cut off. The newline that libav messages usually
    // end in is removed, and a message that is nothing else is dropped.
    std::string text = line.data();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty()) Log::Debug("libav: " + text);
}

// The callback applies to the whole process, so it is set once however many videos open. It is
// itself a libav call and must come after LoadLibav() has succeeded.
void InstallLibavLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(LibavLog); });
}

// Takes an int because libav stores the format that way in both stream parameters and frames. The
// descriptor lookup rejects numbers this libav does not know before the scaler is asked about
// them.
bool IsUsableInputFormat(int format) {
    const auto pixelFormat = static_cast<AVPixelFormat>(format);
    return format != AV_PIX_FMT_NONE && av_pix_fmt_desc_get(pixelFormat) != nullptr &&
           sws_isSupportedInput(pixelFormat) > 0;
}

// Decoding reads packets; Draining has told the codec that no more will come and collects what it
// still holds; Exhausted answers every Next() with endStatus; Failed answers with Error.
// SeekBackTo() leads from any of them back to Decoding.
enum class ReadState { Decoding, Draining, Exhausted, Failed };

}  // namespace

// The packet and frames are allocated by the member initialisers through libav, so an Impl may be
// created only after LoadLibav() has succeeded. Any of these allocations can give null, which
// Open() checks before using them.
struct VideoDecoder::Impl {
    std::filesystem::path path;
    int threads = 1;
    FormatPtr format;
    CodecPtr codec;
    PacketPtr packet{av_packet_alloc()};
    // The picture being shown, whose index is currentFrame. `incoming` is what the codec writes
    // into.
    FramePtr current{av_frame_alloc()};
    FramePtr incoming{av_frame_alloc()};
    FramePtr rgba{av_frame_alloc()};
    ScalerPtr scaler;
    int scalerColorSpace = -1;
    int scalerRange = -1;
    // Owned by `format` and valid only as long as that is.
    AVStream* stream = nullptr;
    // Set by OpenCodec(), which refuses a rate that is not positive; the conversions between
    // frames and timestamps invert it and need it valid.
    AVRational frameRate{0, 1};
    int64_t startTime = 0;
    VideoInfo info;
    // -1 while there is no picture: before the first frame, and after a seek until a frame has
    // come out.
    int64_t currentFrame = -1;
    int64_t skipBefore = -1;  // while seeking: frames before this one are not shown
    ReadState state = ReadState::Decoding;
    // What Next() answers once the codec is drained: the stream's real end, or data that is not
    // there yet.
    DecodeStatus endStatus = DecodeStatus::EndOfStream;
    std::string error;

    Expected<void> OpenFile();
    Expected<void> OpenCodec();
    void ReadInfo();

    DecodeStatus Next();
    DecodeStatus Fail(std::string message);
    DecodeStatus FeedPacket();
    void BeginDrain(DecodeStatus status);
    DecodeStatus ClassifyReadFailure(int code);
    bool FileShorterThanIndex() const;

    DecodeStatus SeekTo(int64_t frame);
    bool CanDecodeForwardTo(int64_t frame) const;
    DecodeStatus SeekBackTo(int64_t frame);
    DecodeStatus DecodeForwardTo(int64_t frame);

    int64_t TimestampOf(int64_t frame) const;
    int64_t FrameOf(int64_t timestamp) const;
    bool Write(Texture& target);
    bool PrepareScaler(const AVFrame& frame);
    bool ConvertToRgba(const AVFrame& frame);
};

Expected<void> VideoDecoder::Impl::OpenFile() {
    // With an error_code the check answers false where it would otherwise throw, so an unreadable
    // path is reported as NOT_FOUND.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return Engine::Fail("NOT_FOUND", "file not found: " + path.string());
    }
    AVFormatContext* raw = nullptr;
    // On failure avformat_open_input frees the context itself.
    if (const int code = avformat_open_input(&raw, path.c_str(), nullptr, nullptr); code < 0) {
        if (code == AVERROR_INVALIDDATA) {
            return Engine::Fail("CORRUPT",
                                "not a video file (unknown or broken format): " + path.string());
        }
        return Engine::Fail("IO_ERROR", "cannot open " + path.string() + ": " + AvErrorText(code));
    }
    format.reset(raw);
    // Reads some packets, and may decode a few, to fill in parameters the header lacks.
    // OpenCodec() depends on the size and pixel format found here.
    if (const int code = avformat_find_stream_info(format.get(), nullptr); code < 0) {
        return Engine::Fail(
            "CORRUPT", "cannot read stream info of " + path.string() + ": " + AvErrorText(code));
    }
    // The two -1 arguments mean no preferred and no related stream, leaving the choice to libav.
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return Engine::Fail("CORRUPT", "no video stream in " + path.string());
    stream = format->streams[index];
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* other = format->streams[i];
        if (other == stream) continue;
        // Only the picture is decoded; discarded streams are skipped by the demuxer.
        other->discard = AVDISCARD_ALL;
        if (other->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ++info.audioTrackCount;
    }
    return {};
}

// Needs the stream chosen by OpenFile(). Threads and time base have to be set before
// avcodec_open2(), which starts the codec with them.
Expected<void> VideoDecoder::Impl::OpenCodec() {
    const AVCodecParameters* parameters = stream->codecpar;
    // An index without a decodable key frame leaves the pixel format unknown; the scaler must
    // never see that.
    if (parameters->width <= 0 || parameters->height <= 0 ||
        !IsUsableInputFormat(parameters->format)) {
        return Engine::Fail("INCOMPLETE", "no complete key frame yet in " + path.string());
    }
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    if (decoder == nullptr) {
        return Engine::Fail(
            "UNSUPPORTED", std::string("no decoder for ") + avcodec_get_name(parameters->codec_id));
    }
    codec.reset(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), parameters) < 0) {
        return Engine::Fail("UNSUPPORTED", "cannot set up the decoder");
    }
    codec->pkt_timebase = stream->time_base;
    if (threads > 1) {
        codec->thread_count = threads;
        codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
    if (const int code = avcodec_open2(codec.get(), decoder, nullptr); code < 0) {
        return Engine::Fail("UNSUPPORTED", "cannot open the decoder: " + AvErrorText(code));
    }
    // The rate can come from the container or from the codec. A zero in it would end up as a
    // divisor in every frame calculation, so such a file is refused.
    frameRate = av_guess_frame_rate(format.get(), stream, nullptr);
    if (frameRate.num <= 0 || frameRate.den <= 0) {
        return Engine::Fail("CORRUPT", "unknown frame rate in " + path.string());
    }
    return {};
}

// Runs after OpenCodec() because it needs the frame rate. The count comes from the first source
// available: the container's own number, the stream's duration, then the whole file's duration. A
// duration of 128000 ticks of 1/12800 s is 10 s, which at 25 frames per second gives 250. With
// none of them the count keeps its initial value.
void VideoDecoder::Impl::ReadInfo() {
    startTime = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    info.width = stream->codecpar->width;
    info.height = stream->codecpar->height;
    info.frameRate = av_q2d(frameRate);
    if (stream->nb_frames > 0) {
        info.frameCount = stream->nb_frames;
    } else if (stream->duration != AV_NOPTS_VALUE) {
        info.frameCount = av_rescale_q(stream->duration, stream->time_base, av_inv_q(frameRate));
    } else if (format->duration != AV_NOPTS_VALUE) {
        info.frameCount = av_rescale_q(format->duration, AV_TIME_BASE_Q, av_inv_q(frameRate));
    }
}

// At 25 frames per second and a time base of 1/12800 s a frame lasts 512 ticks, so frame 10 of a
// stream starting at 0 is at 5120.
int64_t VideoDecoder::Impl::TimestampOf(int64_t frame) const {
    return startTime + av_rescale_q(frame, av_inv_q(frameRate), stream->time_base);
}

// The inverse of TimestampOf(), rounded to the nearest frame, so a slightly uneven timestamp still
// finds its index: with the same numbers 5100 is 9.96 frames and becomes 10.
int64_t VideoDecoder::Impl::FrameOf(int64_t timestamp) const {
    return av_rescale_q(timestamp - startTime, stream->time_base, av_inv_q(frameRate));
}

// Inside Impl this hides the namespace's function of the same name, which is why the opening steps
// write Engine::Fail. The failure lasts: Next() keeps answering Error until a seek resets the
// state.
DecodeStatus VideoDecoder::Impl::Fail(std::string message) {
    error = std::move(message);
    state = ReadState::Failed;
    return DecodeStatus::Error;
}

// Each round asks the codec for a frame first and reads a packet only when it has none, because
// one packet may yield no frame yet or several may be waiting. Unless the answer is Ok, the shown
// picture and its index stay as they were.
DecodeStatus VideoDecoder::Impl::Next() {
    for (;;) {
        switch (state) {
            case ReadState::Exhausted:
                return endStatus;
            case ReadState::Failed:
                return DecodeStatus::Error;
            default:
                break;
        }
        const int code = avcodec_receive_frame(codec.get(), incoming.get());
        if (code == 0) {
            // Receiving unreferences its target first, so the shown frame lives in a second one
            // and survives a call that finds no data.
            av_frame_unref(current.get());
            av_frame_move_ref(current.get(), incoming.get());
            // The index comes from the timestamp, so it stays right across gaps and seeks. A frame
            // without one counts as following the previous frame.
            const int64_t pts = current->best_effort_timestamp;
            currentFrame = pts != AV_NOPTS_VALUE ? FrameOf(pts) : currentFrame + 1;
            return DecodeStatus::Ok;
        }
        // After the draining signal no more packets may be sent, so a codec asking for input then
        // counts as finished too. The next round returns endStatus.
        if (code == AVERROR_EOF || (code == AVERROR(EAGAIN) && state == ReadState::Draining)) {
            state = ReadState::Exhausted;
            continue;
        }
        if (code != AVERROR(EAGAIN)) return Fail("cannot decode a frame: " + AvErrorText(code));
        // Ok means only that the codec should be asked again: a packet was sent or passed over, or
        // draining began.
        if (const DecodeStatus fed = FeedPacket(); fed != DecodeStatus::Ok) return fed;
    }
}

DecodeStatus VideoDecoder::Impl::FeedPacket() {
    const int code = av_read_frame(format.get(), packet.get());
    // A packet of the picture stream that the demuxer marks as corrupt is taken as the place where
    // the written data ends, not as a decoding error. The flags are looked at only if the read
    // succeeded.
    const bool truncated = code >= 0 && (packet->flags & AV_PKT_FLAG_CORRUPT) != 0 &&
                           packet->stream_index == stream->index;
    if (code < 0 || truncated) {
        av_packet_unref(packet.get());
        const DecodeStatus status = truncated ? DecodeStatus::OutOfData : ClassifyReadFailure(code);
        if (status == DecodeStatus::Error) {
            return Fail("cannot read " + path.string() + ": " + AvErrorText(code));
        }
        BeginDrain(status);
        return DecodeStatus::Ok;
    }
    if (packet->stream_index != stream->index) {
        av_packet_unref(packet.get());
        return DecodeStatus::Ok;
    }
    // On the way to a seek target, pictures nothing refers to need not be decoded at all.
    const bool skippable =
        skipBefore >= 0 && packet->pts != AV_NOPTS_VALUE && FrameOf(packet->pts) < skipBefore;
    // Set for every packet, so normal decoding resumes by itself at the target. On the way to
    // frame 100, an unreferenced picture 98 is dropped, while pictures that others refer to are
    // still decoded and 100 itself is never skipped.
    codec->skip_frame = skippable ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    // Next() comes here only after the codec asked for input, so it has room for this packet.
    const int sent = avcodec_send_packet(codec.get(), packet.get());
    av_packet_unref(packet.get());
    // A damaged packet in the middle of a file costs a frame, not the clip.
    if (sent < 0 && sent != AVERROR_INVALIDDATA) {
        return Fail("cannot decode a packet: " + AvErrorText(sent));
    }
    return DecodeStatus::Ok;
}

// The frames still inside the decoder are complete ones; hand them out before reporting the end.
void VideoDecoder::Impl::BeginDrain(DecodeStatus status) {
    // The null packet is libav's signal that the input has ended. The codec then refuses further
    // packets until it is flushed, which SeekBackTo() does.
    endStatus = status;
    state = ReadState::Draining;
    avcodec_send_packet(codec.get(), nullptr);
}

// The size is checked first because reading past the end of a growing file can show up as a normal
// end or as a read error; both then mean that data is missing.
DecodeStatus VideoDecoder::Impl::ClassifyReadFailure(int code) {
    if (FileShorterThanIndex()) return DecodeStatus::OutOfData;
    return code == AVERROR_EOF ? DecodeStatus::EndOfStream : DecodeStatus::Error;
}

// A file whose index (read from its header) points past its current size is still being written.
bool VideoDecoder::Impl::FileShorterThanIndex() const {
    // The largest end over all entries counts, as the last entry need not lie furthest back in the
    // file. An entry at 900000 of 20000 bytes needs 920000; a file of 800000 is then too short.
    // Without an index `needed` stays 0 and no file is too short.
    const int count = avformat_index_get_entries_count(stream);
    int64_t needed = 0;
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
        needed = std::max(needed, entry->pos + entry->size);
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // `ec` must be tested first: on failure file_size() returns the largest unsigned value, which
    // the cast turns into -1, and that would look like a short file.
    return !ec && static_cast<int64_t>(size) < needed;
}

// A negative frame is treated as 0. On Ok the current frame can lie after the wanted one, if no
// picture has exactly that index.
DecodeStatus VideoDecoder::Impl::SeekTo(int64_t frame) {
    frame = std::max<int64_t>(frame, 0);
    // A failed decoder is not answered early even if it still holds the wanted frame, so asking
    // for it again restarts the decoding.
    if (frame == currentFrame && state != ReadState::Failed) return DecodeStatus::Ok;
    skipBefore = frame;
    const DecodeStatus status =
        CanDecodeForwardTo(frame) ? DecodeForwardTo(frame) : SeekBackTo(frame);
    // Cleared on success and failure alike, so that it acts only within this seek.
    skipBefore = -1;
    return status;
}

// Decoding on is chosen when a seek would land no further ahead than the next frame. At frame 40
// with 60 wanted, a key frame at 30 means decoding on, while one at 48 makes seeking cheaper,
// since 41 to 47 need not be decoded.
bool VideoDecoder::Impl::CanDecodeForwardTo(int64_t frame) const {
    if (state != ReadState::Decoding || frame <= currentFrame) return false;
    const int key = av_index_search_timestamp(stream, TimestampOf(frame), AVSEEK_FLAG_BACKWARD);
    // Without an index, only the next few frames are worth decoding in place of a seek.
    if (key < 0) return frame - currentFrame <= 2;
    const AVIndexEntry* entry = avformat_index_get_entry(stream, key);
    return entry != nullptr && FrameOf(entry->timestamp) <= currentFrame + 1;
}

// Used for going back, for long jumps and for leaving the drained or failed state. From the first
// repositioning on, the old picture is gone: if no frame comes out, currentFrame stays -1 and
// Write() answers false.
DecodeStatus VideoDecoder::Impl::SeekBackTo(int64_t frame) {
    // Containers without a key-frame index can land after the wanted frame (or past the data);
    // such a landing is retried from one, two, then four seconds further back.
    const auto second = std::max<int64_t>(1, frameRate.num / frameRate.den);
    DecodeStatus status = DecodeStatus::Ok;
    for (int attempt = 0; attempt < 4; ++attempt) {
        // At 25 frames per second the four attempts go back 0, 25, 50 and 100 frames.
        const int64_t back = attempt == 0 ? 0 : second << (attempt - 1);
        // Aiming a second before the start makes index-less demuxers land on the first frame.
        const int64_t target = TimestampOf(frame >= back ? frame - back : -second);
        const int code = av_seek_frame(format.get(), stream->index, target, AVSEEK_FLAG_BACKWARD);
        if (code < 0) return Fail("cannot seek in " + path.string() + ": " + AvErrorText(code));
        // Drops the frames and references from before the jump, and makes a drained codec accept
        // packets again.
        avcodec_flush_buffers(codec.get());
        av_frame_unref(current.get());
        currentFrame = -1;
        state = ReadState::Decoding;
        status = Next();
        if (status == DecodeStatus::Error) return status;
        // A landing at or before the wanted frame is good, since the rest can be decoded forward.
        // Once the target was before the start there is nothing earlier to try. Running out of
        // data is retried too, while an error has already returned above.
        if ((status == DecodeStatus::Ok && currentFrame <= frame) || target < startTime) break;
    }
    // If even the last attempt landed after the wanted frame, DecodeForwardTo() has nothing to do
    // and that later frame is the result.
    return status == DecodeStatus::Ok ? DecodeForwardTo(frame) : status;
}

// Stops at the first frame at or after the wanted one: if the stream has no frame 7, it ends on 8.
// When the data runs out on the way, the last decoded frame stays current.
DecodeStatus VideoDecoder::Impl::DecodeForwardTo(int64_t frame) {
    while (currentFrame < frame) {
        if (const DecodeStatus status = Next(); status != DecodeStatus::Ok) return status;
    }
    return DecodeStatus::Ok;
}

// Converts only here, so frames passed over while seeking cost no conversion. Each false return
// comes before the target is touched, leaving its pixels and version unchanged; having no picture
// yet also gives false, without setting an error.
bool VideoDecoder::Impl::Write(Texture& target) {
    const AVFrame* frame = current.get();
    if (currentFrame < 0 || frame->width <= 0 || frame->height <= 0) return false;
    if (!IsUsableInputFormat(frame->format)) {
        error = "unknown pixel format in " + path.string();
        return false;
    }
    if (!PrepareScaler(*frame) || !ConvertToRgba(*frame)) return false;
    if (target.width != frame->width || target.height != frame->height) {
        target.Resize(frame->width, frame->height);
    }
    // The texture's rows are tightly packed while the converted frame's may be padded, hence the
    // copy row by row. A width of 1920 gives 7680 bytes per row, whatever linesize is.
    const auto rowBytes = static_cast<size_t>(frame->width) * 4;
    for (int y = 0; y < frame->height; ++y) {
        std::memcpy(target.rgba.data() + rowBytes * y, rgba->data[0] + rgba->linesize[0] * y,
                    rowBytes);
    }
    ++target.version;
    return true;
}

// sws_getCachedContext either returns the context it was given or frees it and makes another.
// Ownership is therefore released into the call, and `previous` serves only for comparing
// addresses.
bool VideoDecoder::Impl::PrepareScaler(const AVFrame& frame) {
    SwsContext* const previous = scaler.get();
    scaler.reset(sws_getCachedContext(
        scaler.release(), frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
        frame.width, frame.height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler) {
        error = "cannot convert the picture to RGBA";
        return false;
    }
    const int colorSpace =
        frame.colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : frame.colorspace;
    // Only frames marked as full range are treated so; an unspecified range counts as limited.
    const int fullRange = frame.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    if (scaler.get() != previous || colorSpace != scalerColorSpace || fullRange != scalerRange) {
        // The source uses the frame's own coefficients and range, the RGBA side full range.
        // Brightness 0 with contrast and saturation at 65536, which is 1.0 in 16.16 fixed point,
        // leaves the picture unadjusted.
        sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(colorSpace), fullRange,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        scalerColorSpace = colorSpace;
        scalerRange = fullRange;
    }
    return true;
}

// The scaler writes whole vector registers, past the end of each row; it converts into a padded
// frame of its own, whose rows are then copied out.
bool VideoDecoder::Impl::ConvertToRgba(const AVFrame& frame) {
    // The buffer is reused while the size stays the same. Format and size must be set before
    // av_frame_get_buffer(), which computes the allocation from them; after a failure the unref
    // resets them, so the next call tries again.
    if (rgba->width != frame.width || rgba->height != frame.height) {
        av_frame_unref(rgba.get());
        rgba->format = AV_PIX_FMT_RGBA;
        rgba->width = frame.width;
        rgba->height = frame.height;
        if (av_frame_get_buffer(rgba.get(), 0) < 0) {
            av_frame_unref(rgba.get());
            error = "out of memory for a picture";
            return false;
        }
    }
    sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, rgba->data,
              rgba->linesize);
    return true;
}

namespace {
#if defined(__SANITIZE_THREAD__)
// GCC announces the thread sanitizer with a macro, Clang through __has_feature. The second test is
// nested because a compiler without __has_feature could not parse it within one condition.
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif
// True from DeferVideoLibraries() until EndVideoLibraryDeferral(). It only records the wish to
// wait: opening a video meanwhile loads the libraries all the same and leaves the flag set.
std::atomic<bool> g_deferred{false};
}  // namespace

// If a load was already attempted there is nothing left to put off, and the flag is set to false.
void DeferVideoLibraries() {
    g_deferred = !detail::LibavAttempted();
}

// The exchange lets just one of several callers go on to the load, and without a preceding
// deferral the call does nothing. The loading happens on the calling thread.
void EndVideoLibraryDeferral() {
    if (!g_deferred.exchange(false)) return;
    std::ignore = detail::LoadLibav();  // a failure is reported when a video opens
}

bool VideoLibrariesDeferred() {
    return g_deferred;
}

// The order matters: the libraries come before the log callback and before Impl, whose members
// allocate through them. Every failure returns before a VideoDecoder exists, and the unique_ptr
// frees whatever was opened by then.
Expected<VideoDecoder> VideoDecoder::Open(const std::filesystem::path& path, int threads) {
    if (const auto loaded = detail::LoadLibav(); !loaded)
        return Engine::Fail("UNAVAILABLE",
                            "video playback is unavailable: " + loaded.error().message);
    InstallLibavLog();
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->threads = std::max(1, threads);
    // The codec's own threads hand pictures over through atomics inside libraries the thread
    // sanitizer does not see, so it would report every hand-over; there the codec uses one.
    if (kThreadSanitizer) impl->threads = 1;
    if (!impl->packet || !impl->current || !impl->incoming || !impl->rgba) {
        return Engine::Fail("OUT_OF_MEMORY", "out of memory");
    }
    if (auto opened = impl->OpenFile(); !opened) return Unexpected{std::move(opened).error()};
    if (auto opened = impl->OpenCodec(); !opened) return Unexpected{std::move(opened).error()};
    impl->ReadInfo();
    // Decoding one frame up front proves that the file is playable. Both an early end and missing
    // data count as INCOMPLETE, so a caller can tell a file still being written from a broken one.
    switch (impl->Next()) {
        case DecodeStatus::Ok:
            break;
        case DecodeStatus::Error:
            return Engine::Fail("CORRUPT", impl->error);
        default:
            return Engine::Fail("INCOMPLETE", "no complete frame yet in " + path.string());
    }
    return VideoDecoder(std::move(impl));
}

// The constructor, moves and destructor are defined here because the unique_ptr needs the complete
// Impl to delete it. A moved-from decoder has no Impl and may only be assigned to or destroyed,
// since the methods below use the pointer unchecked.
VideoDecoder::VideoDecoder(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
VideoDecoder::VideoDecoder(VideoDecoder&&) noexcept = default;
VideoDecoder& VideoDecoder::operator=(VideoDecoder&&) noexcept = default;
VideoDecoder::~VideoDecoder() = default;

const VideoInfo& VideoDecoder::Info() const {
    return m_impl->info;
}
const std::filesystem::path& VideoDecoder::Path() const {
    return m_impl->path;
}
int64_t VideoDecoder::CurrentFrame() const {
    return m_impl->currentFrame;
}
DecodeStatus VideoDecoder::DecodeNext() {
    return m_impl->Next();
}
DecodeStatus VideoDecoder::SeekTo(int64_t frame) {
    return m_impl->SeekTo(frame);
}
bool VideoDecoder::WriteFrame(Texture& target) {
    return m_impl->Write(target);
}
const std::string& VideoDecoder::LastError() const {
    return m_impl->error;
}

// Opens the file afresh, so that a header, index or size that has changed since is read again. If
// that fails, the old Impl stays with its picture and information but is marked as failed. On
// success it is replaced, which invalidates references obtained earlier from Info(), Path() or
// LastError().
DecodeStatus VideoDecoder::Reopen(int64_t frame) {
    auto reopened = Open(m_impl->path, m_impl->threads);
    if (!reopened) {
        m_impl->error = reopened.error().message;
        m_impl->state = ReadState::Failed;
        return DecodeStatus::Error;
    }
    *this = std::move(reopened).value();
    // Open() has already decoded the first frame, so returning to that one costs no seek.
    return SeekTo(frame);
}

}  // namespace Vantor::Engine
