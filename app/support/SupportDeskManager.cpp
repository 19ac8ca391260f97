#include "app/support/SupportDeskManager.h"

#include <nlohmann/json.hpp>

#include "app/core/AppServices.h"
#include "app/core/zirivaDadoSystem.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/Singleton.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/services/Device.h"

namespace Vantor {

namespace {

Engine::Ref<SupportDeskManager> s_instance;

// A missing value is sent as JSON null, which keeps it apart from an empty string.
Backend::Value OrNull(const std::optional<std::string>& text) {
    return text ? Backend::Value(*text) : Backend::Value(nullptr);
}

}  // namespace

// Runs on the SDK's thread: it only logs and leaves the count for the main thread.
class SupportDeskManager::Listener final : public SupportDeskEvents {
  public:
    void HandleEvent(const std::string& name, const Backend::Value& data) override {
        if (name != "receivedUnreadMessageCount" || !data.is_object()) return;
        const auto count = data.find("count");
        if (count == data.end() || !count->is_number_integer()) return;
        Engine::Log::Debug("Unread count: " + std::to_string(count->get<long long>()));
        reported.store(static_cast<int>(count->get<long long>()));
        ++reports;
    }
    void AuthenticationFailed(const std::string& reason) override {
        Engine::Log::Debug("Support desk authentication failed: " + reason);
    }

    std::atomic<int> reported{-1};  // -1: nothing new
    std::atomic<int> reports{0};    // one per answered poll, in the order of the polls
};

void SupportDeskManager::Describe(Engine::FieldSet<SupportDeskManager>& f) {
    f.Field("m_unreadMessagePollTimeSeconds", &SupportDeskManager::m_unreadMessagePollTimeSeconds);
}

SupportDeskManager* SupportDeskManager::Instance() {
    return Engine::LiveInstance(s_instance);
}

bool SupportDeskManager::IsInitialised() {
    const auto* manager = Instance();
    return manager && manager->m_isInitialised;
}

void SupportDeskManager::Awake() {
    if (!Engine::ClaimSingleton(*this, s_instance)) {
        m_duplicate = true;
        return;
    }
    Init();
}

void SupportDeskManager::OnDestroy() {
    if (!m_duplicate) Engine::ReleaseSingleton(*this, s_instance);
}

void SupportDeskManager::Init() {
    if (m_isInitialised) return;
    auto* system = zirivaDadoSystem::Instance();
    const auto* device = runtime().Find<Engine::Device>();
    const auto platform = device ? device->Platform() : Engine::RuntimePlatform::Desktop;
    const bool hasSdkPlatform =
        platform == Engine::RuntimePlatform::Android || platform == Engine::RuntimePlatform::IOS;
    if (system && hasSdkPlatform) {
        if (const auto* source = runtime().Find<SupportDeskSdkSource>()) help = source->Sdk();
    }
    if (help) {
        const auto& settings = AppServices::Of(*this).appSettings;
        if (!help->Install(settings.supportDeskPlatformId, settings.supportDeskDomain,
                           Backend::Value{{"enableLogging", true}})) {
            Engine::Log::Error("Support desk not installed: check the platform id and domain");
            help.reset();
        } else {
            m_listener = std::make_shared<Listener>();
            help->SetEventsListener(m_listener);
            help->Login(Backend::Value{{"userEmail", OrNull(system->getUserEmail())},
                                       {"userId", OrNull(system->GetVendorId())}});
        }
    }
    m_isInitialised = true;
}

void SupportDeskManager::Update() {
    if (m_listener) {
        // A poll asked before the conversation was opened answers with the replies it showed.
        if (const int reported = m_listener->reported.exchange(-1);
            reported >= 0 && m_listener->reports.load() > m_pollsBeforeConversation)
            m_unreadMessageCount = reported;
    }
    if (!help || !m_isInitialised) return;
    m_pollTimer -= Engine::Time::unscaledDeltaTime();
    if (m_pollTimer <= 0.0f) {
        m_pollTimer = m_unreadMessagePollTimeSeconds;
        ++m_pollsRequested;
        help->RequestUnreadMessageCount(true);
    }
}

// Built anew for each call, so the pages get the user's current email and vendor id; either can be
// null.
Backend::Value SupportDeskManager::MetadataMap() const {
    auto* system = zirivaDadoSystem::Instance();
    return Backend::Value{
        {"customMetadata",
         {{"emailId", system ? OrNull(system->getUserEmail()) : Backend::Value(nullptr)},
          {"vendorId", system ? OrNull(system->GetVendorId()) : Backend::Value(nullptr)}}}};
}

void SupportDeskManager::ShowFAQS() {
    if (!help) return;
    // With replies waiting, the help entry leads to them, as its label promised.
    if (m_unreadMessageCount > 0) {
        ShowConversation("");
        return;
    }
    help->ShowFAQs(MetadataMap());
}

void SupportDeskManager::ShowFAQByPublishId(const std::string& publishId) {
    if (help) help->ShowSingleFAQ(publishId, MetadataMap());
}

void SupportDeskManager::ShowConversation(const std::string&) {
    if (!help) return;
    // The conversation shows the agents' replies, so none are unread afterwards.
    if (help->ShowConversation(MetadataMap())) {
        ResetUnreadMessageCount();
        m_pollsBeforeConversation = m_pollsRequested;
    }
}

void SupportDeskManager::ResetUnreadMessageCount() {
    m_unreadMessageCount = 0;
}

}  // namespace Vantor
