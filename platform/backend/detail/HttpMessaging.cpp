/*
 * Registers the core's event stream with the backend to obtain a push token, and turns "push"
 * events from that stream into messages for handlers. Nothing is registered until a first handler
 * or token request posts Start; from then on a new connection registers again. Tokens and messages
 * reach handlers through PostMain, behind a weak m_alive check that drops them once this object is
 * gone. m_token is guarded by m_mutex, while the waiters and the two flags rely on running in the
 * core's work.
 */
#include "platform/backend/detail/Clients.h"
#include "platform/engine/core/Log.h"

namespace Vantor::Backend::detail {

namespace {

// A missing key and a JSON null both read as empty; a non-string is given as its JSON text, so 42
// becomes "42".
std::string Text(const Json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

HttpMessaging::HttpMessaging(std::shared_ptr<Core> core) : m_core(std::move(core)) {
    EventStream::Listener listener;
    // Covers a Start that found the stream not yet connected, and later reconnects.
    listener.connected = [this](const std::string&) {
        if (m_started) Register();
    };
    listener.event = [this](const std::string& event, const Json& data) {
        if (event == "push") OnPush(data);
    };
    m_core->Post([this, listener] {
        m_core->Stream().AddListener(listener);
        // Waiters still listed at shutdown end as cancelled instead of staying pending.
        m_core->AddShutdownHook([this] {
            for (auto& waiter : m_tokenWaiters) waiter.SetCancelled();
            m_tokenWaiters.clear();
        });
    });
}

HttpMessaging::~HttpMessaging() = default;

Engine::Subscription HttpMessaging::AddTokenReceived(TokenHandler handler) {
    // The handler is copied, not moved, because the posted call below needs it too.
    auto subscription = m_tokenReceived.Add(handler);
    std::string token;
    {
        const std::lock_guard lock(m_mutex);
        token = m_token;
    }
    if (!token.empty()) {
        // A late handler still learns the token, as with the platform's own messaging.
        std::weak_ptr<int> alive = m_alive;
        m_core->PostMain([handler, token, alive] {
            if (alive.lock()) handler(token);
        });
    }
    m_core->Post([this] { Start(); });
    return subscription;
}

Engine::Subscription HttpMessaging::AddMessageReceived(MessageHandler handler) {
    auto subscription = m_messageReceived.Add(std::move(handler));
    std::vector<PushMessage> held;
    // Messages are held only while there is no handler, so the first one added receives the
    // backlog in arrival order. Swapping first keeps the loop valid if a handler changes m_held.
    // There is no lock, so this must run on the same thread as DispatchMessage, which comes
    // through PostMain.
    held.swap(m_held);
    for (auto& message : held) m_messageReceived.Invoke(message);
    m_core->Post([this] { Start(); });
    return subscription;
}

Engine::Task<std::string> HttpMessaging::GetTokenAsync() {
    {
        const std::lock_guard lock(m_mutex);
        if (!m_token.empty()) return Engine::Task<std::string>::FromResult(m_token);
    }
    Engine::TaskSource<std::string> source;
    m_core->Post([this, source] {
        // Queued before Start, so a token from the registration it triggers finds this waiter.
        m_tokenWaiters.push_back(source);
        Start();
        // A failed registration is only logged and leaves waiters pending, so this timeout is what
        // ends the task with an error.
        m_core->Http().After(m_core->Config().requestTimeout, [this, source] {
            // A source already completed ignores this.
            source.SetError("NETWORK_ERROR",
                            "no push token within " +
                                std::to_string(m_core->Config().requestTimeout.count()) + " ms");
        });
    });
    return source.GetTask();
}

void HttpMessaging::Start() {
    if (m_started) return;
    // Set before Ensure, because the connected listener registers only when it sees this flag.
    m_started = true;
    m_core->Stream().Ensure();
    if (m_core->Stream().IsConnected()) Register();
}

void HttpMessaging::Register() {
    // One registration runs at a time; a connect during it is skipped here and caught by the
    // stream id comparison after success.
    if (m_registering) return;
    m_registering = true;
    const std::string streamId = m_core->Stream().Id();
    ApiRequest request;
    request.method = "POST";
    request.path = "/messaging/register";
    request.body = Json{{"instanceId", m_core->InstanceId()}, {"streamId", streamId}};
    request.lane = "stream";
    request.auth = AuthMode::Optional;
    m_core->Call(std::move(request), [this, streamId](ApiResult result) {
        // Cleared before any return, so a failure does not block the registration on the next
        // connect.
        m_registering = false;
        if (!result.ok) {
            if (!result.cancelled) {
                Engine::Log::Warning("Backend: push registration failed: " + result.ErrorText());
            }
            return;
        }
        const std::string token = Text(result.value, "token");
        if (token.empty()) {
            Engine::Log::Warning("Backend: push registration answered without a token");
            return;
        }
        OnToken(token);
        // The stream was replaced while registering: bind the token to the new one.
        if (m_core->Stream().IsConnected() && m_core->Stream().Id() != streamId) Register();
    });
}

// Waiters complete even when the token is the same as before, but handlers hear only changes:
// receiving "a" twice invokes them once.
void HttpMessaging::OnToken(const std::string& token) {
    bool changed = false;
    {
        const std::lock_guard lock(m_mutex);
        changed = token != m_token;
        m_token = token;
    }
    for (auto& waiter : m_tokenWaiters) waiter.SetResult(token);
    m_tokenWaiters.clear();
    if (!changed) return;
    std::weak_ptr<int> alive = m_alive;
    m_core->PostMain([this, alive, token] {
        if (alive.lock()) m_tokenReceived.Invoke(token);
    });
}

void HttpMessaging::OnPush(const Json& data) {
    if (!data.is_object()) return;
    PushMessage message;
    message.messageId = Text(data, "messageId");
    message.from = Text(data, "from");
    message.title = Text(data, "title");
    message.body = Text(data, "body");
    message.link = Text(data, "link");
    // The simulated device has no notification tray: a message with a notification part stands
    // for the notification the user tapped, so it arrives as opened; data-only messages do not.
    message.notificationOpened = !message.title.empty() || !message.body.empty();
    // The data part is optional, and its non-string values become JSON text, so {"n": 3} yields
    // "3".
    if (const auto it = data.find("data"); it != data.end() && it->is_object()) {
        for (const auto& [k, v] : it->items())
            message.data[k] = v.is_string() ? v.get<std::string>() : v.dump();
    }
    std::weak_ptr<int> alive = m_alive;
    m_core->PostMain([this, alive, message = std::move(message)]() mutable {
        if (alive.lock()) DispatchMessage(std::move(message));
    });
}

void HttpMessaging::DispatchMessage(PushMessage message) {
    if (m_messageReceived.Empty()) {
        m_held.push_back(std::move(message));
        return;
    }
    m_messageReceived.Invoke(message);
}

}  // namespace Vantor::Backend::detail
