/*
 * Reads and rewrites query values by cutting an address into head, query and fragment, then the
 * query into name=value pieces. Names are decoded and lower-cased before they are compared, so
 * differently escaped or capitalised spellings match. Reading stops at the first match, while
 * setting rebuilds the whole query from decoded pairs and escapes it again. No state is kept
 * between calls.
 */
#include "app/liveops/UrlParams.h"

#include <utility>
#include <vector>

#include "platform/engine/net/Url.h"

namespace Vantor::Dadadez::Messaging {

namespace Url = Engine::Url;

namespace {

// Both conditions are needed: the split must succeed and must also find a scheme, so a relative
// path such as "shop?x=1" does not count.
bool IsAbsolute(const std::string& url) {
    Url::Parts parts;
    return Url::Split(url, parts) && !parts.scheme.empty();
}

struct SplitUrl {
    std::string head;      // up to the '?'
    std::string query;     // without the '?'
    std::string fragment;  // with its '#'
};

SplitUrl SplitQuery(const std::string& url) {
    SplitUrl out;
    const size_t hash = url.find('#');
    const std::string beforeFragment = url.substr(0, hash);
    if (hash != std::string::npos) out.fragment = url.substr(hash);
    const size_t question = beforeFragment.find('?');
    out.head = beforeFragment.substr(0, question);
    if (question != std::string::npos) out.query = beforeFragment.substr(question + 1);
    return out;
}

// Empty pieces are dropped, so "a=1&&b=2&" gives "a=1" and "b=2". After a trailing '&' start
// equals the size, where substr still returns an empty string.
std::vector<std::string> Pieces(const std::string& query) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= query.size()) {
        const size_t amp = query.find('&', start);
        const std::string piece =
            query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        if (!piece.empty()) pieces.push_back(piece);
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return pieces;
}

// Text that cannot be decoded is used as it stands, so one bad escape does not lose the pair.
std::string Decode(const std::string& text) {
    return Url::PercentDecode(text, true).value_or(text);
}

// Works byte by byte: a space becomes "%20" and a two-byte UTF-8 character becomes two escapes.
// The unsigned type keeps c >> 4 between 0 and 15, inside the hex table.
std::string Escape(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
                                c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::string GetURLParam(const std::string& url, const std::string& param) {
    if (url.empty() || !IsAbsolute(url)) return {};
    const std::string lowered = Url::ToLower(param);
    for (const auto& piece : Pieces(SplitQuery(url).query)) {
        const size_t eq = piece.find('=');
        // A piece without '=' is no pair and is passed over. The first '=' divides, so "a=b=c" has
        // the value "b=c".
        if (eq == std::string::npos) continue;
        if (Url::ToLower(Decode(piece.substr(0, eq))) == lowered)
            return Decode(piece.substr(eq + 1));
    }
    return {};
}

std::string SetURLParam(const std::string& url, const std::string& parameterName,
                        const std::string& parameterValue) {
    if (!IsAbsolute(url)) return url;
    const SplitUrl split = SplitQuery(url);
    std::vector<std::pair<std::string, std::string>> pairs;
    auto find = [&pairs](const std::string& name) {
        const std::string lowered = Url::ToLower(name);
        for (auto it = pairs.begin(); it != pairs.end(); ++it)
            if (Url::ToLower(it->first) == lowered) return it;
        return pairs.end();
    };
    for (const auto& piece : Pieces(split.query)) {
        const size_t eq = piece.find('=');
        if (eq == std::string::npos) continue;
        std::string name = Decode(piece.substr(0, eq));
        if (find(name) == pairs.end())
            pairs.emplace_back(std::move(name), Decode(piece.substr(eq + 1)));
    }
    if (auto it = find(parameterName); it != pairs.end())
        it->second = parameterValue;
    else
        pairs.emplace_back(parameterName, parameterValue);
    std::string query;
    for (const auto& [name, value] : pairs) {
        // Each pair adds at least an '=', so an empty query reliably means that this is the first
        // pair.
        if (!query.empty()) query += '&';
        query += Escape(name) + "=" + Escape(value);
    }
    return split.head + "?" + query + split.fragment;
}

// A parameter that is present with an empty value counts as absent.
bool IsVNCrossPromoUrl(const std::string& url) {
    return !GetURLParam(url, "gamePromoted").empty();
}

}  // namespace Vantor::Dadadez::Messaging
