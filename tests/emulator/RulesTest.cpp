// The access rules as an attacker probes them: each row is one request with one user's token and
// the status it must get. Rows run in order; a row may rely on what earlier rows stored.
#include "EmulatorFixture.h"
#include "emulator/Admin.h"
#include "emulator/Rules.h"

#include <sstream>
#include <thread>

namespace Vantor::Emulator::Testing {
namespace {

using json = nlohmann::json;

// Three signed-in users with stored profiles, and helpers that turn one database request into one
// table row. An entry at /requests/<owner>/<writer> lies in the owner's inbox and is about the
// writer; /users/<uid>/friends/<other> is a user's own list. Every test gets a new server and
// folder from the base fixture, so rows depend only on earlier rows of the same test.
class RulesTest : public EmulatorTest {
  protected:
    void SetUp() override {
        // Must come first: SignIn needs the running server and its address.
        EmulatorTest::SetUp();
        a = SignIn("ana@example.com");
        b = SignIn("bo@example.com");
        c = SignIn("cy@example.com");
        for (const auto* user : {&a, &b, &c}) {
            const json profile = {
                {"username", "name-" + user->uid},
                {"useremail", user == &a   ? "ana@example.com"
                              : user == &b ? "bo@example.com"
                                           : "cy@example.com"},
                {"user_status", 0},
                {"user_state", "Online"},
                {"last_connection", "2027-01-02T10:00:00.0000000Z"},
                {"avatar_id", "avatar_01"},
                {"games", {{"vnplus", {{"game_status", 0}, {"time_played", 0}}}}}};
            // Each profile is written with its owner's token, as the rules refuse writing
            // another's. The names differ by uid, so a test can tell whose value it read and
            // whether a refused write changed it.
            ASSERT_EQ(Update({{"/users/" + user->uid + "/", profile}}, user->idToken).status, 200);
        }
    }

    // Sends a map of path to value as a single PATCH. The server judges the map as a whole: one
    // refused path leaves the others unwritten too.
    Answer Update(const json& updates, const std::string& token) {
        return Request("PATCH", "/db", {{"updates", updates}}, token);
    }
    Answer Read(const std::string& path, const std::string& token) {
        return Request("GET", "/db" + path, nullptr, token);
    }
    // Owner and writer only form the path, while the token decides who is asking. Keeping them
    // apart lets a row send an entry under a third user's key: Entry(b, c, ..., a.idToken) is Ana
    // writing as Cy into Bo's inbox.
    Answer Entry(const Session& owner, const Session& writer, const json& value,
                 const std::string& token) {
        return Update({{"/requests/" + owner.uid + "/" + writer.uid + "/", value}}, token);
    }
    // A complete, well-formed entry, so that a refusal comes from the status or the stored state
    // and not from a missing key. Rows that test the shape alter it or build their own.
    static json WithStatus(int status, const std::string& name = "Vantor Support") {
        return {{"status", status},
                {"username", name},
                {"avatar_id", "avatar_01"},
                {"sent_time", "2027-01-02T10:00:00.0000000Z"}};
    }

    // The request is held as a function and runs only when Expect reaches the row, after the rows
    // before it have changed the database. Locals captured by reference must therefore live until
    // Expect returns.
    struct Row {
        const char* what;
        std::function<Answer()> request;
        int status;
    };
    // Goes on after a failed row, so one run shows all wrong answers; rows that build on the
    // failed one may then fail as well. A 403 must also carry PERMISSION_DENIED, which tells a
    // refusal by the rules from a 403 with another cause.
    void Expect(const std::vector<Row>& rows) {
        for (const auto& row : rows) {
            const auto answer = row.request();
            EXPECT_EQ(answer.status, row.status) << row.what << ": " << answer.body.dump();
            if (row.status == 403) {
                EXPECT_EQ(answer.ErrorCode(), "PERMISSION_DENIED") << row.what;
            }
        }
    }

