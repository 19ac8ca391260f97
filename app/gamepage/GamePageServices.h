#pragma once
// What the game page needs from the app system's link and plug-in operations, as replaceable
// hooks, plus the shared helpers of the page's reports.
//
// The runner wires the hooks to the app system (installed-app check, vendor id on promotional
// links); a hook left empty answers "not installed" and leaves links unchanged.
// Threading: set before the hub scene loads; called on the main thread.

#include <functional>
#include <string>

namespace Vantor {

struct GamePageServices {
    std::function<bool(const std::string& packageName)> isAppInstalled;
    std::function<std::string(const std::string& url)> addVendorIDToURL;

    static GamePageServices& Get();
};

namespace GamePage {

// Whether the signed-in user has a verified address, as the reports carry it.
bool IsUserValidated();
// The decoded query value `key` of an absolute address; empty when absent or not absolute.
std::string GetURLParam(const std::string& url, const std::string& key);
bool IsAppInstalled(const std::string& packageName);
std::string AddVendorIDToURL(const std::string& url);
// Opens an address with the operating system.
void OpenURL(const std::string& url);

}  // namespace GamePage

}  // namespace Vantor
