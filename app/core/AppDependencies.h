#pragma once
// What app components need from outside their own subsystem, as small interfaces.
//
// The app's composition root (app/host) implements each one and provides it to the runtime
// before scene 0 loads; a component asks for it when it uses it (runtime().Require<T>()), so a
// dependency nobody wired stops a test or a debug run at once instead of being skipped with a
// log line. Tests provide the fakes of tests/app/support/Fakes.h.
//
// Threading: provided and called on the main thread.

#include <string>

namespace Vantor {

// The account state the reports carry.
class UserStatus {
  public:
    virtual ~UserStatus() = default;
    // Whether the signed-in user has a verified address.
    virtual bool IsUserValidated() const = 0;
};

// The maker's other apps on this device and the links that open them.
class GameLinks {
  public:
    virtual ~GameLinks() = default;
    virtual bool IsAppInstalled(const std::string& packageName) const = 0;
    // A promotional link with the device's vendor id added; any other link unchanged.
    virtual std::string AddVendorIDToURL(const std::string& url) const = 0;
};

// Invitations that arrive by link and wait for the social side to send the friend request.
class FriendInvites {
  public:
    virtual ~FriendInvites() = default;
    virtual void AddDeepLinkFriendRequest(const std::string& userId) = 0;
};

// Registration of this device's push token with the backend.
class PushRegistration {
  public:
    virtual ~PushRegistration() = default;
    virtual void UploadPushToken() = 0;
};

// The support desk's articles.
class SupportArticles {
  public:
    virtual ~SupportArticles() = default;
    virtual void ShowFAQs() = 0;
    // False when no support desk can show the article.
    virtual bool ShowFAQByPublishId(const std::string& publishId) = 0;
    // Replies of the support team the user has not read yet.
    virtual int UnreadReplies() const { return 0; }
};

// The cookies the app's web requests keep.
class CookieJar {
  public:
    virtual ~CookieJar() = default;
    virtual void ClearCookies() = 0;
};

}  // namespace Vantor
