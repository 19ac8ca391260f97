/*
 * Holds alerts, share sheets, web views and permission prompts as records under one mutex until
 * they are answered: by id, or for prompts by age. Answering an alert or share takes its record
 * out under the lock and hands the callback to the main thread after the lock is released. Web
 * view state lives in a core that the view owns and the services only watch, so a view may be
 * destroyed while events for it still wait. One counter numbers alerts, shares and web views, so
 * an id is unique across all three.
 */
#include "platform/engine/services/DesktopOsActions.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <thread>

#include "platform/engine/core/Log.h"
#include "platform/engine/core/MainThreadQueue.h"

// POSIX leaves this declaration to the program. It is passed on so that the child gets the same
// environment as this process.
extern char** environ;

namespace Vantor::Engine {

std::string_view ToString(ShareResult result) {
    switch (result) {
        case ShareResult::Unknown:
            return "Unknown";
        case ShareResult::Shared:
            return "Shared";
        case ShareResult::NotShared:
            return "NotShared";
    }
    return "Unknown";
}

namespace {

// The pointers in `args` borrow from `argv`, which has to outlive the spawn call. The const_cast
// is there because posix_spawnp takes `char* const[]`, and the list must end in a null pointer.
// `argv` needs at least the program name, which is looked up on PATH. True means the program was
// started, not that it succeeded: its exit status is discarded.
bool SpawnDetached(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    // Reap the child so that it does not linger as a zombie.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

}  // namespace

// State shared by a web view and the services. `id` and `options` are set before the core is
// published and do not change afterwards; `mutex` guards `url` and `visible`, which the runner may
// read from another thread.
struct DesktopOsActions::WebViewCore {
    mutable std::mutex mutex;
    uint64_t id = 0;
    std::string url;
    bool visible = false;
    WebViewOptions options;
    WebView* owner = nullptr;  // main thread only; null once the web view is destroyed
};

namespace {

// Loads no page: Load() only records the address, and the load events are raised when the runner
// calls FinishWebViewLoad() or FailWebViewLoad(). This object holds the lasting reference to the
// core, so destroying it lets the services' weak pointer expire.
class DesktopWebView final : public WebView {
  public:
    explicit DesktopWebView(std::shared_ptr<DesktopOsActions::WebViewCore> core)
        : m_core(std::move(core)) {
        m_core->owner = this;
    }
    ~DesktopWebView() override { m_core->owner = nullptr; }

    void Load(std::string url) override {
        Log::Debug("WebView: loading " + url);
        const std::lock_guard lock(m_core->mutex);
        m_core->url = std::move(url);
    }
    void Show(float) override {
        const std::lock_guard lock(m_core->mutex);
        m_core->visible = true;
    }
    void Hide() override {
        const std::lock_guard lock(m_core->mutex);
        m_core->visible = false;
    }
    std::string Url() const override {
        const std::lock_guard lock(m_core->mutex);
        return m_core->url;
    }
    bool IsVisible() const override {
        const std::lock_guard lock(m_core->mutex);
        return m_core->visible;
    }

