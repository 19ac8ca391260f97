/*
 * Reads and edits query parameters of links and prepares links for logging. The parameter calls
 * share one gate, IsAbsolute, which also fills the split parts, and leave the parsing to
 * Engine::Url. ForLog cuts an address into path, query and fragment and passes the last two
 * through HideSecrets, which drops a value when its key names a secret or when the value wraps a
 * link that carries one. Both tests decode and lower-case the text first, so escapes and letter
 * case don't matter. No state is kept between calls.
 */
#include "app/links/UrlParams.h"

#include <cctype>
#include <string_view>

#include "platform/engine/net/Url.h"

namespace Vantor::Links {

namespace {

bool IsAbsolute(const std::string& url, Engine::Url::Parts& parts) {
    return !url.empty() && Engine::Url::Split(url, parts) && !parts.scheme.empty();
}

}  // namespace

std::string EscapeQueryValue(const std::string& text) {
    return Engine::Url::PercentEncode(text);
}

std::string GetURLParam(const std::string& url, const std::string& paramKey) {
    Engine::Url::Parts parts;
    if (!IsAbsolute(url, parts)) return "";
    // An absent parameter and one with an empty value both come back as "", so callers such as
    // IsVNDynamicLink can't tell them apart.
    return Engine::Url::QueryValue(parts.query, paramKey).value_or("");
}

void SetURLParam(std::string& url, const std::string& key, const std::string& value) {
    Engine::Url::Parts parts;
    if (!IsAbsolute(url, parts)) return;
    url = Engine::Url::WithQueryValue(url, key, value);
}

namespace {

// Entries must be lower case, since they are compared with text that has been through Lower.
constexpr std::string_view kSecretKeys[] = {"oobcode", "code", "token", "apikey"};

std::string Lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold for non-ASCII bytes.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Undoes percent-encoding until the text stops changing (a link wrapped in a link, or escaped
// twice to slip past a filter); a few rounds are plenty for any real link.
std::string DecodeFully(std::string_view text) {
    std::string current(text);
    // "%2563ode" becomes "%63ode", then "code"; the third round changes nothing and ends the loop.
    // Text that can't be decoded stays as the last round left it.
    for (int round = 0; round < 4; ++round) {
        const auto decoded = Engine::Url::PercentDecode(current, true);
        if (!decoded || *decoded == current) break;
        current = *decoded;
    }
    return current;
}

bool IsSecretKey(std::string_view name) {
    const std::string lower = Lower(DecodeFully(name));
    for (const auto key : kSecretKeys)
        if (lower == key) return true;
    return false;
}

// True when a (decoded) value itself carries a secret parameter: "…?oobCode=…", "…&code=…".
bool CarriesSecret(std::string_view value) {
    const std::string lower = Lower(DecodeFully(value));
    for (const auto key : kSecretKeys) {
        const std::string needle = std::string(key) + "=";
        for (size_t at = lower.find(needle); at != std::string::npos;
             at = lower.find(needle, at + 1)) {
            // The name must start the value or follow a separator: "?code=12" matches at 1 after
            // "?", while in "zipcode=9" the match follows "p" and is passed over.
            if (at == 0 || std::string_view("?&#;/").find(lower[at - 1]) != std::string_view::npos)
                return true;
        }
    }
    return false;
}

// One query or fragment ("a=1&b=2") with every secret value replaced.
std::string HideSecrets(std::string_view query) {
    std::string out;
    bool first = true;
    while (true) {
        const size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        const size_t equals = item.find('=');
        if (!first) out += '&';
        first = false;
        // The key keeps its original spelling and only the value goes: "oobCode=abc&lang=en"
        // becomes "oobCode=(hidden)&lang=en".
        if (equals != std::string_view::npos &&
            (IsSecretKey(item.substr(0, equals)) || CarriesSecret(item.substr(equals + 1)))) {
            out.append(item.substr(0, equals + 1));
            out += "(hidden)";
        } else {
            out.append(item);
        }
        // The last item must leave here, because npos + 1 wraps to 0 and the loop would never
        // advance.
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return out;
}

}  // namespace

std::string ForLog(const std::string& url) {
    Engine::Url::Parts parts;
    if (!IsAbsolute(url, parts)) return url;
    // The fragment is cut off first, so a "?" that appears after "#" isn't taken for the start of
    // the query.
    const size_t hash = url.find('#');
    const std::string_view beforeFragment = std::string_view(url).substr(0, hash);
    const size_t question = beforeFragment.find('?');
    std::string safe(beforeFragment.substr(0, question));
    if (question != std::string_view::npos)
        safe += "?" + HideSecrets(beforeFragment.substr(question + 1));
    if (hash != std::string::npos)
        safe += "#" + HideSecrets(std::string_view(url).substr(hash + 1));
    return safe;
}

bool IsVNDynamicLink(const std::string& url) {
    return !GetURLParam(url, "gamePromoted").empty();
}

}  // namespace Vantor::Links
