/*
 * Reads and edits query parameters as text, leaving the rest of an address as it was written.
 * Every operation but the plain escaping first passes the absolute-address test. SetURLParam is
 * the one rewriter, and ForLog builds on it to mask values in a copy.
 */
#include "app/links/UrlParams.h"

#include <cctype>
#include <string_view>

#include "platform/engine/net/Url.h"

namespace Vantor::Links {

namespace {

// Fills parts as a side effect; callers read them only after a true result.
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
    return Engine::Url::QueryValue(parts.query, paramKey).value_or("");
}

void SetURLParam(std::string& url, const std::string& key, const std::string& value) {
    Engine::Url::Parts parts;
    if (!IsAbsolute(url, parts)) return;
    // The fragment is cut off first, so a "?" after "#" is not taken for the start of the query.
    const size_t hash = url.find('#');
    const std::string fragment = hash == std::string::npos ? "" : url.substr(hash);
    const std::string beforeFragment = url.substr(0, hash);
    const size_t question = beforeFragment.find('?');
    const std::string base = beforeFragment.substr(0, question);
    const std::string query =
        question == std::string::npos ? "" : beforeFragment.substr(question + 1);

    const std::string pair = EscapeQueryValue(key) + "=" + EscapeQueryValue(value);
    std::string rebuilt;
    bool replaced = false;
    std::string_view rest(query);
    // Rebuilds the query item by item. Setting a to 9 in "a=1&&b=2&a=3" gives "a=9&b=2&a=3": the
    // first match is replaced, the empty item dropped and the later a kept.
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        const std::string_view item = rest.substr(0, amp);
        const std::string_view name = item.substr(0, item.find('='));
        // Names are compared decoded, so an escaped spelling of the key still matches; a name that
        // fails to decode is copied unchanged.
        const auto decoded = Engine::Url::PercentDecode(name);
        if (!item.empty()) {
            if (!rebuilt.empty()) rebuilt += '&';
            if (!replaced && decoded && *decoded == key) {
                rebuilt += pair;
                replaced = true;
            } else {
                rebuilt += item;
            }
        }
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    if (!replaced) {
        if (!rebuilt.empty()) rebuilt += '&';
        rebuilt += pair;
    }
    url = base + "?" + rebuilt + fragment;
}

std::string ForLog(const std::string& url) {
    Engine::Url::Parts parts;
    if (!IsAbsolute(url, parts)) return url;
    std::string safe = url;
    // Presence is tested on the original query while the edits go to the copy. The marker is
    // escaped like any value and appears as "%28hidden%29".
    for (const char* key : {"oobCode", "code", "token", "apiKey"}) {
        if (Engine::Url::QueryValue(parts.query, key)) SetURLParam(safe, key, "(hidden)");
    }
    if (const auto inner = Engine::Url::QueryValue(parts.query, "link");
        inner &&
        (inner->find("oobCode") != std::string::npos || inner->find("token") != std::string::npos))
        SetURLParam(safe, "link", "(hidden)");
    return safe;
}

bool IsVNDynamicLink(const std::string& url) {
    return !GetURLParam(url, "gamePromoted").empty();
}

}  // namespace Vantor::Links
