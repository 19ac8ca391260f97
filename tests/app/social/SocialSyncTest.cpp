// The database wrappers against the emulator: the stored tree is exactly the documented layout,
// reading is lenient where stored values vary, and writes the rules refuse fail their task.
#include <gtest/gtest.h>

#include "SocialPeer.h"
#include "tests/app/support/TestWorld.h"

namespace Vantor::Testing {
namespace {

using nlohmann::json;

// Fixture with two signed-in accounts, each with its own device directory, on one emulator. Both
// deliver their callbacks through the same queue, so one drain advances both, and a test has to go
// through Poll or Ends for a task or listener result to arrive.
class SocialSync : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        auto a = SocialPeer::SignIn(world.emulator(), world.deviceDir() / "a", "sync-a@example.com",
                                    queue, &error);
        ASSERT_TRUE(a) << error;
        auto b = SocialPeer::SignIn(world.emulator(), world.deviceDir() / "b", "sync-b@example.com",
                                    queue, &error);
        ASSERT_TRUE(b) << error;
        alice = std::move(*a);
        bob = std::move(*b);
    }
    void TearDown() override {
        // The peers are released first, then whatever they left queued runs while the emulator is
        // still there, since the fixture's members are destroyed only after TearDown.
        alice = {};
        bob = {};
        queue->Drain();
    }

    // Runs the queue until `done` holds, for at most ten seconds of wall time.
    bool Poll(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            queue->Drain();
            if (done()) return true;
            std::this_thread::yield();
        }
        // Checks once more after the deadline, so a condition that came true after the last pass
        // is not reported as a timeout.
        return done();
    }
    template <class T>
    bool Ends(const Engine::Task<T>& task) {
        // Completed also covers failed: a refused write ends its task too. Callers therefore check
        // IsCompletedSuccessfully or the error separately.
        return Poll([&] { return task.IsCompleted(); });
    }
    json Read(SocialPeer& as, const std::string& path) {
        const auto read = as.db->GetReference(path).GetValueAsync();
        EXPECT_TRUE(Ends(read)) << path;
        // Folds the outcome into one comparable value: the stored tree, JSON null for a node that
        // does not exist, or the string "refused" when the read failed. A read that timed out
        // gives "refused" as well, but has already failed the expectation above.
        return read.IsCompletedSuccessfully() ? read.Result().GetValue() : json("refused");
    }
    json Write(SocialPeer& as, const std::string& path, json value) {
        // The path is a key of an update at the root, so the value replaces what is stored at that
        // path and leaves its siblings alone. A null value deletes the node.
        const auto write = as.db->RootReference().UpdateChildrenAsync({{path, std::move(value)}});
        EXPECT_TRUE(Ends(write));
        return write.IsCompletedSuccessfully() ? json("ok") : json(write.Error());
    }

    // Declared first and so destroyed last: the emulator and the queue outlive both peers. The app
    // itself is not started, as these tests use the wrappers directly.
    TestWorld world{{.startImmediately = false}};
    std::shared_ptr<Engine::MainThreadQueue> queue = std::make_shared<Engine::MainThreadQueue>();
    SocialPeer alice, bob;
};

