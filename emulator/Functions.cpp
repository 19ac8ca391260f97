// The callable functions and the country lookup.
#include "emulator/Crypto.h"
#include "emulator/ServerImpl.h"
#include "emulator/Tree.h"

#include <initializer_list>
#include <map>

namespace Vantor::Emulator {

namespace {

enum class Kind { String, Bool, Int, Map };

struct Field {
    const char* key;
    Kind kind;
    bool required = false;
};

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::String:
            return "a string";
        case Kind::Bool:
            return "a boolean";
        case Kind::Int:
            return "a 32-bit integer";
        default:
            return "a map";
    }
}

bool HasKind(const nlohmann::json& value, Kind kind) {
    switch (kind) {
        case Kind::String:
            return value.is_string() && value.get_ref<const std::string&>().size() <= 64 * 1024;
        case Kind::Bool:
            return value.is_boolean();
        case Kind::Int:
            return value.is_number_integer() && value.get<int64_t>() >= INT32_MIN &&
                   value.get<int64_t>() <= INT32_MAX;
        default:
            return value.is_object();
    }
}

// Present fields must have their kind (null stands for an absent optional value).
std::string CheckFields(const nlohmann::json& data, std::initializer_list<Field> fields) {
    for (const auto& field : fields) {
        const auto it = data.find(field.key);
        const bool absent = it == data.end() || it->is_null();
        if (absent && field.required) return std::string(field.key) + " is required";
        if (!absent && !HasKind(*it, field.kind)) {
            return std::string(field.key) + " must be " + KindName(field.kind);
        }
    }
    return {};
}

const std::vector<Field>& PropertyMaps() {
    static const std::vector<Field> maps = {{"build", Kind::Map},
                                            {"backend", Kind::Map},
                                            {"runtime", Kind::Map},
                                            {"engine", Kind::Map}};
    return maps;
}

std::string CheckMaps(const nlohmann::json& data) {
    for (const auto& field : PropertyMaps()) {
        if (auto error = CheckFields(data, {field}); !error.empty()) return error;
    }
    return {};
}

Reply Response(const std::string& text) {
    return Success({{"response", text}});
}

Reply Unauthenticated(const std::string& why) {
    return Failure(401, "UNAUTHENTICATED", why);
}

const std::string kNoUser = "Error: There is no user record corresponding to the provided email.";

}  // namespace

void Server::Impl::RegisterFunctionRoutes() {
    http->Get("/functions/GeoIPLookup", [this](const httplib::Request& request,
                                               httplib::Response& response) {
        const auto secret = request.get_param_value("secret");
        if (settings.geoipSecret.empty() ||
            !Crypto::ConstantTimeEquals(secret, settings.geoipSecret)) {
            return Send(response, Failure(403, "PERMISSION_DENIED", "wrong secret"));
        }
        // The server listens on loopback only, so every caller gets the configured country.
        Send(response, Success({{"country", {{"iso_code", settings.geoipDefaultCountry}}}}));
    });
    PostJson(*http, "/functions/([A-Za-z0-9_]+)",
             [this](const httplib::Request& request, const nlohmann::json& body) {
                 if (!body.contains("data") || !body["data"].is_object()) {
                     return BadArgument("the body must be {\"data\": {...}}");
                 }
                 auto reply = CallFunction(request.matches[1].str(), request, body["data"]);
                 if (reply.Ok()) reply.body = {{"result", reply.body}};
                 return reply;
             });
}

