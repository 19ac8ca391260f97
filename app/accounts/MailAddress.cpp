/*
 * Splits one mail address into display name, local part and domain with a small hand-written
 * reader. ParseMailbox first tries the text as a bare address and, if that fails or leaves
 * something over, starts again with a second reader for the form with a name and angle brackets.
 * The reader's methods move one shared position forward and do not restore it on failure, which is
 * why the second attempt needs a reader of its own.
 */
#include "app/accounts/MailAddress.h"

#include <cstring>

namespace Vantor::Accounts {

namespace {

bool IsAtext(unsigned char c) {
    if (c >= 0x80) return true;  // UTF-8 sequences
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // strchr also finds the terminating NUL of its list, so a zero byte has to be ruled out first.
    return c != 0 && std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr;
}

class Reader {
  public:
    explicit Reader(std::string_view text) : m_text(text) {}

    bool AtEnd() const { return m_pos >= m_text.size(); }
    // The end of the text reads as a NUL, so callers can compare the next character without a
    // bounds check.
    char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }
    bool Take(char c) {
        if (Peek() != c) return false;
        ++m_pos;
        return true;
    }
    void SkipSpace() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t')) ++m_pos;
    }
    size_t Pos() const { return m_pos; }
    void Reset(size_t pos) { m_pos = pos; }

    std::optional<std::string> Atom() {
        const size_t start = m_pos;
        while (!AtEnd() && IsAtext(static_cast<unsigned char>(Peek()))) ++m_pos;
        if (m_pos == start) return std::nullopt;
        return std::string(m_text.substr(start, m_pos - start));
    }
    // Each dot must be followed by an atom, so "a.b" is read whole while ".a", "a." and "a..b"
    // give nullopt.
    std::optional<std::string> DotAtom() {
        auto first = Atom();
        if (!first) return std::nullopt;
        std::string out = *first;
        while (Peek() == '.') {
            ++m_pos;
            auto next = Atom();
            if (!next) return std::nullopt;
            out += '.';
            out += *next;
        }
        return out;
    }
    // The quotes and backslashes stay in the result, so it can be written back into an address as
    // it is.
    std::optional<std::string> QuotedString() {
        if (!Take('"')) return std::nullopt;
        std::string out = "\"";
        while (!AtEnd()) {
            const char c = m_text[m_pos++];
            if (c == '"') return out + '"';
            if (c == '\\') {
                if (AtEnd()) return std::nullopt;
                out += c;
                out += m_text[m_pos++];
                continue;
            }
            if (c == '\r' || c == '\n' || c == '\0') return std::nullopt;
            out += c;
        }
        return std::nullopt;
    }
    std::optional<std::string> DomainLiteral() {
        if (!Take('[')) return std::nullopt;
        std::string out = "[";
        while (!AtEnd()) {
            const char c = m_text[m_pos++];
            if (c == ']') return out + ']';
            // Brackets, like the quotes above, are kept in the result; a nested '[', a backslash,
            // a space or a NUL ends the attempt.
            if (c == '[' || c == '\\' || c == ' ' || c == '\0') return std::nullopt;
            out += c;
        }
        return std::nullopt;
    }
    std::optional<Mailbox> AddrSpec() {
        Mailbox box;
        auto local = Peek() == '"' ? QuotedString() : DotAtom();
        if (!local || !Take('@')) return std::nullopt;
        auto domain = Peek() == '[' ? DomainLiteral() : DotAtom();
        if (!domain) return std::nullopt;
        box.localPart = std::move(*local);
        box.domain = std::move(*domain);
        return box;
    }
    // Words separated by spaces, ending before '<'.
    std::optional<std::string> Phrase() {
        std::string out;
        while (true) {
            SkipSpace();
            if (Peek() == '<' || AtEnd()) break;
            auto word = Peek() == '"' ? QuotedString() : Atom();
            if (!word) {
                // A dot inside a display name is common and accepted ("J. Doe").
                if (Take('.')) {
                    out += '.';
                    continue;
                }
                return std::nullopt;
            }
            // Runs of spaces shrink to one. "J.  Doe" goes from "J" to "J." and ends as "J. Doe".
            if (!out.empty()) out += ' ';
            out += *word;
        }
        return out;
    }

  private:
    std::string_view m_text;
    size_t m_pos = 0;
};

}  // namespace

std::optional<Mailbox> ParseMailbox(std::string_view text) {
    if (text.empty()) return std::nullopt;
    Reader bare(text);
    bare.SkipSpace();
    if (auto box = bare.AddrSpec()) {
        bare.SkipSpace();
        if (bare.AtEnd()) return box;
    }
    Reader named(text);
    auto name = named.Phrase();
    if (!name || !named.Take('<')) return std::nullopt;
    auto box = named.AddrSpec();
    if (!box || !named.Take('>')) return std::nullopt;
    named.SkipSpace();
    if (!named.AtEnd()) return std::nullopt;
    box->displayName = std::move(*name);
    return box;
}

}  // namespace Vantor::Accounts
