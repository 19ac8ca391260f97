// Shared credentials with the studio's other apps: the plug-in on Android, the settings store
// elsewhere. Plug-in failures are logged and read as "nothing there"; no secret is ever logged.
#include <ctime>
#include <nlohmann/json.hpp>

#include "app/accounts/CredentialsCipher.h"
#include "app/core/AppServices.h"
#include "app/core/zirivaDadoSystem.h"
#include "platform/engine/bridge/JavaBridge.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/services/Device.h"
#include "platform/engine/services/SettingsStore.h"

namespace Vantor {

namespace {

// The current UTC time in the invariant default date-and-time form, "MM/dd/yyyy HH:mm:ss".
std::string UtcNowText() {
    // The format uses numeric fields alone, so the text does not depend on the device's locale. It
    // is always 19 characters for a four-digit year, which fits the 32-byte buffer with its
    // terminator.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%m/%d/%Y %H:%M:%S", &utc);
    return text;
}

// Built anew from the settings on each call, so a bad key is logged every time and reaches the
// callers as nullopt.
std::optional<Accounts::CredentialsCipher> Cipher(const AppSettings& settings) {
    auto cipher = Accounts::CredentialsCipher::FromBase64Key(settings.savedKey);
    if (!cipher) Engine::Log::Error("Credentials: the saved key setting is not a 16-byte key");
    return cipher;
}

bool IsIos(const Engine::Device* device) {
    return device && device->Platform() == Engine::RuntimePlatform::IOS;
}

// Reports whether the Java call itself went through. A call that returned false or an empty value
// still counts as succeeded, so callers must look at the value separately.
template <class R>
bool Succeeded(const Engine::JavaResult<R>& result, const char* method) {
    if (result) return true;
    Engine::Log::Error(std::string("Credentials: ") + method + " failed: " + result.Error());
    return false;
}

}  // namespace

// The random IV makes each result different, so encrypted texts cannot be compared to see whether
// two passwords match. A 44-character hash is padded to 48 bytes, gains the 16-byte IV and comes
// out as 88 Base64 characters.
std::string zirivaDadoSystem::encryptPassword(const std::string& password) const {
    const auto cipher = Cipher(AppServices::Of(*this).appSettings);
    // Without the shared key nothing is stored rather than the secret in the clear.
    return cipher ? cipher->Encrypt(password) : std::string();
}

// A missing key gives the input back, just as a failed decryption does, so the caller cannot tell
// from the result alone that nothing was decrypted.
std::string zirivaDadoSystem::decryptPassword(const std::string& input) const {
    const auto cipher = Cipher(AppServices::Of(*this).appSettings);
    return cipher ? cipher->Decrypt(input) : input;
}

std::string zirivaDadoSystem::hashPassword(const std::string& email, const std::string& password) {
    return Accounts::HashPassword(email, password);
}

void zirivaDadoSystem::UpdateCredentials(const std::string& email, const std::string& _password) {
    const std::string time = UtcNowText();
    // An empty password stays empty instead of becoming the encryption of an empty text.
    // LogoutMaster depends on this to write a blank record.
    const std::string secret = _password.empty() ? std::string() : encryptPassword(_password);
    if (IsAndroid()) {
        if (const auto& bridge = AppServices::Of(*this).bridge) {
            Succeeded(bridge->CallStatic<void>(kCredentialsPluginClass, "WriteCredentials", email,
                                               secret, time),
                      "WriteCredentials");
        }
        // Returns even when there is no bridge: on Android the settings store is never used as a
        // substitute.
        return;
    }
    if (IsIos(DeviceService())) return;  // the key-store write is inert in this build
    // The ordered JSON type keeps the fields in the order they are added here; the plain one would
    // sort them by name.
    nlohmann::ordered_json record;
    record["username"] = email;
    record["password"] = secret;
    record["timestamp"] = time;
    if (auto* store = Store()) {
        store->SetString(k_credentials_key, record.dump());
        store->Save();
    }
}

// Returns the record as stored, with the password still encrypted; decryptPassword is a separate
// step. Off Android and iOS, a missing store gives an empty string and not nullopt, so callers
// must handle both as "nothing there".
std::optional<std::string> zirivaDadoSystem::GetCredentials() {
    if (IsAndroid()) {
        const auto& bridge = AppServices::Of(*this).bridge;
        if (!bridge) return std::nullopt;
        const auto read = bridge->CallStatic<std::optional<std::string>>(kCredentialsPluginClass,
                                                                         "getCredentials");
        return Succeeded(read, "getCredentials") ? read.Value() : std::nullopt;
    }
    if (IsIos(DeviceService())) return std::nullopt;
    const auto* store = Store();
    return store ? store->GetString(k_credentials_key) : std::string();
}

std::optional<std::string> zirivaDadoSystem::GetValueContainer(const std::string& key) {
    if (IsAndroid()) {
        const auto& bridge = AppServices::Of(*this).bridge;
        if (!bridge) return std::nullopt;
        const auto read = bridge->CallStatic<std::optional<std::string>>(kCredentialsPluginClass,
                                                                         "getValues", key);
        return Succeeded(read, "getValues") ? read.Value() : std::nullopt;
    }
    if (IsIos(DeviceService())) return std::nullopt;
    // There is no value container here, so each key reads as an empty string, whereas nullopt
    // above stands for a failed or unavailable read.
    return std::string();
}

void zirivaDadoSystem::LogoutMaster() {
    const std::string time = UtcNowText();
    if (IsAndroid()) {
        if (const auto& bridge = AppServices::Of(*this).bridge) {
            Succeeded(bridge->CallStatic<void>(kCredentialsPluginClass, "WriteValues",
                                               std::string("logout_stamp"), time),
                      "WriteValues");
        }
    }
    // Replaces the shared record with an empty address and password under a fresh timestamp,
    // rather than deleting it. This runs on every platform, while the logout stamp above is
    // written on Android alone.
    UpdateCredentials("", "");
}

bool zirivaDadoSystem::IsAppInstalled(const std::string& packageName) {
    if (!IsAndroid()) return false;
    const auto& bridge = AppServices::Of(*this).bridge;
    if (!bridge) return false;
    const auto installed =
        bridge->CallStatic<bool>(kCredentialsPluginClass, "isInstalled", packageName);
    // The value may be read only after the call has succeeded. False thus covers both "not
    // installed" and "could not be determined".
    return Succeeded(installed, "isInstalled") && installed.Value();
}

// Nothing is returned: a failed write is logged, and a missing bridge or another platform passes
// silently.
void zirivaDadoSystem::WriteInstalled(const std::string& packageName) {
    if (!IsAndroid()) return;
    if (const auto& bridge = AppServices::Of(*this).bridge) {
        Succeeded(bridge->CallStatic<void>(kCredentialsPluginClass, "WriteInstalled", packageName),
                  "WriteInstalled");
    }
}

}  // namespace Vantor
