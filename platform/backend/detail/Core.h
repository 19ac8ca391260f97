#pragma once
// Shared machinery of one backend app: configuration, the client thread, JSON calls with token
// handling, the event stream and main-thread delivery.
//
// Threading: everything here runs on the client thread unless marked "any thread". Clients keep
// their mutable state on the client thread and reach it by Post(); what the main thread reads
// synchronously they keep under their own lock.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/BackendConfig.h"
#include "platform/backend/detail/EventStream.h"
#include "platform/backend/detail/HttpClient.h"
#include "platform/engine/core/Task.h"

namespace Vantor::Engine {
class MainThreadQueue;
}

namespace Vantor::Backend::detail {

using Json = nlohmann::json;

enum class AuthMode { None, Optional };

struct ApiRequest {
    std::string method = "GET";
    std::string path;  // below the base address, starting with "/"
    std::optional<Json> body;
    std::string lane;
    AuthMode auth = AuthMode::None;
    std::optional<std::string> bearer;  // an explicit token, used instead of the current one
    size_t failovers = 0;               // addresses already given up on for this request
};

struct ApiResult {
    bool ok = false;
    Json value;  // the parsed answer when ok
    long status = 0;
    std::string code;  // server code, or NETWORK_ERROR / DEADLINE_EXCEEDED / CANCELLED / ...
    std::string message;
    bool cancelled = false;
    bool network = false;  // no answer arrived

    Engine::Failure Failure() const { return Engine::Failure{code, message}; }
    std::string ErrorText() const { return Failure().Text(); }
};

// Ends a task that carries no value the way the call ended.
inline void Complete(const Engine::TaskSource<>& source, const ApiResult& result) {
    if (result.ok)
        source.SetResult();
    else if (result.cancelled)
        source.SetCancelled();
    else
        source.SetError(result.Failure());
}

// Ends a task with the answer's `member`, turned into the task's value by `make`; an answer
// without that member is an INVALID_RESPONSE naming `what`.
template <class T, class Make>
void CompleteWith(const Engine::TaskSource<T>& source, ApiResult& result, const char* member,
                  const std::string& what, Make make) {
    if (result.cancelled)
        source.SetCancelled();
    else if (!result.ok)
        source.SetError(result.Failure());
    else if (!result.value.is_object() || !result.value.contains(member))
        source.SetError("INVALID_RESPONSE", what + " has no \"" + member + "\"");
    else
        source.SetResult(make(std::move(result.value[member])));
}

// Unix milliseconds of the wall clock.
inline std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Supplies ID tokens; implemented by the auth client.
class TokenSource {
  public:
    using Callback = std::function<void(std::optional<std::string> token, Engine::Failure error)>;
    virtual ~TokenSource() = default;
    virtual void WithToken(bool forceRefresh, Callback callback) = 0;
};

class Core {
  public:
    explicit Core(BackendConfig config);
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    const BackendConfig& Config() const { return m_config; }
    // The backend address in use (client thread); Unreachable() moves to the next one listed.
    const std::string& Base() const { return m_base; }
    void Unreachable(const std::string& base);
    // Empty when the configuration is usable; else why not.
    const std::string& ConfigError() const { return m_configError; }
    HttpClient& Http() { return m_http; }
    EventStream& Stream() { return *m_stream; }
    const std::filesystem::path& StateDir() const { return m_stateDir; }
    const std::string& InstanceId() const { return m_instanceId; }

    // Any thread.
    void Post(std::function<void()> work) { m_http.Post(std::move(work)); }
    void PostMain(std::function<void()> work) const;
    std::shared_ptr<Engine::MainThreadQueue> MainQueue() const { return m_queue; }

    void SetTokenSource(TokenSource* source) { m_tokens = source; }
    void WithToken(bool force, TokenSource::Callback callback);

    // Sends a JSON request; `done` runs on the client thread. Any thread.
    void Call(ApiRequest request, std::function<void(ApiResult)> done);
    static ApiResult Interpret(const HttpResponse& response, std::chrono::milliseconds timeout);

    // The signed-in user changed ("" when signed out); hooks run in registration order.
    void AddUserHook(std::function<void(const std::string& uid)> hook);
    void NotifyUserChanged(const std::string& uid);
    // Run on the client thread when the app shuts down, before requests are cancelled.
    void AddShutdownHook(std::function<void()> hook);
    void Shutdown();

  private:
    void Attempt(std::shared_ptr<ApiRequest> request, std::function<void(ApiResult)> done,
                 bool retried);
    void Send(std::shared_ptr<ApiRequest> request, std::optional<std::string> token,
              std::function<void(ApiResult)> done, bool retried);
    void LoadInstanceId();

    BackendConfig m_config;
    std::vector<std::string> m_bases;
    size_t m_current = 0;
    std::string m_base;
    std::string m_configError;
    std::filesystem::path m_stateDir;
    std::string m_instanceId;
    std::shared_ptr<Engine::MainThreadQueue> m_queue;
    TokenSource* m_tokens = nullptr;
    std::vector<std::function<void(const std::string&)>> m_userHooks;
    std::vector<std::function<void()>> m_shutdownHooks;
    std::atomic<bool> m_shutDown{false};
    HttpClient m_http;
    std::unique_ptr<EventStream> m_stream;
};

// Percent-encodes one path segment or query value.
std::string EscapeComponent(std::string_view text);

}  // namespace Vantor::Backend::detail
