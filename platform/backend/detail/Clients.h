#pragma once
// The HTTP implementations of the non-auth clients (contracts in the public headers).
//
// Threading: each keeps its mutable state on the client thread (reached by Core::Post) and
// mirrors under a lock only what the main thread reads synchronously.

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/backend/Analytics.h"
#include "platform/backend/CrashReporter.h"
#include "platform/backend/Database.h"
#include "platform/backend/Functions.h"
#include "platform/backend/Messaging.h"
#include "platform/backend/RemoteConfig.h"
#include "platform/backend/detail/AnalyticsQueue.h"
#include "platform/backend/detail/Core.h"

namespace Vantor::Backend::detail {

class HttpFunctions final : public Functions {
  public:
    explicit HttpFunctions(std::shared_ptr<Core> core) : m_core(std::move(core)) {}
    Engine::Task<Value> CallAsync(std::string name, const Value& data) override;

  private:
    std::shared_ptr<Core> m_core;
};

class HttpDatabase final : public Database {
  public:
    explicit HttpDatabase(std::shared_ptr<Core> core);
    // Replies already queued for the main thread are dropped: their listeners may be gone too.
    ~HttpDatabase() override;

    Engine::Task<DataSnapshot> Get(const std::string& path) override;
    Engine::Task<void> Update(const Value& updates) override;
    Engine::Task<void> Remove(const std::string& path) override;
    ListenerId Listen(const std::string& path, ValueChangedHandler handler) override;
    void Unlisten(ListenerId id) override;
    Engine::Task<void> ArmOnDisconnect(const std::string& path, std::string op,
                                       const Value* value) override;
    Engine::Task<void> CancelOnDisconnect(const std::string& path) override;
    ListenerId ListenConnection(ConnectionHandler handler) override;
    void UnlistenConnection(ListenerId id) override;

  private:
    struct ConnectionWatch {
        std::shared_ptr<ConnectionHandler> handler;
        std::shared_ptr<std::atomic<bool>> alive;
    };
    void TellConnection(bool connected);

    struct Sub {
        std::string path;
        std::string subId;
        // Shared ownership lets a delivery already queued for the main thread keep the handler
        // valid after this entry is erased.
        std::shared_ptr<ValueChangedHandler> handler;
        std::shared_ptr<std::atomic<bool>> alive;
        // Empty means no value is recorded yet, which differs from a JSON null, the value of an
        // absent node.
        std::optional<Json> last;
        bool resync = false;
        bool subscribed = false;
        // `last` is the server's value on this connection, so change events apply to it.
        bool current = false;
    };
    // A write the server is to perform on disconnect. It is handled through shared_ptr, so an
    // operation in progress can keep it valid after it leaves m_armed.
    struct Armed {
        std::string path;
        std::string op;
        Json value;
        std::optional<Engine::TaskSource<void>> pending;  // the caller waits for the first ack
        std::uint64_t timer = 0;
    };

    void Subscribe(std::uint64_t id);
    void SendUnsubscribe(const std::string& subId);
    void SendArm(std::shared_ptr<Armed> armed);
    void OnConnected();
    void OnDisconnected();
    void OnValue(const Json& data);
    void OnChange(const Json& data);
    void Deliver(const Sub& sub, ValueChangedArgs args);
    void Write(ApiRequest request, Engine::TaskSource<void> source);

    std::shared_ptr<Core> m_core;
    std::atomic<std::uint64_t> m_nextId{1};
    // Lets Unlisten() silence a listener at once, before the client thread hears of it.
    std::mutex m_aliveMutex;
    std::map<std::uint64_t, std::shared_ptr<std::atomic<bool>>> m_aliveById;
    std::map<std::uint64_t, ConnectionWatch> m_connectionWatches;  // under m_aliveMutex
    // Client thread.
    std::map<std::uint64_t, Sub> m_subs;
    std::map<std::string, std::uint64_t> m_bySubId;
    std::vector<std::shared_ptr<Armed>> m_armed;
};

class HttpRemoteConfig final : public RemoteConfig {
  public:
    // Starts with the values activated in an earlier run (kept on the device, as the hosted
    // service's SDK does), so that a phone without a connection still has its configuration.
    explicit HttpRemoteConfig(std::shared_ptr<Core> core);

    Engine::Task<void> FetchAsync(std::chrono::seconds cacheExpiration) override;
    Engine::Task<bool> ActivateAsync() override;
    Engine::Task<void> SetDefaultsAsync(std::map<std::string, std::string> defaults) override;
    ConfigInfo Info() const override;
    ConfigValue GetValue(const std::string& key) const override;
    std::vector<std::string> Keys() const override;

  private:
    std::filesystem::path CacheFile() const;
    void LoadActivated();
    void KeepActivated(std::map<std::string, std::string> values, std::int64_t fetchTimeMs) const;

