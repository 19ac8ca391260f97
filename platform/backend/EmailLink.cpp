/*
 * Decides from its text alone whether a link looks like an email sign-in link, also searching
 * links wrapped inside it.
 */
#include <string>
#include <string_view>

#include "platform/backend/Auth.h"
#include "platform/engine/net/Url.h"

namespace Vantor::Backend {

namespace {

bool Shape(std::string_view link, int depth) {
    Engine::Url::Parts parts;
    if (!Engine::Url::Split(link, parts) || (parts.scheme != "http" && parts.scheme != "https"))
        return false;
    const auto mode = Engine::Url::QueryValue(parts.query, "mode");
    const auto code = Engine::Url::QueryValue(parts.query, "oobCode");
    if (mode == "signIn" && code && !code->empty()) return true;
    // Links wrapped by a link service carry the sign-in link in "link".
    const auto inner = Engine::Url::QueryValue(parts.query, "link");
    // The depth test ends the recursion: the given link is depth 0, so two nested "link" values
    // are examined and a third is not.
    return depth < 2 && inner && Shape(*inner, depth + 1);
}

}  // namespace

bool IsSignInLinkShape(std::string_view link) {
    return Shape(link, 0);
}

}  // namespace Vantor::Backend
