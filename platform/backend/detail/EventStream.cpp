#include "platform/backend/detail/EventStream.h"

#include <algorithm>

#include "platform/backend/detail/Core.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/JsonText.h"

namespace Vantor::Backend::detail {

EventStream::EventStream(Core& core)
    : m_core(core),
      m_delay(core.Config().reconnectMinDelay),
      m_parser(
          [this](const std::string& event, const std::string& data) { OnEvent(event, data); }) {
    m_core.Post(
        [this] { m_core.Http().AddNetworkHook([this](bool online) { OnNetwork(online); }); });
}

void EventStream::OnNetwork(bool online) {
    if (!online || m_state != State::Waiting) return;
    if (m_timer) m_core.Http().CancelTimer(m_timer);
    m_timer = 0;
    m_delay = m_core.Config().reconnectMinDelay;
    Engine::Log::Debug("Backend: the network is back; reconnecting the event stream");
    Connect();
}

std::chrono::milliseconds EventStream::Jittered(std::chrono::milliseconds delay) {
    const auto half = delay.count() / 2;
    std::uniform_int_distribution<std::int64_t> spread(0, std::max<std::int64_t>(0, half));
    return std::chrono::milliseconds(delay.count() - half + spread(m_random));
}

void EventStream::Ensure() {
    if (m_state == State::Idle) Connect();
}

void EventStream::Connect() {
    if (!m_core.ConfigError().empty() || m_state == State::Stopped) return;
    m_state = State::Connecting;
    m_parser.Reset();
    m_streamId.clear();
    HttpRequest request;
    m_base = m_core.Base();
    request.url = m_base + "/stream";
    request.headers = {"Accept: text/event-stream", "Cache-Control: no-cache"};
    request.connectTimeout = m_core.Config().connectTimeout;
    auto handle = std::make_shared<std::uint64_t>(0);
    *handle = m_core.Http().OpenStream(
        std::move(request), m_core.Config().streamIdleTimeout,
        [this, handle](std::string_view chunk) {
            if (*handle != m_handle) return;
            if (!m_parser.Feed(chunk)) {
                Engine::Log::Warning(
                    "Backend: the event stream sent an oversized event; "
                    "reconnecting");
                Drop(false);
            }
        },
        [this, handle](HttpResponse response) { OnEnd(*handle, response); });
    m_handle = *handle;
    // A server that accepts the connection but never says hello counts as down.
    m_timer = m_core.Http().After(m_core.Config().requestTimeout, [this, id = m_handle] {
        m_timer = 0;
        if (m_handle == id && m_state == State::Connecting) {
            Engine::Log::Warning("Backend: no hello on the event stream; reconnecting");
            m_core.Unreachable(m_base);
            Drop(false);
        }
    });
}

void EventStream::OnEvent(const std::string& event, const std::string& data) {
    const auto json = Engine::ParseJsonText(data);
    if (json.is_discarded()) {
        Engine::Log::Warning("Backend: ignored an event stream \"" + event +
                             "\" event whose data is not JSON");
        // Without a readable hello there is no stream id to bind or announce, so the connection is
        // given up; other unreadable events are just skipped.
        if (event == "hello") Drop(false);
        return;
    }
    if (event == "hello") {
        if (!json.is_object() || !json.contains("streamId") || !json["streamId"].is_string() ||
            json["streamId"].get<std::string>().empty()) {
            Engine::Log::Warning("Backend: the event stream's hello has no stream id");
            Drop(false);
            return;
        }
        if (m_timer) m_core.Http().CancelTimer(m_timer);
        m_timer = 0;
        m_streamId = json["streamId"].get<std::string>();
        m_delay = m_core.Config().reconnectMinDelay;
        m_state = State::Binding;
        BindUser([this, id = m_streamId] {
            // Binding can wait for a token and a request, and the stream may be replaced
            // meanwhile. Comparing the id keeps a late answer from announcing the old stream.
            if (m_streamId != id || m_state != State::Binding) return;
            m_state = State::Connected;
            for (const auto& l : m_listeners) {
                if (l.connected) l.connected(id);
            }
        });
        return;
    }
    // Events before hello are dropped. Those that arrive during Binding are delivered, so a
    // listener can get an event before its connected callback.
    if (m_streamId.empty()) return;
    for (const auto& l : m_listeners) {
        if (l.event) l.event(event, json);
    }
}

// Posts the current token for the current stream. `then` also runs when there is no stream, no
// token, or a refusal other than 404, so a connected stream does not imply a bound user. It does
// not run when the stream changes during the request or a 404 restarts it.
void EventStream::BindUser(std::function<void()> then) {
    if (m_streamId.empty()) {
        if (then) then();
        return;
    }
    const std::string id = m_streamId;
    m_core.WithToken(false, [this, id, then = std::move(then)](std::optional<std::string> token,
                                                               const Engine::Failure&) {
        if (!token || m_streamId != id) {
            if (then) then();
            return;
        }
        ApiRequest request;
        request.method = "POST";
        request.path = "/stream/" + EscapeComponent(id) + "/auth";
        request.body = nlohmann::json{{"idToken", *token}};
        request.lane = "stream";
        m_core.Call(std::move(request), [this, id, then](ApiResult result) {
            if (m_streamId != id) return;
            if (!result.ok) {
                // The server does not know this stream id, so binding again would not help; a new
                // connection brings a new id.
                if (result.status == 404) {
                    Restart();
                    return;
                }
                Engine::Log::Warning("Backend: could not bind the user to the event stream: " +
                                     result.ErrorText());
            }
            if (then) then();
        });
    });
}

void EventStream::OnEnd(std::uint64_t handle, const HttpResponse& response) {
    if (handle != m_handle || m_state == State::Stopped) return;
    m_handle = 0;
    const bool wasConnected = m_state == State::Connected || m_state == State::Binding;
    // A stream that could not connect, or whose server vanished, goes on at the next address.
    if (!response.Arrived()) m_core.Unreachable(m_base);
    m_streamId.clear();
    if (m_timer) m_core.Http().CancelTimer(m_timer);
    m_timer = 0;
    if (wasConnected) {
        for (const auto& l : m_listeners) {
            if (l.disconnected) l.disconnected();
        }
    }
    const std::string why = response.Arrived()
                                ? "closed with status " + std::to_string(response.status)
                                : response.error;
    Engine::Log::Debug("Backend: event stream ended (" + why + "); reconnecting");
    ScheduleReconnect();
}

void EventStream::CloseConnection() {
    const bool wasConnected = m_state == State::Connected || m_state == State::Binding;
    if (m_handle) m_core.Http().CloseStream(m_handle);
    // With the handle cleared, a late OnEnd for this stream is ignored and cannot schedule a
    // second reconnect.
    m_handle = 0;
    if (m_timer) m_core.Http().CancelTimer(m_timer);
    m_timer = 0;
    m_streamId.clear();
    if (wasConnected) {
        for (const auto& l : m_listeners) {
            if (l.disconnected) l.disconnected();
        }
    }
}

void EventStream::Drop(bool reconnectNow) {
    CloseConnection();
    if (m_state == State::Stopped) return;
    if (reconnectNow) {
        Connect();
    } else {
        ScheduleReconnect();
    }
}

void EventStream::Restart() {
    // An Idle stream is left for Ensure to open. From Waiting, the pending timer is cancelled and
    // the connection is opened now.
    if (m_state == State::Idle || m_state == State::Stopped) return;
    m_delay = m_core.Config().reconnectMinDelay;
    Drop(true);
}

void EventStream::Stop() {
    // Closing comes first because it reads the state to decide whether listeners must be told;
    // with Stopped already set they would hear nothing.
    CloseConnection();
    m_state = State::Stopped;
}

void EventStream::ScheduleReconnect() {
    m_state = State::Waiting;
    if (!m_core.Http().IsOnline()) return;  // OnNetwork reconnects
    m_timer = m_core.Http().After(Jittered(m_delay), [this] {
        m_timer = 0;
        if (m_state == State::Waiting) Connect();
    });
    m_delay = std::min(m_delay * 2, m_core.Config().reconnectMaxDelay);
}

}  // namespace Vantor::Backend::detail
