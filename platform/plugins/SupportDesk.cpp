#include "platform/plugins/SupportDesk.h"

#include <nlohmann/json.hpp>

#include "platform/engine/core/Log.h"

namespace Vantor::Plugins {

namespace {

// A null, missing or non-text field reads as "", which is how a null userEmail or userId arrives.
std::string TextOrEmpty(const nlohmann::json& j, const char* key) {
    if (!j.is_object()) return {};
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

SupportDesk::SupportDesk() = default;
SupportDesk::SupportDesk(std::shared_ptr<SupportDeskServer> server) : m_server(std::move(server)) {}
// Posted work uses this object's members, so the queue is drained before any of them is destroyed.
SupportDesk::~SupportDesk() {
    m_thread.Stop();
}

bool SupportDesk::IsValidPlatformId(const std::string& id) {
    if (id.size() != 52) return false;
    // The tail starts at index 52 - 33 = 19. Within it, 0 to 16 are digits, 17 is the dash and 18
    // to 32 are hex digits; upper-case hex is refused.
    const std::string tail = id.substr(id.size() - 33);  // 17 digits, "-", 15 hex digits
    for (size_t i = 0; i < 17; ++i) {
        if (tail[i] < '0' || tail[i] > '9') return false;
    }
    if (tail[17] != '-') return false;
    for (size_t i = 18; i < tail.size(); ++i) {
        const char c = tail[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

bool SupportDesk::Install(const std::string& platformId, const std::string& domain,
                          const Backend::Value& config) {
    if (!IsValidPlatformId(platformId) || domain.empty()) {
        Engine::Log::Warning("SupportDesk: install refused: malformed platform id or domain");
        return false;
    }
    const std::lock_guard lock(m_mutex);
    m_installed = true;
    // A config that is not an object yields end(), so the next line leaves logging off without
    // dereferencing it.
    const auto logging = config.is_object() ? config.find("enableLogging") : config.end();
    m_logging = logging != config.end() && logging->is_boolean() && logging->get<bool>();
    if (m_logging) Engine::Log::Debug("SupportDesk: installed for " + domain);
    return true;
}

bool SupportDesk::IsInstalled() const {
    const std::lock_guard lock(m_mutex);
    return m_installed;
}

// A count request already queued reads m_listener when it runs, so its event goes to the new
// listener.
void SupportDesk::SetEventsListener(std::shared_ptr<SupportDeskListener> listener) {
    const std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
}

// Both fields are replaced together: an identity with only a userId clears the earlier email. One
// that is not an object leaves the old login in place, answers false and reports the reason later
// on the plug-in thread.
bool SupportDesk::Login(const Backend::Value& identity) {
    std::shared_ptr<SupportDeskListener> listener;
    std::string failure;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_installed) return false;
        if (!identity.is_object()) {
            failure = "the identity is not a map";
        } else {
            m_userEmail = TextOrEmpty(identity, "userEmail");
            m_userId = TextOrEmpty(identity, "userId");
        }
        listener = m_listener;
    }
    if (!failure.empty()) {
        if (listener) {
            m_thread.Post([listener, failure] { listener->AuthenticationFailed(failure); });
        }
        return false;
    }
    return true;
}

void SupportDesk::RequestUnreadMessageCount(bool fetchFromServer) {
    {
        const std::lock_guard lock(m_mutex);
        if (!m_installed || !m_listener) return;
    }
    // Login and listener are read when the work runs, not when it is posted. The lock is released
    // around the server call, which may block, and taken again to store the result.
    m_thread.Post([this, fetchFromServer] {
        std::string userId, userEmail;
        std::shared_ptr<SupportDeskServer> server;
        {
            const std::lock_guard lock(m_mutex);
            userId = m_userId;
            userEmail = m_userEmail;
            server = fetchFromServer ? m_server : nullptr;
        }
        // With a local count of 3, a server answer of 5 is stored and sent as count 5, fromCache
        // false. With no server, no fetch or no answer, 3 is sent with fromCache true.
        const auto fetched = server ? server->UnreadReplies(userId, userEmail) : std::nullopt;
        std::shared_ptr<SupportDeskListener> listener;
        int count = 0;
        {
            const std::lock_guard lock(m_mutex);
            if (fetched) m_unread = *fetched;
            count = m_unread;
            listener = m_listener;
        }
        if (!listener) return;
        listener->HandleEvent("receivedUnreadMessageCount",
                              nlohmann::json{{"count", count}, {"fromCache", !fetched}});
    });
}

bool SupportDesk::Open(SupportView view, std::string publishId, const Backend::Value& config) {
    const std::lock_guard lock(m_mutex);
    if (!m_installed) return false;
    m_views.push_back({view, std::move(publishId), config.dump()});
    if (view == SupportView::Conversation) {
        m_unread = 0;
        if (m_server) {
            // The replies are read before they are marked seen, as the conversation shows them.
            m_thread.Post([this, server = m_server, userId = m_userId, userEmail = m_userEmail] {
                auto replies = server->Replies(userId, userEmail);
                {
                    const std::lock_guard loaded(m_mutex);
                    if (replies) m_replies = std::move(*replies);
                    ++m_replyLoads;
                }
                server->MarkSeen(userId, userEmail);
            });
        }
    }
    return true;
}

std::vector<std::string> SupportDesk::ConversationReplies() const {
    const std::lock_guard lock(m_mutex);
    return m_replies;
}

int SupportDesk::ConversationLoads() const {
    const std::lock_guard lock(m_mutex);
    return m_replyLoads;
}

bool SupportDesk::ShowFAQs(const Backend::Value& config) {
    return Open(SupportView::FaqList, {}, config);
}

bool SupportDesk::ShowSingleFAQ(const std::string& publishId, const Backend::Value& config) {
    if (publishId.empty()) return false;
    return Open(SupportView::FaqArticle, publishId, config);
}

bool SupportDesk::ShowConversation(const Backend::Value& config) {
    return Open(SupportView::Conversation, {}, config);
}

std::vector<OpenedSupportView> SupportDesk::OpenedViews() const {
    const std::lock_guard lock(m_mutex);
    return m_views;
}

std::string SupportDesk::LoggedInUserId() const {
    const std::lock_guard lock(m_mutex);
    return m_userId;
}

// Raises the local count only; a count fetched from the server later overwrites it.
void SupportDesk::AddAgentReply() {
    const std::lock_guard lock(m_mutex);
    ++m_unread;
}

}  // namespace Vantor::Plugins
