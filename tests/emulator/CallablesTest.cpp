// The callable table against its documentation, and the table's own rules.
#include "emulator/Callables.h"
#include "emulator/ServerState.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace Vantor::Emulator {
namespace {

// A file that cannot be opened does not throw here: the stream goes into a failed state and the
// returned text is empty. The caller has to check for that before searching the text.
std::string ProtocolText() {
    std::ifstream in(std::string(VANTOR_CONTENT_DIR) + "/../emulator/PROTOCOL.md");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each callable has a line in PROTOCOL.md's table that starts with its name and names each field.
TEST(CallablesTest, ProtocolListsEveryCallableWithItsFields) {
    const auto protocol = ProtocolText();
    ASSERT_FALSE(protocol.empty());
    const auto table = BuiltInCallables();
    // An empty table would let the loop below pass without comparing anything, so the test stops
    // here instead.
    ASSERT_FALSE(table.All().empty());
    for (const auto* callable : table.All()) {
        // The backticks and the cell border are part of the search text, so a name that begins
        // another name, as sendVerificationEmail begins sendVerificationEmailClient2, cannot match
        // the longer one's row.
        const auto at = protocol.find("| `" + callable->name + "` |");
        ASSERT_NE(at, std::string::npos) << callable->name << " is not in PROTOCOL.md";
        // If the row is the last text in the file and has no newline, find returns npos and the
        // count becomes huge; substr then cuts it off at the end of the text.
        const auto line = protocol.substr(at, protocol.find('\n', at) - at);
        for (const auto& field : callable->fields) {
            EXPECT_NE(line.find("`" + field.key + "`"), std::string::npos)
                << callable->name << " field " << field.key << " is not in PROTOCOL.md";
        }
        // The comparison works in both directions: a row that says yes for a callable open to
        // anyone fails just like a row that leaves out a needed user.
        const bool saysUser = line.find("| yes |") != std::string::npos;
        EXPECT_EQ(saysUser, callable->needsUser) << callable->name;
    }
}

TEST(CallablesTest, FieldChecks) {
    // The fields without a third value are optional, which the first case shows by passing with
    // name alone.
    const std::vector<Field> fields = {{"name", FieldKind::String, true},
                                       {"count", FieldKind::Int},
                                       {"flag", FieldKind::Bool},
                                       {"extra", FieldKind::Map}};
    struct Case {
        const char* data;
        bool onlyListed;
        const char* error;
    };
    // A null counts as absent: it passes for the optional count and flag but leaves the required
    // name missing. The value 2147483648 is 2^31, one more than a signed 32-bit integer holds. An
    // unlisted key is an error when onlyListed is set and is ignored otherwise.
    const Case cases[] = {
        {R"({"name": "a"})", false, ""},
        {R"({"name": "a", "count": null, "flag": null})", false, ""},
        {R"({})", false, "name is required"},
        {R"({"name": null})", false, "name is required"},
        {R"({"name": 1})", false, "name must be a string"},
        {R"({"name": "a", "count": 2147483648})", false, "count must be a 32-bit integer"},
        {R"({"name": "a", "count": 1.5})", false, "count must be a 32-bit integer"},
        {R"({"name": "a", "flag": "true"})", false, "flag must be a boolean"},
        {R"({"name": "a", "extra": []})", false, "extra must be a map"},
        {R"({"name": "a", "other": 1})", false, ""},
        {R"({"name": "a", "other": 1})", true, "unknown field other"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckFields(nlohmann::json::parse(c.data), fields, c.onlyListed), c.error)
            << c.data;
    }
    // The string is 65537 characters long, one over 64 KiB, and gets the same message as a value
    // of the wrong type.
    EXPECT_EQ(CheckFields({{"name", std::string(64 * 1024 + 1, 'x')}}, fields),
              "name must be a string");
}

// The table refuses before the handler runs: unknown name, missing user, bad payload.
TEST(CallablesTest, TableDispatch) {
    ServerState state;
    CallableTable table;
    auto answer = [](const char* text) {
        return [text](const CallContext&) { return ResponseText(text); };
    };
    // Adding the same name again replaces the earlier entry, so three calls to Add leave two
    // callables and "open" answers "second".
    table.Add({"open", {{"n", FieldKind::Int, true}}, false, false, answer("first")});
    table.Add({"open", {{"n", FieldKind::Int, true}}, false, false, answer("second")});
    table.Add({"mine", {}, true, false, answer("user")});
    ASSERT_EQ(table.All().size(), 2u);
    const User user{.uid = "u1"};
    struct Case {
        const char* name;
        const User* caller;
        nlohmann::json data;
        int status;
    };
    // A bare {} as data is a JSON null, not an empty object. It is accepted for "mine", which has
    // no required field.
    const Case cases[] = {
        {"open", nullptr, {{"n", 1}}, 200}, {"open", nullptr, {{"n", "1"}}, 400},
        {"mine", nullptr, {}, 401},         {"mine", &user, {}, 200},
        {"missing", &user, {}, 404},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(table.Call(c.name, state, c.caller, c.data).status, c.status) << c.name;
    }
    EXPECT_EQ(table.Call("open", state, nullptr, {{"n", 1}}).body["response"], "second");
}

}  // namespace
}  // namespace Vantor::Emulator
