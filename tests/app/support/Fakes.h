#pragma once
// Recording fakes of the app's dependency interfaces (app/core/AppDependencies.h), for tests
// that build a runtime of their own instead of a whole TestWorld. AppFakes::ProvideTo gives a
// runtime every interface plus an empty AppServices record; each fake records what it was asked.
//
// Threading: main thread, like the components that call them.

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/AppDependencies.h"
#include "app/core/AppServices.h"
#include "app/core/zirivaDadoSystem.h"
#include "platform/engine/core/Runtime.h"

namespace Vantor::Testing {

// Answers from the app system when one runs, else from `validated`.
class FakeUserStatus final : public UserStatus {
  public:
    std::optional<bool> validated;
    bool IsUserValidated() const override {
        if (validated) return *validated;
        const auto* system = zirivaDadoSystem::Instance();
        return system && system->isUserValidated();
    }
};

class FakeGameLinks final : public GameLinks {
  public:
    std::vector<std::string> installed;                         // package names
    std::function<std::string(const std::string&)> vendorLink;  // empty: links unchanged
    bool IsAppInstalled(const std::string& packageName) const override {
        return std::find(installed.begin(), installed.end(), packageName) != installed.end();
    }
    std::string AddVendorIDToURL(const std::string& url) const override {
        return vendorLink ? vendorLink(url) : url;
    }
};

class FakeFriendInvites final : public FriendInvites {
  public:
    std::vector<std::string> requested;
    void AddDeepLinkFriendRequest(const std::string& userId) override {
        requested.push_back(userId);
    }
};

class FakePushRegistration final : public PushRegistration {
  public:
    int uploads = 0;
    void UploadPushToken() override { ++uploads; }
};

class FakeSupportArticles final : public SupportArticles {
  public:
    int faqListsShown = 0;
    std::vector<std::string> articles;
    bool available = true;
    void ShowFAQs() override { ++faqListsShown; }
    bool ShowFAQByPublishId(const std::string& publishId) override {
        if (!available) return false;
        articles.push_back(publishId);
        return true;
    }
};

class FakeCookieJar final : public CookieJar {
  public:
    int clears = 0;
    void ClearCookies() override { ++clears; }
};

struct AppFakes {
    std::shared_ptr<AppServices> services = std::make_shared<AppServices>();
    std::shared_ptr<FakeUserStatus> user = std::make_shared<FakeUserStatus>();
    std::shared_ptr<FakeGameLinks> games = std::make_shared<FakeGameLinks>();
    std::shared_ptr<FakeFriendInvites> invites = std::make_shared<FakeFriendInvites>();
    std::shared_ptr<FakePushRegistration> push = std::make_shared<FakePushRegistration>();
    std::shared_ptr<FakeSupportArticles> support = std::make_shared<FakeSupportArticles>();
    std::shared_ptr<FakeCookieJar> cookies = std::make_shared<FakeCookieJar>();

    // Provides every fake (`withServices`: and the AppServices record) to `runtime`.
    void ProvideTo(Engine::Runtime& runtime, bool withServices = true) const {
        if (withServices) runtime.Provide<AppServices>(services);
        runtime.Provide<UserStatus>(user);
        runtime.Provide<GameLinks>(games);
        runtime.Provide<FriendInvites>(invites);
        runtime.Provide<PushRegistration>(push);
        runtime.Provide<SupportArticles>(support);
        runtime.Provide<CookieJar>(cookies);
    }
};

}  // namespace Vantor::Testing
