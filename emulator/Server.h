#pragma once
// The local backend emulator as an embeddable object: an HTTP server on 127.0.0.1 with SQLite
// storage in `dataDir`, speaking the protocol of emulator/PROTOCOL.md.
//
// Threading: Start and Stop from one owning thread; every accessor may be called from any thread
// while the server runs. Stop (also run by the destructor) returns once every request and event
// stream has ended. Lifetime: one Server per data folder at a time.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Vantor::Emulator {

struct Options {
    std::filesystem::path dataDir;
    std::filesystem::path contentDir;
    // Empty: <contentDir>/settings/backend.json when it exists, else built-in defaults (no secret).
    std::filesystem::path settingsFile;
    int port = 0;  // 0 picks an ephemeral port
    // Unix milliseconds; tests inject a manual clock to expire links without sleeping.
    std::function<int64_t()> clock;
    // Each content request is answered this much later (benchmarks of slow networks).
    int contentDelayMs = 0;
    // Empty: the SQLite file in dataDir, this process alone. A postgresql:// URL: a store shared
    // with other instances, which then also need `bus` (a nats:// URL) to hear of each other.
    std::string store;
    std::string bus;
};

struct StartResult {
    bool ok = false;
    int port = 0;
    std::string baseUrl;  // http://127.0.0.1:PORT
    std::string error;
};

struct Mail {
    int64_t id = 0;
    std::string email;
    std::string kind;  // "signIn", "verifyEmail", "resetPassword"
    std::string subject;
    std::string link;
    std::string code;
    int64_t timeMs = 0;
};

struct EventParam {
    enum class Type { String, Long, Double };
    std::string name;
    Type type = Type::String;
    std::string stringValue;
    int64_t longValue = 0;
    double doubleValue = 0;
};

// One record of the analytics and crash sinks. `kind` is "event", "userProperty", "userId",
// "screen" or "crash"; `name` the event, property or screen name ("crash" for reports).
struct AnalyticsRecord {
    int64_t id = 0;
    std::string kind;
    std::string appInstanceId;
    std::string userId;
    std::string name;
    std::vector<EventParam> params;
    std::string detailsJson;  // the record's fields as JSON text
    int64_t timeMs = 0;
};

struct PushMessage {
    std::string token;
    std::string title;
    std::string body;
    std::map<std::string, std::string> data;
    std::string link;
};

class Server {
  public:
    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    StartResult Start(const Options& options);
    void Stop();
    bool IsRunning() const;
    std::string BaseUrl() const;

    std::vector<Mail> Mails(const std::string& email = {}) const;
    std::optional<Mail> LatestMail(const std::string& email) const;
    std::vector<AnalyticsRecord> Analytics(const std::string& name = {}) const;
    void SetConfig(const std::string& key, const std::string& value);
    std::map<std::string, std::string> Config() const;
    // True when the token's app instance had a live stream that took the message.
    bool SendPush(const PushMessage& message);
    // Content requests being answered now, and the most at once since the last reset.
    int OpenContentRequests() const;
    int PeakContentRequests() const;
    void ResetPeakContentRequests();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Vantor::Emulator
