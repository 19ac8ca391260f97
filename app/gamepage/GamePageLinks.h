#pragma once
// The shared helpers of the game page's reports and its launch: the account and installed-app
// state the reports carry, the link values they quote and the address the launch opens. What
// lies outside the page (the app system's account state, the plug-ins' installed-app check, the
// vendor id) comes from the interfaces the host provided to the page's runtime.
//
// Threading: main thread.

#include <string>

namespace Vantor::Engine {
class Component;
}

namespace Vantor::GamePage {

// Whether the signed-in user has a verified address, as the reports carry it.
bool IsUserValidated(const Engine::Component& page);
// The decoded query value `key` of an absolute address; empty when absent or not absolute.
std::string GetURLParam(const std::string& url, const std::string& key);
bool IsAppInstalled(const Engine::Component& page, const std::string& packageName);
std::string AddVendorIDToURL(const Engine::Component& page, const std::string& url);
// Opens an address with the operating system.
void OpenURL(const std::string& url);

}  // namespace Vantor::GamePage
