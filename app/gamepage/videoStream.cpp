/*
 * Steers a video player from a per-frame update. Awake looks the player up, OnEnable resets the
 * counters and arms the file check, and Update waits for enough bytes before it enables, prepares
 * and starts the player. Play and Pause set the wanted state, which Update then enforces.
 * m_lastBytes holds the download size at the last load and m_lastFrame the furthest frame, and the
 * two decide when to reopen the file and where to resume.
 */
#include "app/gamepage/videoStream.h"

#include <algorithm>

#include "app/gamepage/GamePageHost.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/video/VideoPlayer.h"

namespace Vantor {

void videoStream::Describe(Engine::FieldSet<videoStream>& f) {
    f.Field("videoPlayerObject", &videoStream::videoPlayerObject);
    f.Field("thumbNailObject", &videoStream::thumbNailObject);
    f.Field("spinningObject", &videoStream::spinningObject);
    f.Field("playOnAwake", &videoStream::playOnAwake);
}

void videoStream::SetShown(const Engine::Ref<Engine::GameObject>& object, bool shown) {
    if (auto* o = object.Get(); o && o->activeSelf() != shown) o->SetActive(shown);
}

Engine::VideoPlayer* videoStream::player() const {
    return m_player.Get();
}

void videoStream::Awake() {
    SetShown(spinningObject, false);
    SetShown(videoPlayerObject, true);
    SetShown(thumbNailObject, true);
    m_player = videoPlayerObject ? videoPlayerObject->GetComponent<Engine::VideoPlayer>() : nullptr;
    auto* video = m_player.Get();
    if (!video) return;
    video->SetPlayOnAwake(false);
    m_errors = video->errorReceived.Add([](const std::string& url, const std::string& message) {
        Engine::Log::Error("Video error on " + url + ": " + message);
    });
}

void videoStream::OnEnable() {
    m_checkFile = true;
    SetShown(spinningObject, false);
    SetShown(videoPlayerObject, true);
    SetShown(thumbNailObject, false);
    if (auto* video = m_player.Get()) {
        video->SetLooping(false);
        video->SetEnabled(false);
    }
    m_lastBytes = 0;
    m_pendingPrepare = false;
    m_lastFrame = 0;
    m_savedFrame = 0;
}

void videoStream::OnDisable() {
    SetShown(videoPlayerObject, false);
    if (auto* video = m_player.Get()) video->SetEnabled(false);
}

// Records the wish and seeks to the frame Pause saved; enabling, preparing and starting are left
// to the next Update.
void videoStream::Play() {
    if (m_isPlaying) return;
    m_isPlaying = true;
    if (auto* video = m_player.Get()) video->SetFrame(m_savedFrame);
}

void videoStream::Pause() {
    if (!m_isPlaying) return;
    if (auto* video = m_player.Get()) {
        m_savedFrame = std::max<int64_t>(video->Frame(), 0);
        video->SetEnabled(false);
    }
    m_isPlaying = false;
}

// Also -1 when the hub or the player is missing, so callers then take the file as complete.
int64_t videoStream::Progress() const {
    auto* hub = GamePageHost::Find();
    auto* video = m_player.Get();
    return hub && video ? hub->GetBytesReceived(video->Url()) : -1;
}

// Clears m_checkFile, so it runs once after each OnEnable. For -1, m_lastBytes stays 0, which
// tells KeepPlaying that no final reload is due.
void videoStream::StartDecision(int64_t progress) {
    if (progress > kThreshold) m_lastBytes = progress;
    m_isPlaying = playOnAwake;
    if (playOnAwake) {
        m_player->SetEnabled(true);
        m_player->Play();
    }
    m_checkFile = false;
}

// Setting the address again reopens the file, which has grown since it was opened.
void videoStream::Reload() {
    m_player->SetUrl(m_player->Url());
    m_player->Prepare();
    m_pendingPrepare = true;
}

void videoStream::KeepPlaying() {
    if (m_pendingPrepare) {
        m_player->SetFrame(m_lastFrame);
        m_player->Play();
        m_pendingPrepare = false;
    }
    if (!m_player->IsPlaying()) {
        const int64_t progress = Progress();
        // The download ended after a partial load, so the file is reopened for the rest. Zeroing
        // m_lastBytes keeps this to a single time.
        if (progress == -1 && m_lastBytes > 0) {
            m_lastBytes = 0;
            Reload();
        } else if (progress == -1) {
            m_player->Play();
        } else if (progress > m_lastBytes + kThreshold) {
            // With 150000 bytes at the last load, 252400 is still too few and 252401 reloads.
            m_lastBytes = progress;
            Reload();
        }
    }
    SetShown(thumbNailObject, false);
}

void videoStream::Update() {
    auto* video = m_player.Get();
    // A panel whose game gave no usable video address has nothing to open.
    if (!video || video->Url().empty()) return;
    // Taking the maximum means a lower frame number after a reload cannot move the resume point
    // back.
    m_lastFrame = std::max(m_lastFrame, video->Frame());

    if (m_checkFile) {
        const int64_t progress = Progress();
        if (progress != -1 && progress <= kThreshold) return;
        StartDecision(progress);
        if (progress != -1) return;
    }
    if (m_isPlaying) {
        if (!video->enabled()) video->SetEnabled(true);
        if (!video->IsPrepared())
            video->Prepare();
        else
            SetShown(spinningObject, false);
    }
    if (video->IsPrepared() && m_isPlaying) KeepPlaying();
    if (video->IsPlaying() && !m_isPlaying) video->Pause();
}

}  // namespace Vantor
