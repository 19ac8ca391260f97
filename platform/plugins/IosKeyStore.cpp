/*
 * Serves key-store calls from a SharedStore on the device's keychain.json. The platform fixed at
 * construction gates each call before the store or the package list is touched.
 */
#include "platform/plugins/IosKeyStore.h"

namespace Vantor::Plugins {

// m_device is declared before m_keychain, so the store path is built from the member already set;
// device must not be null.
IosKeyStore::IosKeyStore(std::shared_ptr<SimulatedDevice> device, DevicePlatform platform)
    : m_device(std::move(device)),
      m_platform(platform),
      m_keychain(m_device->SharedDir() / "keychain.json") {}

bool IosKeyStore::PlinthSetKeyStoreValue(const std::string& key, const std::string& value) {
    if (m_platform != DevicePlatform::IOS || key.empty()) return false;
    return m_keychain.Set(key, value);
}

std::optional<std::string> IosKeyStore::PlinthGetKeyStoreValue(const std::string& key) const {
    if (m_platform != DevicePlatform::IOS) return std::nullopt;
    return m_keychain.Get(key);
}

bool IosKeyStore::PlinthIsAppInstalled(const std::string& key) const {
    if (m_platform != DevicePlatform::IOS) return false;
    for (const auto& app : StudioApps()) {
        if (app.iosScheme == key) return m_device->IsInstalled(app.androidPackage);
    }
    return false;
}

}  // namespace Vantor::Plugins
