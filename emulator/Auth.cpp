#include "emulator/Auth.h"

#include "emulator/Crypto.h"

#include <algorithm>
#include <cctype>

namespace Vantor::Emulator {

namespace {

// LoadUser reads these columns by position, from row[0] for uid to row[9] for token_generation, so
// both must change together. The password hash and fcm_token are left out and never reach a User.
constexpr const char* kUserColumns =
    "uid, email, email_verified, display_name, photo_url, provider, created_ms, "
    "last_sign_in_ms, custom_claims, token_generation";

// Status 400 covers bad input; callers pass 401 when a bearer or refresh token is refused.
Reply AuthError(const std::string& code, const std::string& message, int status = 400) {
    return Failure(status, code, message);
}

// Turns '+' into a space and %XX into one byte: "a%40b+c" becomes "a@b c". A '%' without two hex
// digits after it is copied unchanged.
std::string PercentDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(text[i + 1]) &&
            std::isxdigit(text[i + 2])) {
            out.push_back(
                static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i] == '+' ? ' ' : text[i]);
        }
    }
    return out;
}

std::string PercentEncode(std::string_view text) {
    static constexpr std::string_view digits = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps bytes above 0x7f positive, so the shift gives a valid index into
    // `digits`. For '@', 0x40, the two halves are 4 and 0, which gives "%40".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

// Returns the first value of `key`, decoded, and ignores the fragment. From
// "/auth/action?mode=signIn&oobCode=ab#x" the key "oobCode" gives "ab". An absent key and an empty
// value both return an empty string. Keys are compared as written, without decoding.
std::string QueryValue(const std::string& url, const std::string& key) {
    const auto question = url.find('?');
    if (question == std::string::npos) return {};
    std::string_view query(url);
    query.remove_prefix(question + 1);
    if (const auto hash = query.find('#'); hash != std::string_view::npos) {
        query = query.substr(0, hash);
    }
    while (!query.empty()) {
        const auto amp = query.find('&');
        // Without a further '&', `amp` is npos and substr takes the whole rest, so the last pair
        // is still examined before the loop ends.
        const auto pair = query.substr(0, amp);
        const auto equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == key) {
            return PercentDecode(pair.substr(equals + 1));
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

// Any kind other than the two tested gets the password reset subject.
const char* SubjectOf(const std::string& kind) {
    if (kind == "signIn") return "Sign in to Vantor+";
    if (kind == "verifyEmail") return "Verify your e-mail for Vantor+";
    return "Reset your Vantor+ password";
}

}  // namespace

// The account as the app receives it, with times in milliseconds. The token generation is left out
// because it is internal to token checks.
nlohmann::json ToJson(const User& user) {
    return {{"uid", user.uid},
            {"email", user.email},
            {"emailVerified", user.emailVerified},
            {"displayName", user.displayName},
            {"photoUrl", user.photoUrl},
            {"isAnonymous", false},
            {"providerId", user.provider},
            {"creationTimestamp", user.createdMs},
            {"lastSignInTimestamp", user.lastSignInMs},
            {"customClaims", user.customClaims}};
}

bool IsValidEmail(const std::string& email) {
    if (email.size() < 3 || email.size() > 254) return false;
    const auto at = email.find('@');
    if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos) {
        return false;
    }
    const auto domain = email.substr(at + 1);
    if (domain.empty() || domain.front() == '.' || domain.back() == '.' ||
        domain.find('.') == std::string::npos || domain.find("..") != std::string::npos) {
        return false;
    }
    // Refuses spaces, control characters and the punctuation that separates or wraps addresses in
    // mail headers. Bytes above 0x7f are accepted.
    return std::none_of(email.begin(), email.end(), [](unsigned char c) {
        return c <= 0x20 || c == 0x7f || c == '<' || c == '>' || c == '(' || c == ')' || c == ',' ||
               c == ';' || c == ':' || c == '\\' || c == '"' || c == '[' || c == ']';
    });
}

std::string NormaliseEmail(const std::string& email) {
    std::string out = email;
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

Auth::Auth(Store& store, const Settings& settings, std::function<int64_t()> clock)
    : m_store(store), m_settings(settings), m_clock(std::move(clock)) {
    if (const auto key = m_store.GetMeta("signing_key")) {
        m_signingKey = Crypto::Base64UrlDecode(*key);
    }
    if (m_signingKey.size() < 32) {
        // Processes sharing a store that start together agree on the first key stored: one
        // stored by another process meanwhile is kept, never overwritten.
        const auto fresh = Crypto::Base64UrlEncode(Crypto::RandomBytes(32));
        auto stored = m_store.SetMetaOnce("signing_key", fresh);
        if (!stored || Crypto::Base64UrlDecode(*stored).size() < 32) {
            m_store.SetMeta("signing_key", fresh);  // a key too short to trust is replaced
            stored = fresh;
        }
        m_signingKey = Crypto::Base64UrlDecode(*stored);
    }
}

void Auth::Forget(const std::string& uid) {
    std::lock_guard lock(m_cacheMutex);
    ++m_userChanges;
    m_users.erase(uid);
}

// `where` is joined into the SQL text, so it must be a fixed column name from this code; only
// `value` is bound as a parameter.
std::optional<User> Auth::LoadUser(const std::string& where, const std::string& value) {
    const auto rows = m_store.Query(
        std::string("SELECT ") + kUserColumns + " FROM users WHERE " + where + " = ?", {value});
    if (rows.empty()) return std::nullopt;
    const auto& row = rows[0];
    User user;
    user.uid = AsText(row[0]);
    user.email = AsText(row[1]);
    user.emailVerified = AsInt(row[2]) != 0;
    user.displayName = AsText(row[3]);
    user.photoUrl = AsText(row[4]);
    user.provider = AsText(row[5]);
    user.createdMs = AsInt(row[6]);
    user.lastSignInMs = AsInt(row[7]);
    // Claims that do not parse, or are not an object, become an empty object, so ToJson always has
    // an object to send.
    user.customClaims = nlohmann::json::parse(AsText(row[8]), nullptr, false);
    if (!user.customClaims.is_object()) user.customClaims = nlohmann::json::object();
    user.tokenGeneration = AsInt(row[9]);
    return user;
}

std::optional<User> Auth::FindByEmail(const std::string& email) {
    return LoadUser("email", NormaliseEmail(email));
}

std::optional<User> Auth::FindByUid(const std::string& uid) {
    return LoadUser("uid", uid);
}

// The format is "v1.", the encoded payload, a dot and the encoded HMAC. The HMAC covers the "v1."
// prefix as well as the payload.
std::string Auth::SignToken(const nlohmann::json& payload) {
    const std::string body = "v1." + Crypto::Base64UrlEncode(payload.dump());
    return body + "." + Crypto::Base64UrlEncode(Crypto::HmacSha256(m_signingKey, body));
}

// Checks format and signature, not expiry or token type; Verify and SignInWithCustomToken do that
// themselves.
std::optional<nlohmann::json> Auth::ReadToken(const std::string& token) {
    const auto dot = token.rfind('.');
    // The last dot separates the signature. In "v1.QUJD.sig" it is at index 7; in "v1.QUJD" the
    // only dot is at index 2, so a token without a signature is refused here. The size limit keeps
    // oversized input from being hashed.
    if (token.size() > 4096 || token.rfind("v1.", 0) != 0 || dot == std::string::npos || dot < 3) {
        return std::nullopt;
    }
    const std::string body = token.substr(0, dot);
    const std::string expected = Crypto::Base64UrlEncode(Crypto::HmacSha256(m_signingKey, body));
    if (!Crypto::ConstantTimeEquals(expected, token.substr(dot + 1))) return std::nullopt;
    auto payload = nlohmann::json::parse(Crypto::Base64UrlDecode(body.substr(3)), nullptr, false);
    // Callers read uid and exp with get, which throws on a wrong type, so the types are settled
    // here.
    if (!payload.is_object() || !payload.contains("uid") || !payload["uid"].is_string() ||
        !payload.contains("exp") || !payload["exp"].is_number_integer()) {
        return std::nullopt;
    }
    return payload;
}

std::variant<User, Reply> Auth::Verify(const std::string& authorizationHeader) {
    static const std::string prefix = "Bearer ";
    if (authorizationHeader.rfind(prefix, 0) != 0) {
        return AuthError("ERROR_INVALID_USER_TOKEN", "missing bearer token", 401);
    }
    const std::string token = authorizationHeader.substr(prefix.size());
    auto verified = CachedToken(token);
    // A cache hit skips the HMAC and the parsing. The cache holds only tokens that passed both and
    // have the type "id", so a custom token cannot serve as a bearer token.
    if (!verified) {
        const auto payload = ReadToken(token);
        if (!payload || payload->value("typ", "") != "id") {
            return AuthError("ERROR_INVALID_USER_TOKEN", "the token is not valid", 401);
        }
        verified =
            VerifiedToken{(*payload)["uid"].get<std::string>(), payload->value("gen", int64_t{-1}),
                          (*payload)["exp"].get<int64_t>()};
        RememberToken(token, *verified);
    }
    // Checked on cached tokens too, since an entry can outlive the token's expiry. A token is
    // already expired in the exact millisecond of `exp`.
    if (verified->expiresMs <= Now()) {
        return AuthError("ERROR_USER_TOKEN_EXPIRED", "the token has expired", 401);
    }
    // The account is read again after every change to it, so a revoked token fails at once.
    auto user = CachedUser(verified->uid);
    if (!user || verified->generation != user->tokenGeneration) {
        return AuthError("ERROR_INVALID_USER_TOKEN", "the token was revoked", 401);
    }
    return *user;
}

std::optional<Auth::VerifiedToken> Auth::CachedToken(const std::string& token) {
    std::lock_guard lock(m_cacheMutex);
    const auto it = m_tokens.find(token);
    if (it == m_tokens.end()) return std::nullopt;
    return it->second;
}

// A full cache is emptied as a whole, which costs only a fresh signature check for each token
// still in use.
void Auth::RememberToken(const std::string& token, const VerifiedToken& verified) {
    std::lock_guard lock(m_cacheMutex);
    if (m_tokens.size() >= kMaxCachedTokens) m_tokens.clear();
    m_tokens.emplace(token, verified);
}

std::optional<User> Auth::CachedUser(const std::string& uid) {
    // The change counter is noted before the lock is released for the database read. If ForgetUser
    // runs meanwhile, say taking it from 7 to 8, the account is still returned but not cached. A
    // change to any account has this effect, which costs at most one more read.
    uint64_t changes = 0;
    {
        std::lock_guard lock(m_cacheMutex);
        const auto it = m_users.find(uid);
        if (it != m_users.end()) return it->second;
        changes = m_userChanges;
    }
    auto user = FindByUid(uid);
    std::lock_guard lock(m_cacheMutex);
    // An account changed while it was read may have been read before the change: not kept.
    if (user && changes == m_userChanges) {
        if (m_users.size() >= kMaxCachedUsers) m_users.clear();
        m_users.emplace(uid, *user);
    }
    return user;
}

void Auth::ForgetUser(const std::string& uid) {
    Forget(uid);
    if (m_onUserChanged) m_onUserChanged(uid);
}

// `signedIn` must hold the current token generation, because both tokens are stamped with it; an
// outdated one would make them fail at once.
Reply Auth::SignInAnswer(const User& signedIn) {
    User user = signedIn;
    user.lastSignInMs = Now();
    m_store.Execute("UPDATE users SET last_sign_in_ms = ? WHERE uid = ?",
                    {user.lastSignInMs, user.uid});
    ForgetUser(user.uid);
    // The setting is in seconds and the clock in milliseconds: 3600 becomes 3600000. The random
    // "jti" makes two tokens differ even when they are issued in the same millisecond.
    const int64_t expiresMs = m_settings.idTokenSeconds * 1000;
    const std::string idToken = SignToken({{"typ", "id"},
                                           {"uid", user.uid},
                                           {"gen", user.tokenGeneration},
                                           {"iat", user.lastSignInMs},
                                           {"exp", user.lastSignInMs + expiresMs},
                                           {"jti", Crypto::RandomToken(9)}});
    const std::string refreshToken = Crypto::RandomToken(32);
    // Only the hash is stored, so the database never holds a refresh token that could be used;
    // Refresh hashes what it receives to find the row.
    m_store.Execute(
        "INSERT INTO refresh_tokens (token_hash, uid, generation) VALUES (?, ?, ?)",
        {Crypto::HexEncode(Crypto::Sha256(refreshToken)), user.uid, user.tokenGeneration});
    return Success({{"idToken", idToken},
                    {"refreshToken", refreshToken},
                    {"expiresIn", m_settings.idTokenSeconds},
                    {"user", ToJson(user)}});
}

// The iteration count is taken from the settings and not stored beside the hash, so changing it
// makes existing passwords stop matching.
std::string Auth::HashPassword(const std::string& password, const std::string& salt) const {
    return Crypto::HexEncode(Crypto::Pbkdf2Sha256(password, salt, m_settings.passwordIterations));
}

std::optional<User> Auth::CreateUser(const std::string& email, const std::string& provider,
                                     bool verified, const std::string& password) {
    const std::string uid = Crypto::RandomToken(21);
    // An account made without a password keeps null here, and the sign-in checks refuse an empty
    // stored hash before comparing.
    SqlValue hash = nullptr;
    SqlValue salt = nullptr;
    if (!password.empty()) {
        const std::string saltText = Crypto::HexEncode(Crypto::RandomBytes(16));
        hash = HashPassword(password, saltText);
        salt = saltText;
    }
    const int64_t now = Now();
    // Anything but one inserted row gives nullopt. SignUp reports that as an address in use, which
    // covers another request taking it after its own check.
    if (m_store.Execute(
            "INSERT INTO users (uid, email, email_verified, provider, password_hash, "
            "password_salt, created_ms, last_sign_in_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {uid, NormaliseEmail(email), int64_t{verified ? 1 : 0}, provider, hash, salt, now,
             now}) != 1) {
        return std::nullopt;
    }
    return FindByUid(uid);
}

Reply Auth::SignInWithEmailLink(const std::string& email, const std::string& link) {
    if (!IsValidEmail(email)) return AuthError("ERROR_INVALID_EMAIL", "the address is malformed");
    const std::string oob = QueryValue(link, "oobCode");
    if (QueryValue(link, "mode") != "signIn" || oob.empty()) {
        return AuthError("ERROR_INVALID_ACTION_CODE", "not a sign-in link");
    }
    const std::string address = NormaliseEmail(email);
    // The conditional update claims the link once, even when two requests race for it.
    const auto claimed = m_store.Execute(
        "UPDATE action_codes SET link_used = 1, code_used = 1 WHERE oob_code = ? AND kind = "
        "'signIn' AND email = ? AND link_used = 0 AND expires_ms > ?",
        {oob, address, Now()});
    // The update also sets code_used, so the six-character code sent in the same mail cannot be
    // exchanged after the link has been used.
    if (claimed != 1) {
        return AuthError("ERROR_INVALID_ACTION_CODE", "the link is invalid, used or expired");
    }
    auto user = FindByEmail(address);
    // The first sign-in by link creates the account. It starts as verified because opening the
    // link shows control of the mailbox; an existing unverified account is marked verified below
    // for the same reason.
    if (!user) user = CreateUser(address, "emailLink", true, {});
    if (!user) return Failure(500, "INTERNAL", "cannot create the account");
    if (!user->emailVerified) {
        m_store.Execute("UPDATE users SET email_verified = 1 WHERE uid = ?", {user->uid});
        ForgetUser(user->uid);
        user->emailVerified = true;
    }
    return SignInAnswer(*user);
}

Reply Auth::SignUp(const std::string& email, const std::string& password) {
    if (!IsValidEmail(email)) return AuthError("ERROR_INVALID_EMAIL", "the address is malformed");
    if (password.empty()) return AuthError("ERROR_MISSING_PASSWORD", "the password is missing");
    if (password.size() > 1024) return AuthError("ERROR_WEAK_PASSWORD", "the password is too long");
    if (FindByEmail(email)) {
        return AuthError("ERROR_EMAIL_ALREADY_IN_USE", "the address is already in use");
    }
    const auto user = CreateUser(email, "password", false, password);
    if (!user) return AuthError("ERROR_EMAIL_ALREADY_IN_USE", "the address is already in use");
    return SignInAnswer(*user);
}

Reply Auth::SignInWithPassword(const std::string& email, const std::string& password) {
    if (!IsValidEmail(email)) return AuthError("ERROR_INVALID_EMAIL", "the address is malformed");
    if (password.empty()) return AuthError("ERROR_MISSING_PASSWORD", "the password is missing");
    const auto rows = m_store.Query(
        "SELECT uid, password_hash, password_salt FROM users WHERE "
        "email = ?",
        {NormaliseEmail(email)});
    if (rows.empty()) return AuthError("ERROR_USER_NOT_FOUND", "there is no such account");
    const std::string stored = AsText(rows[0][1]);
    if (stored.empty() ||
        !Crypto::ConstantTimeEquals(stored, HashPassword(password, AsText(rows[0][2])))) {
        return AuthError("ERROR_WRONG_PASSWORD", "the password is wrong");
    }
    return SignInAnswer(*FindByUid(AsText(rows[0][0])));
}

// Checks the password like SignInWithPassword but returns a token for SignInWithCustomToken, valid
// for 3600 * 1000 ms, one hour. All failures look alike to the caller.
std::optional<std::string> Auth::CustomToken(const std::string& email,
                                             const std::string& password) {
    if (!IsValidEmail(email) || password.empty()) return std::nullopt;
    const auto rows =
        m_store.Query("SELECT uid, password_hash, password_salt FROM users WHERE email = ?",
                      {NormaliseEmail(email)});
    if (rows.empty() || AsText(rows[0][1]).empty() ||
        !Crypto::ConstantTimeEquals(AsText(rows[0][1]),
                                    HashPassword(password, AsText(rows[0][2])))) {
        return std::nullopt;
    }
    return SignToken({{"typ", "custom"},
                      {"uid", AsText(rows[0][0])},
                      {"exp", Now() + 3600 * 1000},
                      {"jti", Crypto::RandomToken(9)}});
}

Reply Auth::SignInWithCustomToken(const std::string& token) {
    const auto payload = ReadToken(token);
    if (!payload || payload->value("typ", "") != "custom" ||
        (*payload)["exp"].get<int64_t>() <= Now()) {
        return AuthError("ERROR_INVALID_CUSTOM_TOKEN", "the custom token is not valid");
    }
    const auto user = FindByUid((*payload)["uid"].get<std::string>());
    if (!user) return AuthError("ERROR_USER_NOT_FOUND", "there is no such account");
    return SignInAnswer(*user);
}

Reply Auth::Refresh(const std::string& refreshToken) {
    const auto rows =
        m_store.Query("SELECT uid, generation FROM refresh_tokens WHERE token_hash = ?",
                      {Crypto::HexEncode(Crypto::Sha256(refreshToken))});
    if (rows.empty()) return AuthError("ERROR_INVALID_USER_TOKEN", "unknown refresh token", 401);
    const auto user = FindByUid(AsText(rows[0][0]));
    // SignOut and a password reset raise the generation, so a refresh token stamped 2 is refused
    // once the account is at 3.
    if (!user || user->tokenGeneration != AsInt(rows[0][1])) {
        return AuthError("ERROR_INVALID_USER_TOKEN", "the refresh token was revoked", 401);
    }
    auto answer = SignInAnswer(*user);
    // The app keeps one refresh token for the session: hand back the one it sent.
    m_store.Execute(
        "DELETE FROM refresh_tokens WHERE token_hash = ?",
        {Crypto::HexEncode(Crypto::Sha256(answer.body["refreshToken"].get<std::string>()))});
    answer.body["refreshToken"] = refreshToken;
    return answer;
}

// `changes` must be a JSON object, as value() throws on other types. A key that is absent keeps
// the current value.
Reply Auth::UpdateProfile(const User& user, const nlohmann::json& changes) {
    for (const char* key : {"displayName", "photoUrl"}) {
        if (changes.contains(key) &&
            (!changes[key].is_string() || changes[key].get<std::string>().size() > 2048)) {
            return BadArgument(std::string(key) + " must be a string");
        }
    }
    User updated = user;
    updated.displayName = changes.value("displayName", user.displayName);
    updated.photoUrl = changes.value("photoUrl", user.photoUrl);
    m_store.Execute("UPDATE users SET display_name = ?, photo_url = ? WHERE uid = ?",
                    {updated.displayName, updated.photoUrl, user.uid});
    ForgetUser(user.uid);
    return Success({{"user", ToJson(updated)}});
}

Reply Auth::SignOut(const User& user) {
    // Raising the generation ends all sessions of the account, on every device, including id
    // tokens that have not yet expired.
    m_store.Execute("UPDATE users SET token_generation = token_generation + 1 WHERE uid = ?",
                    {user.uid});
    ForgetUser(user.uid);
    m_store.Execute("DELETE FROM refresh_tokens WHERE uid = ?", {user.uid});
    return Success();
}

bool Auth::DeleteUser(const std::string& uid) {
    const bool deleted = m_store.Transaction([&] {
        m_store.Execute("DELETE FROM refresh_tokens WHERE uid = ?", {uid});
        return m_store.Execute("DELETE FROM users WHERE uid = ?", {uid}) == 1;
    });
    // Runs after the transaction, so a concurrent reader cannot put the deleted account back into
    // the cache.
    ForgetUser(uid);
    return deleted;
}

bool Auth::SetCustomClaims(const std::string& uid, const nlohmann::json& claims) {
    const bool stored = m_store.Execute("UPDATE users SET custom_claims = ? WHERE uid = ?",
                                        {claims.dump(), uid}) == 1;
    ForgetUser(uid);
    return stored;
}

bool Auth::SetFcmToken(const std::string& uid, const std::string& token) {
    // No ForgetUser is needed: the cached User does not contain this column.
    return m_store.Execute("UPDATE users SET fcm_token = ? WHERE uid = ?", {token, uid}) == 1;
}

Reply Auth::ApplyActionCode(const std::string& oobCode, const std::string& mode,
                            const std::string& newPassword) {
    if (mode != "verifyEmail" && mode != "resetPassword") {
        return AuthError("ERROR_INVALID_ACTION_CODE", "unknown action");
    }
    if (mode == "resetPassword" && newPassword.empty()) {
        return AuthError("ERROR_MISSING_PASSWORD", "the new password is missing");
    }
    const auto rows = m_store.Query(
        "SELECT email FROM action_codes WHERE oob_code = ? AND kind = ? AND link_used = 0 AND "
        "expires_ms > ?",
        {oobCode, mode, Now()});
    // Two requests may both find the row, but the conditional update changes it for only one of
    // them; the other gets the error. The kind was matched by the query, so a verification link
    // cannot reset a password.
    if (rows.empty() ||
        m_store.Execute("UPDATE action_codes SET link_used = 1, code_used = 1 WHERE oob_code = ? "
                        "AND link_used = 0",
                        {oobCode}) != 1) {
        return AuthError("ERROR_INVALID_ACTION_CODE", "the link is invalid, used or expired");
    }
    const auto user = FindByEmail(AsText(rows[0][0]));
    if (!user) return AuthError("ERROR_USER_NOT_FOUND", "there is no such account");
    if (mode == "verifyEmail") {
        m_store.Execute("UPDATE users SET email_verified = 1 WHERE uid = ?", {user->uid});
        ForgetUser(user->uid);
    } else {
        // A reset takes a new salt, raises the generation and deletes the refresh tokens, so
        // sessions opened with the old password end. Verifying an address leaves sessions alone.
        const std::string salt = Crypto::HexEncode(Crypto::RandomBytes(16));
        m_store.Execute(
            "UPDATE users SET password_hash = ?, password_salt = ?, token_generation "
            "= token_generation + 1 WHERE uid = ?",
            {HashPassword(newPassword, salt), salt, user->uid});
        ForgetUser(user->uid);
        m_store.Execute("DELETE FROM refresh_tokens WHERE uid = ?", {user->uid});
    }
    return Success({{"email", user->email}});
}

MailOutcome Auth::SendMail(const std::string& email, const std::string& kind,
                           const std::string& continueUrl) {
    const std::string address = NormaliseEmail(email);
    const int64_t now = Now();
    MailOutcome outcome;
    // The outbox doubles as the send log. Sends are counted per address and kind within the
    // window: with a limit of 5, the sixth is refused until an older one falls out of it.
    const auto recent =
        m_store.Query("SELECT COUNT(*) FROM outbox WHERE email = ? AND kind = ? AND created_ms > ?",
                      {address, kind, now - m_settings.rateLimitWindowSeconds * 1000});
    if (!recent.empty() && AsInt(recent[0][0]) >= m_settings.rateLimitMaxSends) {
        outcome.error = "TOO_MANY_ATTEMPTS_TRY_LATER";
        return outcome;
    }
    const std::string oob = Crypto::RandomToken(24);
    outcome.code = Crypto::RandomCode(6);
    outcome.link = m_baseUrl + "/auth/action?mode=" + kind + "&oobCode=" + oob +
                   "&email=" + PercentEncode(address);
    if (!continueUrl.empty()) outcome.link += "&continueUrl=" + PercentEncode(continueUrl);
    // Both rows are written in one transaction, so the outbox does not show a link whose action
    // code was never stored.
    const bool stored = m_store.Transaction([&] {
        return m_store.Execute(
                   "INSERT INTO action_codes (oob_code, code, email, kind, created_ms, "
                   "expires_ms) VALUES (?, ?, ?, ?, ?, ?)",
                   {oob, outcome.code, address, kind, now,
                    now + m_settings.linkExpirySeconds * 1000}) == 1 &&
               m_store.Execute(
                   "INSERT INTO outbox (email, kind, subject, link, code, created_ms) "
                   "VALUES (?, ?, ?, ?, ?, ?)",
                   {address, kind, std::string(SubjectOf(kind)), outcome.link, outcome.code,
                    now}) == 1;
    });
    outcome.sent = stored;
    if (!stored) outcome.error = "INTERNAL";
    return outcome;
}

// Trades the typed code for the sign-in link, which the caller then passes to SignInWithEmailLink.
// Upper-casing lets a code typed in lower case match.
std::optional<std::string> Auth::ExchangeCode(const std::string& email, const std::string& code) {
    std::string upper = code;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const std::string address = NormaliseEmail(email);
    const auto rows = m_store.Query(
        "SELECT oob_code FROM action_codes WHERE email = ? AND kind = 'signIn' AND code = ? AND "
        "code_used = 0 AND link_used = 0 AND expires_ms > ?",
        {address, upper, Now()});
    if (rows.empty() || upper.size() != 6) {
        // Too many wrong guesses burn every pending code of the address.
        const std::string key = "wrong_codes:" + address;
        // With a limit of 5, four misses are stored as "1" to "4"; the fifth burns the codes and
        // removes the counter, so counting starts again. An expired or used code counts as a miss
        // too. The links from the same mails still work, because only code_used is set.
        const int64_t wrong = std::stoll(m_store.GetMeta(key).value_or("0")) + 1;
        if (wrong >= m_settings.maxWrongCodes) {
            m_store.Execute(
                "UPDATE action_codes SET code_used = 1 WHERE email = ? AND kind = "
                "'signIn'",
                {address});
            m_store.Execute("DELETE FROM meta WHERE key = ?", {key});
        } else {
            m_store.SetMeta(key, std::to_string(wrong));
        }
        return std::nullopt;
    }
    const std::string oob = AsText(rows[0][0]);
    // Of two requests with the same code, only the one that changes the row gets the link.
    // link_used stays 0, as SignInWithEmailLink still has to claim it.
    if (m_store.Execute(
            "UPDATE action_codes SET code_used = 1 WHERE oob_code = ? AND code_used = 0", {oob}) !=
        1) {
        return std::nullopt;
    }
    m_store.Execute("DELETE FROM meta WHERE key = ?", {"wrong_codes:" + address});
    return m_baseUrl + "/auth/action?mode=signIn&oobCode=" + oob +
           "&email=" + PercentEncode(address);
}

}  // namespace Vantor::Emulator
