#pragma once
// The full-screen screenshot viewer of a game page: a video panel and one panel per screenshot,
// with a page dot each. It counts how often each panel became the selected one and how often the
// sound was switched, and reports both when it closes.

#include <map>
#include <vector>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/GameObject.h"

namespace Vantor::Engine {
class VideoPlayer;
}

namespace Vantor {

class screenGameScreenshots : public Engine::Component {
  public:
    static constexpr const char* kTogglePath = "content/pf_dots_screenshots";
    static constexpr int kReportedPanels = 11;

    static void Describe(Engine::FieldSet<screenGameScreenshots>& f);

    // Closes the viewer and shows the page it was opened from again (the flag has no effect).
    void backButtonAction(bool animate);
    void updateAudioToggleAnalytic(bool set);

    // The holder of the page dots, one toggle per panel.
    Engine::GameObject* ToggleParent();
    // The panel of the first dot that is on, or -1.
    int SelectedPanel();
    int PanelCount() const { return static_cast<int>(m_toogleDict.size()); }

    void Start() override;
    void OnEnable() override;
    void Update() override;
    void OnDisable() override;

    Engine::Ref<Engine::GameObject> parentScreen;
    Engine::Ref<Engine::GameObject> backButton;
    Engine::Ref<Engine::VideoPlayer> videoScreenshots;
    Engine::Ref<Engine::GameObject> screenshotZoomItem;
    Engine::Ref<Engine::GameObject> screenshotDotItem;

    std::vector<Engine::Ref<Engine::GameObject>> screenshotZoomClonList;
    Engine::Ref<Engine::GameObject> toggleParent;
    std::map<int, int> m_toogleDict;
    bool m_toogleDict_is_Initialized = false;
    int selectedScreenshot = -1;
    int audio_toggle_on = 0;
    int audio_toggle_off = 0;

  private:
    void BuildCounts();
    void SendReport();

    Engine::Subscription m_backClick;  // the back button's listener, gone with the viewer
};

}  // namespace Vantor
