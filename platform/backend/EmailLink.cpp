#include <map>
#include <string>
#include <string_view>

#include "platform/backend/Auth.h"

namespace Vantor::Backend {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Decode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::map<std::string, std::string> QueryOf(std::string_view url) {
    std::map<std::string, std::string> params;
    const size_t q = url.find('?');
    if (q == std::string_view::npos) return params;
    std::string_view query = url.substr(q + 1);
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view piece = query.substr(0, amp);
        const size_t eq = piece.find('=');
        if (eq != std::string_view::npos) {
            params.emplace(Decode(piece.substr(0, eq)), Decode(piece.substr(eq + 1)));
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return params;
}

bool Shape(std::string_view link, int depth) {
    if (link.rfind("http://", 0) != 0 && link.rfind("https://", 0) != 0) return false;
    const auto params = QueryOf(link);
    const auto mode = params.find("mode");
    const auto code = params.find("oobCode");
    if (mode != params.end() && mode->second == "signIn" && code != params.end() &&
        !code->second.empty()) {
        return true;
    }
    // Links wrapped by a link service carry the sign-in link in "link".
    const auto inner = params.find("link");
    return depth < 2 && inner != params.end() && Shape(inner->second, depth + 1);
}

}  // namespace

bool IsSignInLinkShape(std::string_view link) {
    return Shape(link, 0);
}

}  // namespace Vantor::Backend
