/*
 * Checks that an Expected holds either a value or a Failure, that comparison and value_or cope
 * with both, and that values which can only be moved can be taken out.
 */
#include "platform/engine/core/Expected.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Vantor::Engine {
namespace {

// Gives the tests both sides: Half(8) holds 4, while Half(3) holds a failure with the code ODD.
Expected<int> Half(int n) {
    if (n % 2) return Fail("ODD", std::to_string(n) + " is odd");
    return n / 2;
}

Expected<void> Check(bool fine) {
    if (!fine) return Fail("", "not fine");
    return {};
}

TEST(Expected, CarriesAValueOrItsFailure) {
    const auto half = Half(8);
    ASSERT_TRUE(half);
    EXPECT_EQ(*half, 4);
    EXPECT_EQ(half.value_or(0), 4);

    const auto odd = Half(3);
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error(), (Failure{"ODD", "3 is odd"}));
    EXPECT_EQ(odd.error().Text(), "ODD: 3 is odd");
    EXPECT_EQ(odd.value_or(-1), -1);

    // Compared with a plain value, a failure equals none.
    EXPECT_TRUE(half == 4);
    EXPECT_FALSE(half == 5);
    EXPECT_FALSE(odd == 1);
}

TEST(Expected, VoidIsFineOrAFailure) {
    EXPECT_TRUE(Check(true));
    const auto failed = Check(false);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().Text(), "not fine");
}

TEST(Expected, MovesOnlyValuesOut) {
    Expected<std::unique_ptr<int>> owned = std::make_unique<int>(7);
    ASSERT_TRUE(owned);
    // Calling value() on an rvalue moves the pointer out; a unique_ptr could not be copied.
    const auto taken = std::move(owned).value();
    EXPECT_EQ(*taken, 7);

    Expected<std::unique_ptr<int>> failed = Fail("", "none");
    EXPECT_EQ(std::move(failed).value_or(nullptr), nullptr);
    EXPECT_EQ(*Expected<std::unique_ptr<int>>(std::make_unique<int>(8)).value_or(nullptr), 8);
}

TEST(ExpectedDeathTest, ReadingTheWrongSideStops) {
    // Reading the side that is not there ends the process instead of throwing, so EXPECT_DEATH
    // runs each statement in a child process.
    EXPECT_DEATH((void)*Half(3), "");
    EXPECT_DEATH((void)Half(2).error(), "");
}

}  // namespace
}  // namespace Vantor::Engine
