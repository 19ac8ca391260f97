// The pieces of a shared store that need no servers: statements numbered for PostgreSQL, and the
// changes a resumed stream is owed, computed from the writes alone.
#include "emulator/Database.h"
#include "emulator/PostgresStore.h"

#include <gtest/gtest.h>

namespace Vantor::Emulator {
namespace {

TEST(SharedStore, PlaceholdersAreNumberedOutsideQuotedText) {
    EXPECT_EQ(PostgresEngine::Numbered("SELECT a FROM t WHERE b = ? AND c = ?"),
              "SELECT a FROM t WHERE b = $1 AND c = $2");
    EXPECT_EQ(PostgresEngine::Numbered("SELECT '?', \"we?ird\" FROM t WHERE x = ?"),
              "SELECT '?', \"we?ird\" FROM t WHERE x = $1");
    EXPECT_EQ(PostgresEngine::Numbered("DELETE FROM nodes"), "DELETE FROM nodes");
}

TEST(SharedStore, ChangesOwedToSubscriptionsFollowTheWrites) {
    const Path users{"users", "u1"};
    struct Case {
        std::vector<Write> writes;
        nlohmann::json expected;
    };
    const std::vector<Case> cases{
        // Under the subscription: the written path and its value.
        {{{{"users", "u1", "name"}, "Ana"}},
         nlohmann::json::array({{{"path", "/users/u1/name"}, {"value", "Ana"}}})},
        // Above it: the subscription's own path with the part of the value below.
        {{{{"users"}, {{"u1", {{"name", "Bo"}}}, {"u2", 1}}}},
         nlohmann::json::array({{{"path", "/users/u1"}, {"value", {{"name", "Bo"}}}}})},
        {{{{}, {{"other", 1}}}},
         nlohmann::json::array({{{"path", "/users/u1"}, {"value", nullptr}}})},
        // Removed, emptied, and elsewhere.
        {{{{"users", "u1", "name"}, nullptr}},
         nlohmann::json::array({{{"path", "/users/u1/name"}, {"value", nullptr}}})},
        {{{{"users", "u1", "games"}, nlohmann::json::object()}},
         nlohmann::json::array({{{"path", "/users/u1/games"}, {"value", nullptr}}})},
        {{{{"users", "u2", "name"}, "Cy"}}, nlohmann::json::array()},
    };
    for (const auto& c : cases) EXPECT_EQ(ChangesFor(c.writes, {users}), c.expected) << c.expected;
}

}  // namespace
}  // namespace Vantor::Emulator
