#pragma once
// The strings of catalogue records. A catalogue holds tens of thousands of them, read once and
// then only looked at, so a string read from a document borrows its bytes from a block filled
// during the read, which the Index's lists keep (CatalogueList.h), instead of allocating each one.
//
// Ownership rules, the same as for any borrowing container:
// - a copy (of a Text, a record or a list) owns its bytes, so it outlives the Index it came from;
// - a move keeps what it moves: a borrowed string moved out of an Index on its own still reads
//   the Index's block, so take a copy to keep something longer than the Index;
// - assigning a new value makes the string its own.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Vantor {

class Text {
  public:
    Text() noexcept = default;
    explicit Text(std::string_view text);

    // A string that refers to `text` without a copy: the caller keeps those bytes alive.
    // (A document's strings: at most 4 GiB in all.)
    static Text Borrow(std::string_view text) noexcept {
        Text borrowed;
        if (!text.empty()) {
            borrowed.m_data = text.data();
            borrowed.m_size = static_cast<std::uint32_t>(text.size());
        }
        return borrowed;
    }

    Text(const Text& other);
    Text(Text&& other) noexcept
        : m_data(std::exchange(other.m_data, "")),
          m_size(std::exchange(other.m_size, 0)),
          m_owned(std::exchange(other.m_owned, false)) {}
    Text& operator=(const Text& other);
    Text& operator=(Text&& other) noexcept {
        if (this != &other) {
            Free();
            m_data = std::exchange(other.m_data, "");
            m_size = std::exchange(other.m_size, 0);
            m_owned = std::exchange(other.m_owned, false);
        }
        return *this;
    }
    Text& operator=(std::string_view text);
    ~Text() { Free(); }

    const char* data() const noexcept { return m_data; }
    std::size_t size() const noexcept { return m_size; }
    std::size_t length() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    const char* begin() const noexcept { return m_data; }
    const char* end() const noexcept { return m_data + m_size; }
    char operator[](std::size_t i) const noexcept { return m_data[i]; }
    // Whether the bytes are borrowed from a document's text rather than this string's own.
    bool borrowed() const noexcept { return m_size != 0 && !m_owned; }

    std::string_view view() const noexcept { return {m_data, m_size}; }
    std::string str() const { return std::string(m_data, m_size); }
    operator std::string_view() const noexcept { return view(); }
    operator std::string() const { return str(); }

    friend bool operator==(const Text& a, const Text& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const Text& a, std::string_view b) noexcept { return a.view() == b; }
    friend auto operator<=>(const Text& a, const Text& b) noexcept { return a.view() <=> b.view(); }
    friend auto operator<=>(const Text& a, std::string_view b) noexcept { return a.view() <=> b; }
    friend std::string operator+(const Text& a, std::string_view b) {
        return std::string(a.view()).append(b);
    }
    friend std::string operator+(std::string_view a, const Text& b) {
        return std::string(a).append(b.view());
    }
    friend std::ostream& operator<<(std::ostream& out, const Text& text);

  private:
    friend class OptString;
    struct AbsentTag {};
    explicit Text(AbsentTag) noexcept : m_data(nullptr) {}
    bool absent() const noexcept { return m_data == nullptr; }
    void Assign(std::string_view text);
    void Free() noexcept {
        if (m_owned) FreeOwned();
    }
    void FreeOwned() noexcept;

    // Sixteen bytes: a catalogue holds tens of thousands.
    const char* m_data = "";  // null only for an absent OptString
    std::uint32_t m_size = 0;
    bool m_owned = false;  // m_data was allocated for this string
};

// A string that may be absent: absent differs from empty (pages test for absence). Reads like
// std::optional<std::string>.
class OptString {
  public:
    OptString() noexcept = default;
    OptString(std::nullopt_t) noexcept {}
    OptString(const char* text) : m_text(std::string_view(text)) {}
    OptString(std::string_view text) : m_text(text) {}
    OptString(const std::string& text) : m_text(std::string_view(text)) {}
    explicit OptString(Text text) noexcept : m_text(std::move(text)) {}
    OptString(const std::optional<std::string>& text) {
        if (text) m_text = Text(*text);
    }

    OptString& operator=(std::nullopt_t) noexcept {
        reset();
        return *this;
    }
    OptString& operator=(const char* text) { return *this = std::string_view(text); }
    OptString& operator=(const std::string& text) { return *this = std::string_view(text); }
    OptString& operator=(std::string_view text) {
        m_text = text;
        return *this;
    }
    OptString& operator=(const Text& text) {
        m_text = text;
        return *this;
    }
    OptString& operator=(Text&& text) noexcept {
        m_text = std::move(text);
        return *this;
    }

    bool has_value() const noexcept { return !m_text.absent(); }
    explicit operator bool() const noexcept { return has_value(); }
    const Text& operator*() const noexcept { return m_text; }
    const Text* operator->() const noexcept { return &m_text; }
    const Text& value() const;
    std::string value_or(std::string_view fallback) const {
        return has_value() ? m_text.str() : std::string(fallback);
    }

    void reset() noexcept { m_text = Text(Text::AbsentTag{}); }
    template <class... A>
    const Text& emplace(A&&... args) {
        m_text = Text(std::forward<A>(args)...);
        return m_text;
    }

    friend bool operator==(const OptString& a, const OptString& b) noexcept {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    friend bool operator==(const OptString& a, std::string_view b) noexcept {
        return a.has_value() && *a == b;
    }
    friend bool operator==(const OptString& a, const char* b) noexcept {
        return a == std::string_view(b);
    }
    friend bool operator==(const OptString& a, const std::string& b) noexcept {
        return a == std::string_view(b);
    }
    friend bool operator==(const OptString& a, const Text& b) noexcept { return a == b.view(); }
    friend bool operator==(const OptString& a, std::nullopt_t) noexcept { return !a.has_value(); }
    friend bool operator==(const OptString& a, const std::optional<std::string>& b) noexcept {
        return b ? a == std::string_view(*b) : !a.has_value();
    }
    friend std::ostream& operator<<(std::ostream& out, const OptString& text);

  private:
    Text m_text{Text::AbsentTag{}};
};

}  // namespace Vantor
