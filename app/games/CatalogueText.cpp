/*
 * Implements the copying, freeing and printing of catalogue strings. Assign makes the owned
 * copies, and a null m_data marks an absent value, which the copy operations handle separately
 * because Assign always yields a present string.
 */
#include "app/games/CatalogueText.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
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
        Free();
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
    // Longer than any document the reader takes: a caller's mistake.
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) std::abort();
    // `text` may be this string's own bytes: copy before letting them go.
    char* bytes = nullptr;
    if (!text.empty()) {
        bytes = std::allocator<char>{}.allocate(text.size());
        std::copy(text.begin(), text.end(), bytes);
    }
    // Must come before m_size changes, since FreeOwned passes the old size to the allocator. An
    // empty string points at a literal and owns nothing.
    Free();
    m_data = bytes ? bytes : "";
    m_size = static_cast<std::uint32_t>(text.size());
    m_owned = bytes != nullptr;
}

// Leaves m_data and m_size stale, so a caller that keeps the object must set both afterwards.
void Text::FreeOwned() noexcept {
    std::allocator<char>{}.deallocate(const_cast<char*>(m_data), m_size);
    m_owned = false;
}

std::ostream& operator<<(std::ostream& out, const Text& text) {
    return out << text.view();
}

const Text& OptString::value() const {
    if (!has_value()) std::abort();
    return m_text;
}

// Absent prints as (absent) and empty as a pair of quotes, which keeps them apart.
std::ostream& operator<<(std::ostream& out, const OptString& text) {
    if (!text) return out << "(absent)";
    return out << '"' << text->view() << '"';
}

}  // namespace Vantor
