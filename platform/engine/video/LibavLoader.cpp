// The video libraries are mapped when the first video opens, not when the program starts: with
// everything they pull in they are more than half of the shared objects a start-up would map, and
// most runs show screens long before any video plays. The functions the decoder calls are defined
// here and forward to the libraries opened by LoadLibav(); the program does not link them.

#include "platform/engine/video/LibavLoader.h"

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

// library, return type, name, parameters, arguments
#define VANTOR_LIBAV_FUNCTIONS(X)                                                                  \
    X(Format, int, avformat_open_input,                                                            \
      (AVFormatContext * *ps, const char* url, const AVInputFormat* fmt, AVDictionary** options),  \
      (ps, url, fmt, options))                                                                     \
    X(Format, void, avformat_close_input, (AVFormatContext * *s), (s))                             \
    X(Format, int, avformat_find_stream_info, (AVFormatContext * ic, AVDictionary * *options),     \
      (ic, options))                                                                               \
    X(Format, int, avformat_index_get_entries_count, (const AVStream* st), (st))                   \
    X(Format, const AVIndexEntry*, avformat_index_get_entry, (AVStream * st, int idx), (st, idx))  \
    X(Format, int, av_find_best_stream,                                                            \
      (AVFormatContext * ic, enum AVMediaType type, int wanted, int related,                       \
       const AVCodec** decoder, int flags),                                                        \
      (ic, type, wanted, related, decoder, flags))                                                 \
    X(Format, AVRational, av_guess_frame_rate,                                                     \
      (AVFormatContext * ctx, AVStream * stream, AVFrame * frame), (ctx, stream, frame))           \
    X(Format, int, av_index_search_timestamp, (AVStream * st, int64_t timestamp, int flags),       \
      (st, timestamp, flags))                                                                      \
    X(Format, int, av_read_frame, (AVFormatContext * s, AVPacket * pkt), (s, pkt))                 \
    X(Format, int, av_seek_frame,                                                                  \
      (AVFormatContext * s, int stream_index, int64_t timestamp, int flags),                       \
      (s, stream_index, timestamp, flags))                                                         \
    X(Codec, AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec))             \
    X(Codec, const AVCodec*, avcodec_find_decoder, (enum AVCodecID id), (id))                      \
    X(Codec, void, avcodec_flush_buffers, (AVCodecContext * avctx), (avctx))                       \
    X(Codec, void, avcodec_free_context, (AVCodecContext * *avctx), (avctx))                       \
    X(Codec, const char*, avcodec_get_name, (enum AVCodecID id), (id))                             \
    X(Codec, int, avcodec_open2,                                                                   \
      (AVCodecContext * avctx, const AVCodec* codec, AVDictionary** options),                      \
      (avctx, codec, options))                                                                     \
    X(Codec, int, avcodec_parameters_to_context,                                                   \
      (AVCodecContext * codec, const AVCodecParameters* par), (codec, par))                        \
    X(Codec, int, avcodec_receive_frame, (AVCodecContext * avctx, AVFrame * frame),                \
      (avctx, frame))                                                                              \
    X(Codec, int, avcodec_send_packet, (AVCodecContext * avctx, const AVPacket* avpkt),            \
      (avctx, avpkt))                                                                              \
    X(Codec, AVPacket*, av_packet_alloc, (void), ())                                               \
    X(Codec, void, av_packet_free, (AVPacket * *pkt), (pkt))                                       \
    X(Codec, void, av_packet_unref, (AVPacket * pkt), (pkt))                                       \
    X(Util, AVFrame*, av_frame_alloc, (void), ())                                                  \
    X(Util, void, av_frame_free, (AVFrame * *frame), (frame))                                      \
    X(Util, int, av_frame_get_buffer, (AVFrame * frame, int align), (frame, align))                \
    X(Util, void, av_frame_move_ref, (AVFrame * dst, AVFrame * src), (dst, src))                   \
    X(Util, void, av_frame_unref, (AVFrame * frame), (frame))                                      \
    X(Util, int, av_log_format_line2,                                                              \
      (void* ptr, int level, const char* fmt, va_list vl, char* line, int line_size,               \
       int* print_prefix),                                                                         \
      (ptr, level, fmt, vl, line, line_size, print_prefix))                                        \
    X(Util, void, av_log_set_callback, (void (*callback)(void*, int, const char*, va_list)),       \
      (callback))                                                                                  \
    X(Util, const AVPixFmtDescriptor*, av_pix_fmt_desc_get, (enum AVPixelFormat pix_fmt),          \
      (pix_fmt))                                                                                   \
    X(Util, int64_t, av_rescale_q, (int64_t a, AVRational bq, AVRational cq), (a, bq, cq))         \
    X(Util, int, av_strerror, (int errnum, char* errbuf, size_t errbuf_size),                      \
      (errnum, errbuf, errbuf_size))                                                               \
    X(Scale, void, sws_freeContext, (struct SwsContext * context), (context))                      \
    X(Scale, struct SwsContext*, sws_getCachedContext,                                             \
      (struct SwsContext * context, int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW,    \
       int dstH, enum AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter,                    \
       SwsFilter* dstFilter, const double* param),                                                 \
      (context, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param)) \
    X(Scale, const int*, sws_getCoefficients, (int colorspace), (colorspace))                      \
    X(Scale, int, sws_isSupportedInput, (enum AVPixelFormat pix_fmt), (pix_fmt))                   \
    X(Scale, int, sws_scale,                                                                       \
      (struct SwsContext * c, const uint8_t* const srcSlice[], const int srcStride[],              \
       int srcSliceY, int srcSliceH, uint8_t* const dst[], const int dstStride[]),                 \
      (c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride))                              \
    X(Scale, int, sws_setColorspaceDetails,                                                        \
      (struct SwsContext * c, const int inv_table[4], int srcRange, const int table[4],            \
       int dstRange, int brightness, int contrast, int saturation),                                \
      (c, inv_table, srcRange, table, dstRange, brightness, contrast, saturation))

