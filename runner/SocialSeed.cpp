#include "runner/SocialSeed.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "app/social/DBSync.h"
#include "app/social/SocialRecords.h"
#include "emulator/Server.h"
#include "platform/backend/App.h"
#include "platform/engine/core/MainThreadQueue.h"

namespace Vantor::Runner {

namespace {

constexpr std::chrono::seconds kBound{10};

// Blocks for at most ten seconds. On failure the message tells a task that ended with an error
// from one that never finished, shown as "no answer".
template <class T>
bool Finished(const Engine::Task<T>& task, const std::string& what, std::string& error) {
    if (task.WaitFor(kBound) && task.IsCompletedSuccessfully()) return true;
    error = what + ": " + (task.IsCompleted() ? task.Error() : "no answer");
    return false;
}

// The steps depend on each other: the link can be read only after the send call has succeeded, and
// signing in needs that link. Returns null with the error set when a step fails.
std::shared_ptr<Backend::App> SignIn(Emulator::Server& server, const std::filesystem::path& dataDir,
                                     const std::string& email, std::string& error) {
    auto app = Backend::App::Create({.baseUrl = server.BaseUrl(),
                                     .dataDir = dataDir,
                                     .mainQueue = std::make_shared<Engine::MainThreadQueue>()});
    const auto sent =
        app->GetFunctions().CallAsync("sendLinkEmail", nlohmann::json{{"email", email}});
    if (!Finished(sent, "sendLinkEmail", error)) return nullptr;
    const auto mail = server.LatestMail(email);
    if (!mail) {
        error = "no sign-in mail for " + email;
        return nullptr;
    }
    const auto signedIn = app->GetAuth().SignInWithEmailLinkAsync(email, mail->link);
    if (!Finished(signedIn, "sign-in of " + email, error)) return nullptr;
    return app;
}

// Only an ASCII lower-case first letter changes: "mira" becomes "Mira", while an empty name or
// another first character stays as it is.
std::string Capitalised(std::string name) {
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z')
        name[0] = static_cast<char>(name[0] - 32);
    return name;
}

}  // namespace

bool SignInBeforeLaunch(Emulator::Server& server, const std::filesystem::path& appDataDir,
                        const std::string& email, std::string& error) {
    const auto app = SignIn(server, appDataDir, email, error);
    if (!app) return false;
    auto& config = app->GetRemoteConfig();
    if (!Finished(config.FetchAsync(std::chrono::seconds(0)), "remote configuration", error))
        return false;
    return Finished(config.ActivateAsync(), "remote configuration", error);
}

FriendSeeder::FriendSeeder(Emulator::Server& server, std::filesystem::path dir)
    : m_server(server), m_dir(std::move(dir)) {}

FriendSeeder::~FriendSeeder() = default;

bool FriendSeeder::Seed(const std::string& userId, const std::string& userName,
                        const std::string& userAvatar,
                        const std::shared_ptr<Backend::Database>& userDatabase,
                        const std::string& name, bool accepted, std::string& error) {
    auto app = SignIn(m_server, m_dir / name, name + "@friends.example", error);
    if (!app) return false;
    const auto uid = app->GetAuth().CurrentUser()->uid;
    const auto db = app->GetDatabase().shared_from_this();
    const auto now = ConvertDateTimeToString(std::chrono::system_clock::now());
    const auto avatar = "avatar_" + std::string(m_apps.size() % 2 ? "09" : "04");

    DataUserProfile friendProfile(uid, db);
    friendProfile.Username(Capitalised(name));
    friendProfile.Useremail(name + "@friends.example");
    friendProfile.UserState("Online");
    friendProfile.AvatarId(avatar);
    friendProfile.ChangeStatus(zirivaDadoSystem::UserStatus::Online);
    friendProfile.GetGames()->CheckNewInstalledGames({"vnplus", "skyfarm", "gemrush", "zenblocks"});
    if (accepted)
        friendProfile.InitFriendList()->AddFriend(
            std::make_shared<DataFriendProfile>(userId, DataFriendProfile::Added, now, db));

    const nlohmann::json theirEntry = {
        {"status", accepted ? DataFriendRequestInbox::Accepted : DataFriendRequestInbox::Pending},
        {"username", friendProfile.Username()},
        {"avatar_id", avatar},
        {"sent_time", now}};
    const nlohmann::json ownEntry = {
        {"status", accepted ? DataFriendRequestInbox::Accepted : DataFriendRequestInbox::Sent},
        {"username", userName},
        {"avatar_id", userAvatar},
        {"sent_time", now}};
    if (accepted) {
        // The device user asked first (its own record), which the acceptance below answers.
        if (!userDatabase) {
            error = "the device's user has no database";
            return false;
        }
        auto asked = ownEntry;
        asked["status"] = DataFriendRequestInbox::Sent;
        asked["username"] = friendProfile.Username();
        asked["avatar_id"] = avatar;
        const nlohmann::json request = {
            {DBFriendRequestInbox::GetRequestPath(userId) + "/" + uid + "/", asked}};
        if (!Finished(userDatabase->RootReference().UpdateChildrenAsync(request),
                      "the request to " + name, error))
            return false;
    }
    const nlohmann::json updates = {
        {DBUserProfile::GetUserPath(uid) + "/", DBUserProfile::ProfileToRecord(friendProfile)},
        {DBFriendRequestInbox::GetRequestPath(uid) + "/", {{userId, ownEntry}}},
        {DBFriendRequestInbox::GetRequestPath(userId) + "/" + uid + "/", theirEntry}};
    if (!Finished(db->RootReference().UpdateChildrenAsync(updates), "seeding " + name, error))
        return false;
    m_byName[name].app = app;
    m_apps.push_back(std::move(app));
    return true;
}

std::optional<std::string> FriendSeeder::PresenceSeenBy(const std::string& name,
                                                        const std::string& userId,
                                                        std::string& error) {
    const auto it = m_byName.find(name);
    if (it == m_byName.end()) {
        error = "no seeded friend '" + name + "'";
        return std::nullopt;
    }
    auto& watch = it->second;
    if (watch.reading && watch.reading->IsCompleted()) {
        if (watch.reading->IsCompletedSuccessfully()) {
            const auto status = watch.reading->Result().GetValue();
            static constexpr const char* kNames[] = {"Online", "Offline",   "Away",
                                                     "Busy",   "Invisible", "Invalid"};
            const int n = status.is_number_integer() ? status.get<int>() : 5;
            watch.seen = kNames[n >= 0 && n < 6 ? n : 5];
        }
        watch.reading.reset();
    }
    if (!watch.reading) {
        watch.reading = watch.app->GetDatabase()
                            .GetReference(DBUserProfile::GetUserPath(userId) + "/user_status")
                            .GetValueAsync();
    }
    return watch.seen;
}

}  // namespace Vantor::Runner
