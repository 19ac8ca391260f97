#pragma once
// The user's social profile as this phone last saw it (names, avatars, friends and when each was
// last connected), kept in a file so that a phone without a connection still shows its friends.
// The copy is for showing only: nothing is ever written back to the database from it.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/core/Expected.h"

namespace Vantor::Backend {
class Database;
}

namespace Vantor {

class DataUserProfile;

namespace SocialCache {

// The copy's text for `me` (stable: the same profile gives the same text).
std::string Describe(const DataUserProfile& me);
// Writes `text` atomically; the failure says why it could not be written.
Engine::Expected<void> Save(const std::filesystem::path& file, const std::string& text);
// The kept profile of `userId`, with its friend list (each friend Offline, as last seen, with its
// last connection), or nullopt when there is none for that user or it cannot be read.
std::shared_ptr<DataUserProfile> Load(const std::filesystem::path& file, const std::string& userId,
                                      std::weak_ptr<Backend::Database> database);

}  // namespace SocialCache
}  // namespace Vantor
