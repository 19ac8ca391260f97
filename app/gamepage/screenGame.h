#pragma once
// The game page: the fields the hub fills when it opens a game, and its close operation. The
// slide animations and buttons come with the page itself; until then an opened page counts as
// slid in at once.

#include <string>
#include <vector>

#include "app/catalogue/CatalogueRecords.h"
#include "app/catalogue/InternetImage.h"
#include "app/signin/StandInWidgets.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/video/VideoPlayer.h"

namespace Vantor {

class screenGame : public Engine::Component {
  public:
    using LabelRef = Engine::Ref<Widgets::Label>;
    static void Describe(Engine::FieldSet<screenGame>& f);

    void SetupGameData(const Game* game) { m_gameData = game; }
    const Game* GameData() const { return m_gameData; }
    void backButtonAction(bool animate);
    void OpenScreenshots(int index);

    void OnEnable() override;

    LabelRef topRating, nameGame, nameVideoCategory, nameInfoCategory, developerName, rating,
        appSize, languageList, gameDescription;
    Engine::Ref<InternetImage> icon;
    Engine::Ref<Engine::VideoPlayer> topVideo, videoScreenshots;
    Engine::Ref<Engine::GameObject> screenshotObject;

    std::string gameName, dynamicLink, appIdIOS, urlScheme;
    std::vector<Engine::Ref<Engine::GameObject>> screenshotClonList;
    bool m_animInEnded = false;
    int lastOpenedScreenshot = -1;

  private:
    const Game* m_gameData = nullptr;
};

}  // namespace Vantor
