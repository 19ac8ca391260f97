#pragma once
// A device for tests: every value is a plain field, and each Simulate* call raises its event at
// once on the calling (test) thread.
//
// Threading: single-threaded, like the tests that use it.

#include "platform/engine/services/Device.h"

namespace Vantor::Engine {

class FakeDevice final : public Device {
  public:
    SystemLocale locale{"en", {}, "US"};
    RuntimePlatform platform = RuntimePlatform::Android;
    ScreenState screen;
    std::string launchUrl;
    bool focused = true;
    bool paused = false;
    bool backKeyThisFrame = false;

    SystemLocale Locale() const override { return locale; }
    RuntimePlatform Platform() const override { return platform; }
    ScreenState Screen() const override { return screen; }
    std::string LaunchUrl() const override { return launchUrl; }
    bool HasFocus() const override { return focused; }
    bool IsPaused() const override { return paused; }
    bool BackKeyPressedThisFrame() const override { return backKeyThisFrame; }
    // A back press lasts one frame.
    void BeginFrame() override {
        backKeyThisFrame = m_backPending;
        m_backPending = false;
    }

    void SimulateScreen(ScreenState next) {
        screen = next;
        ScreenChanged.Invoke(screen);
    }
    // Marks the key for the next frame and raises BackKeyPressed at once.
    void SimulateBackKey() {
        m_backPending = true;
        BackKeyPressed.Invoke();
    }
    void SimulateFocus(bool value) {
        focused = value;
        FocusChanged.Invoke(value);
    }
    void SimulatePause(bool value) {
        paused = value;
        PauseChanged.Invoke(value);
    }
    void SimulateDeepLink(const std::string& url) {
        launchUrl = url;
        DeepLinkActivated.Invoke(url);
    }

  private:
    bool m_backPending = false;
};

}  // namespace Vantor::Engine