    std::shared_ptr<Core> m_core;
    mutable std::mutex m_mutex;
    ConfigInfo m_info;
    std::map<std::string, std::string> m_defaults;
    std::map<std::string, std::string> m_active;
    // Empty means nothing awaits activation, whereas a present but empty map is a fetched
    // configuration without keys.
    std::optional<std::map<std::string, std::string>> m_fetched;  // not yet activated
    // Measured on the steady clock, so a change of the device's wall clock cannot make the cache
    // look younger or older. The server's time is kept apart in m_info.
    std::optional<std::chrono::steady_clock::time_point> m_lastSuccess;
    // A count, not a flag, so with two overlapping fetches the end of the first still leaves one
    // in flight.
    int m_inFlight = 0;
};

class HttpMessaging final : public Messaging {
  public:
    explicit HttpMessaging(std::shared_ptr<Core> core);
    ~HttpMessaging() override;

    Engine::Subscription AddTokenReceived(TokenHandler handler) override;
    Engine::Subscription AddMessageReceived(MessageHandler handler) override;
    Engine::Task<std::string> GetTokenAsync() override;

  private:
    void Start();
    void Register();
    void OnToken(const std::string& token);
    void OnPush(const Json& data);
    void DispatchMessage(PushMessage message);

    std::shared_ptr<Core> m_core;
    // A weak_ptr to this expires with the object, which lets work queued elsewhere find out that
    // the client is gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    Engine::Event<const std::string&> m_tokenReceived;
    Engine::Event<const PushMessage&> m_messageReceived;
    mutable std::mutex m_mutex;
    std::string m_token;  // mirrored for main-thread reads
    // Main thread.
    std::vector<PushMessage> m_held;
    // Client thread.
    bool m_started = false;
    bool m_registering = false;
    // Several callers can ask before a token exists; each one's task source is kept here until
    // there is a token to give.
    std::vector<Engine::TaskSource<std::string>> m_tokenWaiters;
};

class HttpAnalytics final : public Analytics {
  public:
    explicit HttpAnalytics(std::shared_ptr<Core> core);

    void LogEvent(std::string name, std::vector<Parameter> parameters) override;
    void SetUserProperty(std::string name, std::optional<std::string> value) override;
    void SetUserId(std::optional<std::string> userId) override;
    void LogScreenView(std::string screenName, std::string screenClass) override;
    void SetAnalyticsCollectionEnabled(bool enabled) override;
    Engine::Task<std::string> GetAppInstanceIdAsync() override;
    Engine::Task<void> FlushAsync() override;

  private:
    struct Op {
        std::string path;  // empty: a flush marker
        Json body;
        bool events = false;  // send the kept events (the queue's, up to when it is empty)
        std::optional<Engine::TaskSource<void>> flushed;
    };
    void Enqueue(Op op);
    void Pump();
    void SendEvents();
    void OnSent(const ApiResult& result, bool events, std::vector<std::string> ids);
    // The backend cannot be reached: what waits is kept until the network returns or the
    // retry timer fires; flush waiters are told now (their events are safe on disk).
    void Hold(bool offline);
    void Resume();
    void SaveSoon();
    void NoteDropped(std::size_t dropped);
    std::string NewEventId();

    std::shared_ptr<Core> m_core;
    std::atomic<bool> m_enabled{true};
    // Client thread.
    AnalyticsQueue m_queue;
    std::deque<Op> m_outbox;
    bool m_sending = false;
    bool m_held = false;
    bool m_savePending = false;
    std::uint64_t m_retryTimer = 0;
    std::chrono::milliseconds m_retryDelay{0};
    std::mt19937_64 m_random{std::random_device{}()};
    Json m_userId;  // null or string
};

class HttpCrashReporter final : public CrashReporter {
  public:
    explicit HttpCrashReporter(std::shared_ptr<Core> core) : m_core(std::move(core)) {}

    void SetUserId(std::string userId) override;
    void SetCustomKey(std::string key, std::string value) override;
    void SetReportUncaughtExceptionsAsFatal(bool fatal) override { m_fatal = fatal; }
    bool ReportUncaughtExceptionsAsFatal() const override { return m_fatal; }
    Engine::Task<void> ReportNonFatal(std::string message, std::string stack) override;
    Engine::Task<void> ReportUncaught(std::string message, std::string stack) override;

  private:
    Engine::Task<void> Report(std::string message, std::string stack, bool fatal);

    std::shared_ptr<Core> m_core;
    // Atomic because the inline setter and getter above touch it without taking m_mutex.
    std::atomic<bool> m_fatal{false};
    mutable std::mutex m_mutex;
    std::string m_userId;
    std::map<std::string, std::string> m_keys;
};

}  // namespace Vantor::Backend::detail
