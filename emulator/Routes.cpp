// Auth, database and event-stream routes.
#include "emulator/ServerImpl.h"
#include "emulator/Tree.h"

#include <chrono>

namespace Vantor::Emulator {

namespace {

// A friend-request inbox requests/<owner> is its owner's; another user reaches only the entry
// keyed by their own id (requests/<owner>/<uid>), the one the friend-request protocol lets them
// leave there.
bool OwnsInboxPath(const std::string& uid, const Path& path) {
    return path.size() >= 2 && (path[1] == uid || (path.size() >= 3 && path[2] == uid));
}

// Signed-in users read profiles and other paths; an inbox only as above; nobody reads the root or
// the whole collection of inboxes, which would hold everybody's.
bool CanRead(const std::string& uid, const Path& path) {
    if (uid.empty() || path.empty()) return false;
    if (path[0] == "requests") return OwnsInboxPath(uid, path);
    return true;
}

// Only the owner writes users/<uid>; inboxes as above; any signed-in user writes other paths;
// nobody writes the root or a whole top-level collection of users or inboxes.
bool CanWrite(const std::string& uid, const Path& path) {
    if (uid.empty() || path.empty()) return false;
    if (path[0] == "users") return path.size() >= 2 && path[1] == uid;
    if (path[0] == "requests") return OwnsInboxPath(uid, path);
    return true;
}

Reply PermissionDenied(const Path& path) {
    return Failure(403, "PERMISSION_DENIED", "access to " + JoinPath(path) + " is not allowed");
}

}  // namespace

void Server::Impl::RegisterAuthRoutes() {
    auto credentials = [](const nlohmann::json& body, const char* second, std::string& email,
                          std::string& secret) {
        const auto e = StringField(body, "email", 320);
        const auto s = StringField(body, second, 4096);
        if (!e || !s) return false;
        email = *e;
        secret = *s;
        return true;
    };
    PostJson(*http, "/auth/signInWithEmailLink",
             [this, credentials](const httplib::Request&, const nlohmann::json& body) {
                 std::string email, link;
                 if (!credentials(body, "link", email, link)) {
                     return BadArgument("email and link must be strings");
                 }
                 return auth->SignInWithEmailLink(email, link);
             });
    PostJson(*http, "/auth/isSignInWithEmailLink",
             [](const httplib::Request&, const nlohmann::json& body) {
                 const auto link = StringField(body, "link");
                 if (!link) return BadArgument("link must be a string");
                 const bool shaped = link->find("mode=signIn") != std::string::npos &&
                                     link->find("oobCode=") != std::string::npos;
                 return Success({{"result", shaped}});
             });
    PostJson(*http, "/auth/signUp",
             [this, credentials](const httplib::Request&, const nlohmann::json& body) {
                 std::string email, password;
                 if (!credentials(body, "password", email, password)) {
                     return BadArgument("email and password must be strings");
                 }
                 return auth->SignUp(email, password);
             });
    PostJson(*http, "/auth/signInWithPassword",
             [this, credentials](const httplib::Request&, const nlohmann::json& body) {
                 std::string email, password;
                 if (!credentials(body, "password", email, password)) {
                     return BadArgument("email and password must be strings");
                 }
                 return auth->SignInWithPassword(email, password);
             });
    PostJson(*http, "/auth/signInWithCustomToken",
             [this](const httplib::Request&, const nlohmann::json& body) {
                 const auto token = StringField(body, "token");
                 if (!token) return BadArgument("token must be a string");
                 return auth->SignInWithCustomToken(*token);
             });
    PostJson(*http, "/auth/refresh", [this](const httplib::Request&, const nlohmann::json& body) {
        const auto token = StringField(body, "refreshToken");
        if (!token) return BadArgument("refreshToken must be a string");
        return auth->Refresh(*token);
    });
    PostJson(*http, "/auth/sendPasswordReset",
             [this](const httplib::Request&, const nlohmann::json& body) {
                 const auto email = StringField(body, "email", 320);
                 if (!email || !IsValidEmail(*email)) {
                     return Failure(400, "ERROR_INVALID_EMAIL", "the address is malformed");
                 }
                 if (!auth->FindByEmail(*email)) {
                     return Failure(400, "ERROR_USER_NOT_FOUND", "there is no such account");
                 }
                 const auto sent = auth->SendMail(*email, "resetPassword");
                 if (!sent.sent) return Failure(429, "ERROR_TOO_MANY_REQUESTS", sent.error);
                 return Success();
             });
    PostJson(*http, "/auth/resetPassword",
             [this](const httplib::Request&, const nlohmann::json& body) {
                 const auto code = StringField(body, "oobCode");
                 const auto password = StringField(body, "password");
                 if (!code || !password) return BadArgument("oobCode and password must be strings");
                 return auth->ApplyActionCode(*code, "resetPassword", *password);
             });
    // The routes below act on the caller's verified token.
    auto signedIn = [this](const std::string& pattern, auto handler) {
        PostJson(*http, pattern,
                 [this, handler](const httplib::Request& request, const nlohmann::json& body) {
                     auto verified = auth->Verify(request.get_header_value("Authorization"));
                     if (auto* refusal = std::get_if<Reply>(&verified)) return *refusal;
                     return handler(std::get<User>(verified), body);
                 });
    };
    signedIn("/auth/lookup", [](const User& user, const nlohmann::json&) {
        return Success({{"user", ToJson(user)}});
    });
    signedIn("/auth/sendEmailVerification", [this](const User& user, const nlohmann::json&) {
        const auto sent = auth->SendMail(user.email, "verifyEmail");
        if (!sent.sent) return Failure(429, "ERROR_TOO_MANY_REQUESTS", sent.error);
        return Success();
    });
    signedIn("/auth/updateProfile", [this](const User& user, const nlohmann::json& body) {
        return auth->UpdateProfile(user, body);
    });
    signedIn("/auth/delete", [this](const User& user, const nlohmann::json&) {
        if (!auth->DeleteUser(user.uid)) return Failure(500, "INTERNAL", "cannot delete");
        return Success();
    });
    signedIn("/auth/signOut",
             [this](const User& user, const nlohmann::json&) { return auth->SignOut(user); });

    // What a person reaches by opening a mailed link in a browser.
    http->Get("/auth/action", [this](const httplib::Request& request, httplib::Response& response) {
        const auto mode = request.get_param_value("mode");
        std::string text;
        if (mode == "signIn") {
            text = "Open this link on the device where you asked to sign in.";
        } else if (mode == "resetPassword") {
            text = "Choose a new password in the app.";
        } else {
            const auto reply = auth->ApplyActionCode(request.get_param_value("oobCode"), mode, {});
            text = reply.Ok() ? "Your e-mail address is verified."
                              : "This link is invalid, used or expired.";
            response.status = reply.Ok() ? 200 : 400;
        }
        response.set_content(text + "\n", "text/plain; charset=utf-8");
    });
}

void Server::Impl::RegisterDatabaseRoutes() {
    http->Get(R"(/db(/.*)?)", [this](const httplib::Request& request, httplib::Response& response) {
        auto verified = auth->Verify(request.get_header_value("Authorization"));
        if (auto* refusal = std::get_if<Reply>(&verified)) return Send(response, *refusal);
        const auto path = ParsePath(request.matches[1].str());
        if (!path) return Send(response, BadArgument("the path is not valid"));
        if (!CanRead(std::get<User>(verified).uid, *path)) {
            return Send(response, PermissionDenied(*path));
        }
        Send(response, Success({{"value", database->Read(*path)}}));
    });
    auto apply = [this](const User& user, const std::vector<Write>& writes) {
        for (const auto& write : writes) {
            if (!CanWrite(user.uid, write.first)) return PermissionDenied(write.first);
        }
        const auto error = database->Apply(writes);
        if (!error.empty()) return BadArgument(error);
        return Success();
    };
    http->Patch("/db", [this, apply](const httplib::Request& request, httplib::Response& response) {
        auto verified = auth->Verify(request.get_header_value("Authorization"));
        if (auto* refusal = std::get_if<Reply>(&verified)) return Send(response, *refusal);
        const auto body = ParseBody(request.body);
        if (!body || !body->is_object() || !body->contains("updates") ||
            !(*body)["updates"].is_object()) {
            return Send(response, BadArgument("the body must be {\"updates\": {...}}"));
        }
        std::vector<Write> writes;
        for (const auto& [key, value] : (*body)["updates"].items()) {
            auto path = ParsePath(key);
            if (!path) return Send(response, BadArgument("the path " + key + " is not valid"));
            writes.emplace_back(std::move(*path), value);
        }
        Send(response, apply(std::get<User>(verified), writes));
    });
    http->Delete(R"(/db(/.*)?)",
                 [this, apply](const httplib::Request& request, httplib::Response& response) {
                     auto verified = auth->Verify(request.get_header_value("Authorization"));
                     if (auto* refusal = std::get_if<Reply>(&verified))
                         return Send(response, *refusal);
                     auto path = ParsePath(request.matches[1].str());
                     if (!path) return Send(response, BadArgument("the path is not valid"));
                     Send(response, apply(std::get<User>(verified), {{std::move(*path), nullptr}}));
                 });
}

void Server::Impl::OnStreamEnded(const std::string& streamId) {
    streams.Remove(streamId);
    database->StreamClosed(streamId);
}

void Server::Impl::RegisterStreamRoutes() {
    http->Get("/stream", [this](const httplib::Request& request, httplib::Response& response) {
        auto caller = OptionalCaller(request);
        if (auto* refusal = std::get_if<Reply>(&caller)) return Send(response, *refusal);
        auto stream = streams.Open();
        if (auto* user = std::get_if<User>(&caller)) stream->SetUser(user->uid);
        stream->Enqueue("hello", {{"streamId", stream->Id()}});
        const auto keepAlive = std::chrono::milliseconds(settings.keepAliveMs);
        const auto bound = std::min(keepAlive, std::chrono::milliseconds(250));
        auto lastWrite = std::make_shared<std::chrono::steady_clock::time_point>(
            std::chrono::steady_clock::now());
        response.set_header("Cache-Control", "no-cache");
        response.set_chunked_content_provider(
            "text/event-stream",
            [this, stream, keepAlive, bound, lastWrite](size_t, httplib::DataSink& sink) {
                std::string frames;
                if (stopping || !stream->Wait(frames, bound)) return false;
                const auto now = std::chrono::steady_clock::now();
                if (frames.empty() && now - *lastWrite >= keepAlive) frames = ": keep-alive\n\n";
                if (frames.empty()) return true;
                *lastWrite = now;
                return sink.write(frames.data(), frames.size());
            },
            [this, id = stream->Id()](bool) { OnStreamEnded(id); });
    });

    // Every stream command names a live stream; the caller is the bearer token when one is sent,
    // else the user bound to the stream.
    auto command = [this](const std::string& name, auto handler) {
        PostJson(*http, "/stream/([A-Za-z0-9_-]+)/" + name,
                 [this, handler](const httplib::Request& request, const nlohmann::json& body) {
                     auto stream = streams.Find(request.matches[1].str());
                     if (!stream || stream->IsClosed()) {
                         return Failure(404, "NOT_FOUND", "no such stream");
                     }
                     auto caller = OptionalCaller(request);
                     if (auto* refusal = std::get_if<Reply>(&caller)) return *refusal;
                     const auto* user = std::get_if<User>(&caller);
                     return handler(stream, user ? user->uid : stream->User(), body);
                 });
    };
    command("auth", [this](const std::shared_ptr<Stream>& stream, const std::string&,
                           const nlohmann::json& body) {
        const auto token = StringField(body, "idToken");
        if (!token) return BadArgument("idToken must be a string");
        auto verified = auth->Verify("Bearer " + *token);
        if (auto* refusal = std::get_if<Reply>(&verified)) return *refusal;
        stream->SetUser(std::get<User>(verified).uid);
        return Success();
    });
    command("subscribe", [this](const std::shared_ptr<Stream>& stream, const std::string& uid,
                                const nlohmann::json& body) {
        const auto subId = StringField(body, "subId", 256);
        const auto text = StringField(body, "path");
        if (!subId || subId->empty() || !text) return BadArgument("subId and path are required");
        const auto path = ParsePath(*text);
        if (!path) return BadArgument("the path is not valid");
        if (!CanRead(uid, *path)) return PermissionDenied(*path);
        database->Subscribe(stream, *subId, *path);
        return Success();
    });
    command("unsubscribe", [this](const std::shared_ptr<Stream>& stream, const std::string&,
                                  const nlohmann::json& body) {
        const auto subId = StringField(body, "subId", 256);
        if (!subId) return BadArgument("subId must be a string");
        database->Unsubscribe(stream->Id(), *subId);
        return Success();
    });
    command("onDisconnect", [this](const std::shared_ptr<Stream>& stream, const std::string& uid,
                                   const nlohmann::json& body) {
        const auto text = StringField(body, "path");
        const auto op = StringField(body, "op");
        auto path = text ? ParsePath(*text) : std::nullopt;
        if (!path || !op) return BadArgument("path and op are required");
        DisconnectOp armed{*path, *op, body.value("value", nlohmann::json())};
        if (*op != "set" && *op != "update" && *op != "remove") {
            return BadArgument("op must be set, update or remove");
        }
        if (*op == "update" && !armed.value.is_object()) {
            return BadArgument("update needs an object value");
        }
        if (!IsStorableValue(armed.value)) return BadArgument("a key in the value is not valid");
        const auto writes = Database::Expand(armed);
        for (const auto& write : writes) {
            if (!ParsePath(JoinPath(write.first))) return BadArgument("a key is not valid");
            if (!CanWrite(uid, write.first)) return PermissionDenied(write.first);
        }
        database->ArmOnDisconnect(stream->Id(), std::move(armed));
        return Success();
    });
    command("onDisconnect/cancel", [this](const std::shared_ptr<Stream>& stream, const std::string&,
                                          const nlohmann::json& body) {
        const auto text = StringField(body, "path");
        auto path = text ? ParsePath(*text) : std::nullopt;
        if (!path) return BadArgument("path is required");
        database->CancelOnDisconnect(stream->Id(), *path);
        return Success();
    });
}

}  // namespace Vantor::Emulator
