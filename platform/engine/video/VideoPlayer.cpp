#include "platform/engine/video/VideoPlayer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string_view>

#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/net/Url.h"
#include "platform/engine/video/FramePrefetcher.h"

namespace Vantor::Engine {

namespace {

// Float frame deltas add up a little short of whole frames; a thousandth of a frame absorbs it.
constexpr double kFrameTolerance = 1e-3;
// Engines offer at most this many directly controlled audio tracks.
constexpr int kMaxAudioTracks = 64;

bool IsScheme(std::string_view text) {
    // The cast is needed because the cctype functions are undefined for negative char values,
    // which non-ASCII bytes can have.
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front()))) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

Expected<std::filesystem::path> FileUrlPath(std::string_view rest, std::string_view url) {
    if (rest.starts_with("localhost/")) rest.remove_prefix(std::string_view("localhost").size());
    if (!rest.starts_with('/'))
        return Fail("INVALID_ARGUMENT", "not a local file URL: " + std::string(url));
    rest = rest.substr(0, rest.find_first_of("?#"));
    // A malformed escape keeps the path as written (the file is then reported missing).
    return std::filesystem::path(Url::PercentDecode(rest).value_or(std::string(rest)));
}

// The file a source names: plain paths as they stand, file:// URLs decoded, other schemes refused.
Expected<std::filesystem::path> ResolveSource(std::string_view url) {
    if (url.empty()) return Fail("INVALID_ARGUMENT", "no video source set");
    const size_t separator = url.find("://");
    if (separator == std::string_view::npos || !IsScheme(url.substr(0, separator))) {
        return std::filesystem::path(url);
    }
    const std::string scheme = Url::ToLower(url.substr(0, separator));
    if (scheme == "file") return FileUrlPath(url.substr(separator + 3), url);
    if (scheme == "http" || scheme == "https") {
        return Fail("UNSUPPORTED",
                    "web addresses are not fetched by the video player; download to a file "
                    "and play that: " +
                        std::string(url));
    }
    return Fail("UNSUPPORTED", "unsupported video source: " + std::string(url));
}

// Relative paths set in scenes name clips shipped with the content.
std::filesystem::path InContent(const std::filesystem::path& path) {
    const Runtime* runtime = Runtime::Current();
    if (path.is_absolute() || runtime == nullptr || runtime->contentDir().empty()) return path;
    return runtime->contentDir() / path;
}

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares
// FramePrefetcher, and unique_ptr needs the complete type to delete it.
VideoPlayer::VideoPlayer() = default;
VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::Describe(FieldSet<VideoPlayer>& fields) {
    fields.Field("url", &VideoPlayer::m_url)
        .Field("playOnAwake", &VideoPlayer::m_playOnAwake)
        .Field("isLooping", &VideoPlayer::m_isLooping)
        .Field("audioMute", &VideoPlayer::m_audioMute);
}

// Stop also drops a remembered frame, so a SetFrame meant for the new source has to come after
// this call.
void VideoPlayer::SetUrl(std::string url) {
    Stop();
    m_url = std::move(url);
}

bool VideoPlayer::IsPrepared() const {
    return m_decoder.has_value();
}

void VideoPlayer::Prepare() {
    // An open file with data left needs no work, so prepareCompleted is not raised again for it.
    if (m_decoder && !m_outOfData) return;
    if (m_decoder) {
        // Reload of a file that has grown: come back to where playback stopped.
        if (!m_pendingFrame) m_pendingFrame = std::max<int64_t>(m_frame, 0);
        m_decoder.reset();
    }
    if (Open()) prepareCompleted.Invoke();
}

bool VideoPlayer::Open() {
    auto path = ResolveSource(m_url);
    if (!path) {
        ReportError(path.error().message);
        return false;
    }
    const auto file = InContent(*path);
    auto opened = VideoDecoder::Open(file);
    if (!opened) {
        ReportError(opened.error().message);
        return false;
    }
    m_decoder.emplace(std::move(opened).value());
    m_prefetch = std::make_unique<detail::FramePrefetcher>(file);
    m_outOfData = false;
    m_ended = false;
    if (!m_target) m_target = MakeTexture(m_url);
    const int64_t start = m_pendingFrame.value_or(0);
    m_pendingFrame.reset();
    // Open() leaves frame 0 current, so seeking is needed only for a later frame.
    const DecodeStatus status = start > 0 ? m_decoder->SeekTo(start) : DecodeStatus::Ok;
    ShowDecodedFrame();
    if (!m_decoder) return false;
    if (m_frame >= 0) m_prefetch->Restart(m_frame);
    ApplySeekStatus(status);
    return m_decoder.has_value();
}

