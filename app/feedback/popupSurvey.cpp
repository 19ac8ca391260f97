/*
 * Offers a survey and reports how the popup was left. Both buttons and the back key store an
 * action and then deactivate the object; OnDisable reads that action for the analytics event and
 * releases the hub flag raised in OnEnable. The survey itself is opened through a Java call on
 * Android.
 */
#include "app/feedback/popupSurvey.h"

#include "app/analytics/AnalyticsEvents.h"
#include "app/analytics/AnalyticsManager.h"
#include "app/catalogue/hubScreen.h"
#include "app/core/AppDependencies.h"
#include "app/core/AppServices.h"
#include "app/core/zirivaDadoSystem.h"
#include "platform/engine/bridge/JavaBridge.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/services/Device.h"

namespace Vantor {

namespace {

constexpr const char* kSurveyClass = "com.vantor.SurveySupport";

void SetHubPopupFlag(bool set) {
    if (auto* hub = hubScreen::Instance()) hub->SetupPopupEnabled(set);
}

}  // namespace

void popupSurvey::Describe(Engine::FieldSet<popupSurvey>& f) {
    f.Field("startSurvey", &popupSurvey::startSurvey).Field("closePopup", &popupSurvey::closePopup);
}

bool popupSurvey::showSurvey(const std::string& surveyId) const {
    auto* system = zirivaDadoSystem::Instance();
    const auto* device = runtime().Find<Engine::Device>();
    // True here means nothing went wrong, not that a survey opened: other platforms, a missing
    // system and a missing device all end this way.
    if (!system || !device || device->Platform() != Engine::RuntimePlatform::Android) return true;
    const auto& bridge = AppServices::Of(*system).bridge;
    // On Android a missing bridge counts as a failure, as does a failed call below.
    if (!bridge) return false;
    const auto answer =
        bridge->CallStatic<void>(kSurveyClass, "takeSurvey", system->getUserEmail(), surveyId);
    if (!answer) {
        Engine::Log::Error("takeSurvey failed: " + answer.Error());
        return false;
    }
    return true;
}

void popupSurvey::Awake() {
    if (startSurvey) m_listening += startSurvey->onClick.Subscribe([this] { StartSurvey(); });
    if (closePopup) m_listening += closePopup->onClick.Subscribe([this] { ClosePopup(); });
}

void popupSurvey::OnEnable() {
    SetHubPopupFlag(true);
}

void popupSurvey::OnDisable() {
    // Pairs with OnEnable: the hub stays flagged for as long as the popup is active, however it
    // gets hidden.
    SetHubPopupFlag(false);
    popup_survey event;
    // Empty when the popup is hidden before any choice was made.
    event.option = m_action.value_or("");
    event.src = "popup";
    event.is_user_validated = runtime().Require<UserStatus>().IsUserValidated() ? 1 : 0;
    if (auto* analytics = AnalyticsManager::Instance()) analytics->EmitEvent(std::move(event));
}

void popupSurvey::Update() {
    if (AppServices::BackKeyPressedThisFrame(*this)) ClosePopup();
}

void popupSurvey::StartSurvey() {
    // Must be set before SetActive(false), because hiding leads to OnDisable, which reports it.
    // The popup closes whether or not the survey could be opened.
    m_action = "startSurvey";
    showSurvey(kSurveyId);
    gameObject().SetActive(false);
}

void popupSurvey::ClosePopup() {
    m_action = "closePopup";
    gameObject().SetActive(false);
}

}  // namespace Vantor
