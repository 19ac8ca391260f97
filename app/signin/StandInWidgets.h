#pragma once
// Minimal widgets for the sign-in screens until the engine's UI layer lands: a label, an image, a
// button, a toggle, a page-snapping carousel, an animator with named timed states and an intro clip
// player. Each keeps the state the screens read and write, and nothing more (no drawing, no input
// routing); scene files name them by the same type names the engine's widgets will use.

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/ComponentRegistry.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/Math.h"

namespace Vantor::Widgets {

using Engine::Color;
using Engine::FieldSet;
using Engine::Ref;
using Engine::Term;

// Text shown on screen; a scene-set term is translated when the label is first shown.
class Label : public Engine::Component {
  public:
    static void Describe(FieldSet<Label>& f);
    // How terms become text; set once by the app (the app system's translation).
    static void SetTermResolver(std::function<std::string(const std::string&)> resolver);

    const std::string& text() const { return m_text; }
    void SetText(std::string text) { m_text = std::move(text); }
    void Awake() override;

    Term term;
    float fontSize = 36;
    Color color{0.1f, 0.1f, 0.1f, 1};
    std::string alignment = "center";

  protected:
    template <class T>
    static void DescribeLabel(FieldSet<T>& f);
    std::string m_text;
};

// The markup-aware label; the same state as a plain label for the screens.
class RichTextLabel : public Label {
  public:
    static void Describe(FieldSet<RichTextLabel>& f);
};

class Image : public Engine::Component {
  public:
    static void Describe(FieldSet<Image>& f);
    Color color{1, 1, 1, 1};
    std::string sprite;  // content-relative picture, empty for a plain colour
};

class Button : public Engine::Component {
  public:
    static void Describe(FieldSet<Button>& f);
    bool interactable = true;
    Engine::Event<> onClick;
    // Clicks only while interactable and shown, as a touch would.
    bool Click();
};

class Toggle : public Engine::Component {
  public:
    static void Describe(FieldSet<Toggle>& f);
    bool isOn = false;
};

// A horizontal carousel of panels that snaps to one panel, with one page toggle per panel.
class ScrollSnap : public Engine::Component {
  public:
    static void Describe(FieldSet<ScrollSnap>& f);
    int CurrentPanel() const { return m_current; }
    // Centres a panel: raises onPanelCentered(new, previous) and updates the page toggles.
    void GoToPanel(int index);
    int PanelCount() const;

    std::vector<Ref<Engine::GameObject>> panels;
    std::vector<Ref<Toggle>> toggles;
    Engine::Event<int, int> onPanelCentered;

  private:
    int m_current = 0;
};

// Named states that play for a fixed length and then either hold at their end or move on.
class Animator : public Engine::Component {
  public:
    struct StateInfo {
        std::string name;
        float normalizedTime = 0;
        bool IsName(std::string_view n) const { return name == n; }
    };
    static void Describe(FieldSet<Animator>& f);

    void Play(std::string_view state, int layer = 0, float normalizedTime = 0);
    StateInfo GetCurrentAnimatorStateInfo(int layer = 0) const;

    void OnEnable() override;
    void Update() override;

    std::vector<std::string> stateNames;
    std::vector<float> stateLengths;     // seconds
    std::vector<std::string> stateNext;  // state entered at the end; empty holds the end
    std::string defaultState;

  private:
    int IndexOf(std::string_view name) const;
    int m_state = -1;
    float m_normalizedTime = 0;
};

// Plays an intro clip of a known length; `preparable` false stands for a clip that cannot open.
class IntroClip : public Engine::Component {
  public:
    static void Describe(FieldSet<IntroClip>& f);
    void Prepare();
    bool IsPrepared() const { return m_prepared; }
    void Play();
    bool IsPlaying() const { return m_playing; }
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    std::string url;
    float length = 3;
    bool playOnAwake = true;
    bool preparable = true;
    bool renderToMainCamera = false;

  private:
    bool m_prepared = false;
    bool m_playing = false;
    float m_position = 0;
};

// The device back key, pressed for exactly one frame (the next one to run).
struct BackKey {
    static void Press();
    static bool PressedThisFrame();
};

void RegisterStandInWidgets(
    Engine::ComponentRegistry& registry = Engine::ComponentRegistry::Global());

}  // namespace Vantor::Widgets
