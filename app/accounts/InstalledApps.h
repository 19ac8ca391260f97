#pragma once
// Whether one of the studio's apps is installed on this device, as the shared credentials
// plug-in knows it. The game page asks before it launches a game; the app system implements it.

#include <string>

namespace Vantor {

class InstalledApps {
  public:
    virtual ~InstalledApps() = default;
    virtual bool IsAppInstalled(const std::string& packageName) = 0;
};

}  // namespace Vantor