    // Ana, Bo and Cy, in that order; each holds the uid and tokens of its own sign-in.
    Session a, b, c;
};

// Values of "status" in /requests entries. The status in a user's friends list is a different
// scale: the rows below store 0 there on accepting and 1 on blocking. The enum is unscoped so that
// its values pass as int to WithStatus and compare with JSON numbers.
enum Status { Pending = 0, Accepted = 1, Sent = 2, Rejected = 3, Eliminate = 4, Blocked = 5 };

// Another user's profile can be read key by key for the public keys, but not as a whole, since the
// whole would include the address and the friends. Refusals are checked first, then the allowed
// reads, then that the refused writes left nothing behind.
TEST_F(RulesTest, ProfilesShowWhatFriendsNeedAndNothingMore) {
    const auto ub = "/users/" + b.uid;
    std::vector<Row> rows = {
        {"list users", [&] { return Read("/users", a.idToken); }, 403},
        {"read the root", [&] { return Read("", a.idToken); }, 403},
        {"read another's whole profile", [&] { return Read(ub, a.idToken); }, 403},
        {"read another's address", [&] { return Read(ub + "/useremail", a.idToken); }, 403},
        {"read another's friends", [&] { return Read(ub + "/friends", a.idToken); }, 403},
        {"read without a token", [&] { return Read(ub + "/username", ""); }, 401},
        {"read one's own whole profile", [&] { return Read("/users/" + a.uid, a.idToken); }, 200},
        {"write another's profile",
         [&] {
             return Update({{ub + "/username", "Hacked"}}, a.idToken);
         },
         403},
        {"write another's friends",
         [&] {
             return Update({{ub + "/friends/" + a.uid + "/status", 0}}, a.idToken);
         },
         403},
        {"remove another's profile",
         [&] { return Request("DELETE", "/db" + ub, nullptr, a.idToken); }, 403},
        {"write every profile",
         [&] {
             return Update({{"/users", nullptr}}, a.idToken);
         },
         403},
        {"one refused path refuses the whole update",
         [&] {
             // The first path is Ana's own and would be allowed alone; the second is Bo's. The
             // check on Ana's name after the table shows that the first was not written either.
             return Update({{"/users/" + a.uid + "/username", "Ana"}, {ub + "/username", "x"}},
                           a.idToken);
         },
         403},
    };
    // Takes the keys from the rules themselves, so a key added to that list is covered here
    // without a new row.
    for (const char* key : kPublicProfileKeys) {
        const std::string path = ub + "/" + key;
        // The path is captured by value because it ends with this loop pass, while the row runs
        // later in Expect.
        rows.push_back({key, [this, path] { return Read(path, a.idToken); }, 200});
    }
    Expect(rows);
    // Still the name from SetUp, not "Ana": the mixed update was refused before any part of it was
    // stored.
    EXPECT_EQ(Read("/users/" + a.uid + "/username", a.idToken).body["value"], "name-" + a.uid);
    EXPECT_EQ(Read(ub + "/username", a.idToken).body["value"], "name-" + b.uid);

    // Streams follow the same rules.
    SseClient stream(m_base, a.idToken);
    // The subscription goes in a separate POST that names the stream by this id, so the stream
    // must be open and its id known first.
    const auto id = stream.StreamId();
    const auto subscribe = [&](const std::string& path) {
        // The path doubles as the subscription id, which gives each subscription here its own id.
        return Post("/stream/" + id + "/subscribe", {{"subId", path}, {"path", path}}, a.idToken);
    };
    EXPECT_EQ(subscribe("/users").status, 403);
    EXPECT_EQ(subscribe(ub).status, 403);
    EXPECT_EQ(subscribe(ub + "/useremail").status, 403);
    EXPECT_EQ(subscribe(ub + "/user_status").status, 200);
    SseClient anonymous(m_base);
    // The stream was opened without a token and the POST carries none. The answer is 403 even for
    // a public key, whereas a plain read without a token gets 401.
    EXPECT_EQ(Post("/stream/" + anonymous.StreamId() + "/subscribe",
                   {{"subId", "s"}, {"path", ub + "/username"}})
                  .status,
              403);
}

// Follows one request between Ana and Bo from nothing to friendship and block. The refused rows
// come first, while neither inbox holds an entry; after that, each accepted row sets up the state
// the next ones are judged by. Moving a row changes what it tests: "remove a friend" sends the
// same entry as "removal without a friendship" and differs only in what is stored by then.
TEST_F(RulesTest, AnotherUsersInboxTakesOnlyConsentedEntries) {
    const auto inboxB = "/requests/" + b.uid;
    Expect({
        // Reads: one's own inbox, and one's own entry in another's.
        {"read another's inbox", [&] { return Read(inboxB, a.idToken); }, 403},
        {"read every inbox", [&] { return Read("/requests", a.idToken); }, 403},
        {"read one's entry there", [&] { return Read(inboxB + "/" + a.uid, a.idToken); }, 200},
        {"read another's entry there", [&] { return Read(inboxB + "/" + c.uid, a.idToken); }, 403},
        // Forgeries with no request behind them.
        {"forged acceptance", [&] { return Entry(b, a, WithStatus(Accepted), a.idToken); }, 403},
        {"forged acceptance, status alone",
         [&] {
             // Writes below the entry instead of the entry itself: the deeper path must not get
             // round the check on a whole entry.
             return Update({{inboxB + "/" + a.uid + "/status", 1}}, a.idToken);
         },
         403},
        {"removal without a friendship",
         [&] { return Entry(b, a, WithStatus(Eliminate), a.idToken); }, 403},
        {"block without a friendship", [&] { return Entry(b, a, WithStatus(Blocked), a.idToken); },
         403},
        {"a Sent entry in another's inbox",
         [&] { return Entry(b, a, WithStatus(Sent), a.idToken); }, 403},
        {"a decline of nothing", [&] { return Entry(b, a, WithStatus(Rejected), a.idToken); }, 403},
        {"an entry for a third user", [&] { return Entry(b, c, WithStatus(Pending), a.idToken); },
         403},
        {"replace another's inbox",
         [&] {
             // The value holds only Ana's own entry, but setting the inbox itself would drop
             // whatever others have stored there.
             return Update({{inboxB + "/", {{a.uid, WithStatus(Pending)}}}}, a.idToken);
         },
         403},
        {"an entry with other keys",
         [&] {
             // Correct in every key but one; the extra key alone makes the difference from the
             // "ask" row, which is taken.
             auto entry = WithStatus(Pending);
             entry["friends"] = true;
             return Entry(b, a, entry, a.idToken);
         },
         403},
        {"a status as text",
         [&] {
             return Entry(b, a, json{{"status", "1"}, {"username", "x"}}, a.idToken);
         },
         403},
        {"a status out of range", [&] { return Entry(b, a, WithStatus(9), a.idToken); }, 403},
        {"a name too long to be one",
         [&] { return Entry(b, a, WithStatus(Pending, std::string(300, 'x')), a.idToken); }, 403},
        {"no token", [&] { return Entry(b, a, WithStatus(Pending), ""); }, 401},
        // A request, and asking again.
        {"ask", [&] { return Entry(b, a, WithStatus(Pending, "Ana"), a.idToken); }, 200},
        {"ask again", [&] { return Entry(b, a, WithStatus(Pending, "Ana"), a.idToken); }, 200},
        {"the asker's own record", [&] { return Entry(a, b, WithStatus(Sent, "Bo"), a.idToken); },
         200},
        {"the request is not the asker's to remove",
         [&] { return Request("DELETE", "/db" + inboxB + "/" + a.uid, nullptr, a.idToken); }, 403},
        {"nor to turn into an acceptance",
         [&] { return Entry(b, a, WithStatus(Accepted), a.idToken); }, 403},
        // The one asked accepts: its answer lands in the asker's inbox.
        {"accept a request one was sent",
         [&] { return Entry(a, b, WithStatus(Accepted, "Bo"), b.idToken); }, 200},
        {"the acceptor's own records",
         [&] {
             // Bo finishes the acceptance on his own side in one update: his inbox entry for Ana
             // goes from Pending to Accepted, and Ana enters his friends list with status 0. The
             // two rows that follow need this state.
             return Update({{inboxB + "/" + a.uid + "/", WithStatus(Accepted, "Ana")},
                            {"/users/" + b.uid + "/friends/" + a.uid + "/",
                             {{"status", 0}, {"add_timestamp", "now"}}}},
                           b.idToken);
         },
         200},
        // Friends now: either may end it.
        {"remove a friend", [&] { return Entry(b, a, WithStatus(Eliminate), a.idToken); }, 200},
        {"block a friend", [&] { return Entry(b, a, WithStatus(Blocked), a.idToken); }, 200},
    });
    // Read with Bo's token, since it is his inbox. The block was the last write, so it has
    // replaced the Eliminate entry.
    EXPECT_EQ(Read(inboxB + "/" + a.uid + "/status", b.idToken).body["value"], Blocked);
}

// What a user may write depends on what both sides have stored, shown on three pairs: Cy and Bo
// for a decline, Ana and Cy for crossing requests, Bo and Ana for a block. Each pair builds up its
// own state through its rows in order.
TEST_F(RulesTest, DeclinesMutualRequestsAndBlocksAreJudgedByTheStoredEntries) {
    Expect({
        // Cy asks Bo; Bo declines, after which nothing else can be made of that request.
        {"Cy asks Bo", [&] { return Entry(b, c, WithStatus(Pending), c.idToken); }, 200},
        {"Cy's own record", [&] { return Entry(c, b, WithStatus(Sent), c.idToken); }, 200},
        {"Bo declines", [&] { return Entry(c, b, WithStatus(Rejected), b.idToken); }, 200},
        {"a declined request cannot be accepted",
         [&] { return Entry(c, b, WithStatus(Accepted), b.idToken); }, 403},
        {"the declined asker may ask again",
         [&] { return Entry(b, c, WithStatus(Pending), c.idToken); }, 200},
        // Ana asked Cy first: Cy's own request would bury hers, so Cy accepts instead.
        {"Ana asks Cy", [&] { return Entry(c, a, WithStatus(Pending), a.idToken); }, 200},
        {"Ana's own record", [&] { return Entry(a, c, WithStatus(Sent), a.idToken); }, 200},
        {"Cy's crossing request is refused",
         [&] {
             // The second path is where Ana's Pending entry lies. Taking this update would turn it
             // into Sent, and Cy would no longer see that Ana had asked.
             return Update({{"/requests/" + a.uid + "/" + c.uid + "/", WithStatus(Pending)},
                            {"/requests/" + c.uid + "/" + a.uid + "/", WithStatus(Sent)}},
                           c.idToken);
         },
         403},
        {"and left nothing of itself",
         [&] {
             // A row can only compare a status, so the stored value is turned into one: 200 if the
             // entry is still Ana's Pending, 500 if the refused update changed it to Sent.
             auto answer = Read("/requests/" + c.uid + "/" + a.uid + "/status", c.idToken);
             answer.status = answer.body["value"] == Pending ? 200 : 500;
             return answer;
         },
         200},
        {"Cy accepts", [&] { return Entry(a, c, WithStatus(Accepted), c.idToken); }, 200},
        // Bo blocks Ana: she writes nothing more in Bo's inbox.
        {"Bo blocks Ana",
         [&] {
             // The block is a write to Bo's own friends list; nothing goes to Ana's inbox. Without
             // it, her first request to him would be taken, as "ask" is in the test above.
             return Update({{"/users/" + b.uid + "/friends/" + a.uid + "/",
                             {{"status", 1}, {"add_timestamp", "now"}}}},
                           b.idToken);
         },
         200},
        {"a blocked user cannot ask", [&] { return Entry(b, a, WithStatus(Pending), a.idToken); },
         403},
        {"nor remove the block", [&] { return Entry(b, a, WithStatus(Eliminate), a.idToken); },
         403},
    });
}

// Two requests that cross, sent at the same moment: the server takes exactly one of them, so
// the other phone learns it was asked and accepts instead of both waiting at "Sent".
TEST_F(RulesTest, CrossingRequestsSentAtOnceAreNeverBothTaken) {
    // Several rounds, because a single one may happen to run the two requests one after the other.
    for (int round = 0; round < 8; ++round) {
        const auto x = SignIn("x" + std::to_string(round) + "@example.com");
        // New addresses in each round keep a pair from meeting entries that an earlier round
        // stored.
        const auto y = SignIn("y" + std::to_string(round) + "@example.com");
        // Both updates touch the same two paths with opposite values. For x asking y,
        // /requests/y/x becomes Pending and /requests/x/y Sent; y asking x wants them the other
        // way round. The check and the write must therefore be one step on the server, or both
        // could pass the check before either is stored.
        const auto ask = [&](const Session& from, const Session& to) {
            return Update({{"/requests/" + to.uid + "/" + from.uid + "/", WithStatus(Pending)},
                           {"/requests/" + from.uid + "/" + to.uid + "/", WithStatus(Sent)}},
                          from.idToken);
        };
        Answer fromX, fromY;
        // Each thread fills its own answer, and the join comes before either is compared.
        std::thread other([&] { fromY = ask(y, x); });
        fromX = ask(x, y);
        other.join();
        // Adds two truth values: 200 and 403 give 1. Both taken would give 2, and both refused 0,
        // which is as wrong because nobody would have been asked.
        EXPECT_EQ((fromX.status == 200) + (fromY.status == 200), 1)
            << "round " << round << ": " << fromX.status << " and " << fromY.status;
    }
}

// A write armed on a stream is checked against the rules when it is armed, so a refusal shows at
// once and the test need not drop the connection.
TEST_F(RulesTest, WritesArmedForADroppedConnectionStayOutOfOtherInboxes) {
    SseClient stream(m_base, a.idToken);
    const auto streamId = stream.StreamId();
    const auto arm = [&](const std::string& path, const json& value) {
        return Post("/stream/" + streamId + "/onDisconnect",
                    {{"path", path}, {"op", "set"}, {"value", value}}, a.idToken);
    };
    // The same Pending entry is taken as a direct update in the inbox test. Here it is refused
    // because the target is another user's inbox.
    EXPECT_EQ(arm("/requests/" + b.uid + "/" + a.uid, WithStatus(Pending)).status, 403);
    EXPECT_EQ(arm("/users/" + b.uid + "/user_status", 1).status, 403);
    // A user's own status may be armed; it is the same key and value as the refused line above,
    // under the caller's uid.
    EXPECT_EQ(arm("/users/" + a.uid + "/user_status", 1).status, 200);
}

// The identity in the request body must not decide the answer; the token does. The support calls
// are made with a body that names Bo throughout, whoever's token goes with it.
TEST_F(RulesTest, SupportCountsAndTheSameAccountCheckAnswerOnlyForTheCaller) {
    std::ostringstream out, err;
    // Works on the data folder directly, not over HTTP, while the server is running. The counts
    // below show that the server sees both replies.
    ASSERT_EQ(Admin::SupportReply(m_root / "data", "bo@example.com", "For Bo", out, err), 0)
        << err.str();
    ASSERT_EQ(Admin::SupportReply(m_root / "data", "ana@example.com", "For Ana", out, err), 0);
    const json asBo = {{"userId", "bo-vendor"}, {"userEmail", "bo@example.com"}};
    const auto count = [&](const std::string& token) {
        return Call("supportUnreadCount", asBo, token);
    };
    EXPECT_EQ(count("").status, 401);
    EXPECT_EQ(Call("supportConversationSeen", asBo, "").status, 401);
    // Ana naming Bo hears of her own conversation only, and marking it seen leaves Bo's alone.
    EXPECT_EQ(count(a.idToken).body["result"]["count"], 1);
    // With Ana's token this clears her count from 1 to 0. Bo's stays at 1 although the body names
    // him.
    EXPECT_EQ(Call("supportConversationSeen", asBo, a.idToken).status, 200);
    EXPECT_EQ(count(a.idToken).body["result"]["count"], 0);
    EXPECT_EQ(count(b.idToken).body["result"]["count"], 1);

    const auto same = [&](const std::string& who, const std::string& token) {
        return Call("sameAccount", {{"userId", who}}, token);
    };
    EXPECT_EQ(same(b.uid, "").status, 401);
    EXPECT_EQ(same(b.uid, a.idToken).body["result"]["sameAccount"], false);
    EXPECT_EQ(same(a.uid, a.idToken).body["result"]["sameAccount"], true);
    // An id that cannot be one is refused as a bad request instead of being answered with false.
    EXPECT_EQ(same("../x", a.idToken).status, 400);
    // An old profile that carries the caller's address is the caller's too.
    ASSERT_EQ(Update({{"/users/" + c.uid + "/useremail", "ANA@example.com"}}, c.idToken).status,
              200);
    // The stored address is in capitals and Ana's is not, so the match ignores case. Bo gets false
    // for the same profile, which shows that the match depends on the caller.
    EXPECT_EQ(same(c.uid, a.idToken).body["result"]["sameAccount"], true);
    EXPECT_EQ(same(c.uid, b.idToken).body["result"]["sameAccount"], false);
}

}  // namespace
}  // namespace Vantor::Emulator::Testing