TEST_F(SocialSync, AProfileIsStoredAsTheDocumentedTree) {
    DataUserProfile profile(alice.uid, alice.db);
    profile.Username("Alice");
    profile.Useremail(alice.email);
    profile.AvatarId("avatar_05");
    profile.Status(zirivaDadoSystem::UserStatus::Away);
    profile.LastConnection("2024-03-05T17:04:09.1234567Z");
    profile.InitFriendList()->AddFriend(std::make_shared<DataFriendProfile>(
        bob.uid, DataFriendProfile::Blocked, "03/05/2024 17:04:09", alice.db));
    // Three names go in, but the expected tree holds only two games: "beachball" must not reach
    // the database.
    profile.GetGames()->CheckNewInstalledGames({"skyfarm", "vnplus", "beachball"});
    const auto write = DBUserProfile::SendUserProfileToDB(profile);
    // Checked before waiting on the task: the dirty flag is cleared when the write is handed over,
    // not when the server confirms it.
    EXPECT_FALSE(profile.isLocalDirty);
    ASSERT_TRUE(Ends(write));
    ASSERT_TRUE(write.IsCompletedSuccessfully()) << write.Error();
    // The whole node is compared, so an extra key fails the test just as a missing one does. Enums
    // are stored as integers (Away is 2, a Blocked friend is 1), and empty texts are stored as ""
    // instead of being left out.
    const json expected = {
        {"username", "Alice"},
        {"useremail", alice.email},
        {"user_state", ""},
        {"user_status", 2},
        {"last_connection", "2024-03-05T17:04:09.1234567Z"},
        {"avatar_id", "avatar_05"},
        {"friends",
         {{bob.uid, {{"username", ""}, {"status", 1}, {"add_timestamp", "03/05/2024 17:04:09"}}}}},
        {"games",
         {{"skyfarm", {{"game_status", 0}, {"time_played", 0}}},
          {"vnplus", {{"game_status", 0}, {"time_played", 0}}}}}};
    EXPECT_EQ(Read(alice, "/users/" + alice.uid), expected);
    // Writing the same record again leaves the same node.
    ASSERT_TRUE(Ends(DBUserProfile::SendUserProfileToDB(profile)));
    EXPECT_EQ(Read(alice, "/users/" + alice.uid), expected);
    // Another user reads what a friend's entry shows, not the address or the friend list.
    EXPECT_EQ(Read(bob, "/users/" + alice.uid), "refused");
    EXPECT_EQ(Read(bob, "/users/" + alice.uid + "/useremail"), "refused");
    EXPECT_EQ(Read(bob, "/users/" + alice.uid + "/friends"), "refused");
    // Access is decided at the path that is read: the node as a whole was refused above, yet these
    // two children of it can be read.
    EXPECT_EQ(Read(bob, "/users/" + alice.uid + "/username"), "Alice");
    EXPECT_EQ(Read(bob, "/users/" + alice.uid + "/games"), expected["games"]);
}

