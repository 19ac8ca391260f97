/*
 * Test doubles that link services and web views in both directions with plain pointers. Each
 * destructor clears the other side's pointer, so either may be destroyed first. Answers go to the
 * oldest pending entry.
 */
#include "platform/engine/services/FakeOsActions.h"

#include <algorithm>

namespace Vantor::Engine {

FakeOsActions::~FakeOsActions() {
    // Views belong to the test and may outlive this object; with a null owner their destructors
    // leave the list alone.
    for (auto* view : m_webViews) view->m_owner = nullptr;
}

std::unique_ptr<WebView> FakeOsActions::CreateWebView(const WebViewOptions& options) {
    ++webViewsCreated;
    return std::make_unique<FakeWebView>(this, options);
}

std::shared_ptr<const PermissionRequest> FakeOsActions::RequestNotificationPermission() {
    permissionRequests.push_back(std::make_shared<PermissionRequest>());
    return permissionRequests.back();
}

bool FakeOsActions::DismissAlert() {
    if (alerts.empty()) return false;
    auto alert = std::move(alerts.front());
    // The entry leaves the list before its callback runs, so a callback that shows another alert
    // neither disturbs this one nor sees it as pending.
    alerts.erase(alerts.begin());
    if (alert.onDismissed) alert.onDismissed();
    return true;
}

bool FakeOsActions::CompleteShare(ShareResult result, const std::string& chosenTarget) {
    if (shares.empty()) return false;
    auto share = std::move(shares.front());
    shares.erase(shares.begin());
    if (share.onClosed) share.onClosed(result, chosenTarget);
    return true;
}

bool FakeOsActions::AnswerPermission(NotificationPermissionStatus status) {
    for (const auto& request : permissionRequests) {
        if (!request->IsPending()) continue;
        permission = status;
        request->Answer(status);
        return true;
    }
    return false;
}

FakeWebView* FakeOsActions::LastWebView() const {
    return m_webViews.empty() ? nullptr : m_webViews.back();
}

FakeWebView::FakeWebView(FakeOsActions* owner, WebViewOptions viewOptions)
    : options(viewOptions), m_owner(owner) {
    m_owner->m_webViews.push_back(this);
}

FakeWebView::~FakeWebView() {
    if (m_owner) std::erase(m_owner->m_webViews, this);
}

}  // namespace Vantor::Engine
