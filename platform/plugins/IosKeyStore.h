#pragma once
// The iOS key-store functions of the studio's native layer.
//
// In an Android (or desktop) build they are inert: writes answer false, reads nothing, the
// installed-app test false. In an iOS build they keep values in the device's shared keychain,
// and the installed-app test looks for a studio app by its URL scheme.
// Threading: any thread (the backing file is locked per change).

#include <memory>
#include <optional>
#include <string>

#include "platform/plugins/SharedStore.h"
#include "platform/plugins/SimulatedDevice.h"

namespace Vantor::Plugins {

enum class DevicePlatform { Android, IOS, Desktop };

class IosKeyStore {
  public:
    IosKeyStore(std::shared_ptr<SimulatedDevice> device, DevicePlatform platform);

    bool PlinthSetKeyStoreValue(const std::string& key, const std::string& value);
    std::optional<std::string> PlinthGetKeyStoreValue(const std::string& key) const;
    // `key` is an app's URL scheme, e.g. "skyfarm://".
    bool PlinthIsAppInstalled(const std::string& key) const;

  private:
    std::shared_ptr<SimulatedDevice> m_device;
    DevicePlatform m_platform;
    SharedStore m_keychain;
};

}  // namespace Vantor::Plugins
