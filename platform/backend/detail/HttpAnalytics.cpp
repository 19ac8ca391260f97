/*
 * Queues analytics calls and sends them to the backend one at a time, in the order they were made.
 * The public methods build an Op and post it to the client thread, where Enqueue appends it to
 * m_outbox and Pump sends the front entry; each answer removes that entry and pumps again.
 * Consecutive events are merged into one batch, and a flush is an entry in the same queue that
 * completes when it reaches the front. m_outbox, m_sending and m_userId are used only in
 * client-thread work.
 */
#include "platform/backend/detail/Clients.h"
#include "platform/engine/core/Log.h"

namespace Vantor::Backend::detail {

namespace {

// The type tag travels with the value, so a double such as 2.0 stays distinguishable from a long
// 2.
Json ParameterJson(const Parameter& p) {
    struct Visitor {
        Json operator()(const std::string& s) const { return {{"type", "string"}, {"value", s}}; }
        Json operator()(std::int64_t l) const { return {{"type", "long"}, {"value", l}}; }
        Json operator()(double d) const { return {{"type", "double"}, {"value", d}}; }
    };
    return std::visit(Visitor{}, p.value);
}

}  // namespace

void HttpAnalytics::LogEvent(std::string name, std::vector<Parameter> parameters) {
    if (!m_enabled) return;
    Json params = Json::object();
    // If two parameters have the same name, the later one wins.
    for (const auto& p : parameters) params[p.name] = ParameterJson(p);
    // The time is taken here, at the call, so waiting in the queue does not shift it.
    Json event{{"name", std::move(name)}, {"params", std::move(params)}, {"time", NowMs()}};
    m_core->Post([this, event = std::move(event)]() mutable {
        // Events in a row that have not left yet travel together.
        if (!m_outbox.empty() && m_outbox.back().events && !(m_sending && m_outbox.size() == 1)) {
            // A batch that is the only entry while sending is not joined: its body is already
            // copied into the request and the answer removes it, so the event would be lost. With
            // [A sending] the event starts batch B; with [A sending, B] it joins B.
            m_outbox.back().body.push_back(std::move(event));
            return;
        }
        Op op;
        op.path = "/analytics/events";
        op.events = true;
        op.body = Json::array({std::move(event)});
        Enqueue(std::move(op));
    });
}

void HttpAnalytics::SetUserProperty(std::string name, std::optional<std::string> value) {
    if (!m_enabled) return;
    m_core->Post([this, name = std::move(name), value = std::move(value)] {
        Op op;
        op.path = "/analytics/userProperty";
        op.body = Json{{"appInstanceId", m_core->InstanceId()},
                       {"name", name},
                       {"value", value ? Json(*value) : Json()}};
        Enqueue(std::move(op));
    });
}

void HttpAnalytics::SetUserId(std::optional<std::string> userId) {
    if (!m_enabled) return;
    m_core->Post([this, userId = std::move(userId)] {
        // Kept as well as sent, because event batches carry the user id. A missing id becomes JSON
        // null.
        m_userId = userId ? Json(*userId) : Json();
        Op op;
        op.path = "/analytics/userId";
        op.body = Json{{"appInstanceId", m_core->InstanceId()}, {"userId", m_userId}};
        Enqueue(std::move(op));
    });
}

void HttpAnalytics::LogScreenView(std::string screenName, std::string screenClass) {
    if (!m_enabled) return;
    m_core->Post([this, screenName = std::move(screenName), screenClass = std::move(screenClass)] {
        Op op;
        op.path = "/analytics/screen";
        op.body = Json{{"appInstanceId", m_core->InstanceId()},
                       {"screenName", screenName},
                       {"screenClass", screenClass}};
        Enqueue(std::move(op));
    });
}

void HttpAnalytics::SetAnalyticsCollectionEnabled(bool enabled) {
    // Affects later calls only; what is already queued still goes out.
    m_enabled = enabled;
}

Engine::Task<std::string> HttpAnalytics::GetAppInstanceIdAsync() {
    return Engine::Task<std::string>::FromResult(m_core->InstanceId());
}

// The Op has no path, which marks it as a flush. It succeeds once everything queued before it has
// been tried, even if some of those requests failed.
Engine::Task<void> HttpAnalytics::FlushAsync() {
    Engine::TaskSource<void> source;
    m_core->Post([this, source] {
        Op op;
        op.flushed = source;
        Enqueue(std::move(op));
    });
    return source.GetTask();
}

void HttpAnalytics::Enqueue(Op op) {
    m_outbox.push_back(std::move(op));
    Pump();
}

// Completes flush entries at the front until it finds a request to send. m_sending then ends the
// loop, and the answer's callback calls Pump again, so at most one request is under way.
void HttpAnalytics::Pump() {
    while (!m_sending && !m_outbox.empty()) {
        Op& front = m_outbox.front();
        if (front.path.empty()) {
            if (front.flushed) front.flushed->SetResult();
            m_outbox.pop_front();
            continue;
        }
        m_sending = true;
        ApiRequest request;
        request.method = "POST";
        request.path = front.path;
        request.body = front.events ? Json{{"appInstanceId", m_core->InstanceId()},
                                           {"userId", m_userId},
                                           {"events", front.body}}
                                    : front.body;
        m_core->Call(std::move(request), [this](ApiResult result) {
            if (!result.ok && !result.cancelled) {
                Engine::Log::Warning("Backend: analytics not sent: " + result.ErrorText());
            }
            m_sending = false;
            // The entry stayed at the front while it was being sent and is removed now whatever
            // the outcome: a failed request is logged, not repeated.
            if (!m_outbox.empty()) m_outbox.pop_front();
            if (result.cancelled) {
                // Shutting down: nothing more leaves, but flush waiters must not hang.
                for (auto& op : m_outbox) {
                    if (op.flushed) op.flushed->SetCancelled();
                }
                m_outbox.clear();
                return;
            }
            Pump();
        });
    }
}

}  // namespace Vantor::Backend::detail
