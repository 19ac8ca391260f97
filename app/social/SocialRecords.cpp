/*
 * Keeps a user's social state in memory as small lists that are searched linearly, and creates the
 * database wrappers beside them on demand. A profile builds its inbox, friend list and wrappers
 * through its Init methods, which return the existing object on later calls. Nothing here writes
 * to the database directly: ChangeStatus, for one, only alters the record and marks it dirty.
 * Lookups hand out raw pointers to entries the lists hold through shared_ptr, so a pointer lasts
 * only as long as some owner does. The conversions at the end turn stored text into times and
 * integers, and give nullopt for malformed text.
 */
#include "app/social/SocialRecords.h"

#include <charconv>
#include <cstdio>
#include <ctime>

#include "app/social/DBSync.h"
#include "platform/engine/core/Log.h"

namespace Vantor {

// --- IncomingFriendRequest

IncomingFriendRequest::IncomingFriendRequest(std::string id) : userId(std::move(id)) {}

// Overwrites the four stored values but leaves userId and isNew alone, so the entry keeps its
// identity and its new mark across an update.
void IncomingFriendRequest::UpdateRequestStatus(int newStatus, std::string name, std::string avatar,
                                                std::string time) {
    status = newStatus;
    username = std::move(name);
    avatarId = std::move(avatar);
    sentTime = std::move(time);
}

// --- DataFriendRequestInbox

DataFriendRequestInbox::DataFriendRequestInbox(std::string inboxUserId,
                                               std::weak_ptr<Backend::Database> database)
    : userInboxId(std::move(inboxUserId)), m_database(std::move(database)) {}

// Defined here because the header only forward-declares DBFriendRequestInbox, and unique_ptr needs
// the complete type to delete it.
DataFriendRequestInbox::~DataFriendRequestInbox() = default;

// Rebuilds the waiting set from the current entries, so an id whose entry is gone, or has moved to
// a status such as Rejected, stops waiting. Example: if the first read shows A as Accepted, A is
// taken as an answer. If B first appears as Accepted in a later read, without having been Sent or
// noted by NoteRequestSent, B stays out.
void DataFriendRequestInbox::NoteEntriesRead() {
    std::set<std::string, std::less<>> awaiting;
    for (const auto& entry : incomingFriendRequests) {
        const bool waits =
            entry->status == Sent ||
            (entry->status == Accepted && (!m_entriesRead || IsAwaitingAnswer(entry->userId)));
        if (waits) awaiting.insert(entry->userId);
    }
    // Replaced only after the loop, because IsAwaitingAnswer consults the previous set while the
    // new one is being built.
    awaitingAnswer = std::move(awaiting);
    m_entriesRead = true;
}

// Replaces any wrapper already present, which invalidates pointers to the old one.
// DataUserProfile::InitDBFriendRequestInbox checks for an existing wrapper first.
DBFriendRequestInbox* DataFriendRequestInbox::InitDBFriendRequestInbox() {
    dBFriendRequestInbox = std::make_unique<DBFriendRequestInbox>(this);
    return dBFriendRequestInbox.get();
}

// Matches by object identity, not by user id, so a different entry object with the same id stays.
// Holders of a shared_ptr to the removed entry can go on using it.
void DataFriendRequestInbox::RemoveIncomingFriendRequests(const IncomingFriendRequest* incoming) {
    std::erase_if(incomingFriendRequests,
                  [incoming](const auto& e) { return e.get() == incoming; });
}

bool DataFriendRequestInbox::HasIncomingFriendRequest(std::string_view incomingId) const {
    for (const auto& e : incomingFriendRequests)
        if (e->userId == incomingId) return true;
    return false;
}

// Finds or creates, so the result is never null. A created entry starts with status 0, which is
// Pending, and shows up in GetIncomingPendingFriendRequests until its status is updated. Use
// HasIncomingFriendRequest to test without adding.
IncomingFriendRequest* DataFriendRequestInbox::GetIncomingFriendRequest(
    const std::string& incomingId) {
    for (const auto& e : incomingFriendRequests)
        if (e->userId == incomingId) return e.get();
    incomingFriendRequests.push_back(std::make_shared<IncomingFriendRequest>(incomingId));
    return incomingFriendRequests.back().get();
}

std::vector<IncomingFriendRequest*> DataFriendRequestInbox::GetIncomingPendingFriendRequests()
    const {
    std::vector<IncomingFriendRequest*> out;
    for (const auto& e : incomingFriendRequests)
        if (e->status == Pending) out.push_back(e.get());
    return out;
}

std::vector<IncomingFriendRequest*> DataFriendRequestInbox::GetIncomingInboxFriendRequests() const {
    std::vector<IncomingFriendRequest*> out;
    for (const auto& e : incomingFriendRequests)
        if (e->status == Accepted || e->status == Sent || e->status == Eliminate)
            out.push_back(e.get());
    return out;
}

// --- DataFriendProfile and DataFriends

DataFriendProfile::DataFriendProfile(const std::string& guid, FriendStatus myStatus,
                                     std::string timestamp,
                                     std::weak_ptr<Backend::Database> database)
    : userProfile(std::make_shared<DataUserProfile>(guid, std::move(database))),
      status(myStatus),
      addTimestamp(std::move(timestamp)) {}

// Ignores null and any id already listed. A blocked friend still counts as listed, so adding them
// again does not unblock them.
void DataFriends::AddFriend(std::shared_ptr<DataFriendProfile> profile) {
    if (!profile || IsInFriendList(profile->userProfile->userId)) return;
    friends.push_back(std::move(profile));
}

// Keeps the entry and changes only its status: IsInFriendList stays true, while GetAddedFriends no
// longer counts it. An unknown id does nothing.
void DataFriends::BlockFriend(const std::string& friendId) {
    if (auto* entry = GetProfileByID(friendId)) entry->status = DataFriendProfile::Blocked;
}

void DataFriends::RemoveFriend(const std::string& friendId) {
    const auto it = std::find_if(friends.begin(), friends.end(),
                                 [&](const auto& f) { return f->userProfile->userId == friendId; });
    if (it != friends.end()) friends.erase(it);
}

bool DataFriends::IsInFriendList(std::string_view userId) const {
    return GetProfileByID(userId) != nullptr;
}

bool DataFriends::IsBlockedInFriendList(std::string_view userId) const {
    const auto* entry = GetProfileByID(userId);
    return entry && entry->status == DataFriendProfile::Blocked;
}

DataFriendProfile* DataFriends::GetProfileByID(std::string_view userId) const {
    for (const auto& f : friends)
        if (f->userProfile->userId == userId) return f.get();
    return nullptr;
}

bool DataFriends::HasAddedFriends() const {
    return GetAddedFriends() > 0;
}

bool DataFriends::HasOnlineFriends() const {
    for (const auto& f : friends)
        if (f->userProfile->userStatus == zirivaDadoSystem::UserStatus::Online) return true;
    return false;
}

int DataFriends::GetOnlineFriends() const {
    int n = 0;
    for (const auto& f : friends)
        if (f->status == DataFriendProfile::Added &&
            f->userProfile->userStatus == zirivaDadoSystem::UserStatus::Online)
            ++n;
    return n;
}

int DataFriends::GetAddedFriends() const {
    int n = 0;
    for (const auto& f : friends)
        if (f->status == DataFriendProfile::Added) ++n;
    return n;
}

// --- DataGames

bool DataGames::AddGame(const std::string& id) {
    const auto& table = VozedoNamesDictionary();
    if (table.find(id) == table.end()) return false;
    for (const auto& g : games)
        if (g.gameName == id) return false;
    games.emplace_back(id);
    return true;
}

bool DataGames::CheckNewInstalledGames(const std::vector<std::string>& installedGames) {
    bool added = false;
    // AddGame stands left of the || so that it runs for every id. The other way round, the first
    // success would short-circuit the rest and leave later games unadded.
    for (const auto& id : installedGames) added = AddGame(id) || added;
    return added;
}

std::vector<DataGames::Game> DataGames::GetInstalledGames() const {
    std::vector<Game> out;
    for (const auto& g : games)
        if (g.gameStatus == Installed) out.push_back(g);
    return out;
}

// --- DataUserProfile

DataUserProfile::DataUserProfile(std::string guid, std::weak_ptr<Backend::Database> database)
    : userId(std::move(guid)),
      games(std::make_unique<DataGames>()),
      m_database(std::move(database)) {
    // Reads the member, since guid has already been moved from.
    Engine::Log::Debug(userId + "'s User Profile Created");
}

// The wrapper goes first: it stops listening before the record it fills goes.
DataUserProfile::~DataUserProfile() {
    // Members are destroyed in reverse order of declaration, so without this reset
    // dbRefreshUserData and m_database would go while the wrapper still existed.
    dbUserProfile.reset();
}

DataFriendRequestInbox* DataUserProfile::InitFriendRequestInbox() {
    if (!friendRequestInbox)
        friendRequestInbox = std::make_unique<DataFriendRequestInbox>(userId, m_database);
    return friendRequestInbox.get();
}

// Reuses an inbox made earlier, so an entry scope set on it beforehand is in place when the
// wrapper is built.
DBFriendRequestInbox* DataUserProfile::InitDBFriendRequestInbox() {
    auto* inbox = InitFriendRequestInbox();
    if (auto* existing = inbox->GetDBFriendRequestInbox()) return existing;
    return inbox->InitDBFriendRequestInbox();
}

DBUserProfile* DataUserProfile::InitDBUserProfile() {
    if (!dbUserProfile) dbUserProfile = std::make_unique<DBUserProfile>(this);
    return dbUserProfile.get();
}

// GetFriends returns null until this has run once.
DataFriends* DataUserProfile::InitFriendList() {
    if (!friends) friends = std::make_unique<DataFriends>(this);
    return friends.get();
}

// Stamps lastConnection with the current time on every call, even when the status is unchanged.
void DataUserProfile::ChangeStatus(zirivaDadoSystem::UserStatus status) {
    lastConnection = ConvertDateTimeToString(std::chrono::system_clock::now());
    userStatus = status;
    isLocalDirty = true;
}

// --- avatars and games table

const Avatar* SocialScriptable::GetAvatarById(std::string_view id) const {
    for (const auto& a : avatars)
        if (a.id == id) return &a;
    // The pointer refers into the avatars vector, so changing the catalogue can invalidate it.
    return avatars.empty() ? nullptr : &avatars.front();
}

const std::map<std::string, std::string, std::less<>>& VozedoNamesDictionary() {
    // Built once on first use. The keys are also the ids that DataGames::AddGame accepts; others
    // are refused.
    static const std::map<std::string, std::string, std::less<>> table = {
        {"vnplus", ""},
        {"skyfarm", "SkyFarm"},
        {"gemrush", "GemRush"},
        {"tinyknights", "TinyKnights"},
        {"harbor", "HarborHeroes"},
        {"puzzlepaws", "PuzzlePaws"},
        {"nitrodrift", "NitroDrift"},
        {"moonbakery", "MoonBakery"},
        {"zenblocks", "ZenBlocks"},
        {"pirategold", "PirateGold"},
        {"dinodash", "DinoDash"},
        {"galaxycafe", "GalaxyCafe"},
        {"wordgrove", "WordGrove"},
        {"snowpeak", "SnowPeakRescue"},
        {"candycove", "CandyCove"},
        {"robobuddies", "RoboBuddies"},
        {"mysticmaze", "MysticMaze"},
        {"fishfolk", "FishFolk"},
        {"cityspark", "CitySpark"},
        {"petparade", "PetParade"},
        {"jungleloop", "JungleLoop"},
    };
    return table;
}

// --- time stamps

std::string ConvertDateTimeToString(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    using Ticks = duration<std::int64_t, std::ratio<1, 10'000'000>>;  // 100 ns
    const auto ticks = floor<Ticks>(time);
    // Rounds down rather than toward zero, so the fraction is never negative. Half a second before
    // 1970 is -5,000,000 ticks: secs becomes -1 and the fraction 5,000,000, giving
    // 1969-12-31T23:59:59.5000000Z.
    const auto secs = floor<seconds>(ticks);
    const auto fraction = (ticks - secs).count();
    const auto day = floor<days>(secs);
    const year_month_day ymd{day};
    const hh_mm_ss hms{secs - day};
    char out[64];
    std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02d:%02d:%02d.%07dZ",
                  static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), static_cast<int>(hms.hours().count()),
                  static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()),
                  static_cast<int>(fraction));
    return out;
}

