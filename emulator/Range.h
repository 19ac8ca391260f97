#pragma once
// Byte ranges of a static file, as a GET with a Range header asks for them: one range is served
// (206), a range past the end is refused (416 with "bytes */N"), and anything else (no header,
// another unit, a malformed header, several ranges) gets the whole file (200). Several ranges are
// refused as a whole rather than answered with a multipart body: no client of this server asks for
// them, and a server may always ignore Range.

#include <cstdint>
#include <string>
#include <string_view>

namespace Vantor::Emulator {

struct RangeAnswer {
    enum class Kind { Whole, Partial, Unsatisfiable };
    Kind kind = Kind::Whole;
    uint64_t first = 0;  // Partial: the first and last byte, inclusive
    uint64_t last = 0;
};

RangeAnswer EvaluateRange(std::string_view rangeHeader, uint64_t size);

// "bytes 0-99/1000" for a partial answer, "bytes */1000" for a refused one.
std::string ContentRange(const RangeAnswer& answer, uint64_t size);

// The validators of a file version: a strong entity tag and its modification time.
struct Validators {
    std::string etag;          // "\"...\""
    std::string lastModified;  // an IMF-fixdate
    int64_t modifiedSeconds = 0;
};
Validators FileValidators(uint64_t size, int64_t modifiedNanoseconds);
// True when an If-Range value names the current version (a strong tag or the exact date), so the
// Range header applies; a weak or other tag, or another date, means the whole file is sent.
bool IfRangeHolds(std::string_view ifRange, const Validators& validators);

// "Sun, 06 Nov 1994 08:49:37 GMT" from Unix seconds, and back (nullopt-like -1 when malformed).
std::string HttpDate(int64_t seconds);
int64_t ParseHttpDate(std::string_view text);

}  // namespace Vantor::Emulator
