#include "app/gamepage/GamePageComponents.h"

#include "app/catalogue/hubScreen.h"
#include "app/gamepage/screenGame.h"
#include "app/gamepage/screenGameScreenshots.h"
#include "app/gamepage/videoStream.h"
#include "platform/engine/core/Runtime.h"

namespace Vantor {

void screenGame::Describe(Engine::FieldSet<screenGame>& f) {
    f.Field("topRating", &screenGame::topRating);
    f.Field("nameGame", &screenGame::nameGame);
    f.Field("nameVideoCategory", &screenGame::nameVideoCategory);
    f.Field("nameInfoCategory", &screenGame::nameInfoCategory);
    f.Field("developerName", &screenGame::developerName);
    f.Field("rating", &screenGame::rating);
    f.Field("appSize", &screenGame::appSize);
    f.Field("languageList", &screenGame::languageList);
    f.Field("gameDescription", &screenGame::gameDescription);
    f.Field("icon", &screenGame::icon);
    f.Field("topVideo", &screenGame::topVideo);
    f.Field("videoScreenshots", &screenGame::videoScreenshots);
    f.Field("screenshotObject", &screenGame::screenshotObject);
}

void screenGame::OnEnable() {
    m_animInEnded = true;
}

void screenGame::backButtonAction(bool /*animate*/) {
    if (!m_animInEnded) return;
    auto* hub = hubScreen::Instance();
    if (hub) hub->ShowElement();
    for (auto& clone : screenshotClonList)
        if (clone) runtime().Destroy(clone.Get());
    screenshotClonList.clear();
    m_animInEnded = false;
    gameObject().SetActive(false);
    if (hub) hub->EnableInput();
}

void screenGame::OpenScreenshots(int index) {
    lastOpenedScreenshot = index;
}

void screenGameScreenshots::backButtonAction(bool /*animate*/) {
    gameObject().SetActive(false);
    if (parentScreen) parentScreen->SetActive(true);
}

void RegisterGamePageComponents(Engine::ComponentRegistry& registry) {
    registry.Register<screenGame>("screenGame");
    registry.Register<screenGameScreenshots>("screenGameScreenshots");
    registry.Register<videoStream>("videoStream");
}

}  // namespace Vantor
