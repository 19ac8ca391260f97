// The callables of accounts, feedback and the signed-in user. Each entry: name, payload fields,
// whether it needs a user, handler.
#include "emulator/Callables.h"
#include "emulator/ServerState.h"
#include "emulator/Tree.h"

#include <cctype>

namespace Vantor::Emulator {

namespace {

using K = FieldKind;

// The mail callables answer this through ResponseText, not as a Failure, so a caller learns of an
// unknown address from the text of a successful reply.
const std::string kNoUser = "Error: There is no user record corresponding to the provided email.";

// The property maps the app adds to its account calls.
std::vector<Field> WithPropertyMaps(std::vector<Field> fields) {
    // All four are optional, so leaving them out is accepted. Listing them only adds a kind check:
    // a "build" that is a string is refused with "build must be a map".
    for (const char* key : {"build", "backend", "runtime", "engine"})
        fields.push_back({key, K::Map});
    return fields;
}

// Handlers that use this list "email" as a required string, so CheckFields has already refused a
// missing, null or non-string value. A new handler calling it should list the field the same way,
// because value() throws when the key holds another kind.
std::string Email(const CallContext& call) {
    return call.data.value("email", std::string());
}

// Only the throttling text reaches the client, as a 429 it can act on by waiting. Any other
// refusal becomes a 500 with a fixed message, and the text in outcome.error is dropped.
Reply MailReply(const MailOutcome& outcome) {
    if (outcome.sent) return ResponseText("ok");
    if (outcome.error == "TOO_MANY_ATTEMPTS_TRY_LATER") {
        return Failure(429, "RESOURCE_EXHAUSTED", outcome.error);
    }
    return Failure(500, "INTERNAL", "the mail could not be stored");
}

Reply SendLinkEmail(const CallContext& call) {
    auto& auth = *call.server.auth;
    if (!IsValidEmail(Email(call))) return BadArgument("ERROR_INVALID_EMAIL");
    // The lookup happens only on request. Without "checkEmail" the mail is attempted for an
    // unknown address too, which lets a new user sign in by link; with it, the unknown address is
    // reported as response text and nothing is sent.
    if (call.data.value("checkEmail", false) && !auth.FindByEmail(Email(call))) {
        return ResponseText("ERROR_USER_NOT_FOUND");
    }
    return MailReply(auth.SendMail(Email(call), "signIn"));
}

Reply GetLinkCode(const CallContext& call) {
    // Indexing a const json object needs the key to exist, which holds because the entry marks
    // "code" as required. A wrong, a used and an expired code all end in the same "error" text.
    const auto link =
        call.server.auth->ExchangeCode(Email(call), call.data["code"].get<std::string>());
    return ResponseText(link.value_or("error"));
}

// The verification and password-reset mails; the "Client2" forms must name their link option.
Callable AccountMail(const std::string& name, const std::string& kind, bool client2) {
    // Builds one table entry, with `client2` serving as the required flag of "linkOption". Without
    // that field sendVerificationEmail goes through, while sendVerificationEmailClient2 is refused
    // with "linkOption is required". The lambda captures `kind` by value because it lives on in
    // the table after this function has returned.
    return {name,
            {{"email", K::String, true},
             {"languageCode", K::String},
             {"vendorId", K::String},
             {"gateActive", K::Bool},
             {"linkOption", K::String, client2}},
            false,
            false,
            [kind](const CallContext& call) {
                auto& auth = *call.server.auth;
                if (!IsValidEmail(Email(call))) return BadArgument("ERROR_INVALID_EMAIL");
                if (!auth.FindByEmail(Email(call))) return ResponseText(kNoUser);
                // The link option is handed over as the continue URL of the mail, and as an empty
                // string when the payload has none.
                return MailReply(
                    auth.SendMail(Email(call), kind, call.data.value("linkOption", std::string())));
            }};
}

// Answers with the token itself or with the plain text "error", so a client has to compare the
// text to notice a refused password.
Reply CustomToken(const CallContext& call) {
    return ResponseText(
        call.server.auth->CustomToken(Email(call), call.data["password"].get<std::string>())
            .value_or("error"));
}

Reply SaveFeedback(const CallContext& call) {
    auto& server = call.server;
    // Feedback is accepted from signed-out callers as well; their row gets a null uid.
    const SqlValue uid = call.user ? SqlValue(call.user->uid) : SqlValue(nullptr);
    // The whole payload is kept as JSON text, including fields the entry does not list, since this
    // entry does not refuse them. Exactly one inserted row counts as stored.
    const bool stored =
        server.store->Execute("INSERT INTO feedback (uid, payload, created_ms) VALUES (?, ?, ?)",
                              {uid, call.data.dump(), server.Now()}) == 1;
    return stored ? ResponseText("ok") : Failure(500, "INTERNAL", "feedback not stored");
}

// The account deleted is the verified caller's. The optional "uid" of the payload is accepted but
// not read, so naming another user has no effect. `call.user` is non-null here because the entry
// needs a user.
Reply DeleteUser(const CallContext& call) {
    return call.server.auth->DeleteUser(call.user->uid)
               ? ResponseText("ok")
               : Failure(500, "INTERNAL", "cannot delete the user");
}

// Of the listed fields only "fcm_token" is used; the others are merely checked for their kind.
Reply UpdateFcmToken(const CallContext& call) {
    call.server.auth->SetFcmToken(call.user->uid, call.data["fcm_token"].get<std::string>());
    return Success({{"response", "ok"}, {"code", 200}});
}

// Only the consent claim may be set by a client; anything else would grant itself rights.
Reply SetCustomClaims(const CallContext& call) {
    // Starts from a copy of the caller's present claims because the complete object is handed on
    // below. With claims {"admin": true, "allow_spam": true} and an empty payload, {"admin": true}
    // remains.
    nlohmann::json claims = call.user->customClaims;
    if (call.data.contains("allow_spam") && !call.data["allow_spam"].is_null()) {
        claims["allow_spam"] = call.data["allow_spam"];
    } else {
        // A missing and a null value both withdraw the consent.
        claims.erase("allow_spam");
    }
    call.server.auth->SetCustomClaims(call.user->uid, claims);
    return Success();
}

Reply UpdateUserPresence(const CallContext& call) {
    // The three values are collected first and handed to the database in a single Apply. They go
    // under the caller's own uid; a "user_id" in the payload is not read. All three keys are
    // required, so indexing the const payload finds them.
    std::vector<Write> writes;
    for (const char* key : {"user_state", "user_status", "last_connection"})
        writes.push_back({{"users", call.user->uid, key}, call.data[key]});
    const auto error = call.server.database->Apply(writes);
    if (!error.empty()) return Failure(500, "INTERNAL", error);
    return ResponseText("ok");
}

std::string Lowered(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes of non-ASCII text can be where char is signed.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Whether another user id belongs to the caller's own address (an account made again after a
// deletion, or the caller itself), answered without revealing that user's address.
Reply SameAccount(const CallContext& call) {
    const auto other = call.data["userId"].get<std::string>();
    const auto mine = Lowered(call.user->email);
    // The id becomes one segment of the database path read below, so it must parse to exactly one
    // segment; otherwise it could name a place deeper in the tree.
    const auto segment = ParsePath(other);
    if (other.empty() || !segment || segment->size() != 1)
        return BadArgument("userId must be a user id");
    // Any one of three matches is enough: the same id, the same address on the account, or the
    // same address stored in the database. An empty own address never matches, or two accounts
    // without an address would count as the same.
    bool same = other == call.user->uid;
    if (const auto account = call.server.auth->FindByUid(other))
        same = same || (!mine.empty() && Lowered(account->email) == mine);
    // Read whether or not an account was found, so a user record that outlived its account can
    // still match. Anything but a string is passed over.
    const auto stored = call.server.database->Read({"users", other, "useremail"});
    if (stored.is_string())
        same = same || (!mine.empty() && Lowered(stored.get<std::string>()) == mine);
    return Success({{"response", "ok"}, {"sameAccount", same}});
}

}  // namespace

// In each entry the two flags after the fields are needsUser and onlyListedFields. None of these
// needs a user, so their handlers must not dereference `call.user`.
std::vector<Callable> AccountCallables() {
    return {
        {"sendLinkEmail",
         WithPropertyMaps({{"email", K::String, true},
                           {"languageCode", K::String},
                           {"vendorId", K::String},
                           {"gateActive", K::Bool},
                           {"checkEmail", K::Bool},
                           {"allowSpam", K::Bool}}),
         false, false, SendLinkEmail},
        {"getLinkCode",
         WithPropertyMaps(
             {{"email", K::String, true}, {"code", K::String, true}, {"gameName", K::String}}),
         false, false, GetLinkCode},
        AccountMail("sendVerificationEmail", "verifyEmail", false),
        AccountMail("sendVerificationEmailClient2", "verifyEmail", true),
        AccountMail("sendResetPasswordEmail", "resetPassword", false),
        AccountMail("sendResetPasswordEmailClient2", "resetPassword", true),
        {"customToken",
         {{"email", K::String, true}, {"password", K::String, true}},
         false,
         false,
         CustomToken},
    };
}

std::vector<Callable> FeedbackCallables() {
    return {
        {"saveFeedback",
         {{"email", K::String},
          {"languageCode", K::String},
          {"vendorId", K::String},
          {"feedback", K::String, true},
          {"sentiment", K::Int, true},
          {"application", K::String},
          {"appVersion", K::String}},
         false,
         false,
         SaveFeedback},
    };
}

// Every entry here needs a user, which is what lets the handlers dereference `call.user`
// unchecked. Only setCustomClaims also refuses unlisted fields: {"admin": true} is answered with
// "unknown field admin" instead of being ignored.
std::vector<Callable> UserCallables() {
    return {
        {"deleteUser", {{"uid", K::String}}, true, false, DeleteUser},
        {"updateFcmToken",
         {{"prefix", K::String},
          {"app_version", K::String},
          {"sdk_version", K::String},
          {"installer", K::String},
          {"email", K::String},
          {"vendor_id", K::String},
          {"scope_vendor_id", K::Int},
          {"fcm_token", K::String, true},
          {"language", K::String},
          {"debug", K::Bool},
          {"uuid", K::String}},
         true,
         false,
         UpdateFcmToken},
        {"setCustomClaims", {{"allow_spam", K::Bool}}, true, true, SetCustomClaims},
        {"updateUserPresence",
         {{"user_id", K::String},
          {"user_state", K::String, true},
          {"user_status", K::Int, true},
          {"last_connection", K::String, true}},
         true,
         false,
         UpdateUserPresence},
        {"sameAccount", {{"userId", K::String, true}}, true, false, SameAccount},
    };
}

}  // namespace Vantor::Emulator
