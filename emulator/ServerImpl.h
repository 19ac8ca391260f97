#pragma once
// Internal state of Server, shared by the route files. Not part of the public interface.

#include "emulator/Auth.h"
#include "emulator/Database.h"
#include "emulator/Reply.h"
#include "emulator/Server.h"
#include "emulator/Settings.h"
#include "emulator/Store.h"
#include "emulator/Streams.h"

#include <httplib.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

namespace Vantor::Emulator {

constexpr size_t kMaxBodyBytes = 1024 * 1024;

struct Server::Impl {
    Options options;
    Settings settings;
    std::function<int64_t()> clock;
    std::unique_ptr<Store> store;
    std::unique_ptr<Auth> auth;
    std::unique_ptr<Database> database;
    Streams streams;
    std::unique_ptr<httplib::Server> http;
    std::thread listener;
    std::atomic<bool> running{false};
    std::atomic<bool> stopping{false};
    std::string baseUrl;
    std::string adminKey;
    std::atomic<int> openContentRequests{0};
    std::atomic<int> peakContentRequests{0};

    int64_t Now() const { return clock(); }
    // The stored values over the settings' defaults (stored values win).
    std::map<std::string, std::string> EffectiveConfig() const;

    void RegisterRoutes();
    void RegisterAuthRoutes();
    void RegisterDatabaseRoutes();
    void RegisterStreamRoutes();
    void RegisterFunctionRoutes();
    void RegisterServiceRoutes();
    void RegisterContentRoutes();
    void RegisterAdminRoutes();

    Reply CallFunction(const std::string& name, const httplib::Request& request,
                       const nlohmann::json& data);
    // The caller's user when the request carries a valid token; the refusal when it carries a bad
    // one; nullopt when it carries none.
    std::variant<std::monostate, User, Reply> OptionalCaller(const httplib::Request& request);
    void OnStreamEnded(const std::string& streamId);
    bool Deliver(const PushMessage& message);
    bool IsAdmin(const httplib::Request& request) const;
    void WriteAdminFiles();
    void RemoveAdminFiles();
};

// Parses a JSON request body: nullopt when it is malformed or nested too deeply.
std::optional<nlohmann::json> ParseBody(const std::string& body);
void Send(httplib::Response& response, const Reply& reply);

// Registers a POST route whose body must be a JSON object.
template <typename Handler>
void PostJson(httplib::Server& http, const std::string& pattern, Handler handler) {
    http.Post(pattern, [handler](const httplib::Request& request, httplib::Response& response) {
        const auto body = ParseBody(request.body);
        if (!body || !body->is_object()) {
            Send(response, BadArgument("the body must be a JSON object"));
            return;
        }
        Send(response, handler(request, *body));
    });
}

// Reads an optional string field: nullopt when it is present with another type.
std::optional<std::string> StringField(const nlohmann::json& object, const char* key,
                                       size_t maxLength = 4096);

}  // namespace Vantor::Emulator
