/*
 * Reads and sets query values of links. Each lookup or change starts in AbsoluteQuery, which turns
 * away an address without a scheme, and the cross-promotion test is a GetURLParam lookup.
 */
#include "app/liveops/UrlParams.h"

#include "platform/engine/net/Url.h"

namespace Vantor::Dadadez::Messaging {

namespace Url = Engine::Url;

namespace {

// The query of an absolute address; nullopt for an empty or relative one.
std::optional<std::string> AbsoluteQuery(const std::string& url) {
    Url::Parts parts;
    // A successful split is not enough: an address whose scheme comes out empty is refused too.
    if (!Url::Split(url, parts) || parts.scheme.empty()) return std::nullopt;
    return std::move(parts.query);
}

}  // namespace

std::string GetURLParam(const std::string& url, const std::string& param) {
    const auto query = AbsoluteQuery(url);
    if (!query) return {};
    return Url::QueryValue(*query, param, Url::NameCase::Ignored).value_or("");
}

std::string SetURLParam(const std::string& url, const std::string& parameterName,
                        const std::string& parameterValue) {
    if (!AbsoluteQuery(url)) return url;
    return Url::WithQueryValue(url, parameterName, parameterValue, true, Url::NameCase::Ignored);
}

bool IsVNCrossPromoUrl(const std::string& url) {
    // A "gamePromoted" pair with an empty value counts as absent, because GetURLParam returns ""
    // in both cases.
    return !GetURLParam(url, "gamePromoted").empty();
}

}  // namespace Vantor::Dadadez::Messaging
