#pragma once
// The host's implementations of the app's dependency interfaces (app/core/AppDependencies.h):
// the app system's account state and invitation queue, the studio's plug-ins for installed apps,
// the vendor id on promotional links, the shared web client's cookies, the support desk's
// articles, and the push-token upload through the app system.
//
// Threading: main thread, like the components that call them.

#include <memory>
#include <string>

#include "app/core/AppDependencies.h"

namespace Vantor::Engine {
class JavaBridge;
class Runtime;
}  // namespace Vantor::Engine

namespace Vantor {

class AppSystemUserStatus final : public UserStatus {
  public:
    bool IsUserValidated() const override;
};

// Installed apps through "com.vantor.CredentialsPlugin.isInstalled" on Android (false
// elsewhere); the vendor id from the app system.
class PluginGameLinks final : public GameLinks {
  public:
    explicit PluginGameLinks(std::shared_ptr<Engine::JavaBridge> bridge);
    bool IsAppInstalled(const std::string& packageName) const override;
    std::string AddVendorIDToURL(const std::string& url) const override;

  private:
    std::shared_ptr<Engine::JavaBridge> m_bridge;
};

// Appends to the app system's friend-request queue, which the social side empties.
class AppSystemFriendInvites final : public FriendInvites {
  public:
    void AddDeepLinkFriendRequest(const std::string& userId) override;
};

// Uploads the push token through the app system (nothing when there is none).
class AppSystemPushRegistration final : public PushRegistration {
  public:
    void UploadPushToken() override;
};

// The support desk's FAQ list and articles; false when no support desk can show them (no SDK on
// this platform, or the desk not installed).
class SupportDeskArticles final : public SupportArticles {
  public:
    void ShowFAQs() override;
    bool ShowFAQByPublishId(const std::string& publishId) override;
    int UnreadReplies() const override;
};

class WebClientCookieJar final : public CookieJar {
  public:
    void ClearCookies() override;
};

// `value` set as the query value `key` of `url`: an existing value is replaced in place, else
// the pair is added at the end; the other values keep their order. Empty `url`: unchanged.
std::string SetURLParam(const std::string& url, const std::string& key, const std::string& value);

// Provides every interface above to `runtime`.
void ProvideHostDependencies(Engine::Runtime& runtime, std::shared_ptr<Engine::JavaBridge> bridge);

}  // namespace Vantor
