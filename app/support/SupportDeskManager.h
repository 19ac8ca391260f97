#pragma once
// The support desk: installs the support SDK once with the studio's account, logs the user in
// as known at start-up, polls the unread reply count, and opens the FAQ list, one FAQ article or
// a conversation, each with the user's current address and vendor id attached. One instance,
// kept across scene loads; a duplicate destroys itself.
//
// Threading: main thread. The SDK's events only set a count that the next frame picks up.

#include <atomic>
#include <memory>
#include <string>

#include "app/support/SupportDeskSdk.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"

namespace Vantor {

class SupportDeskManager : public Engine::Component {
  public:
    static void Describe(Engine::FieldSet<SupportDeskManager>& f);

    static SupportDeskManager* Instance();
    static bool IsInitialised();

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    void Init();
    void ShowFAQS();
    void ShowFAQByPublishId(const std::string& publishId);
    void ShowConversation(const std::string& prefillText);
    int UnreadMessageCount() const { return m_unreadMessageCount; }
    void ResetUnreadMessageCount();
    bool HasSdk() const { return static_cast<bool>(help); }

    float m_unreadMessagePollTimeSeconds = 60.0f;

  private:
    class Listener;
    Backend::Value MetadataMap() const;

    std::shared_ptr<SupportDeskSdk> help;
    std::shared_ptr<Listener> m_listener;
    bool m_isInitialised = false;
    bool m_duplicate = false;
    float m_pollTimer = 0.0f;
    int m_unreadMessageCount = 0;
    int m_pollsRequested = 0;
    int m_pollsBeforeConversation = 0;
};

}  // namespace Vantor
