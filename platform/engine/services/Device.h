#pragma once
// The device as app code sees it: locale, platform identity, screen, back key, focus and pause,
// and deep links.
//
// Threading: read and subscribe on the main thread. Every event is raised on the main thread
// (implementations fed from other threads post through the main-thread queue).
// Ordering: the runtime calls BeginFrame() once per frame, after draining the main-thread queue
// and before components update; BackKeyPressedThisFrame() then answers for that whole frame.

#include <string>
#include <string_view>

#include "platform/engine/core/Event.h"
#include "platform/engine/services/SystemLocale.h"

namespace Vantor::Engine {

enum class RuntimePlatform { Android, IOS, Desktop };

std::string_view ToString(RuntimePlatform platform);
// "android", "ios", "desktop" (any case); false when unknown.
bool ParsePlatform(std::string_view text, RuntimePlatform& out);

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

std::string_view ToString(ScreenOrientation orientation);
inline bool IsLandscape(ScreenOrientation o) {
    return o == ScreenOrientation::LandscapeLeft || o == ScreenOrientation::LandscapeRight;
}
inline bool IsPortrait(ScreenOrientation o) {
    return !IsLandscape(o);
}

struct ScreenState {
    int width = 1080;
    int height = 1920;
    ScreenOrientation orientation = ScreenOrientation::Portrait;
    bool operator==(const ScreenState&) const = default;
};

class Device {
  public:
    virtual ~Device() = default;

    virtual SystemLocale Locale() const = 0;
    virtual RuntimePlatform Platform() const = 0;
    virtual ScreenState Screen() const = 0;
    // The address that launched the app, then the latest deep link; empty when none.
    virtual std::string LaunchUrl() const = 0;
    virtual bool HasFocus() const = 0;
    virtual bool IsPaused() const = 0;

    virtual bool BackKeyPressedThisFrame() const = 0;
    virtual void BeginFrame() = 0;

    Event<const ScreenState&> ScreenChanged;
    Event<> BackKeyPressed;
    Event<bool> FocusChanged;
    Event<bool> PauseChanged;
    Event<const std::string&> DeepLinkActivated;
};

}  // namespace Vantor::Engine
