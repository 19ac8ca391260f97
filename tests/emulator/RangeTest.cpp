// Range requests against a 1000-byte file (and an empty one), with the answers RFC 9110 gives.
#include "emulator/Range.h"

#include <gtest/gtest.h>

namespace Vantor::Emulator {
namespace {

using Kind = RangeAnswer::Kind;

// `first` and `last` are zero-based and both inclusive, so 0 to 499 is 500 bytes. They only mean
// something for Partial; the other rows fill them with zeros.
struct RangeCase {
    const char* header;
    uint64_t size;
    Kind kind;
    uint64_t first;
    uint64_t last;
};

TEST(RangeTest, AnswersPerRfc9110) {
    const RangeCase cases[] = {
        {"bytes=0-499", 1000, Kind::Partial, 0, 499},
        {"bytes=500-999", 1000, Kind::Partial, 500, 999},
        {"bytes=500-5000", 1000, Kind::Partial, 500, 999},  // last position clamped
        {"bytes=500-1000", 1000, Kind::Partial, 500, 999},  // last position just past the end
        {"bytes=0-1", 1, Kind::Partial, 0, 0},
        {"bytes=999-999", 1000, Kind::Partial, 999, 999},
        {"bytes=990-", 1000, Kind::Partial, 990, 999},  // open range
        {"bytes=-10", 1000, Kind::Partial, 990, 999},   // suffix
        {"bytes=-5000", 1000, Kind::Partial, 0, 999},   // suffix longer than the file
        {"bytes=0-18446744073709551999", 1000, Kind::Partial, 0, 999},  // huge last: clamped
        {"BYTES=0-0", 1000, Kind::Partial, 0, 0},                       // unit case-insensitive
        {"bytes= 0-9 ", 1000, Kind::Partial, 0, 9},
        {"bytes=0-9, ", 1000, Kind::Partial, 0, 9},  // empty list elements skipped
        {"bytes=1000-", 1000, Kind::Unsatisfiable, 0, 0},
        {"bytes=1000-2000", 1000, Kind::Unsatisfiable, 0, 0},
        {"bytes=18446744073709551999-", 1000, Kind::Unsatisfiable, 0, 0},
        {"bytes=-0", 1000, Kind::Unsatisfiable, 0, 0},
        {"bytes=0-", 0, Kind::Unsatisfiable, 0, 0},  // nothing to cut from an empty file
        {"bytes=-10", 0, Kind::Whole, 0, 0},
        {"items=0-9", 1000, Kind::Whole, 0, 0},  // unknown unit: ignored
        {"bytes=9-0", 1000, Kind::Whole, 0, 0},  // invalid: ignored
        {"bytes=a-9", 1000, Kind::Whole, 0, 0},
        {"bytes=0-9x", 1000, Kind::Whole, 0, 0},
        {"bytes=-", 1000, Kind::Whole, 0, 0},
        {"bytes=", 1000, Kind::Whole, 0, 0},
        {"bytes 0-9", 1000, Kind::Whole, 0, 0},
        {"bytes=0-9,20-29", 1000, Kind::Whole, 0, 0},  // several ranges: refused as a whole
        {"bytes=0-9,2000-", 1000, Kind::Whole, 0, 0},
    };
    for (const auto& c : cases) {
        const auto answer = EvaluateRange(c.header, c.size);
        EXPECT_EQ(answer.kind, c.kind) << c.header << " of " << c.size;
        if (c.kind == Kind::Partial) {
            EXPECT_EQ(answer.first, c.first) << c.header;
            EXPECT_EQ(answer.last, c.last) << c.header;
        }
    }
    EXPECT_EQ(ContentRange(EvaluateRange("bytes=-10", 1000), 1000), "bytes 990-999/1000");
    EXPECT_EQ(ContentRange(EvaluateRange("bytes=2000-", 1000), 1000), "bytes */1000");
}

TEST(RangeTest, IfRangeNeedsTheCurrentVersion) {
    // The second argument is a time in nanoseconds since 1970. The HTTP date has whole seconds, so
    // the .123456789 is dropped and parsing the date gives 1700000000 back.
    const auto validators = FileValidators(1000, 1'700'000'000'123'456'789);
    EXPECT_EQ(validators.lastModified, "Tue, 14 Nov 2023 22:13:20 GMT");
    EXPECT_EQ(ParseHttpDate(validators.lastModified), 1'700'000'000);
    EXPECT_TRUE(IfRangeHolds(validators.etag, validators));
    EXPECT_TRUE(IfRangeHolds(validators.lastModified, validators));
    EXPECT_FALSE(IfRangeHolds("W/" + validators.etag, validators));  // weak tags never match
    EXPECT_FALSE(IfRangeHolds("\"other\"", validators));
    // One second later than the file's date is refused too: the date must be equal, not merely at
    // or after the last change.
    EXPECT_FALSE(IfRangeHolds("Tue, 14 Nov 2023 22:13:21 GMT", validators));
    EXPECT_FALSE(IfRangeHolds("yesterday", validators));
    // The times are equal and only the sizes differ, so the size has to be part of the tag.
    EXPECT_NE(FileValidators(1000, 1).etag, FileValidators(1001, 1).etag);
}

}  // namespace
}  // namespace Vantor::Emulator
