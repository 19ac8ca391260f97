#pragma once
// The simulator's device: starts from options (platform, locale, screen, launch address) and is
// driven by the runner's input (window size, rotate, back key, focus, deep links).
//
// Threading: the input methods may be called from any thread; each change is applied and its
// event raised on the main thread, through MainThreadQueue::Current() (at once when no queue
// runs). Getters may be called from any thread.

#include <memory>
#include <mutex>
#include <optional>

#include "platform/engine/services/Device.h"

namespace Vantor::Engine {

struct DesktopDeviceOptions {
    RuntimePlatform platform = RuntimePlatform::Android;
    // Empty: read LC_ALL, LC_MESSAGES, then LANG.
    std::string localeTag;
    ScreenState screen;
    std::string launchUrl;
};

class DesktopDevice final : public Device {
  public:
    explicit DesktopDevice(DesktopDeviceOptions options = {});

    SystemLocale Locale() const override;
    RuntimePlatform Platform() const override;
    ScreenState Screen() const override;
    std::string LaunchUrl() const override;
    bool HasFocus() const override;
    bool IsPaused() const override;
    bool BackKeyPressedThisFrame() const override;
    void BeginFrame() override;

    // Runner input.
    void SetScreenSize(int width, int height);
    // Turns the screen to `orientation`, swapping width and height when the axis changes.
    void Rotate(ScreenOrientation orientation);
    void PressBackKey();
    void SetFocus(bool focused);
    void SetPaused(bool paused);
    void OpenDeepLink(std::string url);

    // The locale the environment names; "en" when it names none.
    static SystemLocale LocaleFromEnvironment();

  private:
    template <class Change>
    void OnMainThread(Change change);
    void ApplyScreen(ScreenState next);

    std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
    mutable std::mutex m_mutex;
    RuntimePlatform m_platform;
    SystemLocale m_locale;
    ScreenState m_screen;
    std::string m_launchUrl;
    bool m_focused = true;
    bool m_paused = false;
    bool m_backPending = false;
    bool m_backThisFrame = false;
};

}  // namespace Vantor::Engine
