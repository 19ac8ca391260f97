// Auth, database and event-stream routes.
#include "emulator/Rules.h"
#include "emulator/ServerImpl.h"
#include "emulator/Tree.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace Vantor::Emulator {

namespace {

// What a client should wait before reconnecting a dropped stream.
constexpr int kStreamRetryMs = 1000;

// Names the refused path in the message, so a client that sent several writes can tell which one
// was refused.
Reply PermissionDenied(const Path& path) {
    return Failure(403, "PERMISSION_DENIED", "access to " + JoinPath(path) + " is not allowed");
}

}  // namespace

// Registers the account routes. Each handler checks the shape of the body and leaves the decision
// to auth, whose Reply goes back unchanged in most cases. The sign-in, refresh and reset routes
// take their credential from the body, while those registered through signedIn need a valid
// Authorization header.
void Server::Impl::RegisterAuthRoutes() {
    // Reads the email and a second field named by the caller. Both outputs are set only when both
    // fields are present, so a false result leaves them untouched. It captures nothing, which lets
    // the handlers hold it by value after this function returns.
    auto credentials = [](const nlohmann::json& body, const char* second, std::string& email,
                          std::string& secret) {
        const auto e = StringField(body, "email", 320);
        const auto s = StringField(body, second, 4096);
        if (!e || !s) return false;
        email = *e;
        secret = *s;
        return true;
    };
    PostJson(router, "/auth/signInWithEmailLink",
             [this, credentials](const HttpRequest&, const nlohmann::json& body) {
                 std::string email, link;
                 if (!credentials(body, "link", email, link)) {
                     return BadArgument("email and link must be strings");
                 }
                 return auth->SignInWithEmailLink(email, link);
             });
    PostJson(router, "/auth/isSignInWithEmailLink",
             [](const HttpRequest&, const nlohmann::json& body) {
                 const auto link = StringField(body, "link");
                 if (!link) return BadArgument("link must be a string");
                 // A test of the text alone: "mode=signIn&oobCode=abc" passes whether or not the
                 // code exists. Whether the code is good is decided by /auth/signInWithEmailLink.
                 const bool shaped = link->find("mode=signIn") != std::string::npos &&
                                     link->find("oobCode=") != std::string::npos;
                 return Success({{"result", shaped}});
             });
    PostJson(router, "/auth/signUp",
             [this, credentials](const HttpRequest&, const nlohmann::json& body) {
                 std::string email, password;
                 if (!credentials(body, "password", email, password)) {
                     return BadArgument("email and password must be strings");
                 }
                 return auth->SignUp(email, password);
             });
    PostJson(router, "/auth/signInWithPassword",
             [this, credentials](const HttpRequest&, const nlohmann::json& body) {
                 std::string email, password;
                 if (!credentials(body, "password", email, password)) {
                     return BadArgument("email and password must be strings");
                 }
                 return auth->SignInWithPassword(email, password);
             });
    PostJson(router, "/auth/signInWithCustomToken",
             [this](const HttpRequest&, const nlohmann::json& body) {
                 const auto token = StringField(body, "token");
                 if (!token) return BadArgument("token must be a string");
                 return auth->SignInWithCustomToken(*token);
             });
    PostJson(router, "/auth/refresh", [this](const HttpRequest&, const nlohmann::json& body) {
        const auto token = StringField(body, "refreshToken");
        if (!token) return BadArgument("refreshToken must be a string");
        return auth->Refresh(*token);
    });
    PostJson(router, "/auth/sendPasswordReset",
             [this](const HttpRequest&, const nlohmann::json& body) {
                 const auto email = StringField(body, "email", 320);
                 // The shape is tested before the lookup, so a malformed address and an unknown
                 // account get different error codes.
                 if (!email || !IsValidEmail(*email)) {
                     return Failure(400, "ERROR_INVALID_EMAIL", "the address is malformed");
                 }
                 if (!auth->FindByEmail(*email)) {
                     return Failure(400, "ERROR_USER_NOT_FOUND", "there is no such account");
                 }
                 const auto sent = auth->SendMail(*email, "resetPassword");
                 // Any failure to send is reported as 429, with the mailer's own text as the
                 // message.
                 if (!sent.sent) return Failure(429, "ERROR_TOO_MANY_REQUESTS", sent.error);
                 return Success();
             });
    PostJson(router, "/auth/resetPassword", [this](const HttpRequest&, const nlohmann::json& body) {
        const auto code = StringField(body, "oobCode");
        const auto password = StringField(body, "password");
        if (!code || !password) return BadArgument("oobCode and password must be strings");
        // No token is needed here, as the mailed code identifies the account. The mode passed
        // along is fixed, so the body cannot choose another action.
        return auth->ApplyActionCode(*code, "resetPassword", *password);
    });
    // The routes below act on the caller's verified token.
    auto signedIn = [this](const std::string& pattern, auto handler) {
        // The handler is captured by value because the route outlives both this function and the
        // signedIn helper.
        PostJson(router, pattern,
                 [this, handler](const HttpRequest& request, const nlohmann::json& body) {
                     auto verified = auth->Verify(request.Header("Authorization"));
                     // Verify returns either a Reply or a User. The refusal must be returned
                     // before std::get<User>, which would throw on the other alternative.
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
    router.Get("/auth/action", [this](const HttpRequest& request, HttpResponse& response) {
        const auto mode = request.Param("mode");
        std::string text;
        if (mode == "signIn") {
            text = "Open this link on the device where you asked to sign in.";
        } else if (mode == "resetPassword") {
            text = "Choose a new password in the app.";
        } else {
            // Only this branch applies the code. The two modes above just show a hint, so opening
            // such a link in a browser does not use up a code the app still has to send.
            const auto reply = auth->ApplyActionCode(request.Param("oobCode"), mode, {});
            text = reply.Ok() ? "Your e-mail address is verified."
                              : "This link is invalid, used or expired.";
            response.status = reply.Ok() ? 200 : 400;
        }
        response.SetContent(text + "\n", "text/plain; charset=utf-8");
    });
}

// Registers reading, updating and deleting under /db. Reads are answered at once, while PATCH and
// DELETE both turn their request into a list of writes and pass it to submit, which holds the
// permission checks, the validation and the choice of how to store.
void Server::Impl::RegisterDatabaseRoutes() {
    router.Get(R"(/db(/.*)?)", [this](const HttpRequest& request, HttpResponse& response) {
        auto verified = auth->Verify(request.Header("Authorization"));
        if (auto* refusal = std::get_if<Reply>(&verified)) return Send(response, *refusal);
        // The group is optional in the pattern, so a plain /db matches too. CanRead refuses an
        // empty path, so the root is not readable even where it parses.
        const auto path = ParsePath(request.Match(1));
        if (!path) return Send(response, BadArgument("the path is not valid"));
        // Permission is checked before the read, so a refusal says nothing about whether a value
        // exists there.
        if (!CanRead(std::get<User>(verified).uid, *path)) {
            return Send(response, PermissionDenied(*path));
        }
        auto value = database->Read(*path);
        // The client layer asks for JSON and gets the value in its envelope; anyone else (a
        // browser, curl) gets the value itself.
        if (request.Header("Accept").find("application/json") != std::string::npos) {
            return Send(response, Success({{"value", std::move(value)}}));
        }
        // The replace handler swaps invalid UTF-8 for the replacement character; with the default
        // handler, dump would throw on such a string.
        response.SetContent(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                            "application/json");
    });
    // Checked here, on the connection's thread; stored by the database's writer, which answers.
    // A write into another user's inbox is judged against the entry it replaces, so it is
    // judged and stored under one lock: two such writes never both see the same entry.
    auto consent = std::make_shared<std::mutex>();
    // Both routes hold a copy of this lambda, and the shared pointer makes the copies use one
    // mutex. The checks are the same for all writes, but the storing differs: alice writing
    // requests/bob/alice takes the lock and stores with Apply, while alice writing notes/x takes
    // no lock and goes through Submit.
    auto submit = [this, consent](const User& user, std::vector<Write> writes,
                                  const Respond& respond) {
        // RefusedWrite reads the old entry and the owner's friend record through this function, so
        // the lock has to be taken before that call.
        const auto stored = [this](const Path& path) { return database->Read(path); };
        // An empty error string means the write was stored. The respond function is copied in
        // because Submit may call this after the handler has returned.
        const auto answer = [respond](const std::string& error) {
            respond(ToResponse(error.empty() ? Success() : Failure(500, "INTERNAL", error)));
        };
        // Created unlocked, so owns_lock later tells which way to store. The early returns below
        // release the lock through its destructor.
        std::unique_lock<std::mutex> lock(*consent, std::defer_lock);
        if (NeedsStoredData(user.uid, writes)) lock.lock();
        // One refused path refuses the whole list, and nothing is stored. This runs before the
        // check of the values, so a write that is both forbidden and malformed gets 403, not 400.
        if (const auto refused = RefusedWrite(user.uid, writes, stored)) {
            return respond(ToResponse(PermissionDenied(*refused)));
        }
        if (auto error = Database::Check(writes); !error.empty()) {
            return respond(ToResponse(BadArgument(error)));
        }
        if (!lock.owns_lock()) return database->Submit(std::move(writes), answer);
        // Apply returns its error here, which keeps the lock held from the judgement until the
        // write is done. Submit would hand the work on and let the lock go too early.
        const auto error = database->Apply(std::move(writes));
        // Released before answering, so sending the response does not hold up other inbox writes.
        lock.unlock();
        answer(error);
    };
    router.Add("PATCH", "/db", [this, submit](HttpRequest& request, Respond respond) {
        auto verified = auth->Verify(request.Header("Authorization"));
        if (auto* refusal = std::get_if<Reply>(&verified)) return respond(ToResponse(*refusal));
        const auto body = ParseBody(request.body);
        if (!body || !body->is_object() || !body->contains("updates") ||
            !(*body)["updates"].is_object()) {
            return respond(ToResponse(BadArgument("the body must be {\"updates\": {...}}")));
        }
        std::vector<Write> writes;
        // nlohmann::json keeps object keys sorted, so the writes follow key order and not the
        // order in the body. All paths are parsed before submit is called, so one bad key leaves
        // every update unstored.
        for (const auto& [key, value] : (*body)["updates"].items()) {
            auto path = ParsePath(key);
            if (!path) {
                return respond(ToResponse(BadArgument("the path " + key + " is not valid")));
            }
            writes.emplace_back(std::move(*path), value);
        }
        submit(std::get<User>(verified), std::move(writes), respond);
    });
    router.Add("DELETE", R"(/db(/.*)?)", [this, submit](HttpRequest& request, Respond respond) {
        auto verified = auth->Verify(request.Header("Authorization"));
        if (auto* refusal = std::get_if<Reply>(&verified)) return respond(ToResponse(*refusal));
        auto path = ParsePath(request.Match(1));
        if (!path) return respond(ToResponse(BadArgument("the path is not valid")));
        std::vector<Write> writes;
        // A delete is a single write of null, so it passes the same rules and checks as an update.
        writes.emplace_back(std::move(*path), nullptr);
        submit(std::get<User>(verified), std::move(writes), respond);
    });
}

// Runs when a connection drops. A live stream under the same id means another connection has taken
// it over, and its subscriptions and armed writes must then be left alone.
void Server::Impl::OnStreamEnded(const std::string& streamId) {
    if (auto stream = streams.Find(streamId); stream && !stream->IsClosed()) return;  // resumed
    streams.Remove(streamId);
    auto* shared = cluster.get();
    // The cluster is told from the callback, so the database decides when the stream counts as
    // ended. The id is captured by value because this call may have returned by then.
    database->StreamClosed(streamId, [shared, streamId] {
        if (shared) shared->StreamEnded(streamId);
    });
}

// Registers the event stream and the commands that act on it. A client opens /stream, learns its
// id from the hello frame, and names that id in later commands. Changes are made in the database
// and, when there is a cluster, also reported to it, which lets another instance resume the
// stream.
void Server::Impl::RegisterStreamRoutes() {
    router.Get("/stream", [this](const HttpRequest& request, HttpResponse& response) {
        auto caller = OptionalCaller(request);
        if (auto* refusal = std::get_if<Reply>(&caller)) return Send(response, *refusal);
        // A null user means the caller sent no token: the stream still opens, and the auth command
        // can bind a user to it later.
        const auto* user = std::get_if<User>(&caller);
        const std::string retry = "retry: " + std::to_string(kStreamRetryMs) + "\n";
        // Instances sharing a store resume a stream another one held (its Last-Event-ID names
        // it); otherwise a reconnecting client gets a new stream and subscribes and arms again.
        std::shared_ptr<Stream> stream;
        if (cluster && request.HasHeader("Last-Event-ID")) {
            // The caller's uid, or an empty one, goes along so that the cluster can take it into
            // account. A null result falls through to a new stream.
            stream = cluster->Resume(request.Header("Last-Event-ID"), user ? user->uid : "", retry);
        }
        if (!stream) {
            stream = streams.Open();
            if (user) stream->SetUser(user->uid);
            if (cluster) {
                // The user and the starting sequence number are set before StreamOpened, so the
                // cluster gets a stream that is already complete.
                stream->MakeResumable(database->AppliedSeq());
                cluster->StreamOpened(*stream);
            }
            // The retry line, "retry: 1000", is put in front of the hello frame and so becomes
            // part of the first event. A resumed stream gets no hello here; its retry text was
            // given to Resume.
            stream->Enqueue(std::make_shared<const std::string>(
                retry + *MakeFrame("hello", {{"streamId", stream->Id()}})));
        }
        response.SetHeader("Content-Type", "text/event-stream");
        response.SetHeader("Cache-Control", "no-cache");
        response.stream = stream;
        // Only the id is captured, so OnStreamEnded looks up whichever stream is current under it.
        response.streamEnded = [this, id = stream->Id()] { OnStreamEnded(id); };
    });

    // Every stream command names a live stream; the caller is the bearer token when one is sent,
    // else the user bound to the stream.
    auto command = [this](const std::string& name, auto handler) {
        // The name becomes part of the route pattern, and the id group accepts only letters,
        // digits, '_' and '-', so an id cannot run over into the command name.
        PostJson(router, "/stream/([A-Za-z0-9_-]+)/" + name,
                 [this, handler](const HttpRequest& request, const nlohmann::json& body) {
                     auto stream = streams.Find(request.Match(1));
                     if (!stream || stream->IsClosed()) {
                         return Failure(404, "NOT_FOUND", "no such stream");
                     }
                     auto caller = OptionalCaller(request);
                     if (auto* refusal = std::get_if<Reply>(&caller)) return *refusal;
                     const auto* user = std::get_if<User>(&caller);
                     // The uid is empty when neither a token nor a bound user exists. CanRead and
                     // CanWrite refuse an empty uid, so such a caller can neither subscribe nor
                     // arm a write.
                     return handler(stream, user ? user->uid : stream->User(), body);
                 });
    };
    command("auth", [this](const std::shared_ptr<Stream>& stream, const std::string&,
                           const nlohmann::json& body) {
        const auto token = StringField(body, "idToken");
        if (!token) return BadArgument("idToken must be a string");
        // Verify expects a whole Authorization header value, so the bare token from the body gets
        // the scheme put in front.
        auto verified = auth->Verify("Bearer " + *token);
        if (auto* refusal = std::get_if<Reply>(&verified)) return *refusal;
        stream->SetUser(std::get<User>(verified).uid);
        // Reads the user back from the stream, so it must follow SetUser.
        if (cluster) cluster->StreamUser(stream->Id(), stream->User());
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
        // The database goes first because the number it returns is part of what the cluster
        // records.
        const int64_t valueEvent = database->Subscribe(stream, *subId, *path);
        if (cluster) cluster->Subscribed(stream->Id(), *subId, *path, valueEvent);
        return Success();
    });
    command("unsubscribe", [this](const std::shared_ptr<Stream>& stream, const std::string&,
                                  const nlohmann::json& body) {
        const auto subId = StringField(body, "subId", 256);
        if (!subId) return BadArgument("subId must be a string");
        database->Unsubscribe(stream->Id(), *subId);
        if (cluster) cluster->Unsubscribed(stream->Id(), *subId);
        return Success();
    });
    // Arms a write to be made when the stream ends. Everything is validated now, while the client
    // is still there to receive an error.
    command("onDisconnect", [this](const std::shared_ptr<Stream>& stream, const std::string& uid,
                                   const nlohmann::json& body) {
        const auto text = StringField(body, "path");
        const auto op = StringField(body, "op");
        // A missing path and a malformed one both end as nullopt and share one answer.
        auto path = text ? ParsePath(*text) : std::nullopt;
        if (!path || !op) return BadArgument("path and op are required");
        // A missing value becomes null, which suits "remove"; "update" rejects it below because
        // null is not an object.
        DisconnectOp armed{*path, *op, body.value("value", nlohmann::json())};
        if (*op != "set" && *op != "update" && *op != "remove") {
            return BadArgument("op must be set, update or remove");
        }
        if (*op == "update" && !armed.value.is_object()) {
            return BadArgument("update needs an object value");
        }
        if (!IsStorableValue(armed.value)) return BadArgument("a key in the value is not valid");
        // Permission is checked on the expanded writes and not just on the named path, since an
        // update can touch several paths.
        const auto writes = Database::Expand(armed);
        for (const auto& write : writes) {
            // Joining and parsing again applies the path rules to keys that came from the value
            // and never went through ParsePath.
            if (!ParsePath(JoinPath(write.first))) return BadArgument("a key is not valid");
            // CanWrite alone decides here, without the inbox exception of RefusedWrite: alice may
            // be allowed to PATCH requests/bob/alice, but arming a write there is refused.
            if (!CanWrite(uid, write.first)) return PermissionDenied(write.first);
        }
        // The cluster must be told first, because the next line moves armed away.
        if (cluster) cluster->Armed(stream->Id(), armed);
        database->ArmOnDisconnect(stream->Id(), std::move(armed));
        return Success();
    });
    command("onDisconnect/cancel", [this](const std::shared_ptr<Stream>& stream, const std::string&,
                                          const nlohmann::json& body) {
        const auto text = StringField(body, "path");
        auto path = text ? ParsePath(*text) : std::nullopt;
        if (!path) return BadArgument("path is required");
        // Needs no permission check, as it only drops what was armed on this stream at the path.
        database->CancelOnDisconnect(stream->Id(), *path);
        if (cluster) cluster->Cancelled(stream->Id(), *path);
        return Success();
    });
}

}  // namespace Vantor::Emulator
