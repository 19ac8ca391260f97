/*
 * Exercises the JSON tree behind /db: multi-path writes, access rules, live subscriptions and
 * writes armed for a disconnect. Requests go out through small helpers, and their effect is
 * checked both by reading back and by waiting for value events on an SSE stream. A stream has its
 * own user, given when it opens or attached later, and that user's rights decide what may be
 * subscribed or armed on it. Since events arrive asynchronously, tests wait for a known event
 * before they conclude that something else did not happen.
 */
#include "EmulatorFixture.h"

namespace Vantor::Emulator::Testing {
namespace {

using nlohmann::json;

// Wraps the three requests these tests repeat. They return the raw answer, so a caller can check
// refusals as easily as successes.
class DatabaseTest : public EmulatorTest {
  protected:
    // Takes an object of path to new value and sends it as one update, which is accepted or
    // refused as a whole.
    Answer Update(const json& updates, const std::string& token) {
        return Request("PATCH", "/db", {{"updates", updates}}, token);
    }
    // The path is appended to "/db", so it starts with a slash; an empty path reads the root.
    Answer Read(const std::string& path, const std::string& token) {
        return Request("GET", "/db" + path, nullptr, token);
    }
    // The token belongs to the request, not to the stream. Tests pass an empty one when the stream
    // itself was opened with a user.
    Answer Subscribe(const std::string& streamId, const std::string& subId, const std::string& path,
                     const std::string& token) {
        return Post("/stream/" + streamId + "/subscribe", {{"subId", subId}, {"path", path}},
                    token);
    }
};

TEST_F(DatabaseTest, TwoClientsSeeEachOthersWrites) {
    const auto alice = SignIn("qa@example.com");
    const auto bob = SignIn("qb@example.com");
    SseClient aliceStream(m_base, alice.idToken);
    SseClient bobStream(m_base, bob.idToken);
    const auto aliceId = aliceStream.StreamId();
    const auto bobId = bobStream.StreamId();
    ASSERT_FALSE(aliceId.empty());
    ASSERT_FALSE(bobId.empty());

    // Alice sees her own entry in Bob's inbox; Bob sees the whole inbox.
    const std::string inbox = "/requests/" + bob.uid;
    const std::string entry = inbox + "/" + alice.uid;
    ASSERT_EQ(Subscribe(aliceId, "a1", entry, "").status, 200);
    ASSERT_EQ(Subscribe(bobId, "b1", inbox, "").status, 200);
    // A path with no data still gives a first value, null. Waiting for it fixes the starting
    // point, so the later events are known to come from the writes below.
    EXPECT_TRUE(aliceStream.WaitForValue("a1", nullptr));
    EXPECT_TRUE(bobStream.WaitForValue("b1", nullptr));

    const json request = {{"status", 0},
                          {"username", "Qa"},
                          {"avatar_id", "a"},
                          {"sent_time", "2024-03-05T17:04:09.1234567Z"}};
    // The trailing slash makes no difference: the value arrives at the same entry that Alice
    // subscribed to without one.
    ASSERT_EQ(Update({{entry + "/", request}}, alice.idToken).status, 200);
    EXPECT_TRUE(aliceStream.WaitForValue("a1", request));
    // The same write seen from one level up, as an object with the entry under Alice's id.
    EXPECT_TRUE(bobStream.WaitForValue("b1", {{alice.uid, request}}));

    // A write below the subscribed path reaches both too; the path above sees the whole node.
    ASSERT_EQ(Update({{entry + "/status", 1}}, bob.idToken).status, 200);
    json accepted = request;
    accepted["status"] = 1;
    EXPECT_TRUE(aliceStream.WaitForValue("a1", accepted));
    EXPECT_TRUE(bobStream.WaitForValue("b1", {{alice.uid, accepted}}));

    // After unsubscribing, Bob hears nothing more of that path.
    Post("/stream/" + bobId + "/unsubscribe", {{"subId", "b1"}});
    ASSERT_EQ(Request("DELETE", "/db" + entry, nullptr, bob.idToken).status, 200);
    // Once Alice has heard of the removal it has been sent out, so the count of Bob's events below
    // is not taken too early.
    EXPECT_TRUE(aliceStream.WaitForValue("a1", nullptr));
    int bobValues = 0;
    for (const auto& event : bobStream.Events()) bobValues += event.event == "value";
    // The three are the initial null, the request and the accepted request; a fourth would be the
    // removal he had unsubscribed from.
    EXPECT_EQ(bobValues, 3);
}

TEST_F(DatabaseTest, RulesGuardProfilesAndInboxes) {
    const auto alice = SignIn("ra@example.com");
    const auto bob = SignIn("rb@example.com");
    const json profile = {{"username", "Ra"}, {"user_status", 2}};
    EXPECT_EQ(Update({{"/users/" + alice.uid + "/", profile}}, alice.idToken).status, 200);
    // The refusals from here on separate two cases: 403 for a signed-in user without the right,
    // 401 for a request without a token.
    const auto refused =
        Update({{"/users/" + alice.uid + "/", {{"username", "Hacked"}}}}, bob.idToken);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.ErrorCode(), "PERMISSION_DENIED");
    // One refused path refuses the whole update.
    EXPECT_EQ(Update({{"/users/" + bob.uid + "/username", "Rb"},
                      {"/users/" + alice.uid + "/username", "Hacked"}},
                     bob.idToken)
                  .status,
              403);
    EXPECT_EQ(Request("DELETE", "/db/users/" + alice.uid, nullptr, bob.idToken).status, 403);
    // A write at the root could wipe every profile at once, so being signed in is not enough for
    // it.
    EXPECT_EQ(Update({{"/", {{"users", nullptr}}}}, alice.idToken).status, 403);
    EXPECT_EQ(Update({{"/requests/" + bob.uid + "/" + alice.uid + "/status", 0}}, "").status, 401);
    EXPECT_EQ(Read("/users/" + alice.uid, "").status, 401);
    // The profile is still as first written, so none of the refused writes got through in part.
    EXPECT_EQ(Read("/users/" + alice.uid, alice.idToken).body["value"], profile);
    EXPECT_EQ(Read("/users/" + alice.uid + "/username", bob.idToken).body["value"], "Ra");
    // Bob's own half of the mixed update would have been allowed alone; null here shows that it
    // was dropped with the rest.
    EXPECT_TRUE(Read("/users/" + bob.uid, bob.idToken).body["value"].is_null());