Reply Server::Impl::CallFunction(const std::string& name, const httplib::Request& request,
                                 const nlohmann::json& data) {
    auto caller = OptionalCaller(request);
    if (auto* refusal = std::get_if<Reply>(&caller)) {
        return Unauthenticated(refusal->body["error"]["code"].get<std::string>());
    }
    const User* user = std::get_if<User>(&caller);
    auto email = [&] { return data.value("email", std::string()); };
    auto mailReply = [](const MailOutcome& outcome) {
        if (outcome.sent) return Response("ok");
        if (outcome.error == "TOO_MANY_ATTEMPTS_TRY_LATER") {
            return Failure(429, "RESOURCE_EXHAUSTED", outcome.error);
        }
        return Failure(500, "INTERNAL", "the mail could not be stored");
    };

    if (name == "sendLinkEmail") {
        if (auto error = CheckFields(data, {{"email", Kind::String, true},
                                            {"languageCode", Kind::String},
                                            {"vendorId", Kind::String},
                                            {"gateActive", Kind::Bool},
                                            {"checkEmail", Kind::Bool},
                                            {"allowSpam", Kind::Bool}});
            !error.empty()) {
            return BadArgument(error);
        }
        if (auto error = CheckMaps(data); !error.empty()) return BadArgument(error);
        if (!IsValidEmail(email())) return BadArgument("ERROR_INVALID_EMAIL");
        if (data.value("checkEmail", false) && !auth->FindByEmail(email())) {
            return Response("ERROR_USER_NOT_FOUND");
        }
        return mailReply(auth->SendMail(email(), "signIn"));
    }
    if (name == "getLinkCode") {
        if (auto error = CheckFields(data, {{"email", Kind::String, true},
                                            {"code", Kind::String, true},
                                            {"gameName", Kind::String}});
            !error.empty()) {
            return BadArgument(error);
        }
        if (auto error = CheckMaps(data); !error.empty()) return BadArgument(error);
        const auto link = auth->ExchangeCode(email(), data["code"].get<std::string>());
        return Response(link.value_or("error"));
    }
    if (name == "sendVerificationEmail" || name == "sendVerificationEmailClient2" ||
        name == "sendResetPasswordEmail" || name == "sendResetPasswordEmailClient2") {
        const bool client2 = name.ends_with("Client2");
        if (auto error = CheckFields(data, {{"email", Kind::String, true},
                                            {"languageCode", Kind::String},
                                            {"vendorId", Kind::String},
                                            {"gateActive", Kind::Bool},
                                            {"linkOption", Kind::String, client2}});
            !error.empty()) {
            return BadArgument(error);
        }
        if (!IsValidEmail(email())) return BadArgument("ERROR_INVALID_EMAIL");
        if (!auth->FindByEmail(email())) return Response(kNoUser);
        const bool verification = name.starts_with("sendVerification");
        return mailReply(auth->SendMail(email(), verification ? "verifyEmail" : "resetPassword",
                                        data.value("linkOption", std::string())));
    }
    if (name == "customToken") {
        if (auto error = CheckFields(
                data, {{"email", Kind::String, true}, {"password", Kind::String, true}});
            !error.empty()) {
            return BadArgument(error);
        }
        return Response(
            auth->CustomToken(email(), data["password"].get<std::string>()).value_or("error"));
    }
    if (name == "saveFeedback") {
        if (auto error = CheckFields(data, {{"email", Kind::String},
                                            {"languageCode", Kind::String},
                                            {"vendorId", Kind::String},
                                            {"feedback", Kind::String, true},
                                            {"sentiment", Kind::Int, true},
                                            {"application", Kind::String},
                                            {"appVersion", Kind::String}});
            !error.empty()) {
            return BadArgument(error);
        }
        const bool stored =
            store->Execute("INSERT INTO feedback (uid, payload, created_ms) VALUES (?, ?, ?)",
                           {user ? SqlValue(user->uid) : SqlValue(nullptr), data.dump(), Now()}) ==
            1;
        return stored ? Response("ok") : Failure(500, "INTERNAL", "feedback not stored");
    }

    // The rest act on a user: always the one of the caller's verified token.
    const bool actsOnUser = name == "deleteUser" || name == "updateFcmToken" ||
                            name == "setCustomClaims" || name == "updateUserPresence";
    if (!actsOnUser) return Failure(404, "NOT_FOUND", "no function named " + name);
    if (!user) return Unauthenticated("this function needs a signed-in user");

    if (name == "deleteUser") {
        if (auto error = CheckFields(data, {{"uid", Kind::String}}); !error.empty()) {
            return BadArgument(error);
        }
        return auth->DeleteUser(user->uid) ? Response("ok")
                                           : Failure(500, "INTERNAL", "cannot delete the user");
    }
    if (name == "updateFcmToken") {
        if (auto error = CheckFields(data, {{"prefix", Kind::String},
                                            {"app_version", Kind::String},
                                            {"sdk_version", Kind::String},
                                            {"installer", Kind::String},
                                            {"email", Kind::String},
                                            {"vendor_id", Kind::String},
                                            {"scope_vendor_id", Kind::Int},
                                            {"fcm_token", Kind::String, true},
                                            {"language", Kind::String},
                                            {"debug", Kind::Bool},
                                            {"uuid", Kind::String}});
            !error.empty()) {
            return BadArgument(error);
        }
        auth->SetFcmToken(user->uid, data["fcm_token"].get<std::string>());
        return Success({{"response", "ok"}, {"code", 200}});
    }
    if (name == "setCustomClaims") {
        // Only the consent claim may be set by a client; anything else would grant itself rights.
        for (const auto& [key, value] : data.items()) {
            if (key != "allow_spam") return BadArgument("unknown claim " + key);
        }
        if (auto error = CheckFields(data, {{"allow_spam", Kind::Bool}}); !error.empty()) {
            return BadArgument(error);
        }
        nlohmann::json claims = user->customClaims;
        if (data.contains("allow_spam") && !data["allow_spam"].is_null()) {
            claims["allow_spam"] = data["allow_spam"];
        } else {
            claims.erase("allow_spam");
        }
        auth->SetCustomClaims(user->uid, claims);
        return Success();
    }
    // updateUserPresence
    if (auto error = CheckFields(data, {{"user_id", Kind::String},
                                        {"user_state", Kind::String, true},
                                        {"user_status", Kind::Int, true},
                                        {"last_connection", Kind::String, true}});
        !error.empty()) {
        return BadArgument(error);
    }
    const Path profile = {"users", user->uid};
    auto at = [&](const char* key) {
        Path path = profile;
        path.emplace_back(key);
        return path;
    };
    const auto error = database->Apply({{at("user_state"), data["user_state"]},
                                        {at("user_status"), data["user_status"]},
                                        {at("last_connection"), data["last_connection"]}});
    if (!error.empty()) return Failure(500, "INTERNAL", error);
    return Response("ok");
}

}  // namespace Vantor::Emulator
