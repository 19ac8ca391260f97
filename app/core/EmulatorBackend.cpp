/*
 * Implements the backend client interfaces over plain HTTP requests to one base URL.
 * MakeEmulatorBackend builds the clients, and those that talk to the server append their own path
 * to that URL. Analytics calls pass through an OrderedPoster, which sends a request only after the
 * one before it has ended, while function calls and config fetches are sent at once and report
 * through a task. Fetched config values stay apart from the active ones until ActivateAsync is
 * called. The auth and crash clients send nothing.
 */
#include "app/core/EmulatorBackend.h"

#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/engine/core/Log.h"
#include "platform/engine/net/WebRequest.h"

namespace Vantor {

namespace {

using nlohmann::json;

// Sends requests one after another so the server sees them in call order.
class OrderedPoster : public std::enable_shared_from_this<OrderedPoster> {
  public:
    explicit OrderedPoster(std::string baseUrl) : m_baseUrl(std::move(baseUrl)) {}

    void Post(std::string path, json body) {
        m_pending.push_back({std::move(path), body.dump()});
        // A valid m_inFlight means a chain of sends is running and will reach this entry in its
        // turn. Starting another here would let two requests overlap and lose the order.
        if (!m_inFlight.IsValid()) SendNext();
    }

  private:
    // Called by Post to start the chain and by each completion to continue it. Clearing m_inFlight
    // on an empty queue is what lets the next Post start a new chain.
    void SendNext() {
        if (m_pending.empty()) {
            m_inFlight = {};
            return;
        }
        // The strings are moved into a local pair first, because pop_front destroys the element.
        auto [path, body] = std::move(m_pending.front());
        m_pending.pop_front();
        m_inFlight = Engine::WebRequest::Post(m_baseUrl + path, std::move(body));
        // Without a limit, one unanswered request would hold up the entries behind it.
        m_inFlight.SetTimeout(10);
        // The weak pointer lets the poster be destroyed while a request is under way; the
        // completion then does nothing. It also requires the poster to be owned by a shared_ptr,
        // or the chain would stop after one request. The response is not examined, so a failed
        // request is dropped without a retry and the queue moves on.
        const std::weak_ptr<OrderedPoster> weak = weak_from_this();
        m_inFlight.Send().ContinueOnMainThread([weak](const Engine::Task<Engine::WebResponse>&) {
            if (const auto self = weak.lock()) self->SendNext();
        });
    }

    std::string m_baseUrl;
    std::deque<std::pair<std::string, std::string>> m_pending;
    Engine::WebRequest m_inFlight;
};

// Has no user at any time and does not raise the inherited StateChanged event.
class EmulatorAuth final : public AuthClient {
  public:
    const std::string& AppName() const override { return m_name; }
    std::optional<AuthUser> CurrentUser() const override { return std::nullopt; }

  private:
    std::string m_name = "default";
};

class EmulatorFunctions final : public FunctionsClient {
  public:
    explicit EmulatorFunctions(std::string baseUrl) : m_baseUrl(std::move(baseUrl)) {}
    // Wraps the argument as {"data": ...} and unwraps "result" from the answer: {"result":{"n":1}}
    // completes the task with the text {"n":1}.
    Engine::Task<std::string> CallAsync(std::string name, std::string dataJson) override {
        auto data = json::parse(dataJson, nullptr, false);
        // Text that does not parse, an empty string included, is sent as null.
        if (data.is_discarded()) data = nullptr;
        auto request = std::make_shared<Engine::WebRequest>(Engine::WebRequest::Post(
            m_baseUrl + "/functions/" + name, json{{"data", data}}.dump()));
        Engine::TaskSource<std::string> source;
        // The continuation captures the shared request, which keeps it alive until the answer
        // arrives.
        request->Send().ContinueOnMainThread(
            [request, source](const Engine::Task<Engine::WebResponse>& task) {
                const auto& response = task.Result();
                if (!task.IsCompletedSuccessfully() || !response.Succeeded()) {
                    // A completed task carries its failure in the response; otherwise the error is
                    // the task's own.
                    source.SetError(task.IsCompletedSuccessfully() ? response.error : task.Error());
                    return;
                }
                const auto answer = json::parse(response.Text(), nullptr, false);
                // Only a missing "result" is an error. A null one passes and yields the text
                // "null".
                if (!answer.is_object() || !answer.contains("result")) {
                    source.SetError("INTERNAL: malformed answer");
                    return;
                }
                source.SetResult(answer["result"].dump());
            });
        return source.GetTask();
    }

