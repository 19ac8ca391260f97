/*
 * Runs the full-size screenshot viewer and counts how often each panel is seen. The dots are the
 * source of truth: Update reads which toggle is on and adds to that panel's count when the
 * selection changes. Enabling hides the parent screen and starts fresh panel counts; back sends
 * them in one report, hides the viewer and shows the parent again. The page must fill the viewer
 * before activating it.
 */
#include "app/gamepage/screenGameScreenshots.h"

#include <array>

#include "app/analytics/AnalyticsEvents.h"
#include "app/analytics/AnalyticsManager.h"
#include "app/core/AppServices.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/gamepage/GamePageHost.h"
#include "app/gamepage/GamePageLinks.h"
#include "app/gamepage/screenGame.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Toggle.h"
#include "platform/engine/video/VideoPlayer.h"

namespace Vantor {

void screenGameScreenshots::Describe(Engine::FieldSet<screenGameScreenshots>& f) {
    f.Field("parentScreen", &screenGameScreenshots::parentScreen);
    f.Field("backButton", &screenGameScreenshots::backButton);
    f.Field("videoScreenshots", &screenGameScreenshots::videoScreenshots);
    f.Field("screenshotZoomItem", &screenGameScreenshots::screenshotZoomItem);
    f.Field("screenshotDotItem", &screenGameScreenshots::screenshotDotItem);
}

// Remembers the object once found; while it is not found, each call searches again.
Engine::GameObject* screenGameScreenshots::ToggleParent() {
    if (!toggleParent) toggleParent = gameObject().Find(kTogglePath);
    return toggleParent.Get();
}

// Gives the position of the first toggle that is on, inactive ones included, or -1 when none is on
// or the parent is missing.
int screenGameScreenshots::SelectedPanel() {
    auto* parent = ToggleParent();
    if (!parent) return -1;
    const auto toggles = parent->GetComponentsInChildren<Engine::Toggle>(true);
    for (size_t i = 0; i < toggles.size(); ++i)
        if (toggles[i]->isOn()) return static_cast<int>(i);
    return -1;
}

// Three dots give keys 0, 1 and 2, each at zero. Update adds only to existing keys, so a selection
// of -1 is never counted.
void screenGameScreenshots::BuildCounts() {
    m_toogleDict.clear();
    if (auto* parent = ToggleParent()) {
        const auto count = parent->GetComponentsInChildren<Engine::Toggle>(true).size();
        for (size_t i = 0; i < count; ++i) m_toogleDict[static_cast<int>(i)] = 0;
    }
    m_toogleDict_is_Initialized = true;
}

void screenGameScreenshots::Start() {
    if (auto* button =
            backButton ? backButton->GetComponentInChildren<Engine::Button>(true) : nullptr) {
        m_backClick = button->onClick.Subscribe([this] { backButtonAction(true); });
    }
    selectedScreenshot = -1;
    BuildCounts();
}

void screenGameScreenshots::OnEnable() {
    AnalyticsManager::Instance()->SetCurrentScreen(gameObject().name());
    if (parentScreen) parentScreen->SetActive(false);
    // The number of dots changes with the game, so the keys are rebuilt. Until Start has built
    // them once, this is left to Start.
    if (m_toogleDict_is_Initialized) BuildCounts();
    // Each opening counts the panel it opens at, even the one the last opening closed on.
    selectedScreenshot = -1;
}

void screenGameScreenshots::Update() {
    auto* hub = GamePageHost::Find();
    if (AppServices::BackKeyPressedThisFrame(*this) && !(hub && hub->IsPopupEnabled())) {
        backButtonAction(true);
        // The closing frame must not add to counts that were just reported.
        return;
    }
    const int selected = SelectedPanel();
    // Staying on a panel counts once. Opening at 2, moving to 3 and back gives panel 2 two views
    // and panel 3 one.
    if (selected == selectedScreenshot) return;
    selectedScreenshot = selected;
    if (const auto it = m_toogleDict.find(selected); it != m_toogleDict.end()) ++it->second;
}

// The report goes first, while the counts are complete. Hiding the viewer then runs OnDisable,
// which removes the copies.
void screenGameScreenshots::backButtonAction(bool /*animate*/) {
    SendReport();
    gameObject().SetActive(false);
    if (parentScreen) parentScreen->SetActive(true);
}

void screenGameScreenshots::SendReport() {
    // Returning here keeps the counts, so the audio switches carry over to the next report.
    if (!zirivaDadoSystem::Instance()) return;
    screenshot_seen report;
    const auto* page = parentScreen ? parentScreen->GetComponent<screenGame>() : nullptr;
    report.game_name = page ? page->gameName : "";
    const std::array<std::int32_t screenshot_seen::*, kReportedPanels> panels = {
        &screenshot_seen::screenshot_0, &screenshot_seen::screenshot_1,
        &screenshot_seen::screenshot_2, &screenshot_seen::screenshot_3,
        &screenshot_seen::screenshot_4, &screenshot_seen::screenshot_5,
        &screenshot_seen::screenshot_6, &screenshot_seen::screenshot_7,
        &screenshot_seen::screenshot_8, &screenshot_seen::screenshot_9,
        &screenshot_seen::screenshot_10};
    // The panel index picks the report field. Panels from kReportedPanels upwards have no field
    // and are left out.
    for (const auto& [panel, count] : m_toogleDict)
        if (panel >= 0 && panel < kReportedPanels) report.*panels[panel] = count;
    report.total_number_of_screenshots = PanelCount();
    report.video_audio_toogle_on = audio_toggle_on;
    report.video_audio_toogle_off = audio_toggle_off;
    report.is_user_validated = GamePage::IsUserValidated(*this) ? 1 : 0;
    AnalyticsManager::Instance()->EmitEvent(std::move(report));
    for (auto& entry : m_toogleDict) entry.second = 0;
    audio_toggle_on = 0;
    audio_toggle_off = 0;
}

// Only copies are destroyed; the original panel and dot remain as templates for the next game.
void screenGameScreenshots::OnDisable() {
    for (auto& clone : screenshotZoomClonList)
        if (clone) runtime().Destroy(clone.Get());
    screenshotZoomClonList.clear();
}

void screenGameScreenshots::updateAudioToggleAnalytic(bool set) {
    if (set)
        ++audio_toggle_on;
    else
        ++audio_toggle_off;
}

}  // namespace Vantor