// Leaves m_frame, m_position and the remembered frame alone; Stop is the full reset.
void VideoPlayer::Close() {
    m_prefetch.reset();
    m_decoder.reset();
    m_isPlaying = false;
}

void VideoPlayer::ReportError(const std::string& message) {
    Close();
    m_frame = -1;
    errorReceived.Invoke(m_url, message);
}

void VideoPlayer::ShowDecodedFrame() {
    const int64_t decoded = m_decoder->CurrentFrame();
    // Showing the same frame twice is skipped, so frameReady is raised only when the index
    // changes.
    if (decoded < 0 || decoded == m_frame) return;
    m_frame = decoded;
    m_position = static_cast<double>(decoded) / m_decoder->Info().frameRate;
    if (m_target && !m_decoder->WriteFrame(*m_target)) {
        ReportError(m_decoder->LastError());
        return;
    }
    if (m_prefetch) m_prefetch->Restart(m_frame);
    frameReady.Invoke(m_frame);
}

// The due frame from the worker's queue, when it is there: the main thread only swaps pixels.
bool VideoPlayer::ShowPrefetchedFrame(int64_t due, double position) {
    if (!m_prefetch || !m_target || !m_prefetch->Take(due, *m_target)) return false;
    // The decoder is not moved here, so it can lag behind m_frame during smooth playback. m_frame,
    // not CurrentFrame(), tells what is on screen.
    m_frame = due;
    // The tolerance in DueFrame can pick a frame slightly before its start time. At 25 fps and
    // 0.11999 s frame 3 is due, and the position is raised to 3 / 25 = 0.12 s.
    m_position = std::max(static_cast<double>(due) / m_decoder->Info().frameRate, position);
    frameReady.Invoke(m_frame);
    return true;
}

// After a seek: missing data stops playback; the end is left to the next Advance, which reports it.
void VideoPlayer::ApplySeekStatus(DecodeStatus status) {
    // This flag is what lets Prepare reopen a file that is already open; any other status clears
    // it.
    m_outOfData = status == DecodeStatus::OutOfData;
    if (m_outOfData) m_isPlaying = false;
    if (status == DecodeStatus::Error) ReportError(m_decoder->LastError());
}

void VideoPlayer::Play() {
    if (m_isPlaying) return;
    if (!m_decoder) Prepare();
    if (!m_decoder) return;
    // Update compares this with the current engine frame and skips Advance when they match, so
    // time from before the start is not counted.
    m_playFrame = Time::frameCount();
    if (m_ended) {
        m_ended = false;
        SetFrame(0);
        if (!m_decoder) return;
    }
    // Playback resumes at the start of the shown frame: frame 10 at 25 fps gives 0.4 s, and any
    // part of a frame played before a pause is dropped.
    m_position = static_cast<double>(std::max<int64_t>(m_frame, 0)) / m_decoder->Info().frameRate;
    m_isPlaying = true;
}

void VideoPlayer::Pause() {
    m_isPlaying = false;
}

void VideoPlayer::Stop() {
    Close();
    m_frame = -1;
    m_position = 0;
    m_pendingFrame.reset();
    m_outOfData = false;
    m_ended = false;
    m_autoPlayPending = false;
}

void VideoPlayer::SetFrame(int64_t frame) {
    frame = std::max<int64_t>(frame, 0);
    if (!m_decoder) {
        // Open consumes this value when the file is prepared.
        m_pendingFrame = frame;
        return;
    }
    m_ended = false;
    const DecodeStatus status = m_decoder->SeekTo(frame);
    ShowDecodedFrame();
    if (m_decoder) ApplySeekStatus(status);
}

size_t VideoPlayer::FramesDecodedAhead() const {
    return m_prefetch ? m_prefetch->Queued() : 0;
}

int64_t VideoPlayer::FrameCount() const {
    return m_decoder ? m_decoder->Info().frameCount : 0;
}
double VideoPlayer::FrameRate() const {
    return m_decoder ? m_decoder->Info().frameRate : 0;
}
int VideoPlayer::Width() const {
    return m_decoder ? m_decoder->Info().width : 0;
}
int VideoPlayer::Height() const {
    return m_decoder ? m_decoder->Info().height : 0;
}
int VideoPlayer::AudioTrackCount() const {
    return m_decoder ? m_decoder->Info().audioTrackCount : 0;
}

