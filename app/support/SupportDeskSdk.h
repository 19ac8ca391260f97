#pragma once
// The customer-support SDK as the support desk uses it. The host provides it on the platforms
// that have the SDK (Android and iOS); the support desk runs without it elsewhere.
//
// Threading: call from the main thread; events arrive on the SDK's own thread.

#include <memory>
#include <string>

#include "platform/backend/Value.h"

namespace Vantor {

class SupportDeskEvents {
  public:
    virtual ~SupportDeskEvents() = default;
    virtual void HandleEvent(const std::string& name, const Backend::Value& data) = 0;
    virtual void AuthenticationFailed(const std::string& reason) = 0;
};

class SupportDeskSdk {
  public:
    virtual ~SupportDeskSdk() = default;
    virtual bool Install(const std::string& platformId, const std::string& domain,
                         const Backend::Value& config) = 0;
    virtual void SetEventsListener(std::shared_ptr<SupportDeskEvents> listener) = 0;
    virtual bool Login(const Backend::Value& identity) = 0;
    virtual void RequestUnreadMessageCount(bool fetchFromServer) = 0;
    virtual bool ShowFAQs(const Backend::Value& config) = 0;
    virtual bool ShowSingleFAQ(const std::string& publishId, const Backend::Value& config) = 0;
    virtual bool ShowConversation(const Backend::Value& config) = 0;
};

// Where the host finds the SDK: null on platforms without one.
class SupportDeskSdkSource {
  public:
    virtual ~SupportDeskSdkSource() = default;
    virtual std::shared_ptr<SupportDeskSdk> Sdk() const = 0;
};

}  // namespace Vantor
