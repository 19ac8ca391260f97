#include <algorithm>

#include "platform/backend/detail/Clients.h"
#include "platform/engine/core/Log.h"

namespace Vantor::Backend::detail {

namespace {

// Events per request: a phone back online sends what it kept in a few requests, not hundreds.
constexpr std::size_t kBatchSize = 100;
constexpr std::chrono::milliseconds kFirstRetry{1000};
constexpr std::chrono::milliseconds kLastRetry{60000};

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

std::filesystem::path QueueFile(const Core& core) {
    return core.StateDir().empty() ? std::filesystem::path()
                                   : core.StateDir() / "analytics_queue.json";
}

// A refusal that sending again cannot mend (the request itself is wrong).
bool Refused(const ApiResult& result) {
    return result.status >= 400 && result.status < 500 && result.status != 408 &&
           result.status != 429;
}

}  // namespace

HttpAnalytics::HttpAnalytics(std::shared_ptr<Core> core)
    : m_core(std::move(core)), m_queue(QueueFile(*m_core)), m_retryDelay(kFirstRetry) {
    m_core->Post([this] {
        m_core->Http().AddNetworkHook([this](bool online) {
            if (online) Resume();
        });
        m_core->AddShutdownHook([this] {
            for (auto& op : m_outbox) {
                if (op.flushed) op.flushed->SetCancelled();
            }
            m_outbox.clear();
        });
        // What an earlier run could not send leaves first.
        NoteDropped(m_queue.Load(NowMs()));
        if (!m_queue.Empty()) {
            Op op;
            op.path = "/analytics/events";
            op.events = true;
            Enqueue(std::move(op));
        }
    });
}

std::string HttpAnalytics::NewEventId() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (int word = 0; word < 2; ++word) {
        auto bits = m_random();
        for (int i = 0; i < 16; ++i, bits >>= 4) id.push_back(kHex[bits & 0xf]);
    }
    return id;
}

void HttpAnalytics::NoteDropped(std::size_t dropped) {
    if (dropped == 0) return;
    Engine::Log::Warning("Backend: analytics queue dropped " + std::to_string(dropped) +
                         " of its oldest events (it keeps the newest 1000, none older than 7 "
                         "days)");
}

void HttpAnalytics::SaveSoon() {
    if (m_savePending) return;
    m_savePending = true;
    // After the work already posted, so that a burst of events is written once.
    m_core->Post([this] {
        m_savePending = false;
        if (const auto saved = m_queue.Save(); !saved)
            Engine::Log::Warning("Backend: analytics not kept: " + saved.error().message);
    });
}

void HttpAnalytics::LogEvent(std::string name, std::vector<Parameter> parameters) {
    if (!m_enabled) return;
    Json params = Json::object();
    for (const auto& p : parameters) params[p.name] = ParameterJson(p);
    const auto time = NowMs();
    m_core->Post([this, name = std::move(name), params = std::move(params), time]() mutable {
        QueuedEvent queued;
        queued.id = NewEventId();
        queued.userId = m_userId;
        queued.timeMs = time;
        queued.event = Json{{"id", queued.id},
                            {"name", std::move(name)},
                            {"params", std::move(params)},
                            {"time", time}};
        NoteDropped(m_queue.Add(std::move(queued), NowMs()));
        SaveSoon();
        // Events in a row that have not left yet travel together.
        if (!m_outbox.empty() && m_outbox.back().events) return Pump();
        Op op;
        op.path = "/analytics/events";
        op.events = true;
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

void HttpAnalytics::Pump() {
    while (!m_sending && !m_outbox.empty()) {
        Op& front = m_outbox.front();
        if (front.path.empty()) {
            if (front.flushed) front.flushed->SetResult();
            m_outbox.pop_front();
            continue;
        }
        if (m_held) {
            Hold(!m_core->Http().IsOnline());
            return;
        }
        if (front.events) {
            if (m_queue.Empty()) {
                m_outbox.pop_front();
                continue;
            }
            SendEvents();
            return;
        }
        m_sending = true;
        ApiRequest request;
        request.method = "POST";
        request.path = front.path;
        request.body = front.body;
        m_core->Call(std::move(request), [this](ApiResult result) { OnSent(result, false, {}); });
    }
}

void HttpAnalytics::SendEvents() {
    const auto batch = m_queue.NextBatch(kBatchSize);
    Json events = Json::array();
    std::vector<std::string> ids;
    for (const auto& queued : batch) {
        events.push_back(queued.event);
        ids.push_back(queued.id);
    }
    m_sending = true;
    ApiRequest request;
    request.method = "POST";
    request.path = "/analytics/events";
    request.body = Json{{"appInstanceId", m_core->InstanceId()},
                        {"userId", batch.front().userId},
                        {"events", std::move(events)}};
    m_core->Call(std::move(request), [this, ids = std::move(ids)](ApiResult result) mutable {
        OnSent(result, true, std::move(ids));
    });
}

void HttpAnalytics::OnSent(const ApiResult& result, bool events, std::vector<std::string> ids) {
    m_sending = false;
    if (result.cancelled) return;  // shutting down: the kept events wait for the next run
    if (result.ok || Refused(result)) {
        if (!result.ok) {
            Engine::Log::Warning("Backend: analytics refused by the backend, dropped: " +
                                 result.ErrorText());
        }
        m_retryDelay = kFirstRetry;
        if (events) {
            m_queue.Delivered(ids);
            SaveSoon();
        } else if (!m_outbox.empty()) {
            m_outbox.pop_front();
        }
        Pump();
        return;
    }
    // No answer, or the backend is down for now: nothing is lost, it goes again later.
    Engine::Log::Debug("Backend: analytics kept for later: " + result.ErrorText());
    m_held = true;
    Hold(!m_core->Http().IsOnline());
}

void HttpAnalytics::Hold(bool offline) {
    for (auto it = m_outbox.begin(); it != m_outbox.end();) {
        if (it->path.empty()) {
            if (it->flushed) it->flushed->SetResult();
            it = m_outbox.erase(it);
        } else {
            ++it;
        }
    }
    if (offline || m_retryTimer) return;  // the network hook resumes
    std::uniform_int_distribution<std::int64_t> spread(0, m_retryDelay.count() / 2);
    const auto wait = std::chrono::milliseconds(m_retryDelay.count() / 2 + spread(m_random));
    m_retryDelay = std::min(m_retryDelay * 2, kLastRetry);
    m_retryTimer = m_core->Http().After(wait, [this] {
        m_retryTimer = 0;
        Resume();
    });
}

void HttpAnalytics::Resume() {
    if (!m_held) return;
    if (m_retryTimer) m_core->Http().CancelTimer(m_retryTimer);
    m_retryTimer = 0;
    m_held = false;
    Pump();
}

}  // namespace Vantor::Backend::detail
