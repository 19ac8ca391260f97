#pragma once
// A single-line text input field.
//
// Focus: a press on the field, Select() or ActivateInputField() makes it the selected object and
// begins editing; a press elsewhere, Enter, Escape, Tab, Deselect() or hiding the field ends it.
// onBeginEdit and onEndEdit carry the reason (TextInput.h). Tab moves on to `nextField` when set.
//
// Editing: typed characters (one edit each) replace the selection at the caret, filtered by the
// content type and the character limit (0: none). Every edit is then offered to the live filter,
// which sees the new and the previous frame (text, caret, selection) and returns the frame to
// keep. onValueChanged fires when the kept text differs. Special keys are announced on
// onSpecialKey before they act, whatever the text holds (a backspace on an empty field too).
//
// Display: `textComponent` shows the text (masked for passwords and pins); `placeholder` is shown
// while the text is empty. Both are clipped to their rectangles, which are kept `padding` units
// inside the field when the scene stretches them over it. A long text scrolls sideways to keep
// the caret in view; while editing, the caret blinks (visible for the first half of each
// `caretBlinkPeriod` after the last edit or move). Addresses, passwords, pins and numbers read
// left to right whatever the interface's direction; other texts take the direction of their first
// strong letter. A press places the caret at the nearest character boundary; Left and Right move
// it on the screen (in right-to-left text, Left moves forward); a double tap selects the word
// there, a triple tap the whole text. Select all, copy, cut and paste
// use the clipboard of the OsActions the host provides to the runtime (none: they do nothing);
// a masked text is never copied, and pasted text is filtered like typed text. Positions are in
// code points.

#include <string>

#include "platform/engine/ui/Selectable.h"
#include "platform/engine/ui/TextGraphic.h"
#include "platform/engine/ui/TextInput.h"
#include "platform/engine/ui/UiEvent.h"

namespace Vantor::Engine {

// A live text-processing filter attached to a field.
class TextEditFilter : public Component {
  public:
    virtual TextEditFrame ProcessTextEditUpdate(const TextEditFrame& next,
                                                const TextEditFrame& last) = 0;
};

class InputField final : public Selectable,
                         public SelectHandler,
                         public TextInputHandler,
                         public PointerClickHandler {
  public:
    enum class ContentType {
        Standard,
        IntegerNumber,
        DecimalNumber,
        Alphanumeric,
        Name,
        EmailAddress,
        Password,
        Pin
    };

    Ref<TextGraphic> textComponent;
    Ref<GameObject> placeholder;
    int characterLimit = 0;
    ContentType contentType = ContentType::Standard;
    Ref<TextEditFilter> editFilter;
    Ref<InputField> nextField;
    float padding = 20;
    float caretBlinkPeriod = 1.0f;

    UiEvent<const std::string&> onValueChanged;
    UiEvent<const std::string&, BeginEditReason> onBeginEdit;
    UiEvent<const std::string&, EndEditReason> onEndEdit;
    UiEvent<SpecialKey> onSpecialKey;

    static void Describe(FieldSet<InputField>& f) {
        DescribeSelectable(f);
        f.Field("text", &InputField::m_text)
            .Field("textComponent", &InputField::textComponent)
            .Field("placeholder", &InputField::placeholder)
            .Field("characterLimit", &InputField::characterLimit)
            .Field("contentType", &InputField::contentType)
            .Field("editFilter", &InputField::editFilter)
            .Field("nextField", &InputField::nextField)
            .Field("padding", &InputField::padding)
            .Field("caretBlinkPeriod", &InputField::caretBlinkPeriod);
    }

    const std::string& text() const { return m_text; }
    // Sets the text (cut to the character limit), caret at the end; onValueChanged if it changed.
    void SetText(std::string value);
    void SetTextWithoutNotify(std::string value);
    TextEditFrame frame() const { return {m_text, m_caret, m_anchor}; }
    int caretPosition() const { return m_caret; }
    int selectionAnchorPosition() const { return m_anchor; }
    void SetSelection(int anchor, int caret);
    bool isFocused() const { return m_focused; }
    std::string DisplayText() const;

    void Select();
    void ActivateInputField() { Select(); }
    void DeactivateInputField() { Deselect(); }
    void Deselect();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnPointerDown(PointerEventData& data) override;
    // A double tap selects the word under the caret, a triple tap the whole text.
    void OnPointerClick(PointerEventData& data) override;
    void OnSelect(SelectionCause cause) override;
    void OnDeselect(SelectionCause cause) override;
    void OnTextInput(std::string_view utf8) override;
    void OnSpecialKey(SpecialKey key) override;

  private:
    void Insert(char32_t codePoint);
    void Erase(int direction);
    void MoveCaret(int to);
    void Commit(TextEditFrame next);
    void Apply(TextEditFrame next);
    void RefreshDisplay();
    void Inset(GameObject& object) const;
    bool ReadsLeftToRight() const;
    bool MirrorsAlignment(const TextGraphic& label) const;
    // The text's layout in the text component's units, and where its line starts in the box.
    struct Placement;
    Placement Place() const;
    void ScrollToCaret();
    void PlaceCaretAt(Vector2 screenPoint);
    bool Accepts(char32_t codePoint, const std::u32string& text, int at) const;
    void MoveFocus(GameObject* to, SelectionCause cause);
    void CopySelection(bool cut);
    void SelectWordAtCaret();
    void Paste();

    std::string m_text;
    int m_caret = 0;
    int m_anchor = 0;
    bool m_focused = false;
    float m_scrollX = 0;
    double m_blinkStart = 0;
    Vector2 m_lastTap{};
    int m_taps = 0;
};

}  // namespace Vantor::Engine
