#include <string>
#include <string_view>

#include "platform/backend/Auth.h"
#include "platform/engine/net/Url.h"

namespace Vantor::Backend {

namespace {

// `wrapsLeft`: how many more "link" wrappers may be opened to find the sign-in link.
bool IsSignInLinkOrWraps(std::string_view link, int wrapsLeft) {
    Engine::Url::Parts parts;
    if (!Engine::Url::Split(link, parts) || (parts.scheme != "http" && parts.scheme != "https"))
        return false;
    const auto mode = Engine::Url::QueryValue(parts.query, "mode");
    const auto code = Engine::Url::QueryValue(parts.query, "oobCode");
    if (mode == "signIn" && code && !code->empty()) return true;
    // Links wrapped by a link service carry the sign-in link in "link".
    const auto inner = Engine::Url::QueryValue(parts.query, "link");
    return wrapsLeft > 0 && inner && IsSignInLinkOrWraps(*inner, wrapsLeft - 1);
}

}  // namespace

bool LooksLikeSignInLink(std::string_view link) {
    return IsSignInLinkOrWraps(link, 2);
}

}  // namespace Vantor::Backend
