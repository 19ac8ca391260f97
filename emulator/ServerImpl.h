#pragma once
// Internal state of Server, shared by the route files. Not part of the public interface.

#include "emulator/Callables.h"
#include "emulator/DataFolder.h"
#include "emulator/Http.h"
#include "emulator/HttpServer.h"
#include "emulator/Reply.h"
#include "emulator/ServerState.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace Vantor::Emulator {

constexpr size_t kMaxBodyBytes = 1024 * 1024;
constexpr size_t kMaxBodyDepth = 64;

struct Server::Impl : ServerState {
    CallableTable callables;
    Router router;
    std::unique_ptr<HttpServer> http;
    std::optional<DataFolderLock> folderLock;
    std::atomic<bool> running{false};
    std::string adminKey;
    std::atomic<int> openContentRequests{0};
    std::atomic<int> peakContentRequests{0};

    void RegisterRoutes();
    void RegisterAuthRoutes();
    void RegisterDatabaseRoutes();
    void RegisterStreamRoutes();
    void RegisterFunctionRoutes();
    void RegisterServiceRoutes();
    void RegisterContentRoutes();
    void RegisterAdminRoutes();
    void AnswerContent(const HttpRequest& request, HttpResponse& response) const;

    // The caller's user when the request carries a valid token; the refusal when it carries a bad
    // one; nullopt when it carries none.
    std::variant<std::monostate, User, Reply> OptionalCaller(const HttpRequest& request);
    void OnStreamEnded(const std::string& streamId);
    bool IsAdmin(const HttpRequest& request) const;
    void WriteAdminFiles();
    void RemoveAdminFiles();
};

// Parses a JSON request body: nullopt when it is malformed or nested deeper than kMaxBodyDepth
// (checked on the text, before any value is built).
std::optional<nlohmann::json> ParseBody(const std::string& body);
// True when arrays and objects in the JSON text nest deeper than `limit`.
bool NestsDeeperThan(std::string_view text, size_t limit);
void Send(HttpResponse& response, const Reply& reply);
HttpResponse ToResponse(const Reply& reply);

// Registers a POST route whose body must be a JSON object.
template <typename Handler>
void PostJson(Router& router, const std::string& pattern, Handler handler) {
    router.Post(pattern, [handler](const HttpRequest& request, HttpResponse& response) {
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
