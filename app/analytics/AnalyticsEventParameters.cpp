/*
 * Turns event field values into backend parameters, widening integers and booleans to 64-bit
 * integers and floats to double, and cutting long strings. AddBaseTypeParam measures a string with
 * Utf16Length and, past the limit, shortens it with Utf16Prefix. Both walk the UTF-8 text through
 * SequenceAt, so measuring and cutting agree on where a character ends. Results pile up in
 * Parameters in call order, with no check for repeated names.
 */
#include "app/analytics/AnalyticsEventParameters.h"

#include "app/analytics/AnalyticsManager.h"
#include "platform/engine/core/Log.h"

namespace Vantor {

namespace {

// Bytes of the UTF-8 sequence starting at `lead` and its UTF-16 size; malformed bytes count as one
// unit each so that any input gets a length.
std::pair<size_t, size_t> SequenceAt(const std::string& text, size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t bytes = 1;
    // The lead byte announces the length: 0xC3 starts two bytes, 0xE2 three, 0xF0 four. A stray
    // continuation byte such as 0x80 keeps the length of 1.
    if (lead >= 0xF0 && lead < 0xF8)
        bytes = 4;
    else if (lead >= 0xE0)
        bytes = 3;
    else if (lead >= 0xC0)
        bytes = 2;
    // Catches bytes that cannot start a sequence and a sequence cut off by the end of the text;
    // the latter check keeps the loop below inside the string.
    if (lead >= 0xF8 || i + bytes > text.size()) return {1, 1};
    for (size_t k = 1; k < bytes; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return {1, 1};
    // Four-byte sequences lie above U+FFFF and need a surrogate pair in UTF-16, hence two units.
    return {bytes, bytes == 4 ? 2 : 1};
}

}  // namespace

size_t Utf16Length(const std::string& text) {
    size_t units = 0;
    for (size_t i = 0; i < text.size();) {
        const auto [bytes, u] = SequenceAt(text, i);
        i += bytes;
        units += u;
    }
    return units;
}

std::string Utf16Prefix(const std::string& text, size_t units) {
    size_t used = 0;
    size_t i = 0;
    while (i < text.size()) {
        const auto [bytes, u] = SequenceAt(text, i);
        // Stops before a character that would not fit whole. With a limit of 2, a letter followed
        // by a four-byte character yields just the letter, as 1 + 2 exceeds 2.
        if (used + u > units) break;
        used += u;
        i += bytes;
    }
    return text.substr(0, i);
}

bool AnalyticsEventParameters::AddBaseTypeParam(const std::string& name,
                                                const EventFieldValue& value) {
    if (const auto* b = std::get_if<bool>(&value)) {
        Parameters.push_back({name, std::int64_t{*b ? 1 : 0}});
    } else if (const auto* i = std::get_if<std::int32_t>(&value)) {
        Parameters.push_back({name, std::int64_t{*i}});
    } else if (const auto* f = std::get_if<float>(&value)) {
        Parameters.push_back({name, static_cast<double>(*f)});
    } else if (const auto* d = std::get_if<double>(&value)) {
        Parameters.push_back({name, *d});
    } else if (const auto* s = std::get_if<std::string>(&value)) {
        const size_t limit = AnalyticsManager::MaxStringParameterLength;
        // A string of exactly the limit passes uncut.
        if (Utf16Length(*s) > limit) {
            Engine::Log::Warning(
                "Attempted to log a string parameter over length 100, the parameter will be "
                "limited to 100 characters. Parameter value was " +
                *s);
            Parameters.push_back({name, Utf16Prefix(*s, limit)});
        } else {
            Parameters.push_back({name, *s});
        }
    } else if (const auto* e = std::get_if<EventEnumValue>(&value)) {
        Parameters.push_back({name, e->name});
    } else {
        return false;
    }
    return true;
}

}  // namespace Vantor
