/*
 * Implements the widgets' small state machines, driven by the component callbacks and engine time.
 * Labels translate their term in Awake, the animator and the clip restart in OnEnable and advance
 * in Update, and the carousel and button report through events. Two pieces of state are shared
 * outside the components: the term resolver and the frame of the last back press.
 */
#include "app/signin/StandInWidgets.h"

#include <algorithm>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Time.h"

namespace Vantor::Widgets {

namespace {
std::function<std::string(const std::string&)>& Resolver() {
    // A function-local static is built on first use, so the resolver can be set from another
    // file's static initialisation.
    static std::function<std::string(const std::string&)> resolver;
    return resolver;
}
}  // namespace

// Members of Label are cast to members of T, so one field list serves both Label and
// RichTextLabel.
template <class T>
void Label::DescribeLabel(FieldSet<T>& f) {
    f.Field("term", static_cast<Term T::*>(&Label::term))
        .Field("text", static_cast<std::string T::*>(&Label::m_text))
        .Field("fontSize", static_cast<float T::*>(&Label::fontSize))
        .Field("color", static_cast<Color T::*>(&Label::color))
        .Field("alignment", static_cast<std::string T::*>(&Label::alignment));
}

void Label::Describe(FieldSet<Label>& f) {
    DescribeLabel(f);
}

void Label::SetTermResolver(std::function<std::string(const std::string&)> resolver) {
    Resolver() = std::move(resolver);
}

void Label::Awake() {
    // Without a key or a resolver, the text loaded from the scene stays. The resolver must
    // therefore be set before a label wakes.
    if (!term.key.empty() && Resolver()) m_text = Resolver()(term.key);
}

void RichTextLabel::Describe(FieldSet<RichTextLabel>& f) {
    DescribeLabel(f);
}

void Image::Describe(FieldSet<Image>& f) {
    f.Field("color", &Image::color).Field("sprite", &Image::sprite);
}

void Button::Describe(FieldSet<Button>& f) {
    f.Field("interactable", &Button::interactable);
}

bool Button::Click() {
    if (!interactable || !IsActiveAndEnabled()) return false;
    onClick.Invoke();
    return true;
}

void Toggle::Describe(FieldSet<Toggle>& f) {
    f.Field("isOn", &Toggle::isOn);
}

void ScrollSnap::Describe(FieldSet<ScrollSnap>& f) {
    f.Field("panels", &ScrollSnap::panels).Field("toggles", &ScrollSnap::toggles);
}

int ScrollSnap::PanelCount() const {
    return static_cast<int>(panels.size());
}

void ScrollSnap::GoToPanel(int index) {
    if (index < 0 || index >= PanelCount()) return;
    const int previous = m_current;
    // Stored before the event is raised, so a listener that asks CurrentPanel gets the new index.
    // Centring the current panel again still raises the event, with both arguments equal.
    m_current = index;
    for (size_t i = 0; i < panels.size(); ++i)
        if (panels[i]) panels[i]->SetActive(static_cast<int>(i) == index);
    for (size_t i = 0; i < toggles.size(); ++i)
        if (toggles[i]) toggles[i]->isOn = static_cast<int>(i) == index;
    onPanelCentered.Invoke(index, previous);
}

void Animator::Describe(FieldSet<Animator>& f) {
    f.Field("stateNames", &Animator::stateNames)
        .Field("stateLengths", &Animator::stateLengths)
        .Field("stateNext", &Animator::stateNext)
        .Field("defaultState", &Animator::defaultState);
}

int Animator::IndexOf(std::string_view name) const {
    const auto it = std::find(stateNames.begin(), stateNames.end(), name);
    return it == stateNames.end() ? -1 : static_cast<int>(it - stateNames.begin());
}

void Animator::Play(std::string_view state, int /*layer*/, float normalizedTime) {
    // An unknown name gives -1, which stops Update and makes the state query return an empty name.
    m_state = IndexOf(state);
    m_normalizedTime = normalizedTime;
}

Animator::StateInfo Animator::GetCurrentAnimatorStateInfo(int /*layer*/) const {
    if (m_state < 0) return {};
    return {stateNames[static_cast<size_t>(m_state)], m_normalizedTime};
}

void Animator::OnEnable() {
    // Showing the object restarts its graph, as an animator does when its object is enabled.
    Play(defaultState);
}

void Animator::Update() {
    if (m_state < 0) return;
    const auto index = static_cast<size_t>(m_state);
    const float length = index < stateLengths.size() ? stateLengths[index] : 1.0f;
    // Time is kept as a fraction of the state's length: with 2 seconds and a 0.5 second frame it
    // grows by 0.25. A length of zero or less ends the state in one update, and a state without a
    // listed length lasts one second.
    m_normalizedTime += length > 0 ? Engine::Time::deltaTime() / length : 1.0f;
    if (m_normalizedTime < 1) return;
    const std::string next = index < stateNext.size() ? stateNext[index] : std::string{};
    // The next state starts at 0, dropping any overshoot. With no known next state the current one
    // is held and its time keeps growing past 1, so callers should test for at least 1.
    if (!next.empty() && IndexOf(next) >= 0) Play(next);
}

void IntroClip::Describe(FieldSet<IntroClip>& f) {
    f.Field("url", &IntroClip::url)
        .Field("length", &IntroClip::length)
        .Field("preparable", &IntroClip::preparable)
        .Field("playOnAwake", &IntroClip::playOnAwake)
        .Field("renderToMainCamera", &IntroClip::renderToMainCamera);
}

void IntroClip::Prepare() {
    if (preparable) m_prepared = true;
}

void IntroClip::Play() {
    if (m_playing) return;  // as a player does: Play while playing keeps going
    if (!m_prepared) Prepare();
    // A clip that cannot be prepared stays stopped, so IsPlaying remains false and a caller
    // waiting on it is not held up.
    if (!m_prepared) return;
    m_position = 0;
    m_playing = true;
}

void IntroClip::OnEnable() {
    if (playOnAwake) Play();
}

void IntroClip::OnDisable() {
    m_playing = false;
    // Hiding drops the preparation too, so the next Play prepares again and starts from position
    // 0.
    m_prepared = false;
}

void IntroClip::Update() {
    if (!m_playing) return;
    // Unscaled time keeps the clip running when game time is slowed or stopped.
    m_position += Engine::Time::unscaledDeltaTime();
    if (m_position >= length) m_playing = false;
}

namespace {
int64_t& BackKeyFrame() {
    // Starts at -1 so that no frame counts as pressed before the first Press.
    static int64_t frame = -1;
    return frame;
}
}  // namespace

void BackKey::Press() {
    // Aimed at the next frame so that every Update in it sees the key, whatever their order.
    // Pressed in frame 10, it reads true throughout frame 11 and false from frame 12.
    BackKeyFrame() = Engine::Time::frameCount() + 1;
}

bool BackKey::PressedThisFrame() {
    return BackKeyFrame() == Engine::Time::frameCount();
}

void RegisterStandInWidgets(Engine::ComponentRegistry& registry) {
    registry.Register<Label>("Label");
    registry.Register<RichTextLabel>("RichTextLabel");
    registry.Register<Image>("Image");
    registry.Register<Button>("Button");
    registry.Register<Toggle>("Toggle");
    registry.Register<ScrollSnap>("ScrollSnap");
    registry.Register<Animator>("Animator");
    registry.Register<IntroClip>("IntroClip");
}

}  // namespace Vantor::Widgets
