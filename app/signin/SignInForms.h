#pragma once
// Small pieces the sign-in forms share: the address pattern of the login and sign-up fields,
// valid/invalid marks, buttons refreshed without their fade, analytics shortcuts and the busy
// state of a form whose request is running.

#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/TextGraphic.h"

namespace Vantor {

class errorNotification;
class mainMenu;

namespace SignInForms {

// The forms' own address test (stricter than a mail header's): dot-separated runs of
// a-z 0-9 !#$%&'*+/=?^_`{|}~- before "@", then two or more dot-separated labels that start and
// end with a letter or digit; letter case ignored.
bool IsValidAddress(std::string_view text);

void SetShown(const Engine::Ref<Engine::GameObject>& object, bool shown);
// Tick shown for true, cross for false, neither for unset.
void ShowMarks(const Engine::Ref<Engine::GameObject>& tick,
               const Engine::Ref<Engine::GameObject>& cross, std::optional<bool> valid);
// Sets a button's interactable flag; with `instant`, without the tint's fade.
void SetInteractable(const Engine::Ref<Engine::Button>& button, bool interactable,
                     bool instant = false);
void SetText(const Engine::Ref<Engine::TextGraphic>& label, const std::string& text);

void ScreenView(const std::string& name);
template <class Record>
void Emit(Record record);

// Sends element_interaction for an input field's begin or end of editing.
void SendEditInteraction(const std::string& screen, const std::string& elementId,
                         const std::string& action, std::string_view reason);

mainMenu* Menu();
errorNotification* Banner();
void ShowSpinningWheel(bool show);
int IsGateActive();
int PreviouslyLogged();
void OpenUrl(const std::string& url);
std::string Translate(const std::string& term);

}  // namespace SignInForms
}  // namespace Vantor

#include "app/analytics/AnalyticsManager.h"

template <class Record>
void Vantor::SignInForms::Emit(Record record) {
    if (auto* analytics = AnalyticsManager::Instance()) analytics->EmitEvent(std::move(record));
}
