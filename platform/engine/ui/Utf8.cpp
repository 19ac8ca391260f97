/*
 * Converts between UTF-8 bytes and code points. Decode and Length share one decoding step, so
 * Length equals the size of what Decode returns, replacement characters included. Encode never
 * emits a surrogate or a value above U+10FFFF.
 */
#include "platform/engine/ui/Utf8.h"

namespace Vantor::Engine::Utf8 {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// Length of the sequence a lead byte opens, 0 for a byte that cannot start one.
int SequenceLength(unsigned char lead) {
    // Leads 0xC0 and 0xC1 could only spell ASCII in two bytes, and leads above 0xF4 exceed
    // U+10FFFF, so both give 0.
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return lead >= 0xC2 ? 2 : 0;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return lead <= 0xF4 ? 4 : 0;
    return 0;
}

// Decodes one sequence at `i`, advancing `i`; malformed input consumes one byte.
char32_t DecodeOne(std::string_view text, size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = SequenceLength(lead);
    if (length == 0 || i + static_cast<size_t>(length) > text.size()) {
        ++i;
        return kReplacement;
    }
    if (length == 1) {
        ++i;
        return lead;
    }
    // The shift leaves the lead's payload bits: for E2 82 AC, length 3 gives mask 0x0F and cp 0x2,
    // then 0x82, then 0x20AC.
    char32_t cp = lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
        if ((next & 0xC0) != 0x80) {
            // Only the lead is consumed, so the byte that broke the sequence is decoded in its own
            // right: C3 41 gives U+FFFD and then 'A'.
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    // Two-byte forms need no test, as SequenceLength has already refused their overlong leads.
    const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    const bool invalid = cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF);
    // A well-formed sequence with a forbidden value is consumed whole: ED A0 80 gives one U+FFFD,
    // not three.
    i += static_cast<size_t>(length);
    return overlong || invalid ? kReplacement : cp;
}
}  // namespace

std::u32string Decode(std::string_view text) {
    std::u32string out;
    // Each code point takes at least one byte, so the byte count is an upper bound.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) out.push_back(DecodeOne(text, i));
    return out;
}

std::string Encode(char32_t cp) {
    std::string out;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return out;
}

std::string Encode(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t cp : text) out += Encode(cp);
    return out;
}

size_t Length(std::string_view text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++count) DecodeOne(text, i);
    return count;
}

}  // namespace Vantor::Engine::Utf8
