#include "app/games/CatalogueText.h"

#include <algorithm>
#include <cstdlib>
#include <ostream>

namespace Vantor {

Text::Text(std::string_view text) {
    Assign(text);
}

Text::Text(const Text& other) {
    if (other.absent())
        m_data = nullptr;
    else
        Assign(other.view());
}

Text& Text::operator=(const Text& other) {
    if (this == &other) return *this;
    if (other.absent()) {
        m_own.reset();
        m_data = nullptr;
        m_size = 0;
    } else {
        Assign(other.view());
    }
    return *this;
}

Text& Text::operator=(std::string_view text) {
    Assign(text);
    return *this;
}

void Text::Assign(std::string_view text) {
    // `text` may be this string's own bytes: copy before letting them go.
    std::unique_ptr<char[]> bytes;
    if (!text.empty()) {
        bytes = std::make_unique_for_overwrite<char[]>(text.size());
        std::copy(text.begin(), text.end(), bytes.get());
    }
    m_own = std::move(bytes);
    m_data = m_own ? m_own.get() : "";
    m_size = text.size();
}

std::ostream& operator<<(std::ostream& out, const Text& text) {
    return out << text.view();
}

const Text& OptString::value() const {
    if (!has_value()) std::abort();
    return m_text;
}

std::ostream& operator<<(std::ostream& out, const OptString& text) {
    if (!text) return out << "(absent)";
    return out << '"' << text->view() << '"';
}

bool operator==(const std::vector<Text>& a, const std::vector<std::string>& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Text& x, const std::string& y) { return x == y; });
}

}  // namespace Vantor
