// Nothing secret leaves the places made to keep it: after a sign-in and a run into the hub, no
// log line of the app or the emulator and no file either of them wrote holds a token, the
// token-signing key or the country lookup's secret, except the owner-only session file and the
// emulator's own database.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/core/zirivaDadoSystem.h"
#include "tests/app/navigation/NavigationWorld.h"

namespace Vantor::Testing {
namespace {

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string SigningKey(const std::filesystem::path& database) {
    sqlite3* db = nullptr;
    std::string key;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM meta WHERE key = 'signing_key'", -1,
                               &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            key = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return key;
}

bool IsSecretStore(const std::filesystem::path& file) {
    const auto name = file.filename().string();
    return name == "auth_session.json" || name.find(".sqlite") != std::string::npos;
}

// Every file the run left behind outside the places made for secrets, and every log line.
void ExpectNowhere(TestWorld& world, const std::map<std::string, std::string>& secrets) {
    const auto root = world.deviceDir().parent_path();
    for (const auto& [what, value] : secrets) {
        ASSERT_GE(value.size(), 8u) << what;
        for (const auto& line : world.log().Lines())
            EXPECT_EQ(line.text.find(value), std::string::npos) << what << " logged: " << line.text;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file() || IsSecretStore(entry.path())) continue;
            if (entry.path().string().starts_with(world.contentDir().string()) ||
                entry.path() == root / "backend.json")
                continue;  // what the test gave: the content and the emulator's settings
            EXPECT_EQ(ReadAll(entry.path()).find(value), std::string::npos)
                << what << " written to " << entry.path();
        }
    }
}

TEST(Secrets, NoLogLineOrWrittenFileHoldsOne) {
    TestWorld world(NavigationOptions({}));
    SeedDevice(world, {.signedInEarlier = true});
    world.Start();
    ASSERT_TRUE(world.TickUntil([&] { return InHub(world); }));
    world.TickFrames(120);
    world.Stop();

    const auto root = world.deviceDir().parent_path();
    std::map<std::string, std::string> secrets;  // what → value
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().filename() == "auth_session.json") {
            EXPECT_EQ(entry.status().permissions() & std::filesystem::perms::all,
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
            const auto session = nlohmann::json::parse(ReadAll(entry.path()));
            secrets["id token"] = session.at("idToken").get<std::string>();
            secrets["refresh token"] = session.at("refreshToken").get<std::string>();
        }
        if (entry.path().extension() == ".sqlite") {
            if (auto key = SigningKey(entry.path()); !key.empty()) secrets["signing key"] = key;
        }
    }
    const auto backend = nlohmann::json::parse(
        ReadAll(world.contentDir() / "settings" / "backend.json"), nullptr, false);
    if (backend.is_object() && backend.contains("geoip.secret"))
        secrets["country lookup secret"] = backend["geoip.secret"].get<std::string>();
    ASSERT_TRUE(secrets.contains("id token") && secrets.contains("refresh token"));
    ASSERT_TRUE(secrets.contains("signing key"));

    ExpectNowhere(world, secrets);

    // The app's folder (settings with the shared-credentials record, sessions, caches) is its
    // owner's alone, as the backend's is.
    const auto appFolder = world.AppFolder();
    ASSERT_TRUE(std::filesystem::exists(appFolder / "settings.json"));
    const auto others = std::filesystem::perms::group_all | std::filesystem::perms::others_all;
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(appFolder)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        EXPECT_EQ(entry.status().permissions() & others, std::filesystem::perms::none)
            << entry.path();
    }
    EXPECT_GT(files, 1);
}

// A password typed at sign-up travels hashed and is kept encrypted with the shared key: neither
// the password, its hash nor the key shows up in a log line or a file.
TEST(Secrets, ATypedPasswordItsHashAndTheSavedKeyStayHidden) {
    TestWorld world(NavigationOptions({}));
    world.Start();
    ASSERT_TRUE(world.TickUntil(
        [] { return zirivaDadoSystem::Instance() && zirivaDadoSystem::Instance()->IsInit(); }));
    auto* system = zirivaDadoSystem::Instance();
    const std::string email = "typed.user@example.com";
    const std::string password = "Correct-Horse-42-battery";
    const auto created = system->CreateUserWithEmailAsync(email, password);
    ASSERT_TRUE(world.TickUntil([&] { return created.IsCompleted(); }));
    EXPECT_TRUE(created.IsCompletedSuccessfully()) << created.Error();
    system->UpdateCredentials(email, password);
    world.TickFrames(30);
    world.Stop();

    const auto app = nlohmann::json::parse(ReadAll(world.contentDir() / "settings" / "app.json"),
                                           nullptr, false);
    ASSERT_TRUE(app.is_object() && app.contains("credentials.savedKey"));
    ExpectNowhere(world, {{"typed password", password},
                          {"password hash", zirivaDadoSystem::hashPassword(email, password)},
                          {"saved key", app["credentials.savedKey"].get<std::string>()}});
}

}  // namespace
}  // namespace Vantor::Testing
