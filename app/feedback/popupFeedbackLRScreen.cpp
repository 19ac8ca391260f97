/*
 * Runs the like/dislike popup from opening to sending. Awake finds the buttons and hooks their
 * clicks; showing the popup clears the previous answer. The thumb clicks all go through SetChoice,
 * which keeps the stored choice, the visible thumbs and the OK button in step. Send hands the
 * choice and comment to the app system and blocks further sends until the task has finished. Close
 * reports the closing and hides the object.
 */
#include "app/feedback/popupFeedbackLRScreen.h"

#include "app/analytics/AnalyticsEvents.h"
#include "app/analytics/AnalyticsManager.h"
#include "app/core/AppServices.h"
#include "app/core/mainMenu.h"
#include "app/core/zirivaDadoSystem.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Weak.h"

namespace Vantor {

namespace {

// The layout names the label, not its button, so the search climbs from the label's parent. Null
// when the label is unset or has no button above it.
Engine::Button* ButtonAbove(const Engine::Ref<Engine::RichTextLabel>& text) {
    if (!text) return nullptr;
    auto* parent = text->gameObject().parent();
    return parent ? parent->GetComponentInParent<Engine::Button>() : nullptr;
}

void Show(const Engine::Ref<Engine::Button>& button, bool shown) {
    if (button) button->gameObject().SetActive(shown);
}

// Events are dropped silently when no analytics manager exists.
void Emit(auto event) {
    if (auto* analytics = AnalyticsManager::Instance()) analytics->EmitEvent(std::move(event));
}

}  // namespace

void popupFeedbackLRScreen::Describe(Engine::FieldSet<popupFeedbackLRScreen>& f) {
    f.Field("titleText", &popupFeedbackLRScreen::titleText)
        .Field("infoText", &popupFeedbackLRScreen::infoText)
        .Field("okText", &popupFeedbackLRScreen::okText)
        .Field("cancelText", &popupFeedbackLRScreen::cancelText)
        .Field("closeButton", &popupFeedbackLRScreen::closeButton)
        .Field("likeOff", &popupFeedbackLRScreen::likeOff)
        .Field("likeOn", &popupFeedbackLRScreen::likeOn)
        .Field("dislikeOff", &popupFeedbackLRScreen::dislikeOff)
        .Field("dislikeOn", &popupFeedbackLRScreen::dislikeOn)
        .Field("feedbackText", &popupFeedbackLRScreen::feedbackText);
}

// The listener holds a bare `this`, so its subscription must stay in m_listening, which ends with
// the popup. Missing buttons are skipped, so a layout may leave some out.
void popupFeedbackLRScreen::Hook(Engine::Button* button, void (popupFeedbackLRScreen::*action)()) {
    if (!button) return;
    m_listening += button->onClick.Subscribe([this, action] { (this->*action)(); });
}

void popupFeedbackLRScreen::Awake() {
    // These two must be resolved before they are hooked, and SetChoice needs m_buttonOk later.
    m_buttonOk = ButtonAbove(okText);
    m_buttonCancel = ButtonAbove(cancelText);
    Hook(m_buttonOk.Get(), &popupFeedbackLRScreen::Send);
    Hook(m_buttonCancel.Get(), &popupFeedbackLRScreen::Close);
    Hook(closeButton.Get(), &popupFeedbackLRScreen::Close);
    // An "off" thumb selects its side; an "on" thumb, visible only while selected, takes the
    // choice back.
    Hook(likeOff.Get(), &popupFeedbackLRScreen::ChooseLike);
    Hook(likeOn.Get(), &popupFeedbackLRScreen::ClearChoice);
    Hook(dislikeOff.Get(), &popupFeedbackLRScreen::ChooseDislike);
    Hook(dislikeOn.Get(), &popupFeedbackLRScreen::ClearChoice);
}

void popupFeedbackLRScreen::OnEnable() {
    // Runs at every showing, so an answer left from last time cannot be sent by mistake and OK
    // starts disabled.
    SetChoice(LikeState::None);
    if (feedbackText) feedbackText->SetTextWithoutNotify({});
    Emit(popup_feedback_lr_shown{});
}

void popupFeedbackLRScreen::Update() {
    // The back key is ignored while an answer is being sent.
    if (!m_sending && AppServices::BackKeyPressedThisFrame(*this)) Close();
}

// The one place that changes m_likeState. For Like it shows likeOn and dislikeOff, hides likeOff
// and dislikeOn, and enables OK; for None both "off" thumbs show and OK is disabled.
void popupFeedbackLRScreen::SetChoice(LikeState state) {
    m_likeState = state;
    Show(likeOff, state != LikeState::Like);
    Show(likeOn, state == LikeState::Like);
    Show(dislikeOff, state != LikeState::Dislike);
    Show(dislikeOn, state == LikeState::Dislike);
    if (m_buttonOk) m_buttonOk->SetInteractable(state != LikeState::None);
}

void popupFeedbackLRScreen::ChooseLike() {
    SetChoice(LikeState::Like);
}

void popupFeedbackLRScreen::ChooseDislike() {
    SetChoice(LikeState::Dislike);
}

void popupFeedbackLRScreen::ClearChoice() {
    SetChoice(LikeState::None);
}

void popupFeedbackLRScreen::Send() {
    // A second press while the answer is pending would store the feedback twice.
    if (m_sending || m_likeState == LikeState::None) return;
    auto* system = zirivaDadoSystem::Instance();
    if (!system) return;
    // Set only once the system is known to exist, and before the task starts; an earlier return
    // would otherwise leave the popup blocked.
    m_sending = true;
    if (auto* menu = mainMenu::Instance()) menu->ShowSpinningWheel(true);
    const std::string comment = feedbackText ? feedbackText->text() : std::string();
    // The choice travels as its number, 0 for like and 1 for dislike; None (-1) was turned away
    // above.
    system->SendFeedback(comment, static_cast<int>(m_likeState))
        .ContinueOnMainThread(
            [sent = Engine::BindWeak(*this, [this] { m_sending = false; })](const auto&) mutable {
                if (auto* menu = mainMenu::Instance()) menu->ShowSpinningWheel(false);
                sent();
            });
}

void popupFeedbackLRScreen::Close() {
    // The reason is the same for the cancel button, the close button and the back key.
    popup_feedback_lr_closed event;
    event.closing_reason = "popup_closed";
    Emit(std::move(event));
    gameObject().SetActive(false);
}

}  // namespace Vantor
