#pragma once
// Operating-system services for tests: every request is recorded in a public field, and the test
// answers it with a Complete*/Dismiss*/Answer* call that runs the callback at once.
//
// Threading: single-threaded, like the tests that use it.

#include <memory>
#include <vector>

#include "platform/engine/services/OsActions.h"

namespace Vantor::Engine {

class FakeWebView;

class FakeOsActions final : public OsActions {
  public:
    struct Alert {
        AlertDialog dialog;
        AlertCallback onDismissed;
    };
    struct ShareSheet {
        ShareRequest request;
        ShareCallback onClosed;
    };

    std::vector<std::string> openedUrls;
    std::vector<Alert> alerts;             // pending, oldest first
    std::vector<AlertDialog> shownAlerts;  // every alert shown, dismissed or not, oldest first
    std::vector<ShareSheet> shares;
    std::string clipboard;
    NotificationPermissionStatus permission = NotificationPermissionStatus::NotRequested;
    bool shouldExplainPermission = false;
    std::vector<std::shared_ptr<PermissionRequest>> permissionRequests;
    size_t webViewsCreated = 0;

    ~FakeOsActions() override;

    void OpenUrl(std::string_view url) override { openedUrls.emplace_back(url); }
    void ShowAlert(AlertDialog dialog, AlertCallback onDismissed) override {
        shownAlerts.push_back(dialog);
        alerts.push_back({std::move(dialog), std::move(onDismissed)});
    }
    void Share(ShareRequest request, ShareCallback onClosed) override {
        shares.push_back({std::move(request), std::move(onClosed)});
    }
    void SetClipboardText(std::string text) override { clipboard = std::move(text); }
    std::string ClipboardText() const override { return clipboard; }
    std::unique_ptr<WebView> CreateWebView(const WebViewOptions& options) override;
    NotificationPermissionStatus NotificationPermission() const override { return permission; }
    bool ShouldExplainNotificationPermission() const override { return shouldExplainPermission; }
    std::shared_ptr<const PermissionRequest> RequestNotificationPermission() override;

    // Presses the button of the oldest pending alert; false when none is pending.
    bool DismissAlert();
    // Closes the oldest pending share sheet; false when none is pending.
    bool CompleteShare(ShareResult result, const std::string& chosenTarget);
    // Answers the oldest pending prompt and makes `status` the current permission.
    bool AnswerPermission(NotificationPermissionStatus status);
    // The newest web view still alive, or null.
    FakeWebView* LastWebView() const;

  private:
    friend class FakeWebView;
    std::vector<FakeWebView*> m_webViews;
};

class FakeWebView final : public WebView {
  public:
    FakeWebView(FakeOsActions* owner, WebViewOptions options);
    ~FakeWebView() override;

    void Load(std::string address) override { url = std::move(address); }
    void Show(float) override { visible = true; }
    void Hide() override { visible = false; }
    std::string Url() const override { return url; }
    bool IsVisible() const override { return visible; }

    void SimulateMessage(const std::string& message) { MessageReceived.Invoke(message); }
    void SimulateLoadFailure(const std::string& error) { LoadFailed.Invoke(error); }
    void SimulateLoadFinished() { LoadFinished.Invoke(url); }

    std::string url;
    bool visible = false;
    WebViewOptions options;

  private:
    friend class FakeOsActions;
    FakeOsActions* m_owner;
};

}  // namespace Vantor::Engine
