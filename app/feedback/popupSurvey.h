#pragma once
// The survey invitation over the hub: accepting opens the studio's survey through the survey
// plug-in, declining closes; either way the choice is reported when the popup hides. While it is
// open the hub holds back its deep-link actions.
//
// Threading: main thread.

#include <optional>
#include <string>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/ui/Button.h"

namespace Vantor {

class popupSurvey : public Engine::Component {
  public:
    static constexpr const char* kSurveyId = "HXSKSF2";

    static void Describe(Engine::FieldSet<popupSurvey>& f);
    // On Android asks "com.vantor.SurveySupport.takeSurvey" with the signed-in address (null when
    // nobody is signed in) and `surveyId`; elsewhere nothing. False when the plug-in refused.
    bool showSurvey(const std::string& surveyId) const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    void StartSurvey();
    void ClosePopup();
    const std::optional<std::string>& action() const { return m_action; }

    Engine::Ref<Engine::Button> startSurvey;
    Engine::Ref<Engine::Button> closePopup;

  private:
    Engine::Subscriptions m_listening;  // its widgets' listeners, gone with it
    std::optional<std::string> m_action;
};

}  // namespace Vantor
