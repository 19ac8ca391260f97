#pragma once
// The simulator's operating-system services. Requests are recorded for the runner to show, and
// the runner answers them (dismiss an alert, close a share sheet, send a page message, answer the
// permission prompt). Opened addresses are recorded and, when enabled, handed to the desktop's
// browser with xdg-open, the address passed as one argument and never through a shell.
//
// Threading: OsActions methods on the main thread. The runner's methods may be called from any
// thread; the answers they cause reach app code on the main thread through
// MainThreadQueue::Current() (at once when no queue runs), and are dropped when their receiver
// (these services, or the web view) is gone by then.

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/engine/services/OsActions.h"

namespace Vantor::Engine {

struct DesktopOsOptions {
    bool openUrlsInSystemBrowser = false;
    NotificationPermissionStatus permission = NotificationPermissionStatus::NotRequested;
    bool shouldExplainPermission = false;
};

class DesktopOsActions final : public OsActions {
  public:
    // Starts a program with these arguments (argv[0] is the program); false when it cannot.
    using Launcher = std::function<bool(const std::vector<std::string>& argv)>;

    explicit DesktopOsActions(DesktopOsOptions options = {});
    ~DesktopOsActions() override;

    void OpenUrl(std::string_view url) override;
    void ShowAlert(AlertDialog dialog, AlertCallback onDismissed) override;
    void Share(ShareRequest request, ShareCallback onClosed) override;
    void SetClipboardText(std::string text) override;
    std::string ClipboardText() const override;
    std::unique_ptr<WebView> CreateWebView(const WebViewOptions& options) override;
    NotificationPermissionStatus NotificationPermission() const override;
    bool ShouldExplainNotificationPermission() const override;
    std::shared_ptr<const PermissionRequest> RequestNotificationPermission() override;

    // Runner side.
    std::vector<std::string> OpenedUrls() const;

    struct PendingAlert {
        uint64_t id;
        AlertDialog dialog;
    };
    std::vector<PendingAlert> PendingAlerts() const;
    bool DismissAlert(uint64_t id);

    struct PendingShare {
        uint64_t id;
        ShareRequest request;
    };
    std::vector<PendingShare> PendingShares() const;
    bool CompleteShare(uint64_t id, ShareResult result, std::string chosenTarget);

    struct WebViewInfo {
        uint64_t id;
        std::string url;
        bool visible;
        WebViewOptions options;
    };
    // The web views alive now, oldest first.
    std::vector<WebViewInfo> WebViews() const;
    bool SendWebViewMessage(uint64_t id, std::string message);
    bool FailWebViewLoad(uint64_t id, std::string error);
    bool FinishWebViewLoad(uint64_t id);

    void SetNotificationPermission(NotificationPermissionStatus status);
    void SetShouldExplainNotificationPermission(bool explain);
    // Answers the oldest pending prompt and makes `status` the current permission.
    bool AnswerNotificationPermission(NotificationPermissionStatus status);
    size_t NotificationPermissionRequests() const;
    // A prompt is shown and waits for the person's answer.
    bool HasPendingNotificationPermission() const;

    void SetLauncherForTesting(Launcher launcher);
    // http and https addresses without spaces or control characters.
    static bool IsBrowsableUrl(std::string_view url);

    struct WebViewCore;

  private:
    template <class Action>
    void OnMainThread(Action action);

    std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
    mutable std::mutex m_mutex;
    DesktopOsOptions m_options;
    Launcher m_launcher;
    uint64_t m_nextId = 0;
    std::vector<std::string> m_openedUrls;
    std::vector<std::pair<PendingAlert, AlertCallback>> m_alerts;
    std::vector<std::pair<PendingShare, ShareCallback>> m_shares;
    std::string m_clipboard;
    std::vector<std::weak_ptr<WebViewCore>> m_webViews;
    std::vector<std::shared_ptr<PermissionRequest>> m_permissionRequests;
};

}  // namespace Vantor::Engine
