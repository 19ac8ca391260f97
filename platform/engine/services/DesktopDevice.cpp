/*
 * Holds the simulated device's state behind one mutex and turns runner input into state changes
 * followed by events. Each input method wraps its change in OnMainThread, which queues it or runs
 * it at once. The change updates the fields under the lock, releases it, and only then raises the
 * event, because handlers may call the getters and the mutex is not recursive. The back key also
 * has a polled form, which needs BeginFrame once per frame.
 */
#include "platform/engine/services/DesktopDevice.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/engine/core/MainThreadQueue.h"

namespace Vantor::Engine {

std::string_view ToString(RuntimePlatform platform) {
    switch (platform) {
        case RuntimePlatform::Android:
            return "Android";
        case RuntimePlatform::IOS:
            return "IOS";
        case RuntimePlatform::Desktop:
            return "Desktop";
    }
    return "Unknown";
}

// Case is ignored, so "iOS" matches; on false, `out` keeps its old value.
bool ParsePlatform(std::string_view text, RuntimePlatform& out) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "android") {
        out = RuntimePlatform::Android;
    } else if (lower == "ios") {
        out = RuntimePlatform::IOS;
    } else if (lower == "desktop") {
        out = RuntimePlatform::Desktop;
    } else {
        return false;
    }
    return true;
}

std::string_view ToString(ScreenOrientation orientation) {
    switch (orientation) {
        case ScreenOrientation::Portrait:
            return "Portrait";
        case ScreenOrientation::PortraitUpsideDown:
            return "PortraitUpsideDown";
        case ScreenOrientation::LandscapeLeft:
            return "LandscapeLeft";
        case ScreenOrientation::LandscapeRight:
            return "LandscapeRight";
    }
    return "Unknown";
}

DesktopDevice::DesktopDevice(DesktopDeviceOptions options)
    : m_platform(options.platform),
      m_locale(options.localeTag.empty() ? LocaleFromEnvironment()
                                         : ParseLocale(options.localeTag)),
      m_screen(options.screen),
      m_launchUrl(std::move(options.launchUrl)) {}

SystemLocale DesktopDevice::LocaleFromEnvironment() {
    // The first variable that is set and not empty wins: with LC_ALL="" and LANG="de_DE.UTF-8",
    // the value of LANG is parsed.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(name); value && *value) return ParseLocale(value);
    }
    return {"en", {}, {}};
}

// Without a queue the change runs on the calling thread before this returns. Callers must
// therefore not hold m_mutex, which the changes lock themselves.
template <class Change>
void DesktopDevice::OnMainThread(Change change) {
    if (auto queue = MainThreadQueue::Current()) {
        // Dropped, not run, when this device is gone by the time the queue drains.
        queue->Post([alive = std::weak_ptr<const int>(m_alive), change = std::move(change)] {
            if (alive.lock()) change();
        });
    } else {
        change();
    }
}

SystemLocale DesktopDevice::Locale() const {
    const std::lock_guard lock(m_mutex);
    return m_locale;
}

RuntimePlatform DesktopDevice::Platform() const {
    const std::lock_guard lock(m_mutex);
    return m_platform;
}

ScreenState DesktopDevice::Screen() const {
    const std::lock_guard lock(m_mutex);
    return m_screen;
}

std::string DesktopDevice::LaunchUrl() const {
    const std::lock_guard lock(m_mutex);
    return m_launchUrl;
}

bool DesktopDevice::HasFocus() const {
    const std::lock_guard lock(m_mutex);
    return m_focused;
}

bool DesktopDevice::IsPaused() const {
    const std::lock_guard lock(m_mutex);
    return m_paused;
}

bool DesktopDevice::BackKeyPressedThisFrame() const {
    const std::lock_guard lock(m_mutex);
    return m_backThisFrame;
}

// Moves a waiting press into the frame now starting and clears the previous one, so a press is
// visible for exactly one frame. Two presses between calls show as one here, though BackKeyPressed
// is raised for both.
void DesktopDevice::BeginFrame() {
    const std::lock_guard lock(m_mutex);
    m_backThisFrame = m_backPending;
    m_backPending = false;
}

void DesktopDevice::ApplyScreen(ScreenState next) {
    {
        const std::lock_guard lock(m_mutex);
        // An unchanged screen raises no event, so repeated resize reports of the same size stay
        // silent.
        if (m_screen == next) return;
        m_screen = next;
    }
    ScreenChanged.Invoke(next);
}

void DesktopDevice::SetScreenSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    OnMainThread([this, width, height] {
        // The state is read when the action runs, not when it was queued, so several queued
        // changes build on each other instead of overwriting one another.
        auto next = Screen();
        next.width = width;
        next.height = height;
        // A window reshaped across the diagonal turns the device.
        if (IsLandscape(next.orientation) != (width > height)) {
            next.orientation =
                width > height ? ScreenOrientation::LandscapeLeft : ScreenOrientation::Portrait;
        }
        ApplyScreen(next);
    });
}

void DesktopDevice::Rotate(ScreenOrientation orientation) {
    OnMainThread([this, orientation] {
        auto next = Screen();
        // Portrait 1080x1920 turned to LandscapeRight becomes 1920x1080; turning to
        // PortraitUpsideDown keeps the size.
        if (IsLandscape(next.orientation) != IsLandscape(orientation)) {
            std::swap(next.width, next.height);
        }
        next.orientation = orientation;
        ApplyScreen(next);
    });
}

void DesktopDevice::PressBackKey() {
    OnMainThread([this] {
        {
            const std::lock_guard lock(m_mutex);
            m_backPending = true;
        }
        BackKeyPressed.Invoke();
    });
}

void DesktopDevice::SetFocus(bool focused) {
    OnMainThread([this, focused] {
        {
            const std::lock_guard lock(m_mutex);
            // Compared inside the action because earlier changes may still be queued: after
            // SetFocus(false) and SetFocus(true) in a row, a test at call time would still see
            // true and drop the second.
            if (m_focused == focused) return;
            m_focused = focused;
        }
        FocusChanged.Invoke(focused);
    });
}

void DesktopDevice::SetPaused(bool paused) {
    OnMainThread([this, paused] {
        {
            const std::lock_guard lock(m_mutex);
            if (m_paused == paused) return;
            m_paused = paused;
        }
        PauseChanged.Invoke(paused);
    });
}

// Unlike focus and pause, the same address opened twice raises the event twice. The address is
// stored first, so a handler that calls LaunchUrl() already sees the new one.
void DesktopDevice::OpenDeepLink(std::string url) {
    OnMainThread([this, url = std::move(url)] {
        {
            const std::lock_guard lock(m_mutex);
            m_launchUrl = url;
        }
        DeepLinkActivated.Invoke(url);
    });
}

}  // namespace Vantor::Engine