TEST_F(SocialSync, ReadingTakesNumbersOrTheirTextAndKeepsWhatIsMissing) {
    // Mixes valid and odd values: the text "2" must read as Away and f1's "1" as Blocked, while f2
    // has no status and f3's "added" is not a number. Game status 9 must end as Installed, and the
    // game "unknown" must be dropped.
    ASSERT_EQ(Write(alice, "/users/" + alice.uid + "/",
                    {{"username", "Al"},
                     {"user_status", "2"},
                     {"friends",
                      {{"f1", {{"status", "1"}, {"add_timestamp", "x"}}},
                       {"f2", {{"add_timestamp", "no status"}}},
                       {"f3", {{"status", "added"}}}}},
                     {"games", {{"skyfarm", {{"game_status", 9}}}, {"unknown", json::object()}}}}),
              "ok");
    DataUserProfile seen(alice.uid, alice.db);
    // The node written above has no avatar_id, so this local value has to survive the read.
    seen.AvatarId("kept");
    seen.InitFriendList();
    int refreshed = 0;
    const auto refreshes = seen.dbRefreshUserData.Add([&] { ++refreshed; });
    auto* wrapper = seen.InitDBUserProfile();
    ASSERT_TRUE(Poll([&] { return wrapper->IsDataReady(); }));
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(seen.Username(), "Al");
    EXPECT_EQ(seen.Status(), zirivaDadoSystem::UserStatus::Away);
    EXPECT_EQ(seen.AvatarId(), "kept");
    ASSERT_EQ(seen.GetFriends()->Friends().size(), 1u);  // the two without a valid status skipped
    EXPECT_TRUE(seen.GetFriends()->IsBlockedInFriendList("f1"));
    ASSERT_EQ(seen.GetGames()->GetInstalledGames().size(), 1u);
    EXPECT_EQ(seen.GetGames()->GetInstalledGames()[0].gameStatus, DataGames::Installed);

    // A listed friend keeps its local status when the node says otherwise.
    ASSERT_EQ(Write(alice, "/users/" + alice.uid + "/friends/f1/status", 0), "ok");
    // Waiting for the second refresh proves that the new status was read. Without it the next
    // check would pass on the old state, before the change arrived.
    ASSERT_TRUE(Poll([&] { return refreshed == 2; }));
    EXPECT_TRUE(seen.GetFriends()->IsBlockedInFriendList("f1"));

    // Another user's wrapper reads the public children: the same values, no friends, no address.
    DataUserProfile public_(alice.uid, bob.db);
    public_.InitFriendList();
    auto* publicWrapper = public_.InitDBUserProfile();
    ASSERT_TRUE(Poll([&] { return publicWrapper->IsDataReady(); }));
    EXPECT_TRUE(publicWrapper->IsPublicView());
    EXPECT_TRUE(publicWrapper->Exists());
    EXPECT_EQ(public_.Username(), "Al");
    EXPECT_EQ(public_.Status(), zirivaDadoSystem::UserStatus::Away);
    EXPECT_TRUE(public_.GetFriends()->Friends().empty());
    EXPECT_EQ(public_.GetGames()->GetInstalledGames().size(), 1u);
    // It follows changes, and a profile that goes (a deleted account) is nobody online.
    ASSERT_EQ(Write(alice, "/users/" + alice.uid + "/user_status", 0), "ok");
    ASSERT_TRUE(Poll([&] { return public_.Status() == zirivaDadoSystem::UserStatus::Online; }));
    ASSERT_EQ(Write(alice, "/users/" + alice.uid + "/", nullptr), "ok");
    ASSERT_TRUE(Poll([&] { return !publicWrapper->Exists(); }));
    EXPECT_EQ(public_.Status(), zirivaDadoSystem::UserStatus::Offline);
    // Only the status falls back when the node goes; the name read earlier stays.
    EXPECT_EQ(public_.Username(), "Al");

    // A node that does not exist makes the wrapper ready with the record as it was.
    DataUserProfile nobody("nobody", bob.db);
    nobody.Username("mine");
    auto* empty = nobody.InitDBUserProfile();
    ASSERT_TRUE(Poll([&] { return empty->IsDataReady(); }));
    EXPECT_EQ(nobody.Username(), "mine");
    // A profile that was never there leaves the status Invalid, unlike the deleted one above,
    // which turned Offline.
    EXPECT_EQ(nobody.Status(), zirivaDadoSystem::UserStatus::Invalid);
}

TEST_F(SocialSync, InboxEntriesAreRebuiltOnEveryChangeAndAnEmptyInboxLeavesNoNode) {
    // x1 is pending (0), x2 has its status as the text "5", which reads as Blocked, and x3 has
    // none, which reads as Null.
    ASSERT_EQ(Write(alice, "/requests/" + alice.uid + "/",
                    {{"x1", {{"status", 0}, {"username", "X"}}},
                     {"x2", {{"status", "5"}}},
                     {"x3", {{"username", "no status"}}}}),
              "ok");
    DataFriendRequestInbox inbox(alice.uid, alice.db);
    int ready = 0;
    const auto readiness = inbox.inboxDataReady.Add([&] { ++ready; });
    auto* wrapper = inbox.InitDBFriendRequestInbox();
    ASSERT_TRUE(Poll([&] { return wrapper->IsDataReady() && ready == 1; }));
    // All three entries are kept, where the friend list skips those without a valid status. The
    // count comes before the lookups because GetIncomingFriendRequest adds an entry for an id it
    // does not find.
    ASSERT_EQ(inbox.GetIncomingFriendRequests().size(), 3u);
    EXPECT_EQ(inbox.GetIncomingFriendRequest("x2")->status, DataFriendRequestInbox::Blocked);
    EXPECT_EQ(inbox.GetIncomingFriendRequest("x3")->status, DataFriendRequestInbox::Null);
    EXPECT_EQ(inbox.GetIncomingFriendRequest("x3")->avatarId, "");
    EXPECT_EQ(inbox.GetIncomingPendingFriendRequests().size(), 1u);
    EXPECT_TRUE(inbox.GetIncomingInboxFriendRequests().empty());

    inbox.incomingFriendRequests.clear();
    const auto write = DBFriendRequestInbox::SendFriendRequestInboxToDB(inbox);
    inbox.GetIncomingFriendRequest("stale");  // after the write was built: the next read drops it
    ASSERT_TRUE(Ends(write));
    EXPECT_TRUE(write.IsCompletedSuccessfully()) << write.Error();
    EXPECT_TRUE(Read(alice, "/requests/" + alice.uid).is_null());
    // The second event comes from the listener seeing the test's own write, and by then the list
    // has been rebuilt from the empty node.
    ASSERT_TRUE(Poll([&] { return ready == 2; }));
    EXPECT_TRUE(inbox.GetIncomingFriendRequests().empty());
}

