/*
 * Keeps a text with caret and anchor in code points and sends typed and erased edits down one
 * path. Insert and Erase build a candidate frame, Commit lets the filter change it and raises
 * onValueChanged, and Apply cuts, clamps, stores and refreshes the display. Text set from code
 * enters at Apply, so it skips the content type and the filter. The selected object belongs to the
 * EventSystem: the field asks it for a change, and m_focused changes only in OnSelect and
 * OnDeselect.
 */
#include "platform/engine/ui/InputField.h"

#include <algorithm>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/Utf8.h"

namespace Vantor::Engine {

namespace {

bool IsDigit(char32_t c) {
    return c >= '0' && c <= '9';
}
bool IsAsciiLetter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsSpace(char32_t c) {
    return c == ' ' || c == 0xA0 || c == 0x3000;
}

int Length(const std::string& text) {
    return static_cast<int>(Utf8::Length(text));
}

// Causes without a begin reason of their own, such as KeyboardDone, count as programmatic.
BeginEditReason BeginReason(SelectionCause cause) {
    switch (cause) {
        case SelectionCause::User: return BeginEditReason::UserSelect;
        case SelectionCause::KeyboardNext: return BeginEditReason::KeyboardNext;
        default: return BeginEditReason::ProgrammaticSelect;
    }
}

EndEditReason EndReason(SelectionCause cause) {
    switch (cause) {
        case SelectionCause::User: return EndEditReason::UserDeselect;
        case SelectionCause::KeyboardDone: return EndEditReason::KeyboardDone;
        case SelectionCause::KeyboardCancel: return EndEditReason::KeyboardCancel;
        case SelectionCause::KeyboardNext: return EndEditReason::KeyboardNext;
        case SelectionCause::Programmatic: return EndEditReason::ProgrammaticDeselect;
    }
    return EndEditReason::ProgrammaticDeselect;
}

}  // namespace

void InputField::Awake() {
    Selectable::Awake();
    // Runs the scene's text through the character limit and puts the caret at its end, without
    // raising onValueChanged.
    Apply({m_text, Length(m_text), Length(m_text)});
}

void InputField::OnEnable() {
    Selectable::OnEnable();
    RefreshDisplay();
}

void InputField::OnDisable() {
    Deselect();
    Selectable::OnDisable();
}

void InputField::SetText(std::string value) {
    // Compared after the cut: with limit 3 and text abc, setting abcd keeps abc and raises
    // nothing.
    const std::string before = m_text;
    SetTextWithoutNotify(std::move(value));
    if (m_text != before) onValueChanged.Invoke(m_text);
}

void InputField::SetTextWithoutNotify(std::string value) {
    const int length = Length(value);
    Apply({std::move(value), length, length});
}

void InputField::SetSelection(int anchor, int caret) {
    const int length = Length(m_text);
    m_anchor = std::clamp(anchor, 0, length);
    m_caret = std::clamp(caret, 0, length);
}

std::string InputField::DisplayText() const {
    if (contentType == ContentType::Password || contentType == ContentType::Pin)
        return std::string(Utf8::Length(m_text), '*');
    return m_text;
}

void InputField::Select() {
    if (!IsActiveAndEnabled() || !IsInteractable()) return;
    EventSystem::For(runtime()).SetSelected(&gameObject(), SelectionCause::Programmatic);
}

void InputField::Deselect() {
    EventSystem& events = EventSystem::For(runtime());
    if (events.currentSelected() == &gameObject()) events.SetSelected(nullptr, SelectionCause::Programmatic);
}

void InputField::OnPointerDown(PointerEventData& data) {
    Selectable::OnPointerDown(data);
    if (IsInteractable() && !m_focused)
        EventSystem::For(runtime()).SetSelected(&gameObject(), SelectionCause::User);
}

void InputField::OnSelect(SelectionCause cause) {
    if (m_focused) return;
    // Set before the event so that listeners see the field as focused; the check above makes a
    // repeated call do nothing.
    m_focused = true;
    m_caret = m_anchor = Length(m_text);
    onBeginEdit.Invoke(m_text, BeginReason(cause));
}

void InputField::OnDeselect(SelectionCause cause) {
    if (!m_focused) return;
    // Cleared before the event, so a listener that calls back in finds editing over, and a second
    // call raises no second onEndEdit.
    m_focused = false;
    m_anchor = m_caret;
    onEndEdit.Invoke(m_text, EndReason(cause));
}

void InputField::OnTextInput(std::string_view utf8) {
    for (const char32_t cp : Utf8::Decode(utf8)) {
        if (!m_focused) return;  // a listener may have ended editing
        Insert(cp);
    }
}

void InputField::OnSpecialKey(SpecialKey key) {
    if (!m_focused) return;
    onSpecialKey.Invoke(key);
    // A listener that ended editing also cancels the key's own action.
    if (!m_focused) return;
    switch (key) {
        case SpecialKey::Backspace: Erase(-1); break;
        case SpecialKey::Delete: Erase(1); break;
        case SpecialKey::Left: MoveCaret(m_caret - 1); break;
        case SpecialKey::Right: MoveCaret(m_caret + 1); break;
        case SpecialKey::Home: MoveCaret(0); break;
        case SpecialKey::End: MoveCaret(Length(m_text)); break;
        case SpecialKey::Enter: MoveFocus(nullptr, SelectionCause::KeyboardDone); break;
        case SpecialKey::Escape: MoveFocus(nullptr, SelectionCause::KeyboardCancel); break;
        case SpecialKey::Tab: {
            InputField* next = nextField.Get();
            const bool usable = next && next->IsActiveAndEnabled() && next->IsInteractable();
            // With no usable next field Tab still ends editing, with the KeyboardNext reason.
            MoveFocus(usable ? &next->gameObject() : nullptr, SelectionCause::KeyboardNext);
            break;
        }
    }
}

void InputField::MoveFocus(GameObject* to, SelectionCause cause) {
    EventSystem::For(runtime()).SetSelected(to, cause);
}

// `text` is what remains once the selection is removed, so typing a minus over a selected leading
// minus, or a dot over a selected dot, is allowed.
bool InputField::Accepts(char32_t c, const std::u32string& text, int at) const {
    if (c < 0x20 || c == 0x7F) return false;  // line breaks and controls come as special keys
    const bool leadingMinus = c == '-' && at == 0 && (text.empty() || text.front() != '-');
    switch (contentType) {
        case ContentType::IntegerNumber: return IsDigit(c) || leadingMinus;
        case ContentType::DecimalNumber:
            return IsDigit(c) || leadingMinus || (c == '.' && text.find(U'.') == std::u32string::npos);
        case ContentType::Pin: return IsDigit(c);
        case ContentType::Alphanumeric: return IsDigit(c) || IsAsciiLetter(c);
        case ContentType::EmailAddress: return !IsSpace(c);
        default: return true;
    }
}

void InputField::Insert(char32_t codePoint) {
    std::u32string text = Utf8::Decode(m_text);
    const TextEditFrame current = frame();
    const auto start = static_cast<size_t>(current.SelectionStart());
    // Only this copy loses the selection, so a refused character leaves the field as it was. With
    // limit 4 and text 1234, typing 9 over the selected 23 leaves 14, passes the limit and gives
    // 194 with the caret at 2.
    text.erase(start, static_cast<size_t>(current.SelectionEnd()) - start);
    if (!Accepts(codePoint, text, static_cast<int>(start))) return;
    if (characterLimit > 0 && static_cast<int>(text.size()) >= characterLimit) return;
    text.insert(start, 1, codePoint);
    const int caret = static_cast<int>(start) + 1;
    Commit({Utf8::Encode(text), caret, caret});
}

void InputField::Erase(int direction) {
    std::u32string text = Utf8::Decode(m_text);
    const TextEditFrame current = frame();
    int start = current.SelectionStart();
    int end = current.SelectionEnd();
    // With nothing selected the range grows by one code point in the given direction; at the
    // text's edge it stays empty and nothing is committed, so the filter is not asked.
    if (start == end) {
        if (direction < 0 && start > 0) --start;
        if (direction > 0 && end < static_cast<int>(text.size())) ++end;
    }
    if (start == end) return;
    text.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
    Commit({Utf8::Encode(text), start, start});
}

void InputField::MoveCaret(int to) {
    const TextEditFrame current = frame();
    // A selection collapses to one of its ends instead of moving by one: with anchor 1 and caret
    // 4, Left goes to 1 and Right to 4.
    if (current.caretPosition != current.selectionAnchorPosition)
        to = to < current.caretPosition ? current.SelectionStart() : current.SelectionEnd();
    SetSelection(to, to);
}

void InputField::Commit(TextEditFrame next) {
    // frame() still holds the state before this edit. What the filter returns is cut and clamped
    // by Apply but not checked against the content type.
    if (TextEditFilter* filter = editFilter.Get(); filter && !filter->IsDestroyed())
        next = filter->ProcessTextEditUpdate(next, frame());
    const std::string before = m_text;
    Apply(std::move(next));
    if (m_text != before) onValueChanged.Invoke(m_text);
}

void InputField::Apply(TextEditFrame next) {
    std::u32string text = Utf8::Decode(next.text);
    if (characterLimit > 0 && static_cast<int>(text.size()) > characterLimit) {
        text.resize(static_cast<size_t>(characterLimit));
        next.text = Utf8::Encode(text);
    }
    m_text = std::move(next.text);
    // Counted after the cut, so the positions fit the kept text: abcde with limit 3 and caret 5
    // becomes abc with caret 3.
    const int length = static_cast<int>(text.size());
    m_caret = std::clamp(next.caretPosition, 0, length);
    m_anchor = std::clamp(next.selectionAnchorPosition, 0, length);
    RefreshDisplay();
}

void InputField::RefreshDisplay() {
    if (TextGraphic* label = textComponent.Get()) label->text = DisplayText();
    if (GameObject* hint = placeholder.Get()) hint->SetActive(m_text.empty());
}

}  // namespace Vantor::Engine
