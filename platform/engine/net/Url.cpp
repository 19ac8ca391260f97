/*
 * Takes addresses and query strings apart and puts them back together as plain text, without any
 * shared state. Views are cut step by step from the input, and copies are made only for results.
 * Query names are compared after percent-decoding, so differently escaped spellings of one name
 * match, while pairs that are not touched keep their written form.
 */
#include "platform/engine/net/Url.h"

#include <algorithm>
#include <cctype>

namespace Vantor::Engine::Url {
namespace {

// Gives 0 to 15, or -1 for a character that is no hex digit, which PercentDecode turns into a
// failure.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool SameName(std::string_view a, std::string_view b, NameCase nameCase) {
    if (nameCase == NameCase::Exact) return a == b;
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::string ToLower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool Split(std::string_view url, Parts& out) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    // Cleared only once the scheme is accepted, so a false result leaves the caller's Parts
    // untouched.
    out = {};
    out.scheme = ToLower(url.substr(0, colon));
    auto rest = url.substr(colon + 1);
    // The fragment goes first because it may hold a '?' of its own, and the query goes before the
    // host because it may hold '/', '@' or ':'.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos)
        rest = rest.substr(0, hash);
    if (const auto q = rest.find('?'); q != std::string_view::npos) {
        out.query = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    if (rest.substr(0, 2) == "//") {
        rest = rest.substr(2);
        const auto slash = rest.find('/');
        auto authority = rest.substr(0, slash);
        if (const auto at = authority.rfind('@'); at != std::string_view::npos)
            authority = authority.substr(at + 1);
        // A bracketed IPv6 address has colons of its own, so an authority with ']' is not cut.
        if (const auto port = authority.rfind(':');
            port != std::string_view::npos && authority.find(']') == std::string_view::npos)
            authority = authority.substr(0, port);
        out.host = ToLower(authority);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    }
    out.path = std::string(rest);
    return true;
}

std::optional<std::string> PercentDecode(std::string_view text, bool plusAsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must be there: "%4" fails, while "%41" passes and gives 4 * 16 + 1 = 65,
            // the letter A.
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = HexValue(text[i + 1]);
            const int lo = HexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plusAsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> QueryValue(std::string_view query, std::string_view name,
                                      NameCase nameCase) {
    while (!query.empty()) {
        const auto amp = query.find('&');
        const auto pair = query.substr(0, amp);
        const auto eq = pair.find('=');
        // A name with a malformed escape matches nothing, and the search goes on with the next
        // pair.
        const auto key = PercentDecode(pair.substr(0, eq), true);
        if (key && SameName(*key, name, nameCase)) {
            // A bare name counts as present with an empty value: "b" in "a=1&b" gives "", not
            // nullopt.
            if (eq == std::string_view::npos) return std::string();
            auto value = PercentDecode(pair.substr(eq + 1), true);
            return value ? value : std::string(pair.substr(eq + 1));
        }
        if (amp == std::string_view::npos) break;
        query = query.substr(amp + 1);
    }
    return std::nullopt;
}

std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // High half first: a space (0x20) becomes "%20".
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

// With key "b" and value "x y", "p?a=1&b=2#f" becomes "p?a=1&b=x%20y#f"; "p" without a query
// becomes "p?b=x%20y".
std::string WithQueryValue(std::string_view url, std::string_view key, std::string_view value,
                           bool plusAsSpace, NameCase nameCase) {
    const std::string_view beforeFragment = url.substr(0, url.find('#'));
    // Starts with the '#' itself, or is empty when there is none, so it can be put back unchanged.
    const std::string_view fragment = url.substr(beforeFragment.size());
    const size_t question = beforeFragment.find('?');
    const std::string_view base = beforeFragment.substr(0, question);
    std::string_view rest = question == std::string_view::npos
                                ? std::string_view{}
                                : beforeFragment.substr(question + 1);

    const std::string encodedValue = PercentEncode(value);
    std::string rebuilt;
    bool replaced = false;
    const auto append = [&rebuilt](std::string_view item) {
        if (!rebuilt.empty()) rebuilt += '&';
        rebuilt += item;
    };
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        const std::string_view item = rest.substr(0, amp);
        // Empty items are dropped: "a=1&&c=3" is rebuilt as "a=1&c=3".
        if (!item.empty()) {
            const std::string_view writtenName = item.substr(0, item.find('='));
            const auto name = PercentDecode(writtenName, plusAsSpace);
            // Only the first match is rewritten; later pairs of the same name stay.
            if (!replaced && name && SameName(*name, key, nameCase)) {
                append(std::string(writtenName) + "=" + encodedValue);
                replaced = true;
            } else {
                append(item);
            }
        }
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    if (!replaced) append(PercentEncode(key) + "=" + encodedValue);
    return std::string(base) + "?" + rebuilt + std::string(fragment);
}

}  // namespace Vantor::Engine::Url