TEST_F(SocialSync, AnotherUsersInboxIsReachedOnlyAtOnesOwnEntry) {
    // Carol's entry is the control: Alice's device must neither see it nor remove it.
    ASSERT_EQ(Write(bob, "/requests/" + bob.uid + "/", {{"carol", {{"status", 0}}}}), "ok");
    // Seen from Alice's device: only her entry, which she may write.
    auto theirs = alice.Other(bob.uid);
    auto* inbox = theirs->GetFriendRequestInbox();
    ASSERT_TRUE(Poll([&] { return inbox->GetDBFriendRequestInbox()->IsDataReady(); }));
    // Ready and empty although the node holds Carol's entry, because this wrapper reads just
    // Alice's own key.
    EXPECT_TRUE(inbox->GetIncomingFriendRequests().empty());
    inbox->GetIncomingFriendRequest(alice.uid)->UpdateRequestStatus(DataFriendRequestInbox::Pending,
                                                                    "Alice", "avatar_02", Now());
    const auto mine = DBFriendRequestInbox::SendFriendRequestInboxToDB(*inbox);
    ASSERT_TRUE(Ends(mine));
    EXPECT_TRUE(mine.IsCompletedSuccessfully()) << mine.Error();
    ASSERT_TRUE(Poll([&] { return inbox->GetIncomingFriendRequests().size() == 1; }));
    // Read as the owner, who sees the whole inbox. Carol's entry is still there, so the write
    // touched one entry and did not replace the node. The result also serves as the snapshot for
    // the end of the test.
    const auto stored = Read(bob, "/requests/" + bob.uid);
    EXPECT_EQ(stored["carol"]["status"], 0);
    EXPECT_EQ(stored[alice.uid]["username"], "Alice");

    // The whole inbox, read or written by someone else, and another's profile are refused;
    // the refusal reaches the caller as the write's failed task.
    DataFriendRequestInbox whole(bob.uid, alice.db);
    auto* refusedRead = whole.InitDBFriendRequestInbox();
    // A refused read shows in the wrapper's state, so the test waits for that state and not for
    // IsDataReady.
    ASSERT_TRUE(Poll(
        [&] { return refusedRead->dbState == DBFriendRequestInbox::State::RetrieveDataFailed; }));
    whole.GetIncomingFriendRequest(alice.uid)->UpdateRequestStatus(DataFriendRequestInbox::Accepted,
                                                                   "", "", Now());
    const auto replace = DBFriendRequestInbox::SendFriendRequestInboxToDB(whole);
    ASSERT_TRUE(Ends(replace));
    EXPECT_TRUE(replace.IsFaulted());
    EXPECT_NE(replace.Error().find("PERMISSION_DENIED"), std::string::npos) << replace.Error();
    DataUserProfile forged(bob.uid, alice.db);
    forged.Username("hacked");
    const auto profile = DBUserProfile::SendUserProfileToDB(forged);
    ASSERT_TRUE(Ends(profile));
    EXPECT_NE(profile.Error().find("PERMISSION_DENIED"), std::string::npos) << profile.Error();
    // Equal to the snapshot taken before the refused writes, so none of them was applied even in
    // part.
    EXPECT_EQ(Read(bob, "/requests/" + bob.uid), stored);
    // Bob never stored a profile, so null shows that the forged one was not created. Bob reads his
    // own node here, so a refusal cannot be mistaken for absence.
    EXPECT_TRUE(Read(bob, "/users/" + bob.uid).is_null());
}

}  // namespace
}  // namespace Vantor::Testing
