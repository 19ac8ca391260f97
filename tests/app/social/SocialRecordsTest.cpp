// The social records' queries, the games table, avatars, time stamps and time-ago texts.
#include <gtest/gtest.h>

#include "app/social/SocialCache.h"
#include "app/social/SocialManager.h"
#include "app/social/SocialRecords.h"
#include "platform/engine/services/TemporaryFolder.h"

namespace Vantor {
namespace {

using namespace std::chrono;

// Builds a friend entry with an empty database handle, so the list queries run on memory alone.
// Presence defaults to Invalid, the same state a profile has before anything was read.
std::shared_ptr<DataFriendProfile> Friend(
    const std::string& id, DataFriendProfile::FriendStatus status,
    zirivaDadoSystem::UserStatus presence = zirivaDadoSystem::UserStatus::Invalid) {
    auto entry =
        std::make_shared<DataFriendProfile>(id, status, "t", std::weak_ptr<Backend::Database>());
    // Presence is written straight to the field rather than through ChangeStatus, which would also
    // mark the profile dirty.
    entry->userProfile->userStatus = presence;
    return entry;
}

TEST(SocialRecords, ANewProfileIsInvalidAndEmptyUntilRead) {
    DataUserProfile profile("u1", {});
    EXPECT_EQ(profile.Status(), zirivaDadoSystem::UserStatus::Invalid);
    EXPECT_EQ(profile.Username(), "");
    EXPECT_FALSE(profile.isLocalDirty);
    // Friend list and inbox stay null until their Init call, so callers must check them; the games
    // table exists from construction.
    EXPECT_EQ(profile.GetFriends(), nullptr);
    EXPECT_EQ(profile.GetFriendRequestInbox(), nullptr);
    ASSERT_NE(profile.GetGames(), nullptr);
    profile.Username("same");
    EXPECT_TRUE(profile.isLocalDirty);
    // The flag is cleared by hand so that the next check proves ChangeStatus sets it by itself,
    // not that Username left it set.
    profile.isLocalDirty = false;
    profile.ChangeStatus(zirivaDadoSystem::UserStatus::Away);
    EXPECT_TRUE(profile.isLocalDirty);
    // After a status change the last connection must hold a stamp that the app's own parser reads
    // back.
    EXPECT_TRUE(ConvertStringToDateTime(profile.LastConnection()).has_value());
    // Created on demand, once.
    EXPECT_EQ(profile.InitFriendList(), profile.InitFriendList());
    EXPECT_EQ(profile.InitFriendRequestInbox(), profile.InitFriendRequestInbox());
}

TEST(SocialRecords, FriendListQueriesCountBlockedAndOnlineFriendsAsThePartsSay) {
    // Three entries cover the cases that matter: a is added and online, b is blocked but online, c
    // is added but offline. Each count below follows from these.
    DataFriends friends(nullptr);
    EXPECT_FALSE(friends.HasFriends());
    friends.AddFriend(Friend("a", DataFriendProfile::Added, zirivaDadoSystem::UserStatus::Online));
    friends.AddFriend(
        Friend("b", DataFriendProfile::Blocked, zirivaDadoSystem::UserStatus::Online));
    friends.AddFriend(Friend("c", DataFriendProfile::Added, zirivaDadoSystem::UserStatus::Offline));
    // An id already listed, blocked or not, is not added again.
    friends.AddFriend(Friend("b", DataFriendProfile::Added));
    ASSERT_EQ(friends.Friends().size(), 3u);
    // The second add of b came in as Added, so still finding it blocked shows that a duplicate add
    // does not overwrite the stored status and cannot unblock someone.
    EXPECT_TRUE(friends.IsBlockedInFriendList("b"));
    EXPECT_TRUE(friends.IsInFriendList("b"));
    EXPECT_TRUE(friends.HasOnlineFriends());
    EXPECT_EQ(friends.GetOnlineFriends(), 1);  // the blocked one is online but not counted
    // Presence plays no part here: a and c count, b does not because it is blocked.
    EXPECT_EQ(friends.GetAddedFriends(), 2);
    friends.BlockFriend("a");
    // Blocking an id that is not listed has to leave the list alone. Only a changed, so the added
    // count goes from 2 to 1, which is c.
    friends.BlockFriend("nobody");
    EXPECT_EQ(friends.GetAddedFriends(), 1);
    friends.RemoveFriend("c");
    EXPECT_EQ(friends.GetProfileByID("c"), nullptr);
    // With c removed, a and b remain and both are blocked. HasFriends looks at entries of any
    // status, HasAddedFriends does not, so the two answers differ.
    EXPECT_TRUE(friends.HasFriends());
    EXPECT_FALSE(friends.HasAddedFriends());
}

TEST(SocialRecords, InboxQueriesListOnlyTheStatusesEachViewShows) {
    DataFriendRequestInbox inbox("me", {});
    EXPECT_FALSE(inbox.HasIncomingFriendRequest("x"));
    EXPECT_TRUE(inbox.GetIncomingFriendRequests().empty());  // asking never grows it
    const std::pair<const char*, int> entries[] = {{"pending", DataFriendRequestInbox::Pending},
                                                   {"accepted", DataFriendRequestInbox::Accepted},
                                                   {"sent", DataFriendRequestInbox::Sent},
                                                   {"rejected", DataFriendRequestInbox::Rejected},
                                                   {"gone", DataFriendRequestInbox::Eliminate},
                                                   {"blocked", DataFriendRequestInbox::Blocked},
                                                   {"null", DataFriendRequestInbox::Null}};
    for (const auto& [id, status] : entries) {
        // Unlike the Has query, this getter creates a missing entry, which starts as Pending with
        // no username. Code that only wants to know whether a request exists must ask Has first.
        auto* entry = inbox.GetIncomingFriendRequest(id);
        EXPECT_EQ(entry->status, DataFriendRequestInbox::Pending);
        EXPECT_TRUE(entry->username.empty());
        entry->UpdateRequestStatus(status, id, "avatar_02", "time");
    }
    // A second get returns the same entry instead of another one, so the total below stays at
    // seven.
    EXPECT_EQ(inbox.GetIncomingFriendRequest("pending"), inbox.GetIncomingFriendRequest("pending"));
    EXPECT_EQ(inbox.GetIncomingFriendRequests().size(), 7u);
    const auto ids = [](const std::vector<IncomingFriendRequest*>& list) {
        std::vector<std::string> out;
        for (const auto* e : list) out.push_back(e->userId);
        return out;
    };
    EXPECT_EQ(ids(inbox.GetIncomingPendingFriendRequests()), std::vector<std::string>{"pending"});
    // The expected order is the order of insertion; sorting by id would put gone before sent.
    // Pending, rejected, blocked and null entries are left out of this view.
    EXPECT_EQ(ids(inbox.GetIncomingInboxFriendRequests()),
              (std::vector<std::string>{"accepted", "sent", "gone"}));
    inbox.RemoveIncomingFriendRequests(inbox.GetIncomingFriendRequest("pending"));
    // Checked with Has, since the getter would create the entry again.
    EXPECT_FALSE(inbox.HasIncomingFriendRequest("pending"));
}

TEST(SocialRecords, GamesAreRecordedOnlyFromTheTableAndOnce) {
    EXPECT_EQ(VozedoNamesDictionary().size(), 21u);
    EXPECT_EQ(VozedoNamesDictionary().at("vnplus"), "");
    DataGames games;
    EXPECT_FALSE(games.CheckNewInstalledGames({}));
    EXPECT_TRUE(games.AddGame("skyfarm"));
    EXPECT_FALSE(games.AddGame("skyfarm"));
    EXPECT_FALSE(games.AddGame("legacyquest"));  // a LiveOps title the social table lacks
    // True means at least one title was new, not that all were taken: skyfarm plus these three
    // would make four, yet the table ends with three.
    EXPECT_TRUE(games.CheckNewInstalledGames({"beachball", "vnplus", "gemrush"}));
    EXPECT_FALSE(games.CheckNewInstalledGames({"vnplus", "oldtown"}));
    ASSERT_EQ(games.GetInstalledGames().size(), 3u);
    // An uninstalled game keeps its row and only drops out of the installed list, so the count
    // goes from 3 to 2.
    games.games[0].gameStatus = DataGames::Uninstalled;
    EXPECT_EQ(games.GetInstalledGames().size(), 2u);
}

TEST(SocialRecords, AnUnknownOrEmptyAvatarIdGivesTheFirstAvatar) {
    SocialScriptable catalogue;
    // An empty catalogue has no first avatar to fall back on, so the result is null and callers
    // must allow for it.
    EXPECT_EQ(catalogue.GetAvatarById("avatar_01"), nullptr);
    catalogue.avatars = {{"avatar_01", {}, 0}, {"avatar_02", {}, 100}};
    EXPECT_EQ(catalogue.GetAvatarById("avatar_02")->id, "avatar_02");
    EXPECT_EQ(catalogue.GetAvatarById("avatar_99")->id, "avatar_01");
    EXPECT_EQ(catalogue.GetAvatarById("")->id, "avatar_01");
}

TEST(SocialRecords, TimeStampsRoundTripInTheSevenDigitPattern) {
    // The fraction is counted in steps of 100 ns: 123456700 ns is 1234567 steps, which gives the
    // seven digits in the text.
    const auto time = sys_days{year{2024} / 3 / 5} + hours{17} + minutes{4} + seconds{9} +
                      duration_cast<system_clock::duration>(nanoseconds{123456700});
    const auto text = ConvertDateTimeToString(time_point_cast<system_clock::duration>(time));
    EXPECT_EQ(text, "2024-03-05T17:04:09.1234567Z");
    EXPECT_EQ(ConvertStringToDateTime(text), time_point_cast<system_clock::duration>(time));
    // Beyond a wrong layout, the parser must refuse a well-formed text with an impossible date (30
    // February) or hour (25), and anything left over after the Z.
    for (const char* bad : {"", "2024-03-05T17:04:09Z", "2024-03-05 17:04:09.1234567Z",
                            "2024-02-30T17:04:09.1234567Z", "2024-03-05T25:04:09.1234567Z",
                            "2024-03-05T17:04:09.1234567Zx", "03/05/2024 17:04:09"})
        EXPECT_FALSE(ConvertStringToDateTime(bad).has_value()) << bad;
}

TEST(SocialRecords, StoredIntegersAreNumbersOrTheirText) {
    EXPECT_EQ(ParseStoredInt("5"), 5);
    EXPECT_EQ(ParseStoredInt("\"5\""), 5);
    EXPECT_EQ(ParseStoredInt("-1"), -1);
    // Nothing is rounded or cut to fit: a fraction fails instead of becoming 5, and 99999999999
    // fails because it exceeds a 32-bit int.
    for (const char* bad : {"", "\"\"", "5.5", "five", "99999999999", "true", "null"})
        EXPECT_FALSE(ParseStoredInt(bad).has_value()) << bad;
}

TEST(SocialRecords, TimeAgoTextsPickTheirUnitByTheFirstRuleThatHolds) {
    const std::array<std::string, 4> formats{"{0} min", "{0} h", "{0} d", "{0} mo"};
    // Values are cut, not rounded: 98 h 59 min stays 98 h, and 2400 hours are 100 days, shown as 3
    // months. Exactly 60 minutes still reads as minutes, hours run well past one day, and a
    // negative span gives 0 min rather than a minus sign.
    const std::pair<duration<double>, std::string> cases[] = {{minutes{59}, "59 min"},
                                                              {minutes{60}, "60 min"},
                                                              {hours{5}, "5 h"},
                                                              {hours{120}, "5 d"},
                                                              {hours{24 * 100}, "3 mo"},
                                                              {seconds{30}, "0 min"},
                                                              {hours{98} + minutes{59}, "98 h"},
                                                              {-minutes{119}, "0 min"}};
    for (const auto& [span, text] : cases)
        EXPECT_EQ(SocialManager::TimePassedText(span, formats), text) << span.count();
}

}  // namespace
}  // namespace Vantor