namespace {

// These values index both kFiles and the handle array in Load(), so their order must match the
// order of kFiles. The first column of the function table picks one of them for each function.
enum Library { Format, Codec, Util, Scale, kLibraryCount };

// Each table row gives one enumerator, numbered in table order: k_avformat_open_input is 0,
// k_avformat_close_input is 1. kSlotCount comes after the last row and so equals the number of
// functions. A row added to the table extends this enum, the lookup and the forwarders together.
enum Slot {
#define VANTOR_SLOT(library, result, name, parameters, arguments) k_##name,
    VANTOR_LIBAV_FUNCTIONS(VANTOR_SLOT)
#undef VANTOR_SLOT
        kSlotCount
};

// Two steps are needed because # takes its argument unexpanded. VANTOR_SONAME passes `major` on as
// an ordinary argument, so a macro such as LIBAVFORMAT_VERSION_MAJOR becomes its number first;
// with 60 the result is "libavformat.so.60". Applying VANTOR_STRING directly would put the macro's
// name into the file name.
#define VANTOR_STRING(x) #x
#define VANTOR_SONAME(base, major) "lib" base ".so." VANTOR_STRING(major)

// By soname and major version, the one the headers describe.
constexpr std::array<const char*, kLibraryCount> kFiles = {
    VANTOR_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
    VANTOR_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    VANTOR_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
    VANTOR_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
};

// The outcome of a single load attempt. With `error` set, some slots may be filled and others
// null, so `error` has to be looked at before any slot is used.
struct Loaded {
    // Indexed by Slot. The addresses are kept untyped and get their real signature back in the
    // forwarders.
    std::array<void*, kSlotCount> slots{};
    std::string error;  // empty once every function was found
};

// Opens all four libraries before looking up the first function, and returns at the first failure,
// so the error names one library or one function even if several are missing. After success the
// handles stay open for the life of the process: the slots point into the mapped libraries and
// would dangle if these were closed.
Loaded Load() {
    Loaded loaded;
    std::array<void*, kLibraryCount> handles{};
    for (size_t i = 0; i < handles.size(); ++i) {
        // RTLD_NOW makes a library with unresolved symbols fail here, where it can be reported,
        // and not at some later call in the middle of decoding. RTLD_LOCAL keeps its symbols from
        // resolving references in objects loaded afterwards.
        handles[i] = dlopen(kFiles[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            // dlerror() clears the message as it returns it, so it is called once and the result
            // kept. It may answer null, and a std::string must not be built from that.
            const char* why = dlerror();
            loaded.error = std::string("cannot load ") + kFiles[i] + ": " + (why ? why : "?");
            return loaded;
        }
    }
// For the row avcodec_open2 this looks up "avcodec_open2" through handles[Codec] and stores it in
// slots[k_avcodec_open2]. The search must go through the library's handle: the program defines a
// forwarder of the same name, and a slot holding that one would make it call itself without end.
// The `return` in the macro leaves Load().
#define VANTOR_RESOLVE(library, result, name, parameters, arguments)               \
    loaded.slots[k_##name] = dlsym(handles[library], #name);                       \
    if (!loaded.slots[k_##name]) {                                                 \
        loaded.error = std::string(kFiles[library]) + " has no function " + #name; \
        return loaded;                                                             \
    }
    VANTOR_LIBAV_FUNCTIONS(VANTOR_RESOLVE)
#undef VANTOR_RESOLVE
    return loaded;
}

// Kept apart from the static in Libraries() so that it can be read without entering that function,
// which would start the loading or wait for it.
std::atomic<bool> g_attempted{false};

// The first caller runs Load() while other threads arriving meanwhile wait for it. A failure is
// kept just like a success: later calls get the same error and nothing is tried again until the
// program is restarted.
const Loaded& Libraries() {
    static const Loaded loaded = [] {
        Loaded result = Load();
        // Set after Load() has returned, whether it succeeded or not, so the flag stays false
        // while the libraries are still being opened.
        g_attempted = true;
        return result;
    }();  // thread-safe once
    return loaded;
}

}  // namespace

namespace Vantor::Engine::detail {

// Translates the stored outcome into an Expected. The first call can take as long as mapping four
// libraries does; the ones after it only look at the stored error text.
Expected<void> LoadLibav() {
    const auto& loaded = Libraries();
    if (!loaded.error.empty()) return Fail("UNAVAILABLE", loaded.error);
    return {};
}

// Reads the flag alone and never starts a load. While another thread is still inside Load() the
// answer is false.
bool LibavAttempted() {
    return g_attempted;
}

}  // namespace Vantor::Engine::detail

// Called only after LoadLibav() answered fine.
#define VANTOR_FORWARD(library, result, name, parameters, arguments)                          \
    extern "C" result name parameters {                                                       \
        return reinterpret_cast<result(*) parameters>(Libraries().slots[k_##name]) arguments; \
    }
// Defines one C function per row under the library's own name, so code compiled against the libav
// headers links to these. av_frame_alloc(), for instance, casts slots[k_av_frame_alloc] to a
// function taking nothing and returning AVFrame*, then calls it. The cast relies on the row's
// types, which must therefore agree with the header. A slot that was not resolved is null, and
// calling through it would crash. Rows returning void work as well, since C++ allows returning a
// void expression from a void function.
VANTOR_LIBAV_FUNCTIONS(VANTOR_FORWARD)
#undef VANTOR_FORWARD