  private:
    std::string m_baseUrl;
};

// Keeps two sets of values: a fetch fills m_fetched, ActivateAsync copies it to m_active, and
// GetString reads m_active alone. The object must be owned by a shared_ptr, since a fetch finds
// its way back through weak_from_this and would otherwise end as cancelled.
class EmulatorRemoteConfig final : public RemoteConfigClient,
                                   public std::enable_shared_from_this<EmulatorRemoteConfig> {
  public:
    explicit EmulatorRemoteConfig(std::string baseUrl) : m_baseUrl(std::move(baseUrl)) {}

    // The cache time is ignored, so each call makes a request.
    Engine::Task<void> FetchAsync(std::chrono::seconds /*cacheExpiration*/) override {
        m_info.lastFetchStatus = LastFetchStatus::Pending;
        auto request =
            std::make_shared<Engine::WebRequest>(Engine::WebRequest::Get(m_baseUrl + "/config"));
        request->SetTimeout(10);
        Engine::TaskSource<void> source;
        const std::weak_ptr<EmulatorRemoteConfig> weak = weak_from_this();
        request->Send().ContinueOnMainThread(
            [weak, request, source](const Engine::Task<Engine::WebResponse>& task) {
                const auto self = weak.lock();
                if (!self) {
                    // The client is gone, but the caller may still be waiting on the task, so it
                    // has to be completed.
                    source.SetCancelled();
                    return;
                }
                self->Store(task, source);
            });
        return source.GetTask();
    }

    // Finishes a fetch. A rejected answer changes only the status, so the values and fetch time of
    // the last good fetch remain.
    void Store(const Engine::Task<Engine::WebResponse>& task,
               const Engine::TaskSource<void>& source) {
        {
            {
                const auto& response = task.Result();
                const auto doc = task.IsCompletedSuccessfully() && response.Succeeded()
                                     ? json::parse(response.Text(), nullptr, false)
                                     : json();
                // A failed request gives a null document, so transport errors and malformed
                // answers share this branch.
                if (!doc.is_object() || !doc.contains("values") || !doc["values"].is_object()) {
                    m_info.lastFetchStatus = LastFetchStatus::Failure;
                    source.SetError("remote config fetch failed: " + response.error);
                    return;
                }
                // The set is replaced, not merged: a key absent from the new answer disappears at
                // the next activation. Values that are not strings are skipped.
                m_fetched.clear();
                for (const auto& [key, value] : doc["values"].items())
                    if (value.is_string()) m_fetched[key] = value.get<std::string>();
                m_info.fetchTimeMs = doc.value("fetchTime", std::int64_t{0});
                m_info.lastFetchStatus = LastFetchStatus::Success;
                m_hasFetched = true;
                source.SetResult();
            }
        }
    }
    Engine::Task<bool> ActivateAsync() override {
        // Compared before the copy, since afterwards the two sets are equal. If the first fetch
        // brings one value, the first call returns true and a second returns false. Before a
        // successful fetch the result is false and m_active is untouched.
        const bool changed = m_hasFetched && m_fetched != m_active;
        if (m_hasFetched) m_active = m_fetched;
        return Engine::Task<bool>::FromResult(changed);
    }
    RemoteConfigInfo Info() const override { return m_info; }
    std::string GetString(const std::string& key) const override {
        const auto it = m_active.find(key);
        return it == m_active.end() ? std::string{} : it->second;
    }

  private:
    std::string m_baseUrl;
    RemoteConfigInfo m_info;
    bool m_hasFetched = false;
    std::map<std::string, std::string> m_fetched;
    std::map<std::string, std::string> m_active;
};

class EmulatorAnalytics final : public AnalyticsClient {
  public:
    EmulatorAnalytics(std::shared_ptr<OrderedPoster> poster, std::string instanceId)
        : m_poster(std::move(poster)), m_instanceId(std::move(instanceId)) {}