namespace {

// Reads exactly count digits and advances pos only on success; on failure value may hold a partial
// number. Callers ask for at most 7 digits, which keeps value within int.
bool ReadDigits(std::string_view text, size_t& pos, size_t count, int& value) {
    if (pos + count > text.size()) return false;
    value = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return true;
}

bool Expect(std::string_view text, size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> ConvertStringToDateTime(
    std::string_view text) {
    using namespace std::chrono;
    size_t pos = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, f = 0;
    // Every field has a fixed width, so only a text of exactly 28 characters passes; the final
    // size check rejects anything after the Z.
    if (!ReadDigits(text, pos, 4, y) || !Expect(text, pos, '-') || !ReadDigits(text, pos, 2, mo) ||
        !Expect(text, pos, '-') || !ReadDigits(text, pos, 2, d) || !Expect(text, pos, 'T') ||
        !ReadDigits(text, pos, 2, h) || !Expect(text, pos, ':') || !ReadDigits(text, pos, 2, mi) ||
        !Expect(text, pos, ':') || !ReadDigits(text, pos, 2, s) || !Expect(text, pos, '.') ||
        !ReadDigits(text, pos, 7, f) || !Expect(text, pos, 'Z') || pos != text.size())
        return std::nullopt;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)},
                             day{static_cast<unsigned>(d)}};
    // Digits alone do not make a date: ok() rejects month 13 or 30 February, and a leap second
    // written as 60 is refused too.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
    const auto whole = sys_days{ymd} + hours{h} + minutes{mi} + seconds{s};
    // The clock may tick more coarsely than 100 ns, in which case the cast drops the excess: with
    // a microsecond clock, a fraction of 1234567 keeps 123456 microseconds.
    return time_point_cast<system_clock::duration>(
        whole + duration<std::int64_t, std::ratio<1, 10'000'000>>{f});
}

std::optional<int> ParseStoredInt(const std::string& text) {
    std::string_view view = text;
    // Strips one pair of quotes, so "42" with or without them gives 42. The size check stops a
    // lone quote from serving as both ends.
    if (view.size() >= 2 && view.front() == '"' && view.back() == '"')
        view = view.substr(1, view.size() - 2);
    int value = 0;
    const auto* end = view.data() + view.size();
    const auto [ptr, ec] = std::from_chars(view.data(), end, value);
    // The whole text must be consumed, so 12abc fails, as does 2147483648, which is out of range
    // for a 32-bit int. from_chars also refuses leading spaces and a plus sign.
    if (ec != std::errc() || ptr != end || view.empty()) return std::nullopt;
    return value;
}

}  // namespace Vantor