void VideoPlayer::SetDirectAudioMute(int track, bool mute) {
    if (track < 0 || track >= kMaxAudioTracks) return;
    // New slots are filled with -1, so muting track 2 first gives -1, -1, 1 and tracks 0 and 1
    // still follow m_audioMute.
    if (static_cast<size_t>(track) >= m_trackMute.size()) m_trackMute.resize(track + 1, -1);
    m_trackMute[track] = mute ? 1 : 0;
}

bool VideoPlayer::GetDirectAudioMute(int track) const {
    if (track < 0 || static_cast<size_t>(track) >= m_trackMute.size() || m_trackMute[track] < 0) {
        return m_audioMute;
    }
    return m_trackMute[track] != 0;
}

// Needs an open decoder. At 25 fps, 0.11999 s gives 2.99975, and the added 0.001 lifts it over 3,
// so frame 3 is due instead of 2.
int64_t VideoPlayer::DueFrame() const {
    return static_cast<int64_t>(
        std::floor(m_position * m_decoder->Info().frameRate + kFrameTolerance));
}

void VideoPlayer::Advance(double deltaSeconds) {
    if (!m_isPlaying || !m_decoder) return;
    m_position += std::max(0.0, deltaSeconds);
    const int64_t due = DueFrame();
    // The shown frame still covers this time, so only the position has moved.
    if (due <= m_frame) return;
    const double position = m_position;
    if (ShowPrefetchedFrame(due, position)) return;
    // Past the last frame shown, as the worker found: the end, without decoding up to it again.
    if (const auto last = m_prefetch ? m_prefetch->LastFrame() : std::nullopt;
        last && *last >= 0 && m_frame == *last && due > *last) {
        ReachEnd();
        return;
    }
    const DecodeStatus status = m_decoder->SeekTo(due);
    // Data that ran out on the way may leave an earlier frame current; playback never steps back.
    if (m_decoder->CurrentFrame() > m_frame) ShowDecodedFrame();
    if (!m_decoder) return;
    // Showing a frame sets the position to its start; keep the time that has really passed.
    m_position = std::max(m_position, position);
    switch (status) {
        case DecodeStatus::Ok:
            break;
        case DecodeStatus::EndOfStream:
            ReachEnd();
            break;
        default:
            ApplySeekStatus(status);
            break;
    }
}

void VideoPlayer::ReachEnd() {
    if (!m_isLooping) {
        // State is settled before the event, so a handler may call Play(), which would return at
        // once if m_isPlaying were still set.
        m_isPlaying = false;
        m_ended = true;
        loopPointReached.Invoke();
        return;
    }
    // The shown frame is the last one, so the clip lasts m_frame + 1 frames. With m_frame 99 at 25
    // fps that is 4 s; a position of 4.1 s wraps to 0.1 s and frame 2, keeping the overshoot.
    const double length = static_cast<double>(m_frame + 1) / m_decoder->Info().frameRate;
    const double wrapped = length > 0 ? std::fmod(m_position, length) : 0;
    const DecodeStatus status = m_decoder->SeekTo(
        static_cast<int64_t>(std::floor(wrapped * m_decoder->Info().frameRate + kFrameTolerance)));
    ShowDecodedFrame();
    if (!m_decoder) return;
    // ShowDecodedFrame set the position to the start of its frame, 0.08 s in that example; this
    // restores 0.1 s so loops do not lose time.
    m_position = wrapped;
    if (status != DecodeStatus::Ok) ApplySeekStatus(status);
    if (m_decoder) loopPointReached.Invoke();
}

void VideoPlayer::OnEnable() {
    // Playback starts in the next Update, not here; Stop clears the request.
    m_autoPlayPending = m_playOnAwake;
}

void VideoPlayer::Update() {
    // While the video libraries are deferred (a program's first frame), auto-play waits for them.
    if (m_autoPlayPending && !(VideoLibrariesDeferred() && !m_url.empty())) {
        m_autoPlayPending = false;
        // A player without a source has nothing to start; that is not an error.
        if (!m_url.empty()) Play();
    }
    if (Time::frameCount() != m_playFrame) Advance(Time::unscaledDeltaTime());
}

void VideoPlayer::OnDisable() {
    Stop();
}

void VideoPlayer::OnDestroy() {
    Close();
}

void RegisterVideoComponents(ComponentRegistry& registry) {
    registry.Register<VideoPlayer>("VideoPlayer");
}

}  // namespace Vantor::Engine