    // Each value carries a type tag, so the receiver need not infer the type from the number: the
    // integer 3 is sent as {"type":"long","value":3}. If two parameters share a name, the later
    // one replaces the earlier.
    void LogEvent(std::string name, std::vector<AnalyticsParameter> parameters) override {
        json params = json::object();
        for (const auto& p : parameters) {
            if (const auto* s = std::get_if<std::string>(&p.value))
                params[p.name] = {{"type", "string"}, {"value", *s}};
            else if (const auto* l = std::get_if<std::int64_t>(&p.value))
                params[p.name] = {{"type", "long"}, {"value", *l}};
            else
                params[p.name] = {{"type", "double"}, {"value", std::get<double>(p.value)}};
        }
        // The user id is copied in when the event is queued, so a later SetUserId does not alter
        // events that are still waiting.
        m_poster->Post("/analytics/events",
                       {{"appInstanceId", m_instanceId},
                        {"userId", m_userId.empty() ? json(nullptr) : json(m_userId)},
                        {"events", json::array({{{"name", name}, {"params", params}}})}});
    }
    void SetUserProperty(std::string name, std::string value) override {
        m_poster->Post("/analytics/userProperty",
                       {{"appInstanceId", m_instanceId}, {"name", name}, {"value", value}});
    }
    // Events logged after this call carry the new id. An empty id is posted here as an empty
    // string, but makes later events carry null.
    void SetUserId(std::string userId) override {
        m_userId = userId;
        m_poster->Post("/analytics/userId", {{"appInstanceId", m_instanceId}, {"userId", userId}});
    }
    void LogScreenView(std::string screenName, std::string screenClass) override {
        m_poster->Post("/analytics/screen", {{"appInstanceId", m_instanceId},
                                             {"screenName", screenName},
                                             {"screenClass", screenClass}});
    }

  private:
    std::shared_ptr<OrderedPoster> m_poster;
    std::string m_instanceId;
    std::string m_userId;
};

// Holds the flag and the user id in memory only.
class EmulatorCrashReporter final : public CrashReporterClient {
  public:
    void SetReportUncaughtExceptionsAsFatal(bool fatal) override { m_fatal = fatal; }
    void SetUserId(std::string userId) override { m_userId = std::move(userId); }

  private:
    bool m_fatal = false;
    std::string m_userId;
};

}  // namespace

// Trailing slashes are removed before the URL is handed out, because the client paths begin with
// one: "host//" becomes "host", and the config path then gives "host/config".
BackendClients MakeEmulatorBackend(std::string baseUrl, std::string appInstanceId) {
    while (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.pop_back();
    BackendClients clients;
    clients.baseUrl = baseUrl;
    // The check is about the device's own services, not the network: always available here.
    clients.checkDependencies = [] {
        return Engine::Task<DependencyStatus>::FromResult(DependencyStatus::Available);
    };
    clients.auth = std::make_shared<EmulatorAuth>();
    clients.functions = std::make_shared<EmulatorFunctions>(baseUrl);
    clients.remoteConfig = std::make_shared<EmulatorRemoteConfig>(baseUrl);
    // The analytics client is the poster's only owner, so releasing that client also drops the
    // entries still queued.
    clients.analytics = std::make_shared<EmulatorAnalytics>(
        std::make_shared<OrderedPoster>(baseUrl), std::move(appInstanceId));
    clients.crashReporter = std::make_shared<EmulatorCrashReporter>();
    return clients;
}

}  // namespace Vantor
