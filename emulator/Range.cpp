/*
 * Works out which bytes of a file a Range header asks for, and makes and compares the validators
 * that say whether the client's copy is still current. EvaluateRange starts from a Whole answer
 * and returns it for whatever it cannot read, so a malformed header costs a full body and not an
 * error. Its answer goes to ContentRange together with the same size. FileValidators and
 * IfRangeHolds meet in one Validators value, and the two date functions convert whole seconds in
 * UTC. No state is kept between calls.
 */
#include "emulator/Range.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <limits>

namespace Vantor::Emulator {

namespace {

// Callers must go by `ok`, not by this value: the text of the largest 64-bit number parses to the
// same bits with `ok` true.
constexpr uint64_t kNoNumber = std::numeric_limits<uint64_t>::max();

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Digits only; a value too large for 64 bits saturates (it lies past any file's end). Empty or
// non-digit text gives kNoNumber with `ok` false.
uint64_t ParseNumber(std::string_view text, bool& ok) {
    ok = !text.empty();
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            ok = false;
            return kNoNumber;
        }
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // The limit is tested by division before multiplying, so the product cannot wrap. Once at
        // the cap, further digits keep it there, and the loop still runs on to reject a later
        // non-digit.
        value = value > (kNoNumber - digit) / 10 ? kNoNumber - 1 : value * 10 + digit;
    }
    return value;
}

}  // namespace

RangeAnswer EvaluateRange(std::string_view header, uint64_t size) {
    const RangeAnswer whole;
    const auto equals = header.find('=');
    if (equals == std::string_view::npos) return whole;
    if (!EqualsIgnoringCase(Trim(header.substr(0, equals)), "bytes")) return whole;
    std::string_view set = header.substr(equals + 1);
    // One non-empty element; empty list elements are allowed and skipped.
    std::string_view spec;
    size_t elements = 0;
    // "0-99, ," leaves one element and is served; "0-1,5-6" leaves two and gets the whole file.
    // Without a comma, substr takes all the remaining text.
    while (true) {
        const auto comma = set.find(',');
        const auto element = Trim(set.substr(0, comma));
        if (!element.empty()) {
            ++elements;
            spec = element;
        }
        if (comma == std::string_view::npos) break;
        set.remove_prefix(comma + 1);
    }
    if (elements != 1) return whole;
    const auto dash = spec.find('-');
    if (dash == std::string_view::npos) return whole;
    bool firstOk = false;
    bool lastOk = false;
    const uint64_t first = ParseNumber(spec.substr(0, dash), firstOk);
    const std::string_view lastText = spec.substr(dash + 1);
    const uint64_t last = ParseNumber(lastText, lastOk);
    RangeAnswer answer;
    // Must come before the firstOk test: "-500" has no text before the dash, so firstOk is false
    // for a valid suffix.
    if (dash == 0) {  // a suffix: the last N bytes
        if (!lastOk) return whole;
        if (last == 0) return {RangeAnswer::Kind::Unsatisfiable};
        if (size == 0) return whole;  // nothing to cut from an empty file
        answer.kind = RangeAnswer::Kind::Partial;
        // For 1000 bytes, "-200" gives 800 to 999. "-5000" gives 0 to 999, where a plain
        // subtraction would wrap.
        answer.first = last >= size ? 0 : size - last;
        answer.last = size - 1;
        return answer;
    }
    if (!firstOk || (!lastText.empty() && !lastOk)) return whole;
    if (!lastText.empty() && last < first) return whole;  // invalid: ignored
    // An empty file always stops here, since any first is at least 0; that keeps size - 1 below
    // from wrapping.
    if (first >= size) return {RangeAnswer::Kind::Unsatisfiable};
    answer.kind = RangeAnswer::Kind::Partial;
    answer.first = first;
    // An open or too large end is cut to the last byte: "990-2000" of 1000 bytes gives 990 to 999.
    answer.last = lastText.empty() || last >= size ? size - 1 : last;
    return answer;
}

std::string ContentRange(const RangeAnswer& answer, uint64_t size) {
    if (answer.kind == RangeAnswer::Kind::Partial) {
        return "bytes " + std::to_string(answer.first) + "-" + std::to_string(answer.last) + "/" +
               std::to_string(size);
    }
    // A Whole answer would land here too, so ask only for a Partial or Unsatisfiable one.
    return "bytes */" + std::to_string(size);
}

Validators FileValidators(uint64_t size, int64_t modifiedNanoseconds) {
    char tag[64];
    // The tag keeps the full nanoseconds while the date is cut to seconds, so two versions of
    // equal size written within one second can still differ by tag.
    std::snprintf(tag, sizeof tag, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(modifiedNanoseconds));
    Validators validators;
    validators.etag = tag;
    validators.modifiedSeconds = modifiedNanoseconds / 1'000'000'000;
    validators.lastModified = HttpDate(validators.modifiedSeconds);
    return validators;
}

bool IfRangeHolds(std::string_view ifRange, const Validators& validators) {
    const auto value = Trim(ifRange);
    if (value.starts_with("W/")) return false;  // weak tags never match for ranges
    if (value.starts_with("\"")) return value == validators.etag;
    const int64_t date = ParseHttpDate(value);
    // The sign test keeps a malformed date, parsed as -1, from matching a file whose time is one
    // second before 1970.
    return date >= 0 && date == validators.modifiedSeconds;
}

std::string HttpDate(int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

int64_t ParseHttpDate(std::string_view text) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT"
    if (text.size() != 29 || text[3] != ',' || text.substr(26) != "GMT") return -1;
    const std::string copy(text);
    char month[4] = {};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    // Offset 5 skips the weekday and its comma, which the length test above puts within the text.
    // The weekday name itself is not compared with the date.
    if (std::sscanf(copy.c_str() + 5, "%2d %3s %4d %2d:%2d:%2d", &day, month, &year, &hour, &minute,
                    &second) != 6) {
        return -1;
    }
    int monthIndex = -1;
    for (int i = 0; i < 12; ++i)
        if (std::string_view(month) == kMonths[i]) monthIndex = i;
    // Second 60 is let through for a leap second.
    if (monthIndex < 0 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return -1;
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = monthIndex;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // timegm reads the fields as UTC; mktime would shift the result by the local time zone.
    return static_cast<int64_t>(timegm(&parts));
}

}  // namespace Vantor::Emulator
