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
    return Engine::Url::QueryValue(parts.query, paramKey).value_or("");
}

void SetURLParam(std::string& url, const std::string& key, const std::string& value) {
    Engine::Url::Parts parts;
    if (!IsAbsolute(url, parts)) return;
    url = Engine::Url::WithQueryValue(url, key, value);
}

std::string ForLog(const std::string& url) {
    Engine::Url::Parts parts;
    if (!IsAbsolute(url, parts)) return url;
    std::string safe = url;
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
