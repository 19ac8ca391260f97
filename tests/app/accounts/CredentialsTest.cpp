// The credentials cipher and keyed hash, and the shared credentials the plug-in keeps.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/accounts/CredentialsCipher.h"
#include "app/core/zirivaDadoSystem.h"
#include "platform/engine/services/SettingsStore.h"
#include "platform/plugins/SimulatedDevice.h"
#include "tests/app/support/TestWorld.h"

namespace Vantor {
namespace {

using Accounts::CredentialsCipher;

const std::string kKey = "AAECAwQFBgcICQoLDA0ODw==";  // bytes 0..15

// Equal passwords must not give equal cipher texts, yet both texts must decrypt. The samples cover
// a short text, one that fills a block exactly and one with multi-byte characters.
TEST(CredentialsCipher, EachEncryptionDiffersAndBothDecrypt) {
    const auto cipher = CredentialsCipher::FromBase64Key(kKey);
    ASSERT_TRUE(cipher);
    for (const std::string password : {"hunter2", "exactly16bytes!!", "mot de passe é€"}) {
        const auto first = cipher->Encrypt(password);
        const auto second = cipher->Encrypt(password);
        EXPECT_NE(first, second);
        EXPECT_EQ(cipher->Decrypt(first), password);
        EXPECT_EQ(cipher->Decrypt(second), password);
        // IV + whole blocks of PKCS#7-padded text.
        const auto raw = Accounts::Base64Decode(first);
        ASSERT_TRUE(raw);
        // Padding adds at least one byte, so a full block gains another. "hunter2" has 7 bytes and
        // gives 16 + 16 = 32; "exactly16bytes!!" has 16 and gives 16 + 32 = 48. size() counts
        // bytes, so the accented sample has 18 and also gives 48.
        EXPECT_EQ(raw->size(), 16 + 16 * (password.size() / 16 + 1));
    }
}

// Decrypt reports no failure: it hands back its input when that cannot be a cipher text. Callers
// therefore cannot tell from the result alone whether anything was decrypted.
TEST(CredentialsCipher, TextThatIsNotACipherTextComesBackUnchanged) {
    const auto cipher = CredentialsCipher::FromBase64Key(kKey);
    ASSERT_TRUE(cipher);
    const auto other = CredentialsCipher::FromBase64Key("DwAODQwLCgkIBwYFBAMCAQ==");
    ASSERT_TRUE(other);
    // The inputs fail at different stages: characters outside Base64, an empty text, three decoded
    // bytes where an IV needs 16, and malformed padding.
    for (const std::string input : {"not base64 at all!", "", "QUJD", "AAAA====",
                                    // one block only: no cipher text after the IV
                                    "AAECAwQFBgcICQoLDA0ODw=="}) {
        EXPECT_EQ(cipher->Decrypt(input), input) << input;
    }
    // Another key's text fails its padding check (almost always) or decrypts to other bytes;
    // it never comes back as the password.
    EXPECT_NE(cipher->Decrypt(other->Encrypt("secret")), "secret");
    // This is valid Base64 but decodes to five bytes, too few for a key, so no cipher is made.
    EXPECT_FALSE(CredentialsCipher::FromBase64Key("c2hvcnQ="));
}

TEST(CredentialsCipher, HashIgnoresTheCaseOfTheAddressAsUnicodeDoes) {
    const auto hash = Accounts::HashPassword("dana@example.com", "pw");
    // A SHA-256 result has 32 bytes, which Base64 writes as 11 groups of 4 characters, 44 in all.
    EXPECT_EQ(hash.size(), 44u);
    EXPECT_EQ(Accounts::HashPassword("Dana@EXAMPLE.com", "pw"), hash);
    // Lowering only ASCII letters would leave "É" and "Ç" as they are and give two different
    // hashes; the Greek pair below checks the same for another script.
    EXPECT_EQ(Accounts::HashPassword("ÉLODIE.ÇA@ÉCOLE.FR", "pw"),
              Accounts::HashPassword("élodie.ça@école.fr", "pw"));
    EXPECT_EQ(Accounts::HashPassword("ΣΟΦΙΑ@example.gr", "pw"),
              Accounts::HashPassword("σοφια@example.gr", "pw"));
    // Case is ignored in the address alone; the password still counts letter by letter.
    EXPECT_NE(Accounts::HashPassword("dana@example.com", "PW"), hash);
    // HMAC-SHA256("pw") under the key "dana@example.com", as the studio's other apps compute it.
    EXPECT_EQ(hash, "IZS5358Y/nkZYEwc2bjIa3YhgRKPxXgu6ro/Nsj2rbQ=");
}

Testing::TestWorldOptions CoreScene() {
    Testing::TestWorldOptions options;
    options.sceneFile = "app/scenes/core.json";
    return options;
}

// Reads the simulated device's file directly, so the tests see what was stored and not what the
// system reports. A missing or broken file gives a discarded value instead of an exception, so
// check is_object() before using the fields.
nlohmann::json SharedCredentials(Testing::TestWorld& world) {
    std::ifstream in(Plugins::SimulatedDevice(world.deviceDir()).SharedDir() / "credentials.json");
    return nlohmann::json::parse(in, nullptr, false);
}

// One world goes through the whole life of the entry: written, rewritten with an empty password,
// then emptied by logout. `secret` is kept from the first write for the log search at the end.
TEST(SharedCredentials, WrittenEncryptedAndEmptiedByLogout) {
    Testing::TestWorld world(CoreScene());
    ASSERT_TRUE(world.TickUntil([] { return zirivaDadoSystem::Instance() != nullptr; }));
    auto* system = zirivaDadoSystem::Instance();

    system->UpdateCredentials("dana@example.com", "uid-123");
    auto stored = SharedCredentials(world);
    ASSERT_TRUE(stored.is_object());
    EXPECT_EQ(stored["username"], "dana@example.com");
    const std::string secret = stored["password"];
    EXPECT_NE(secret, "uid-123");
    EXPECT_EQ(system->decryptPassword(secret), "uid-123");
    EXPECT_FALSE(stored["timestamp"].get<std::string>().empty());
    // nlohmann::json sorts object keys, so dump() gives password, timestamp, username without
    // spaces. GetCredentials must return exactly that text.
    EXPECT_EQ(system->GetCredentials().value_or(""), stored.dump());

    // An empty password stores an empty secret, not an encryption of "".
    system->UpdateCredentials("dana@example.com", "");
    EXPECT_EQ(SharedCredentials(world)["password"], "");

    system->LogoutMaster();
    stored = SharedCredentials(world);
    EXPECT_EQ(stored["username"], "");
    EXPECT_EQ(stored["password"], "");
    EXPECT_FALSE(system->GetLogoutTimeStamp().value_or("").empty());

    // Nothing secret reached the log.
    for (const auto& line : world.log().Lines())
        EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
}

TEST(SharedCredentials, DesktopKeepsThemInTheSettingsStore) {
    auto options = CoreScene();
    options.platform = Engine::RuntimePlatform::Desktop;
    Testing::TestWorld world(options);
    ASSERT_TRUE(world.TickUntil([] { return zirivaDadoSystem::Instance() != nullptr; }));
    auto* system = zirivaDadoSystem::Instance();
    // The "?" separates the two kinds of nothing: credentials that were never stored must give a
    // present but empty text, not nullopt.
    EXPECT_EQ(system->GetCredentials().value_or("?"), "");
    system->UpdateCredentials("dana@example.com", "secret");
    const std::string text = world.settings().GetString("credentials");
    // The raw text is compared because parsing would lose the key order; here username comes
    // first, then password.
    EXPECT_EQ(text.rfind("{\"username\":\"dana@example.com\",\"password\":", 0), 0u) << text;
    const auto stored = nlohmann::json::parse(text);
    EXPECT_EQ(system->decryptPassword(stored["password"]), "secret");
    // Checks that the desktop platform answers false to the query for another app.
    EXPECT_FALSE(system->IsAppInstalled("com.vantor.skyfarm"));
}

}  // namespace
}  // namespace Vantor
