#include "emulator/Rules.h"

#include <algorithm>
#include <map>
#include <string_view>

namespace Vantor::Emulator {

namespace {

// The statuses of an inbox entry, as the app stores them.
enum RequestStatus {
    Pending = 0,
    Accepted = 1,
    Sent = 2,
    Rejected = 3,
    Eliminate = 4,
    Blocked = 5,
    Null = 6
};
constexpr int kAbsent = -1;
constexpr int kFriendBlocked = 1;
constexpr size_t kMaxEntryText = 256;

bool IsPublicProfileKey(std::string_view key) {
    return std::any_of(std::begin(kPublicProfileKeys), std::end(kPublicProfileKeys),
                       [key](const char* k) { return key == k; });
}

// requests/<owner>/<uid>/... written by <uid>, who is not the owner.
bool IsForeignInboxEntry(const std::string& uid, const Path& path) {
    return path.size() >= 3 && path[0] == "requests" && path[1] != uid && path[2] == uid;
}

// A stored integer: a JSON integer or its text.
std::optional<int> StoredInt(const nlohmann::json& value) {
    if (value.is_number_integer()) return value.get<int>();
    if (value.is_string()) {
        try {
            size_t used = 0;
            const auto text = value.get<std::string>();
            const int parsed = std::stoi(text, &used);
            if (used == text.size()) return parsed;
        } catch (...) {
        }
    }
    return std::nullopt;
}

int StatusOf(const nlohmann::json& entry) {
    if (!entry.is_object() || !entry.contains("status")) return entry.is_null() ? kAbsent : Null;
    return StoredInt(entry["status"]).value_or(Null);
}

// The shape an entry must have: a whole-number status and short texts, nothing else.
bool IsWellFormedEntry(const nlohmann::json& entry) {
    if (!entry.is_object() || !entry.contains("status")) return false;
    for (const auto& [key, value] : entry.items()) {
        if (key == "status") {
            if (!value.is_number_integer() || value.get<int64_t>() < Pending ||
                value.get<int64_t>() > Null)
                return false;
        } else if (key == "username" || key == "avatar_id" || key == "sent_time") {
            if (!value.is_string() || value.get<std::string>().size() > kMaxEntryText) return false;
        } else {
            return false;
        }
    }
    return true;
}

// What <writer> may leave at its entry in <owner>'s inbox, given the entry it replaces:
// ask (unless the owner asked first: then the answer is an acceptance), answer a request the
// owner sent, or end a friendship that exists. A user the owner blocked writes nothing there.
bool MayLeaveEntry(const std::string& owner, const std::string& writer, const nlohmann::json& old,
                   const nlohmann::json& proposed, const Stored& stored) {
    const auto ownersFriend = stored({"users", owner, "friends", writer});
    if (ownersFriend.is_object() && ownersFriend.contains("status") &&
        StoredInt(ownersFriend["status"]) == kFriendBlocked)
        return false;
    if (!IsWellFormedEntry(proposed)) return false;
    const int before = StatusOf(old);
    const bool friends = ownersFriend.is_object() || before == Accepted;
    switch (proposed["status"].get<int>()) {
        case Pending:
            return before == kAbsent || before == Pending || before == Rejected ||
                   before == Eliminate || before == Null;
        case Accepted:
            return before == Sent || before == Accepted;
        case Rejected:
            return before == Sent;
        case Eliminate:
        case Blocked:
            return friends;
        default:
            return false;
    }
}

// The entry after the update's writes to it, applied in order on a copy of the stored one.
nlohmann::json Combined(const nlohmann::json& old, const std::vector<const RuleWrite*>& writes) {
    Tree scratch;
    scratch.Reset(nlohmann::json{{"entry", old}});
    for (const auto* write : writes) {
        Path inside = {"entry"};
        inside.insert(inside.end(), write->first.begin() + 3, write->first.end());
        scratch.Set(inside, write->second);
    }
    return scratch.Get({"entry"});
}

}  // namespace

// Signed-in users read their own profile whole and the public children of anybody's; inboxes
// are their owners', but for the caller's own entry in another's; nobody lists the users, reads
// the root or the whole collection of inboxes.
bool CanRead(const std::string& uid, const Path& path) {
    if (uid.empty() || path.empty()) return false;
    if (path[0] == "users") {
        if (path.size() < 2) return false;
        return path[1] == uid || (path.size() >= 3 && IsPublicProfileKey(path[2]));
    }
    if (path[0] == "requests") {
        return path.size() >= 2 && (path[1] == uid || (path.size() >= 3 && path[2] == uid));
    }
    return true;
}

// Only the owner writes users/<uid> and requests/<uid>; any signed-in user writes other paths;
// nobody writes the root or a whole top-level collection of users or inboxes.
bool CanWrite(const std::string& uid, const Path& path) {
    if (uid.empty() || path.empty()) return false;
    if (path[0] == "users" || path[0] == "requests") return path.size() >= 2 && path[1] == uid;
    return true;
}

bool NeedsStoredData(const std::string& uid, const std::vector<RuleWrite>& writes) {
    return std::any_of(writes.begin(), writes.end(),
                       [&](const RuleWrite& w) { return IsForeignInboxEntry(uid, w.first); });
}

std::optional<Path> RefusedWrite(const std::string& uid, const std::vector<RuleWrite>& writes,
                                 const Stored& stored) {
    std::map<Path, std::vector<const RuleWrite*>> byEntry;
    for (const auto& write : writes) {
        if (!uid.empty() && IsForeignInboxEntry(uid, write.first)) {
            byEntry[{write.first.begin(), write.first.begin() + 3}].push_back(&write);
        } else if (!CanWrite(uid, write.first)) {
            return write.first;
        }
    }
    for (const auto& [entry, entryWrites] : byEntry) {
        const auto old = stored(entry);
        if (!MayLeaveEntry(entry[1], entry[2], old, Combined(old, entryWrites), stored))
            return entryWrites.front()->first;
    }
    return std::nullopt;
}

}  // namespace Vantor::Emulator
