#pragma once
// Other people for scenarios: accounts of the embedded backend that sign in on phones of their
// own and befriend the device's user, so a one-device script can show the social screens.
//
// Threading: main thread; each call waits (bounded) for the backend's answers.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/Database.h"

namespace Vantor::Backend {
class App;
class Database;
}  // namespace Vantor::Backend
namespace Vantor::Emulator {
class Server;
}

namespace Vantor::Runner {

// Signs `email` in with a mailed link into the app's data folder, as an earlier run would have,
// and leaves the remote configuration (the catalogue) that run fetched on the device.
bool SignInBeforeLaunch(Emulator::Server& server, const std::filesystem::path& appDataDir,
                        const std::string& email, std::string& error);

class FriendSeeder {
  public:
    FriendSeeder(Emulator::Server& server, std::filesystem::path dir);
    ~FriendSeeder();

    // The user `name` (a new account) publishes an online profile and leaves the device user
    // an accepted friendship or a pending friend request. A friendship is consented to as the
    // database's rules ask: the device user's own record of a request to `name` is written
    // first, through `userDatabase` (the device app's, signed in as that user), then answered.
    bool Seed(const std::string& userId, const std::string& userName, const std::string& userAvatar,
              const std::shared_ptr<Backend::Database>& userDatabase, const std::string& name,
              bool accepted, std::string& error);

    // The presence of `userId` as the seeded `name` last read it from the database ("Online",
    // "Away", "Offline", ...); each call starts the next read once the last one came back.
    // nullopt until a read has come back; `error` when `name` was never seeded.
    std::optional<std::string> PresenceSeenBy(const std::string& name, const std::string& userId,
                                              std::string& error);

  private:
    Emulator::Server& m_server;
    std::filesystem::path m_dir;
    std::vector<std::shared_ptr<Backend::App>> m_apps;
    struct Watch {
        std::shared_ptr<Backend::App> app;
        std::optional<Engine::Task<Backend::DataSnapshot>> reading;
        std::optional<std::string> seen;
    };
    std::map<std::string, Watch> m_byName;
};

}  // namespace Vantor::Runner
