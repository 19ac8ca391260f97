#include "app/host/HostSupportDesk.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "platform/backend/App.h"
#include "platform/backend/Functions.h"
#include "platform/engine/core/Log.h"
#include "platform/plugins/SupportDesk.h"

namespace Vantor {

namespace {

constexpr auto kServerTimeout = std::chrono::seconds(10);

// Blocks the SDK's thread on the backend's answer, as the SDK's own network calls do.
class BackendSupportServer final : public Plugins::SupportDeskServer {
  public:
    std::optional<int> UnreadReplies(const std::string& userId,
                                     const std::string& userEmail) override {
        const auto answer = Call("supportUnreadCount", userId, userEmail);
        if (!answer) return std::nullopt;
        const auto count = answer->find("count");
        if (count == answer->end() || !count->is_number_integer()) return std::nullopt;
        return count->get<int>();
    }
    void MarkSeen(const std::string& userId, const std::string& userEmail) override {
        (void)Call("supportConversationSeen", userId, userEmail);
    }

  private:
    static std::optional<Backend::Value> Call(const char* name, const std::string& userId,
                                              const std::string& userEmail) {
        const auto app = Backend::App::Default();
        if (!app) return std::nullopt;
        const Backend::Value payload = {{"userId", userId}, {"userEmail", userEmail}};
        const auto task = app->GetFunctions().CallAsync(name, payload);
        if (!task.WaitFor(kServerTimeout) || !task.IsCompletedSuccessfully()) {
            Engine::Log::Debug(std::string("SupportDesk: ") + name + " did not answer");
            return std::nullopt;
        }
        const auto& result = task.Result();
        if (!result.is_object()) return std::nullopt;
        return result;
    }
};

class PluginListener final : public Plugins::SupportDeskListener {
  public:
    explicit PluginListener(std::shared_ptr<SupportDeskEvents> events)
        : m_events(std::move(events)) {}
    void HandleEvent(const std::string& name, const Backend::Value& data) override {
        m_events->HandleEvent(name, data);
    }
    void AuthenticationFailed(const std::string& reason) override {
        m_events->AuthenticationFailed(reason);
    }

  private:
    std::shared_ptr<SupportDeskEvents> m_events;
};

class PluginSupportDeskSdk final : public SupportDeskSdk {
  public:
    explicit PluginSupportDeskSdk(std::shared_ptr<Plugins::SupportDesk> desk)
        : m_desk(std::move(desk)) {}
    bool Install(const std::string& platformId, const std::string& domain,
                 const Backend::Value& config) override {
        return m_desk->Install(platformId, domain, config);
    }
    void SetEventsListener(std::shared_ptr<SupportDeskEvents> listener) override {
        m_desk->SetEventsListener(listener ? std::make_shared<PluginListener>(std::move(listener))
                                           : nullptr);
    }
    bool Login(const Backend::Value& identity) override { return m_desk->Login(identity); }
    void RequestUnreadMessageCount(bool fetchFromServer) override {
        m_desk->RequestUnreadMessageCount(fetchFromServer);
    }
    bool ShowFAQs(const Backend::Value& config) override { return m_desk->ShowFAQs(config); }
    bool ShowSingleFAQ(const std::string& publishId, const Backend::Value& config) override {
        return m_desk->ShowSingleFAQ(publishId, config);
    }
    bool ShowConversation(const Backend::Value& config) override {
        return m_desk->ShowConversation(config);
    }

  private:
    std::shared_ptr<Plugins::SupportDesk> m_desk;
};

}  // namespace

std::shared_ptr<Plugins::SupportDesk> MakeDeviceSupportDesk() {
    return std::make_shared<Plugins::SupportDesk>(std::make_shared<BackendSupportServer>());
}

DeviceSupportDeskSource::DeviceSupportDeskSource(std::shared_ptr<Plugins::SupportDesk> desk)
    : m_sdk(desk ? std::make_shared<PluginSupportDeskSdk>(std::move(desk)) : nullptr) {}

}  // namespace Vantor
