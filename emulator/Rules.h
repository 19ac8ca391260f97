#pragma once
// The database's access rules: who may read and write which paths. `uid` is the caller's verified
// user, empty when the caller is not signed in.
//
// Reads and most writes are judged by path alone. A write into somebody else's friend-request
// inbox is judged by what it changes: the rules read the stored entry it replaces (and the
// inbox owner's friend entry for the writer) through `Stored`, so a user can ask, answer a
// request they were sent, or end an existing friendship, and nothing else.

#include "emulator/Tree.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Vantor::Emulator {

// The stored value at a path (null when there is none).
using Stored = std::function<nlohmann::json(const Path&)>;
using RuleWrite = std::pair<Path, nlohmann::json>;

// The children of another user's profile that any signed-in user may read: what a friend's
// entry, a friend's profile and a request need. The address and the friend list stay private.
inline constexpr const char* kPublicProfileKeys[] = {"username",        "user_state", "user_status",
                                                     "last_connection", "avatar_id",  "games"};

bool CanRead(const std::string& uid, const Path& path);
// Judged by path only: false for every write into another user's inbox (used where the stored
// data cannot be consulted, such as writes armed for a dropped connection).
bool CanWrite(const std::string& uid, const Path& path);
// The first write of one update that the rules refuse, judged together against the stored data
// (writes to the same inbox entry are combined before the entry is judged); nullopt when all
// may go ahead.
std::optional<Path> RefusedWrite(const std::string& uid, const std::vector<RuleWrite>& writes,
                                 const Stored& stored);
// True when some write reaches into another user's inbox, whose judgment depends on stored data.
bool NeedsStoredData(const std::string& uid, const std::vector<RuleWrite>& writes);

}  // namespace Vantor::Emulator
