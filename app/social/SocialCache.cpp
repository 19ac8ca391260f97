/*
 * Turns a profile into JSON text and back, so that friends can be shown without a connection.
 * Describe picks the fields, Save stores the text and Load rebuilds the records; the keys are
 * spelled out in both Describe and Load, so they have to change together. Load creates neither a
 * profile nor an inbox wrapper for the user it returns.
 */
#include "app/social/SocialCache.h"

#include <nlohmann/json.hpp>

#include "app/social/SocialRecords.h"
#include "platform/engine/core/JsonText.h"
#include "platform/engine/services/Files.h"

namespace Vantor::SocialCache {

namespace {

using Json = nlohmann::json;

// A missing key and a value that is not a string both give empty text, so a damaged field costs
// only itself.
std::string Text(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// The user's own status and last connection are left out, so a change of only these gives the same
// text and causes no new save.
std::string Describe(const DataUserProfile& me) {
    Json friends = Json::array();
    if (const auto* list = me.GetFriends()) {
        for (const auto& f : list->Friends()) {
            const auto& p = *f->userProfile;
            friends.push_back({{"id", p.UserId()},
                               {"status", static_cast<int>(f->status)},
                               {"added", f->addTimestamp},
                               {"username", p.Username()},
                               {"avatarId", p.AvatarId()},
                               {"lastConnection", p.LastConnection()}});
        }
    }
    return Json{{"userId", me.UserId()},
                {"username", me.Username()},
                {"useremail", me.Useremail()},
                {"avatarId", me.AvatarId()},
                {"friends", friends}}
        .dump();
}

Engine::Expected<void> Save(const std::filesystem::path& file, const std::string& text) {
    // Mode 0600 lets only the owner of the file read or write it; the text holds the user's
    // address and friends.
    return Engine::Files::WriteFileAtomic(file, text, {.mode = 0600});
}

std::shared_ptr<DataUserProfile> Load(const std::filesystem::path& file, const std::string& userId,
                                      std::weak_ptr<Backend::Database> database) {
    const auto text = Engine::Files::ReadWholeFile(file);
    if (!text) return nullptr;
    const Json doc = Engine::ParseJsonText(*text);
    // The stored id must be the one asked for, so a phone used by two accounts does not show one
    // the friends of the other. The test for an empty id is needed because a missing "userId" also
    // reads as empty and would match.
    if (!doc.is_object() || Text(doc, "userId") != userId || userId.empty()) return nullptr;
    auto me = std::make_shared<DataUserProfile>(userId, database);
    me->Username(Text(doc, "username"));
    me->Useremail(Text(doc, "useremail"));
    me->AvatarId(Text(doc, "avatarId"));
    me->Status(zirivaDadoSystem::UserStatus::Offline);
    // Made before the friends are looked at, so a text without a usable list still gives a profile
    // with an empty friend list and an inbox.
    auto* friends = me->InitFriendList();
    me->InitFriendRequestInbox();
    const auto list = doc.find("friends");
    if (list == doc.end() || !list->is_array()) return me;
    for (const auto& entry : *list) {
        if (!entry.is_object() || Text(entry, "id").empty()) continue;
        const auto kept = entry.find("status");
        // Only the exact integer of Blocked keeps a block; a missing or other status becomes
        // Added.
        const bool blocked = kept != entry.end() && kept->is_number_integer() &&
                             kept->get<int>() == DataFriendProfile::Blocked;
        const auto status = blocked ? DataFriendProfile::Blocked : DataFriendProfile::Added;
        auto friendProfile = std::make_shared<DataFriendProfile>(Text(entry, "id"), status,
                                                                 Text(entry, "added"), database);
        auto& profile = *friendProfile->userProfile;
        profile.Username(Text(entry, "username"));
        profile.AvatarId(Text(entry, "avatarId"));
        profile.LastConnection(Text(entry, "lastConnection"));
        // Offline nobody is known to be online: each friend shows as last seen.
        profile.Status(zirivaDadoSystem::UserStatus::Offline);
        friends->AddFriend(std::move(friendProfile));
    }
    return me;
}

}  // namespace Vantor::SocialCache
