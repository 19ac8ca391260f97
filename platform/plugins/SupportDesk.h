#pragma once
// A stand-in for the customer-support SDK: install with the account's platform id and domain,
// an events listener, user login, the unread-message count, and the FAQ list, a single FAQ
// article and a conversation (each opened view is recorded with its metadata).
//
// Threading: call from the main thread. Events (such as "receivedUnreadMessageCount" with
// {"count": n}) reach the listener from the SDK's own thread, as the real SDK's do. Nothing
// works before a successful Install(); the views then answer false.
// The unread count is what support agents answered since the last conversation was opened
// (AddAgentReply() plays an agent, for the simulator and tests).

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/Value.h"
#include "platform/plugins/PluginThread.h"

namespace Vantor::Plugins {

class SupportDeskListener {
  public:
    virtual ~SupportDeskListener() = default;
    virtual void HandleEvent(const std::string& name, const Backend::Value& data) = 0;
    virtual void AuthenticationFailed(const std::string& reason) = 0;
};

// The support desk's own server, as far as the SDK asks it: the replies the user has not seen
// and marking them seen. Called on the SDK's thread; may block.
class SupportDeskServer {
  public:
    virtual ~SupportDeskServer() = default;
    // Empty when the server could not be asked.
    virtual std::optional<int> UnreadReplies(const std::string& userId,
                                             const std::string& userEmail) = 0;
    virtual void MarkSeen(const std::string& userId, const std::string& userEmail) = 0;
    // The agents' replies, oldest first; empty when the server could not be asked.
    virtual std::optional<std::vector<std::string>> Replies(const std::string& userId,
                                                            const std::string& userEmail) {
        (void)userId;
        (void)userEmail;
        return std::nullopt;
    }
};

enum class SupportView { FaqList, FaqArticle, Conversation };

struct OpenedSupportView {
    SupportView view;
    std::string publishId;     // FaqArticle only
    std::string metadataJson;  // the configuration map given with the view, as JSON text
};

class SupportDesk {
  public:
    SupportDesk();
    // With a server, counts fetched from the server replace the local one.
    explicit SupportDesk(std::shared_ptr<SupportDeskServer> server);
    ~SupportDesk();

    // The platform id has the vendor's form: account name, separator, a 17-digit stamp, "-" and
    // 15 lower-case hex digits, 52 characters in all.
    bool Install(const std::string& platformId, const std::string& domain,
                 const Backend::Value& config);
    bool IsInstalled() const;
    void SetEventsListener(std::shared_ptr<SupportDeskListener> listener);
    // {"userEmail": s|null, "userId": s|null}
    bool Login(const Backend::Value& identity);
    void RequestUnreadMessageCount(bool fetchFromServer);

    bool ShowFAQs(const Backend::Value& config);
    bool ShowSingleFAQ(const std::string& publishId, const Backend::Value& config);
    bool ShowConversation(const Backend::Value& config);

    std::vector<OpenedSupportView> OpenedViews() const;
    // The replies of the conversation opened last, as the server gave them once it was opened,
    // and how many times they have been read from the server (0: not yet).
    std::vector<std::string> ConversationReplies() const;
    int ConversationLoads() const;
    std::string LoggedInUserId() const;
    void AddAgentReply();

    static bool IsValidPlatformId(const std::string& platformId);

  private:
    bool Open(SupportView view, std::string publishId, const Backend::Value& config);

    mutable std::mutex m_mutex;
    bool m_installed = false;
    bool m_logging = false;
    std::string m_userId;
    std::string m_userEmail;
    int m_unread = 0;
    std::vector<OpenedSupportView> m_views;
    std::vector<std::string> m_replies;
    int m_replyLoads = 0;
    std::shared_ptr<SupportDeskListener> m_listener;
    std::shared_ptr<SupportDeskServer> m_server;
    PluginThread m_thread;  // last: joined before the state above goes
};

}  // namespace Vantor::Plugins