  private:
    std::shared_ptr<DesktopOsActions::WebViewCore> m_core;
};

}  // namespace

DesktopOsActions::DesktopOsActions(DesktopOsOptions options)
    : m_options(options), m_launcher(SpawnDetached) {}

DesktopOsActions::~DesktopOsActions() = default;

// The queued action carries a weak pointer to `m_alive`, which dies with these services, and is
// skipped if that has expired when the queue runs it. Without a queue the action runs before this
// returns, so callers must have released `m_mutex` first.
template <class Action>
void DesktopOsActions::OnMainThread(Action action) {
    if (auto queue = MainThreadQueue::Current()) {
        queue->Post([alive = std::weak_ptr<const int>(m_alive), action = std::move(action)] {
            if (alive.lock()) action();
        });
    } else {
        action();
    }
}

bool DesktopOsActions::IsBrowsableUrl(std::string_view url) {
    const auto lower = [](std::string_view text) {
        std::string out(text);
        std::transform(out.begin(), out.end(), out.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return out;
    };
    // With no colon, find() gives npos and the whole text becomes the scheme; a bare "http" passes
    // the scheme test but fails the next one for lack of "://".
    const auto scheme = lower(url.substr(0, url.find(':')));
    if (scheme != "http" && scheme != "https") return false;
    if (url.substr(scheme.size()).rfind("://", 0) != 0 || url.size() <= scheme.size() + 3) {
        return false;
    }
    return std::none_of(url.begin(), url.end(), [](char c) {
        // The cast matters where char is signed: bytes of UTF-8 text above 0x7f would be negative
        // and count as control characters.
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f;
    });
}

void DesktopOsActions::OpenUrl(std::string_view url) {
    Launcher launcher;
    {
        const std::lock_guard lock(m_mutex);
        // The address is recorded before any check, so OpenedUrls() also lists those that are
        // refused or not handed on.
        m_openedUrls.emplace_back(url);
        if (!m_options.openUrlsInSystemBrowser) return;
        // Copied so that the launcher runs without the lock held; starting a program must not
        // block the runner's calls.
        launcher = m_launcher;
    }
    // An accepted address starts with http or https, so xdg-open cannot mistake it for a
    // command-line option.
    if (!IsBrowsableUrl(url)) {
        Log::Warning("OpenUrl: not handing a non-web address to the system browser");
        return;
    }
    if (!launcher({"xdg-open", std::string(url)})) {
        Log::Warning("OpenUrl: xdg-open could not be started");
    }
}

std::vector<std::string> DesktopOsActions::OpenedUrls() const {
    const std::lock_guard lock(m_mutex);
    return m_openedUrls;
}

void DesktopOsActions::ShowAlert(AlertDialog dialog, AlertCallback onDismissed) {
    Log::Debug("Alert: " + dialog.title + " - " + dialog.message + " [" + dialog.button + "]");
    const std::lock_guard lock(m_mutex);
    // Ids start at 1, since the counter is raised before use. An alert, a share and a web view
    // made in that order get 1, 2 and 3.
    m_alerts.push_back({{++m_nextId, std::move(dialog)}, std::move(onDismissed)});
}

std::vector<DesktopOsActions::PendingAlert> DesktopOsActions::PendingAlerts() const {
    const std::lock_guard lock(m_mutex);
    std::vector<PendingAlert> alerts;
    for (const auto& [alert, callback] : m_alerts) alerts.push_back(alert);
    return alerts;
}

// Removing the entry under the lock makes each alert answerable once: a second call with the same
// id returns false. True means the alert was found; its callback may still be waiting in the
// main-thread queue.
bool DesktopOsActions::DismissAlert(uint64_t id) {
    AlertCallback callback;
    {
        const std::lock_guard lock(m_mutex);
        const auto it = std::find_if(m_alerts.begin(), m_alerts.end(),
                                     [&](const auto& entry) { return entry.first.id == id; });
        if (it == m_alerts.end()) return false;
        callback = std::move(it->second);
        m_alerts.erase(it);
    }
    // Outside the lock, because the callback may run right here and may call back into these
    // services, for example to show the next alert.
    if (callback) OnMainThread(std::move(callback));
    return true;
}

void DesktopOsActions::Share(ShareRequest request, ShareCallback onClosed) {
    const std::lock_guard lock(m_mutex);
    m_shares.push_back({{++m_nextId, std::move(request)}, std::move(onClosed)});
}

std::vector<DesktopOsActions::PendingShare> DesktopOsActions::PendingShares() const {
    const std::lock_guard lock(m_mutex);
    std::vector<PendingShare> shares;
    for (const auto& [share, callback] : m_shares) shares.push_back(share);
    return shares;
}

// Works like DismissAlert(), but the result and target are stored with the callback, as they have
// to last until the queue runs it.
bool DesktopOsActions::CompleteShare(uint64_t id, ShareResult result, std::string chosenTarget) {
    ShareCallback callback;
    {
        const std::lock_guard lock(m_mutex);
        const auto it = std::find_if(m_shares.begin(), m_shares.end(),
                                     [&](const auto& entry) { return entry.first.id == id; });
        if (it == m_shares.end()) return false;
        callback = std::move(it->second);
        m_shares.erase(it);
    }
    if (callback) {
        OnMainThread([callback = std::move(callback), result, target = std::move(chosenTarget)] {
            callback(result, target);
        });
    }
    return true;
}

void DesktopOsActions::SetClipboardText(std::string text) {
    const std::lock_guard lock(m_mutex);
    m_clipboard = std::move(text);
}

std::string DesktopOsActions::ClipboardText() const {
    const std::lock_guard lock(m_mutex);
    return m_clipboard;
}

std::unique_ptr<WebView> DesktopOsActions::CreateWebView(const WebViewOptions& options) {
    auto core = std::make_shared<WebViewCore>();
    core->options = options;
    {
        const std::lock_guard lock(m_mutex);
        core->id = ++m_nextId;
        // Cores of destroyed views are swept out here, so the list does not grow with every view
        // ever made. The remaining ones keep their order, oldest first.
        std::erase_if(m_webViews, [](const auto& weak) { return weak.expired(); });
        m_webViews.push_back(core);
    }
    return std::make_unique<DesktopWebView>(std::move(core));
}

std::vector<DesktopOsActions::WebViewInfo> DesktopOsActions::WebViews() const {
    const std::lock_guard lock(m_mutex);
    std::vector<WebViewInfo> views;
    for (const auto& weak : m_webViews) {
        if (const auto core = weak.lock()) {
            // Lock order is `m_mutex`, then the core's mutex; the view's own methods take only the
            // latter. The lock is declared after `core`, so it is released before this reference
            // to the core is.
            const std::lock_guard coreLock(core->mutex);
            views.push_back({core->id, core->url, core->visible, core->options});
        }
    }
    return views;
}

namespace {

// Finds the live view with this id and raises an event on it through the main-thread queue. The
// caller holds `m_mutex`, which guards the list. True means the view was found; the event is still
// dropped if the view is gone by the time it is delivered.
template <class Raise>
bool PostToWebView(const std::vector<std::weak_ptr<DesktopOsActions::WebViewCore>>& views,
                   uint64_t id, Raise raise) {
    for (const auto& weak : views) {
        const auto core = weak.lock();
        if (!core || core->id != id) continue;
        auto deliver = [weak, raise = std::move(raise)] {
            // Both checks are needed: another thread may briefly hold the core through lock()
            // after its view was destroyed, and then only the null `owner` tells.
            if (const auto alive = weak.lock(); alive && alive->owner) raise(*alive->owner);
        };
        if (auto queue = MainThreadQueue::Current()) {
            queue->Post(std::move(deliver));
        } else {
            deliver();
        }
        return true;
    }
    return false;
}

}  // namespace

bool DesktopOsActions::SendWebViewMessage(uint64_t id, std::string message) {
    const std::lock_guard lock(m_mutex);
    return PostToWebView(m_webViews, id, [message = std::move(message)](WebView& view) {
        view.MessageReceived.Invoke(message);
    });
}

bool DesktopOsActions::FailWebViewLoad(uint64_t id, std::string error) {
    const std::lock_guard lock(m_mutex);
    return PostToWebView(m_webViews, id, [error = std::move(error)](WebView& view) {
        view.LoadFailed.Invoke(error);
    });
}

// The address is read at delivery, not now. If the app calls Load() while the event waits, the
// handler gets the newer address.
bool DesktopOsActions::FinishWebViewLoad(uint64_t id) {
    const std::lock_guard lock(m_mutex);
    return PostToWebView(m_webViews, id,
                         [](WebView& view) { view.LoadFinished.Invoke(view.Url()); });
}

NotificationPermissionStatus DesktopOsActions::NotificationPermission() const {
    const std::lock_guard lock(m_mutex);
    return m_options.permission;
}

bool DesktopOsActions::ShouldExplainNotificationPermission() const {
    const std::lock_guard lock(m_mutex);
    return m_options.shouldExplainPermission;
}

// Each call adds a new request, even while an earlier one is pending.
std::shared_ptr<const PermissionRequest> DesktopOsActions::RequestNotificationPermission() {
    auto request = std::make_shared<PermissionRequest>();
    const std::lock_guard lock(m_mutex);
    m_permissionRequests.push_back(request);
    return request;
}

// Changes only the reported status; pending prompts stay pending until
// AnswerNotificationPermission().
void DesktopOsActions::SetNotificationPermission(NotificationPermissionStatus status) {
    const std::lock_guard lock(m_mutex);
    m_options.permission = status;
}

void DesktopOsActions::SetShouldExplainNotificationPermission(bool explain) {
    const std::lock_guard lock(m_mutex);
    m_options.shouldExplainPermission = explain;
}

// Answered requests stay in the list and are skipped: with the first of three answered, this call
// answers the second. With none pending it returns false and leaves the permission as it was.
bool DesktopOsActions::AnswerNotificationPermission(NotificationPermissionStatus status) {
    const std::lock_guard lock(m_mutex);
    for (const auto& request : m_permissionRequests) {
        if (!request->IsPending()) continue;
        m_options.permission = status;
        request->Answer(status);
        return true;
    }
    return false;
}

bool DesktopOsActions::HasPendingNotificationPermission() const {
    const std::lock_guard lock(m_mutex);
    for (const auto& request : m_permissionRequests)
        if (request->IsPending()) return true;
    return false;
}

// Counts every request made so far, answered ones included.
size_t DesktopOsActions::NotificationPermissionRequests() const {
    const std::lock_guard lock(m_mutex);
    return m_permissionRequests.size();
}

// The launcher is used only when `openUrlsInSystemBrowser` is set, and must not be empty, since
// OpenUrl() calls it without a check.
void DesktopOsActions::SetLauncherForTesting(Launcher launcher) {
    const std::lock_guard lock(m_mutex);
    m_launcher = std::move(launcher);
}

}  // namespace Vantor::Engine