    // A stream may be opened without a user, but then it has no right to a profile. The refusal is
    // 403, unlike the 401 for a plain read without a token.
    SseClient anonymous(m_base);
    EXPECT_EQ(Subscribe(anonymous.StreamId(), "s", "/users/" + alice.uid, "").status, 403);
}

// Another user reaches an inbox only at the entry keyed by their own id.
TEST_F(DatabaseTest, InboxesAreTheirOwnersButForTheCallersOwnEntry) {
    const auto alice = SignIn("ia@example.com");
    const auto bob = SignIn("ib@example.com");
    const auto carol = SignIn("ic@example.com");
    const std::string bobInbox = "/requests/" + bob.uid;
    const json entry = {{"status", 0},
                        {"username", "Ia"},
                        {"avatar_id", "avatar_01"},
                        {"sent_time", "2024-03-05T17:04:09.1234567Z"}};
    // Puts Carol's entry in place through the inbox's owner, so that the refused reads below
    // concern data that exists.
    ASSERT_EQ(Update({{bobInbox + "/", {{carol.uid, entry}}}}, bob.idToken).status, 200);
    EXPECT_EQ(Update({{bobInbox + "/" + alice.uid + "/", entry}}, alice.idToken).status, 200);
    EXPECT_EQ(Read(bobInbox + "/" + alice.uid, alice.idToken).body["value"], entry);

    // Pairs an answer with a label, so a failure names the attempt and not just a number.
    struct Case {
        const char* what;
        Answer answer;
    };
    // The requests run while the array is being built, one after the other, so all of them are
    // over before the loop looks at the first answer.
    const Case refused[] = {
        {"read another's inbox", Read(bobInbox, alice.idToken)},
        {"read another's entry there", Read(bobInbox + "/" + carol.uid, alice.idToken)},
        {"read every inbox", Read("/requests", alice.idToken)},
        {"read the root", Read("", alice.idToken)},
        {"forge a request from someone else",
         Update({{bobInbox + "/" + carol.uid + "/", entry}}, alice.idToken)},
        {"replace another's inbox",
         Update({{bobInbox + "/", {{alice.uid, entry}}}}, alice.idToken)},
        {"remove another's inbox", Request("DELETE", "/db" + bobInbox, nullptr, alice.idToken)},
        {"write another's profile",
         Update({{"/users/" + bob.uid + "/", {{"username", "x"}}}}, alice.idToken)},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(c.answer.status, 403) << c.what;
        EXPECT_EQ(c.answer.ErrorCode(), "PERMISSION_DENIED") << c.what;
    }
    SseClient stream(m_base, alice.idToken);
    const auto streamId = stream.StreamId();
    EXPECT_EQ(Subscribe(streamId, "all", bobInbox, "").status, 403);
    // The same stream and user as the refused subscription; only the path is narrower, ending in
    // Alice's own id.
    EXPECT_EQ(Subscribe(streamId, "mine", bobInbox + "/" + alice.uid, "").status, 200);
    // Bob's inbox still holds what its owner and Alice wrote.
    EXPECT_EQ(Read(bobInbox, bob.idToken).body["value"],
              json({{alice.uid, entry}, {carol.uid, entry}}));
}

TEST_F(DatabaseTest, MultiPathUpdatesRemovalAndBadPaths) {
    const auto user = SignIn("sa@example.com");
    const std::string node = "/users/" + user.uid;
    // Starts with a nested child, "games", so that the next write can show whether old children
    // survive.
    ASSERT_EQ(
        Update({{node + "/", {{"username", "Sa"}, {"games", {{"g1", {{"game_status", 0}}}}}}}},
               user.idToken)
            .status,
        200);
    // The node is replaced whole by a write at its path.
    ASSERT_EQ(Update({{node + "/", {{"username", "Sa2"}}}}, user.idToken).status, 200);
    // "games" is gone: a write at a path replaces the node and does not merge into it.
    EXPECT_EQ(Read(node, user.idToken).body["value"], json({{"username", "Sa2"}}));

    // Malformed input from here on gives 400 although the user owns the node: a dot segment, an
    // empty segment, a "$" in a key, and a "." in a key inside the value.
    EXPECT_EQ(Update({{node + "/a/../b", 1}}, user.idToken).status, 400);
    EXPECT_EQ(Update({{node + "//b", 1}}, user.idToken).status, 400);
    EXPECT_EQ(Update({{node + "/b$", 1}}, user.idToken).status, 400);
    EXPECT_EQ(Update({{node + "/ok", {{"bad.key", 1}}}}, user.idToken).status, 400);
    // One path lies inside the other, so the result would depend on which was applied first; the
    // update is refused instead.
    EXPECT_EQ(Update({{node + "/x", 1}, {node + "/x/y", 2}}, user.idToken).status, 400);
    EXPECT_EQ(Read("/users/..", user.idToken).status, 400);
    EXPECT_EQ(Request("PATCH", "/db", {{"updates", 5}}, user.idToken).status, 400);
    // Nothing of the bad updates was stored, not even their well-formed parts such as "/x".
    EXPECT_EQ(Read(node, user.idToken).body["value"], json({{"username", "Sa2"}}));

    const std::string inbox = "/requests/" + user.uid;
    // Fills the inbox first, so that the empty map has something to clear.
    ASSERT_EQ(Update({{inbox + "/", {{"someone", {{"status", 0}}}}}}, user.idToken).status, 200);
    // An empty map leaves no node behind.
    ASSERT_EQ(Update({{inbox + "/", json::object()}}, user.idToken).status, 200);
    EXPECT_TRUE(Read(inbox, user.idToken).body["value"].is_null());
    ASSERT_EQ(Request("DELETE", "/db" + node + "/username", nullptr, user.idToken).status, 200);
    // The username was the only child left, so removing it removes its parent as well, which then
    // reads as null.
    EXPECT_TRUE(Read(node, user.idToken).body["value"].is_null());
}

TEST_F(DatabaseTest, OnDisconnectWritesRunWhenTheStreamDrops) {
    const auto alice = SignIn("ta@example.com");
    const auto bob = SignIn("tb@example.com");
    const std::string status = "/users/" + alice.uid + "/user_status";
    const std::string state = "/users/" + alice.uid + "/user_state";
    Update({{status, 0}, {state, "Online"}}, alice.idToken);

    // A second stream that stays open, to observe what happens when the first one drops.
    SseClient watcher(m_base, alice.idToken);
    ASSERT_EQ(Subscribe(watcher.StreamId(), "w", "/users/" + alice.uid, "").status, 200);

    // Opened without a user, so the first attempt to arm a write is refused. The same write is
    // accepted once the auth call has attached Alice to the stream.
    auto aliceStream = std::make_unique<SseClient>(m_base);
    const auto streamId = aliceStream->StreamId();
    // Armed writes follow the rules of the stream's user.
    EXPECT_EQ(Post("/stream/" + streamId + "/onDisconnect",
                   {{"path", status}, {"op", "set"}, {"value", 1}})
                  .status,
              403);
    ASSERT_EQ(Post("/stream/" + streamId + "/auth", {{"idToken", alice.idToken}}).status, 200);
    // Having a user is not enough either; the path must be one that this user may write.
    EXPECT_EQ(Post("/stream/" + streamId + "/onDisconnect",
                   {{"path", "/users/" + bob.uid + "/user_status"}, {"op", "set"}, {"value", 1}})
                  .status,
              403);
    EXPECT_EQ(
        Post("/stream/" + streamId + "/onDisconnect", {{"path", status}, {"op", "jump"}}).status,
        400);
    ASSERT_EQ(Post("/stream/" + streamId + "/onDisconnect",
                   {{"path", status}, {"op", "set"}, {"value", 1}})
                  .status,
              200);
    // "update" merges into the node: user_status, set by the other armed write, has to survive
    // beside the new user_state.
    ASSERT_EQ(
        Post("/stream/" + streamId + "/onDisconnect", {{"path", "/users/" + alice.uid},
                                                       {"op", "update"},
                                                       {"value", {{"user_state", "Offline"}}}})
            .status,
        200);
    // Arming alone changes nothing; the value is still the one written at the start.
    EXPECT_EQ(Read(status, alice.idToken).body["value"], 0);

    aliceStream->Close();
    // Waits for an event that shows both armed writes together. The defaults -1 and "" let events
    // in which a field is absent simply not match.
    EXPECT_TRUE(watcher.WaitFor([](const SseEvent& e) {
        return e.event == "value" && e.data["value"].value("user_status", -1) == 1 &&
               e.data["value"].value("user_state", "") == "Offline";
    }));
    EXPECT_EQ(Read(status, alice.idToken).body["value"], 1);
    // The id dies with the stream, so using it later gives 404.
    EXPECT_EQ(Post("/stream/" + streamId + "/subscribe", {{"subId", "x"}, {"path", "/"}}).status,
              404);
}

TEST_F(DatabaseTest, CancelledOnDisconnectWritesDoNotRun) {
    const auto alice = SignIn("ua@example.com");
    const std::string profile = "/users/" + alice.uid;
    Update({{profile + "/user_status", 0}}, alice.idToken);

    auto stream = std::make_unique<SseClient>(m_base, alice.idToken);
    const auto streamId = stream->StreamId();
    ASSERT_EQ(Post("/stream/" + streamId + "/onDisconnect",
                   {{"path", profile + "/user_status"}, {"op", "set"}, {"value", 1}})
                  .status,
              200);
    // A second armed write under the same profile, so the cancel has more than one to cover.
    ASSERT_EQ(Post("/stream/" + streamId + "/onDisconnect",
                   {{"path", profile + "/gone"}, {"op", "remove"}})
                  .status,
              200);
    // Cancelling at the profile's path also covers writes armed below it: neither of the two paths
    // is named here.
    ASSERT_EQ(Post("/stream/" + streamId + "/onDisconnect/cancel", {{"path", profile}}).status,
              200);
    // A marker armed after the cancel shows when the disconnect has been handled.
    ASSERT_EQ(Post("/stream/" + streamId + "/onDisconnect",
                   {{"path", "/requests/" + alice.uid + "/marker"}, {"op", "set"}, {"value", 1}})
                  .status,
              200);
    stream->Close();
    // May connect before or after the marker is written; the marker shows up either as the first
    // value or as a later change.
    SseClient watcher(m_base, alice.idToken);
    ASSERT_EQ(Subscribe(watcher.StreamId(), "m", "/requests/" + alice.uid + "/marker", "").status,
              200);
    EXPECT_TRUE(watcher.WaitForValue("m", 1));
    // Read only after the marker has appeared, since an earlier 0 could just mean that the
    // disconnect had not been handled yet.
    EXPECT_EQ(Read(profile + "/user_status", alice.idToken).body["value"], 0);
}

}  // namespace
}  // namespace Vantor::Emulator::Testing