namespace Vantor {
namespace {

// The copy a phone keeps for offline: the same names, avatars and friends come back, each
// friend as last seen (Offline, with its last connection); another user's copy, a damaged file
// or odd values give nothing or are skipped, never a crash.
TEST(SocialRecords, TheKeptCopyShowsTheFriendsAsLastSeen) {
    const Engine::TemporaryFolder folder("social-cache");
    const auto file = folder.Path() / "social_profile.json";
    DataUserProfile me("me", std::weak_ptr<Backend::Database>());
    me.Username("Amira");
    me.AvatarId("avatar_04");
    auto* friends = me.InitFriendList();
    // Paula is online when saved, so reading her back as Offline proves that the copy does not
    // revive old presence.
    auto paula = Friend("paula", DataFriendProfile::Added, zirivaDadoSystem::UserStatus::Online);
    paula->userProfile->Username("Paula");
    paula->userProfile->LastConnection("2026-06-15T10:00:00.0000000Z");
    friends->AddFriend(paula);
    friends->AddFriend(Friend("omar", DataFriendProfile::Blocked));
    const auto text = SocialCache::Describe(me);
    // Describing an unchanged profile twice must give identical text, so nothing that varies
    // between calls, such as the current time, may go into it.
    EXPECT_EQ(text, SocialCache::Describe(me));
    ASSERT_TRUE(SocialCache::Save(file, text));

    const auto kept = SocialCache::Load(file, "me", {});
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->Username(), "Amira");
    EXPECT_EQ(kept->AvatarId(), "avatar_04");
    ASSERT_EQ(kept->GetFriends()->Friends().size(), 2u);
    const auto* seen = kept->GetFriends()->GetProfileByID("paula");
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->userProfile->Username(), "Paula");
    EXPECT_EQ(seen->userProfile->Status(), zirivaDadoSystem::UserStatus::Offline);
    EXPECT_EQ(seen->userProfile->LastConnection(), "2026-06-15T10:00:00.0000000Z");
    EXPECT_TRUE(kept->GetFriends()->IsBlockedInFriendList("omar"));
    // The inbox exists after loading although the saved profile never created one.
    EXPECT_TRUE(kept->GetFriendRequestInbox());

    // The file names its owner, and a load for any other id gives no profile.
    EXPECT_FALSE(SocialCache::Load(file, "someone-else", {}));
    // Valid JSON with the right owner but odd entries: a bare number in the friend list, and a
    // friend whose status is text and whose username is a number. One bad entry must not cost the
    // whole profile.
    ASSERT_TRUE(SocialCache::Save(file,
                                  "{\"userId\": \"me\", \"friends\": [7, {\"id\": \"x\", "
                                  "\"status\": \"blocked\", \"username\": 3}]}"));
    const auto odd = SocialCache::Load(file, "me", {});
    ASSERT_TRUE(odd);
    ASSERT_EQ(odd->GetFriends()->Friends().size(), 1u);
    // The text "blocked" is not taken as the Blocked status.
    EXPECT_FALSE(odd->GetFriends()->IsBlockedInFriendList("x"));
    // Text that does not parse as JSON gives no profile at all, unlike the odd entries above.
    ASSERT_TRUE(SocialCache::Save(file, "{ not json"));
    EXPECT_FALSE(SocialCache::Load(file, "me", {}));
}

}  // namespace
}  // namespace Vantor
