/*
 * Checks typed addresses and gives the sign-in forms short ways to reach widgets, analytics, the
 * menu and system services. The address check splits the text at "@" and at dots and then tests
 * each part against ASCII character sets. The other helpers tolerate a missing object, menu or
 * service, so a form can call them without testing first. Nothing is stored here; each call looks
 * up what it needs.
 */
#include "app/signin/SignInForms.h"

#include <cctype>
#include <vector>

#include "app/core/AppServices.h"
#include "app/core/mainMenu.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/signin/errorNotification.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/services/DeviceKit.h"
#include "platform/engine/services/OsActions.h"

namespace Vantor::SignInForms {

namespace {

// The cast matters because std::isalnum is undefined for negative values, and the 0x80 limit keeps
// out letters that a locale might add.
bool IsAtomChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) return u < 0x80;
    return std::string_view("!#$%&'*+/=?^_`{|}~-").find(c) != std::string_view::npos;
}

bool IsLabelChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x80 && (std::isalnum(u) || c == '-');
}

bool IsLetterOrDigit(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x80 && std::isalnum(u);
}

// Splits at dots; false when a part is empty (a leading, trailing or double dot).
bool SplitDots(std::string_view text, std::vector<std::string_view>& parts) {
    // For "a.b" the loop stores "a", moves start to 2, stores "b" and returns true. For "a." start
    // becomes 2, the end of the text, so the next part is empty and the answer is false. The parts
    // are views into `text` and must not outlive it.
    parts.clear();
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        const auto part = text.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part.empty()) return false;
        parts.push_back(part);
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

// A hyphen is allowed inside but not at either end: "a-b" passes, "-ab" does not.
bool IsLabel(std::string_view label) {
    if (label.empty() || !IsLetterOrDigit(label.front()) || !IsLetterOrDigit(label.back()))
        return false;
    for (const char c : label)
        if (!IsLabelChar(c)) return false;
    return true;
}

}  // namespace

bool IsValidAddress(std::string_view text) {
    const size_t at = text.find('@');
    if (at == std::string_view::npos || text.find('@', at + 1) != std::string_view::npos)
        return false;
    std::vector<std::string_view> parts;
    if (!SplitDots(text.substr(0, at), parts)) return false;
    for (const auto part : parts)
        for (const char c : part)
            if (!IsAtomChar(c)) return false;
    if (!SplitDots(text.substr(at + 1), parts) || parts.size() < 2) return false;
    for (const auto label : parts)
        if (!IsLabel(label)) return false;
    return true;
}

void SetShown(const Engine::Ref<Engine::GameObject>& object, bool shown) {
    if (object) object->SetActive(shown);
}

void ShowMarks(const Engine::Ref<Engine::GameObject>& tick,
               const Engine::Ref<Engine::GameObject>& cross, std::optional<bool> valid) {
    SetShown(tick, valid.value_or(false));
    // An unset value hides both marks, which is why has_value() is tested before the value is
    // read.
    SetShown(cross, valid.has_value() && !*valid);
}

void SetInteractable(const Engine::Ref<Engine::Button>& button, bool interactable, bool instant) {
    if (!button) return;
    if (!instant) {
        button->interactable = interactable;
        return;
    }
    // The transition is switched off around the change and then put back; without the last step
    // the button would lose its transition for good.
    const auto transition = button->transition;
    button->SetTransition(Engine::Selectable::Transition::None);
    button->SetInteractable(interactable);
    button->SetTransition(transition);
}

void SetText(const Engine::Ref<Engine::TextGraphic>& label, const std::string& text) {
    if (label) label->text = text;
}

void ScreenView(const std::string& name) {
    if (auto* analytics = AnalyticsManager::Instance()) analytics->SetCurrentScreen(name);
}

void SendEditInteraction(const std::string& screen, const std::string& elementId,
                         const std::string& action, std::string_view reason) {
    zirivaDadoSystem::SendInteractionAnalytics(screen, "input", elementId, action,
                                               std::string(reason));
}

mainMenu* Menu() {
    return mainMenu::Instance();
}

errorNotification* Banner() {
    // Null without a menu, so callers have to accept a missing banner, as SetupLastAuthError does.
    auto* menu = Menu();
    return menu ? menu->errorPopup.Get() : nullptr;
}

void ShowSpinningWheel(bool show) {
    if (auto* menu = Menu()) menu->ShowSpinningWheel(show);
}

int IsGateActive() {
    return zirivaDadoSystem::IsForceRegistration() ? 1 : 0;
}

int PreviouslyLogged() {
    return zirivaDadoSystem::HasBeenPrevioslyLogged() ? 1 : 0;
}

void OpenUrl(const std::string& url) {
    // An empty address is ignored silently, while a missing OS service is reported.
    if (url.empty()) return;
    if (auto* os = Engine::Runtime::FindProvided<Engine::OsActions>())
        os->OpenUrl(url);
    else
        AppServices::MissingService("no OS services to open " + url);
}

std::string Translate(const std::string& term) {
    return zirivaDadoSystem::GetTranslation(term);
}

}  // namespace Vantor::SignInForms
