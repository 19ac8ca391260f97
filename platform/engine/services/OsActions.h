#pragma once
// What the app asks of the operating system: system browser, native alert, share sheet, clipboard,
// full-screen web view and the local-notification permission.
//
// Threading: call on the main thread. Every callback and event is delivered on the main thread;
// implementations whose answers come from elsewhere post them through the main-thread queue and
// drop them if the object that would receive them is gone.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/core/Event.h"

namespace Vantor::Engine {

struct AlertDialog {
    std::string title;
    std::string message;
    std::string button;  // the one positive button
};

struct ShareRequest {
    std::string subject;
    std::string text;
    std::string url;
};

enum class ShareResult { Unknown, Shared, NotShared };
std::string_view ToString(ShareResult result);

// Values are the platform's.
enum class NotificationPermissionStatus {
    NotRequested = 0,
    Allowed = 1,
    Denied = 2,
    DeniedDontAskAgain = 3,
    RequestPending = 4,
    NotificationsBlockedForApp = 5,
};

// One permission prompt. Its status is RequestPending until the user answers; poll it.
// Threading: the status may be read and answered from any thread.
class PermissionRequest {
  public:
    NotificationPermissionStatus Status() const { return m_status.load(); }
    bool IsPending() const { return Status() == NotificationPermissionStatus::RequestPending; }
    void Answer(NotificationPermissionStatus status) { m_status.store(status); }

  private:
    std::atomic<NotificationPermissionStatus> m_status{
        NotificationPermissionStatus::RequestPending};
};

struct WebViewOptions {
    bool inlineMediaPlayback = true;
    bool automaticMediaPlayback = true;
    bool backButtonEnabled = false;
    bool automaticContentInsets = false;
};

// A full-screen web view. Destroying it closes the page; no event is raised afterwards.
class WebView {
  public:
    virtual ~WebView() = default;
    virtual void Load(std::string url) = 0;
    virtual void Show(float transitionSeconds = 0.0f) = 0;
    virtual void Hide() = 0;
    virtual std::string Url() const = 0;
    virtual bool IsVisible() const = 0;

    Event<const std::string&> MessageReceived;  // the page's raw message text
    Event<const std::string&> LoadFailed;       // error message
    Event<const std::string&> LoadFinished;     // the address loaded
};

class OsActions {
  public:
    using AlertCallback = std::function<void()>;
    using ShareCallback = std::function<void(ShareResult, const std::string& chosenTarget)>;

    virtual ~OsActions() = default;

    virtual void OpenUrl(std::string_view url) = 0;
    // `onDismissed` (may be empty) runs once when the dialog's button is pressed.
    virtual void ShowAlert(AlertDialog dialog, AlertCallback onDismissed) = 0;
    // `onClosed` runs once with the outcome and the chosen target's name ("" when none).
    virtual void Share(ShareRequest request, ShareCallback onClosed) = 0;
    virtual void SetClipboardText(std::string text) = 0;
    virtual std::string ClipboardText() const = 0;
    virtual std::unique_ptr<WebView> CreateWebView(const WebViewOptions& options) = 0;

    virtual NotificationPermissionStatus NotificationPermission() const = 0;
    virtual bool ShouldExplainNotificationPermission() const = 0;
    virtual std::shared_ptr<const PermissionRequest> RequestNotificationPermission() = 0;
};

}  // namespace Vantor::Engine
