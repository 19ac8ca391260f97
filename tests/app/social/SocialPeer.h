#pragma once
// A second device for social tests: a signed-in user of the same emulator with its own backend
// app, whose database answers arrive on the given main-thread queue. It uses the app's own
// records and database wrappers, as another phone running the hub would.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "app/social/DBSync.h"
#include "app/social/SocialRecords.h"
#include "emulator/Server.h"
#include "platform/backend/App.h"
#include "platform/engine/core/MainThreadQueue.h"

namespace Vantor::Testing {

struct SocialPeer {
    std::shared_ptr<Backend::App> app;
    std::shared_ptr<Backend::Database> db;
    std::string uid;
    std::string email;
    // This device's own profile (with friend list and inbox) once Publish ran.
    std::shared_ptr<DataUserProfile> me;

    static std::optional<SocialPeer> SignIn(Emulator::Server& server,
                                            const std::filesystem::path& dir,
                                            const std::string& email,
                                            std::shared_ptr<Engine::MainThreadQueue> queue,
                                            std::string* error) {
        constexpr std::chrono::seconds kBound{10};
        SocialPeer peer;
        peer.email = email;
        peer.app = Backend::App::Create(
            {.baseUrl = server.BaseUrl(), .dataDir = dir, .mainQueue = std::move(queue)});
        const auto sent =
            peer.app->GetFunctions().CallAsync("sendLinkEmail", nlohmann::json{{"email", email}});
        if (!sent.WaitFor(kBound) || !sent.IsCompletedSuccessfully()) {
            if (error) *error = "sendLinkEmail: " + sent.Error();
            return std::nullopt;
        }
        const auto mail = server.LatestMail(email);
        if (!mail) {
            if (error) *error = "no mail for " + email;
            return std::nullopt;
        }
        const auto signedIn = peer.app->GetAuth().SignInWithEmailLinkAsync(email, mail->link);
        if (!signedIn.WaitFor(kBound) || !signedIn.IsCompletedSuccessfully()) {
            if (error) *error = "sign-in: " + signedIn.Error();
            return std::nullopt;
        }
        peer.uid = signedIn.Result().uid;
        peer.db = peer.app->GetDatabase().shared_from_this();
        return peer;
    }

    // Writes this device's profile (online, with a friend list) and listens to it and its inbox.
    Engine::Task<void> Publish(const std::string& name, const std::string& avatar = "avatar_03") {
        me = std::make_shared<DataUserProfile>(uid, db);
        me->InitFriendList();
        me->Username(name);
        me->Useremail(email);
        me->AvatarId(avatar);
        me->ChangeStatus(zirivaDadoSystem::UserStatus::Online);
        me->GetGames()->CheckNewInstalledGames({"vnplus", "skyfarm", "gemrush"});
        auto write = DBUserProfile::SendUserProfileToDB(*me);
        me->InitDBUserProfile();
        me->InitDBFriendRequestInbox();
        return write;
    }

    // The user's inbox as this device sees it (its own entry only).
    std::shared_ptr<DataUserProfile> Other(const std::string& otherId) const {
        auto other = std::make_shared<DataUserProfile>(otherId, db);
        other->InitFriendRequestInbox()->SetEntryScope(uid);
        other->InitDBFriendRequestInbox();
        return other;
    }

    IncomingFriendRequest* Entry(const std::string& otherId) const {
        auto* inbox = me ? me->GetFriendRequestInbox() : nullptr;
        if (!inbox || !inbox->HasIncomingFriendRequest(otherId)) return nullptr;
        return inbox->GetIncomingFriendRequest(otherId);
    }

    Engine::Task<void> SetPresence(zirivaDadoSystem::UserStatus status) {
        me->ChangeStatus(status);
        return DBUserProfile::SendUserProfileToDB(*me);
    }
};

inline std::string Now() {
    return ConvertDateTimeToString(std::chrono::system_clock::now());
}

}  // namespace Vantor::Testing
