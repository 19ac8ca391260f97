/*
 * Holds one line of text with a caret and a selection anchor, and turns pointer, key and clipboard
 * input into edits of it. Typed and pasted characters go through Insert or Erase to Commit, which
 * consults the attached filter; Apply then stores the result and RefreshDisplay passes it to the
 * label and the placeholder. SetText enters at Apply, so it meets the character limit but not the
 * filters. Focus is requested from the EventSystem, while m_focused changes only in OnSelect and
 * OnDeselect. Events can run listeners that end editing, so steps after an event read m_focused
 * again.
 */
#include "platform/engine/ui/InputField.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/services/OsActions.h"
#include "platform/engine/text/TextLayout.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/Geometry.h"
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
    // Besides the plain space, the no-break space and the ideographic space count.
    return c == ' ' || c == 0xA0 || c == 0x3000;
}

// Counts code points, the unit of m_caret and m_anchor, not bytes: "é" stored as one code point
// takes two bytes but counts as 1.
int Length(const std::string& text) {
    return static_cast<int>(Utf8::Length(text));
}

BeginEditReason BeginReason(SelectionCause cause) {
    switch (cause) {
        case SelectionCause::User:
            return BeginEditReason::UserSelect;
        case SelectionCause::KeyboardNext:
            return BeginEditReason::KeyboardNext;
        default:
            return BeginEditReason::ProgrammaticSelect;
    }
}

EndEditReason EndReason(SelectionCause cause) {
    switch (cause) {
        case SelectionCause::User:
            return EndEditReason::UserDeselect;
        case SelectionCause::KeyboardDone:
            return EndEditReason::KeyboardDone;
        case SelectionCause::KeyboardCancel:
            return EndEditReason::KeyboardCancel;
        case SelectionCause::KeyboardNext:
            return EndEditReason::KeyboardNext;
        case SelectionCause::Programmatic:
            return EndEditReason::ProgrammaticDeselect;
    }
    // Reached only with a value outside the causes listed above.
    return EndEditReason::ProgrammaticDeselect;
}

}  // namespace

// Built anew by each Place() call and not kept. Positions taken from the layout count from the
// line's start, so lineStart is added to reach box coordinates and m_scrollX subtracted to reach
// what is visible.
struct InputField::Placement {
    Text::TextLayout layout;
    float boxWidth = 0;
    float lineStart = 0;  // where the aligned line begins in the box, before scrolling
};

void InputField::Awake() {
    Selectable::Awake();
    if (TextGraphic* label = textComponent.Get()) {
        Inset(label->gameObject());
        label->clipToRect = true;
        // Must precede the Apply below, whose layout reads this flag.
        if (ReadsLeftToRight()) label->keepLeftToRight = true;
    }
    if (GameObject* hint = placeholder.Get()) {
        Inset(*hint);
        if (auto* label = hint->GetComponent<TextGraphic>()) label->clipToRect = true;
    }
    // Brings text set by the scene under the character limit and puts the caret at its end,
    // without raising onValueChanged.
    Apply({m_text, Length(m_text), Length(m_text)});
}

// A text rectangle stretched over the whole field keeps clear of its edges.
void InputField::Inset(GameObject& object) const {
    // A label on the field's own object would shrink the field itself.
    if (&object == &gameObject()) return;
    RectTransform& rt = object.rect();
    // Only an untouched stretch matches. Once inset with a non-zero padding, sizeDelta.x is no
    // longer 0, so a second call changes nothing.
    const bool stretched = rt.anchorMin.x == 0 && rt.anchorMax.x == 1 && rt.sizeDelta.x == 0 &&
                           rt.anchoredPosition.x == 0;
    // Between anchors 0 and 1 the width is the parent's plus sizeDelta.x: padding 20 in a field
    // 300 wide gives -40 and a text box of 260, with 20 free on each side when the pivot is in the
    // middle.
    if (stretched) rt.sizeDelta.x = -2 * padding;
}

bool InputField::ReadsLeftToRight() const {
    switch (contentType) {
        case ContentType::EmailAddress:
        case ContentType::Password:
        case ContentType::Pin:
        case ContentType::IntegerNumber:
        case ContentType::DecimalNumber:
            return true;
        default:
            return false;
    }
}

// When true, Place swaps the left and right alignments. A label that opts out of mirroring, or is
// itself marked right to left, keeps its alignment as written.
bool InputField::MirrorsAlignment(const TextGraphic& label) const {
    return runtime().layoutRightToLeft() && !label.keepLeftToRight && !label.rightToLeft;
}

// Lays out label->text, not m_text, so the label must be up to date first. Caret indices still fit
// a masked text because it has one star per code point.
InputField::Placement InputField::Place() const {
    Placement out;
    const TextGraphic* label = textComponent.Get();
    if (!label) return out;
    Text::LayoutOptions options;
    options.wrap = false;
    options.direction = label->keepLeftToRight ? Text::Direction::LeftToRight
                        : label->rightToLeft   ? Text::Direction::RightToLeft
                                               : Text::Direction::Auto;
    options.fallbackRightToLeft = runtime().layoutRightToLeft() && !label->keepLeftToRight;
    options.language = runtime().textLanguage();
    out.layout = Text::LayOut({{label->text, label->fontSize, {}}}, options);
    out.boxWidth = UiGeometry::RectSize(label->gameObject()).x;
    const float width = out.layout.lines.empty() ? 0 : out.layout.lines.front().width;
    const bool mirrored = MirrorsAlignment(*label);
    switch (label->alignment) {
        case HorizontalAlignment::Center:
            // Negative when the line is wider than the box: width 80 in a box of 200 starts at 60,
            // width 300 starts at -50.
            out.lineStart = (out.boxWidth - width) / 2;
            break;
        case HorizontalAlignment::Right:
            out.lineStart = mirrored ? 0 : out.boxWidth - width;
            break;
        default:
            out.lineStart = mirrored ? out.boxWidth - width : 0;
            break;
    }
    return out;
}

// Keeps the caret inside the box and the text against its edges: no empty space is scrolled in.
void InputField::ScrollToCaret() {
    const Placement place = Place();
    const float width = place.layout.width;
    // A text that fits needs no scrolling. Past this point width exceeds boxWidth, so low is below
    // high, as the clamp at the end requires.
    if (width <= place.boxWidth || place.layout.lines.empty()) {
        m_scrollX = 0;
        return;
    }
    const float low = place.lineStart;                            // the line's left end at 0
    const float high = place.lineStart + width - place.boxWidth;  // its right end at the box's
    if (!m_focused) {
        // Without focus the beginning of the text is shown: the right end for a right-to-left
        // line, the left end otherwise.
        m_scrollX = place.layout.lines.front().rightToLeft ? high : low;
        return;
    }
    const float caret = place.lineStart + place.layout.CaretAt(static_cast<size_t>(m_caret)).x;
    // At most a quarter of the box, so the margins of both sides cannot overlap: 40 in a box of
    // 200, 25 in a box of 100.
    const float margin = std::min(place.boxWidth / 4, 40.0f);
    if (caret - m_scrollX < margin) m_scrollX = caret - margin;
    // With box 200, margin 40 and scroll 0, a caret at 260 moves the scroll to 100 and so appears
    // at 160.
    if (caret - m_scrollX > place.boxWidth - margin) m_scrollX = caret - place.boxWidth + margin;
    // The text's ends win over the margin: for a left-aligned width of 500 in a box of 200, a
    // caret at 500 asks for 340 but gets 300 and sits on the box's edge.
    m_scrollX = std::clamp(m_scrollX, low, high);
}

void InputField::PlaceCaretAt(Vector2 screenPoint) {
    const TextGraphic* label = textComponent.Get();
    if (!label || m_text.empty()) return;
    const UiFrame frame = UiGeometry::FrameOf(label->gameObject());
    const Rect bounds = frame.Bounds();
    // Guards the division below when the label is scaled to zero.
    const float scale = frame.Scale().x > 0 ? frame.Scale().x : 1.0f;
    const Placement place = Place();
    // Undoes scale, scroll and alignment in turn: a press at 300 with bounds from 100, scale 2,
    // scroll 50 and lineStart 0 gives 150 along the line. Measuring from the left of the screen
    // bounds also suits a mirrored frame, where the text itself is not mirrored.
    const float x = (screenPoint.x - bounds.x) / scale + m_scrollX - place.lineStart;
    const int index = static_cast<int>(place.layout.IndexAt(0, x));
    SetSelection(index, index);
}

void InputField::Update() {
    Selectable::Update();
    TextGraphic* label = textComponent.Get();
    if (!label) return;
    const double since = Time::unscaledTime() - m_blinkStart;
    // A zero period would make fmod return NaN, so zero and negative periods count as one second.
    const double period = caretBlinkPeriod > 0 ? caretBlinkPeriod : 1.0;
    // With a period of 1, the caret shows at 2.3 seconds (remainder 0.3) and is hidden at 2.7.
    const bool visible = std::fmod(since, period) < period / 2;
    if (label->editView.caretVisible != visible && m_focused)
        label->editView.caretVisible = visible;
}

void InputField::OnEnable() {
    Selectable::OnEnable();
    RefreshDisplay();
}

void InputField::OnDisable() {
    // Gives up the selection while the base class has not yet handled the disabling.
    Deselect();
    Selectable::OnDisable();
}

void InputField::SetText(std::string value) {
    const std::string before = m_text;
    SetTextWithoutNotify(std::move(value));
    // Compares the text as kept, after the cut: with a limit of 3, setting "abcd" over "abc"
    // raises no event.
    if (m_text != before) onValueChanged.Invoke(m_text);
}

void InputField::SetTextWithoutNotify(std::string value) {
    // Taken before value is moved from. It may exceed the limit; Apply clamps the caret to the cut
    // text.
    const int length = Length(value);
    Apply({std::move(value), length, length});
}

void InputField::SetSelection(int anchor, int caret) {
    const int length = Length(m_text);
    // The anchor may lie on either side of the caret. Out-of-range values are pulled in: (-1, 9)
    // on five code points becomes 0 and 5.
    m_anchor = std::clamp(anchor, 0, length);
    m_caret = std::clamp(caret, 0, length);
    RefreshDisplay();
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
    // Without this check, a field that is not selected would clear the selection of another
    // object.
    if (events.currentSelected() == &gameObject())
        events.SetSelected(nullptr, SelectionCause::Programmatic);
}

void InputField::OnPointerDown(PointerEventData& data) {
    Selectable::OnPointerDown(data);
    if (!IsInteractable()) return;
    // Selecting comes first because OnSelect moves the caret to the end; PlaceCaretAt then puts it
    // under the press. The flag is read again below since the request need not have given this
    // field the focus.
    if (!m_focused) EventSystem::For(runtime()).SetSelected(&gameObject(), SelectionCause::User);
    if (m_focused) PlaceCaretAt(data.position);
}

void InputField::OnPointerClick(PointerEventData& data) {
    // Taps count together only in quick succession and at about the same place.
    constexpr float kSamePlace = 30;
    const Vector2 d = data.position - m_lastTap;
    const bool near = d.x * d.x + d.y * d.y < kSamePlace * kSamePlace;
    // Nearness is measured from the previous tap, not the first. A tap 18 across and 24 up is
    // exactly 30 away, which is not less than 30, so it starts again at 1.
    m_taps = data.clickCount > 1 && near ? m_taps + 1 : 1;
    m_lastTap = data.position;
    if (!m_focused) return;
    // OnPointerDown has already put the caret at the tap.
    if (m_taps == 2) SelectWordAtCaret();
    if (m_taps >= 3) SetSelection(0, Length(m_text));
}

// A word: the characters around the caret up to white space (addresses count as one word).
void InputField::SelectWordAtCaret() {
    const std::u32string text = Utf8::Decode(m_text);
    const auto isSpace = [&](size_t i) { return IsSpace(text[i]); };
    auto start = static_cast<size_t>(m_caret);
    auto end = start;
    while (start > 0 && !isSpace(start - 1)) --start;
    while (end < text.size() && !isSpace(end)) ++end;
    // In "one two" a caret at 5 selects 4 to 7. With white space or a text end on both sides the
    // range is empty and the selection stays as it was.
    if (start < end) SetSelection(static_cast<int>(start), static_cast<int>(end));
}

void InputField::OnSelect(SelectionCause cause) {
    if (m_focused) return;
    m_focused = true;
    m_caret = m_anchor = Length(m_text);
    RefreshDisplay();
    // Raised last, so that listeners find the field focused with its caret set.
    onBeginEdit.Invoke(m_text, BeginReason(cause));
}

void InputField::OnDeselect(SelectionCause cause) {
    if (!m_focused) return;
    m_focused = false;
    // Drops the selection but leaves the caret where editing stopped.
    m_anchor = m_caret;
    RefreshDisplay();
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
    // The listener may have ended editing, in which case the key must not act.
    if (!m_focused) return;
    switch (key) {
        case SpecialKey::Backspace:
            Erase(-1);
            break;
        case SpecialKey::Delete:
            Erase(1);
            break;
        case SpecialKey::Left:
        case SpecialKey::Right: {
            // On the screen: in right-to-left text the next character is on the left.
            const Placement place = Place();
            const bool rtl = !place.layout.lines.empty() && place.layout.lines.front().rightToLeft;
            // Right moves forward in left-to-right text and back in right-to-left text; Left does
            // the opposite. MoveCaret may receive -1 or one past the end, which SetSelection
            // clamps.
            const bool forward = (key == SpecialKey::Right) != rtl;
            MoveCaret(m_caret + (forward ? 1 : -1));
            break;
        }
        case SpecialKey::Home:
            MoveCaret(0);
            break;
        case SpecialKey::End:
            MoveCaret(Length(m_text));
            break;
        case SpecialKey::SelectAll:
            SetSelection(0, Length(m_text));
            break;
        case SpecialKey::Copy:
        case SpecialKey::Cut:
            CopySelection(key == SpecialKey::Cut);
            break;
        case SpecialKey::Paste:
            Paste();
            break;
        case SpecialKey::Enter:
            MoveFocus(nullptr, SelectionCause::KeyboardDone);
            break;
        case SpecialKey::Escape:
            MoveFocus(nullptr, SelectionCause::KeyboardCancel);
            break;
        case SpecialKey::Tab: {
            InputField* next = nextField.Get();
            const bool usable = next && next->IsActiveAndEnabled() && next->IsInteractable();
            // One cause serves both ends of the move, as BeginReason and EndReason each map
            // KeyboardNext. An unusable next field is not skipped over: editing simply ends.
            MoveFocus(usable ? &next->gameObject() : nullptr, SelectionCause::KeyboardNext);
            break;
        }
    }
}

// The device's clipboard, when the host provides the OS actions. A masked text is never copied.
void InputField::CopySelection(bool cut) {
    const TextEditFrame current = frame();
    if (current.SelectionStart() == current.SelectionEnd()) return;
    if (contentType == ContentType::Password || contentType == ContentType::Pin) return;
    OsActions* os = runtime().Find<OsActions>();
    if (!os) return;
    const std::u32string text = Utf8::Decode(m_text);
    const auto start = static_cast<size_t>(current.SelectionStart());
    const auto length = static_cast<size_t>(current.SelectionEnd()) - start;
    os->SetClipboardText(Utf8::Encode(text.substr(start, length)));
    // Erase(0) removes just the selection. This point is reached only after the text went to the
    // clipboard, so a cut without OsActions loses nothing.
    if (cut) Erase(0);
}

// Pasted text goes through the same filters as typed text, one character at a time.
void InputField::Paste() {
    OsActions* os = runtime().Find<OsActions>();
    if (!os) return;
    const std::u32string pasted = Utf8::Decode(os->ClipboardText());
    // An edit of its own, with its own filter call and change event, so the selection goes even if
    // all pasted characters are then refused.
    if (frame().SelectionStart() != frame().SelectionEnd()) Erase(0);
    for (const char32_t cp : pasted) {
        if (!m_focused) return;
        if (cp == '\n' || cp == '\r' || cp == '\t') continue;  // a single-line field
        Insert(cp);
    }
}

void InputField::MoveFocus(GameObject* to, SelectionCause cause) {
    EventSystem::For(runtime()).SetSelected(to, cause);
}

// `text` is the content with the selection already taken out, so a minus typed over a fully
// selected "-5" is accepted.
bool InputField::Accepts(char32_t c, const std::u32string& text, int at) const {
    if (c < 0x20 || c == 0x7F) return false;  // line breaks and controls come as special keys
    // At position 0, "5" can become "-5", but "-5" takes no second minus.
    const bool leadingMinus = c == '-' && at == 0 && (text.empty() || text.front() != '-');
    switch (contentType) {
        case ContentType::IntegerNumber:
            return IsDigit(c) || leadingMinus;
        case ContentType::DecimalNumber:
            return IsDigit(c) || leadingMinus ||
                   (c == '.' && text.find(U'.') == std::u32string::npos);
        case ContentType::Pin:
            return IsDigit(c);
        case ContentType::Alphanumeric:
            return IsDigit(c) || IsAsciiLetter(c);
        case ContentType::EmailAddress:
            return !IsSpace(c);
        default:
            return true;
    }
}

void InputField::Insert(char32_t codePoint) {
    std::u32string text = Utf8::Decode(m_text);
    const TextEditFrame current = frame();
    const auto start = static_cast<size_t>(current.SelectionStart());
    // Works on a decoded copy: if the character is refused below, the field keeps both its text
    // and its selection.
    text.erase(start, static_cast<size_t>(current.SelectionEnd()) - start);
    if (!Accepts(codePoint, text, static_cast<int>(start))) return;
    // Counted without the selection, so a full field can still be overtyped: with limit 4 and "23"
    // selected in "1234", typing 9 gives "194".
    if (characterLimit > 0 && static_cast<int>(text.size()) >= characterLimit) return;
    text.insert(start, 1, codePoint);
    const int caret = static_cast<int>(start) + 1;
    Commit({Utf8::Encode(text), caret, caret});
}

// A selection is removed whatever the direction. Otherwise -1 takes the character before the
// caret, 1 the one after it, and 0 nothing: -1 on "abc" at caret 2 leaves "ac" with the caret at
// 1.
void InputField::Erase(int direction) {
    std::u32string text = Utf8::Decode(m_text);
    const TextEditFrame current = frame();
    int start = current.SelectionStart();
    int end = current.SelectionEnd();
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
    // With a selection, `to` only tells the direction and the caret goes to that edge: for 2 to 5
    // with the caret at 5, Left asks for 4 and lands on 2, Right asks for 6 and lands on 5.
    if (current.caretPosition != current.selectionAnchorPosition)
        to = to < current.caretPosition ? current.SelectionStart() : current.SelectionEnd();
    SetSelection(to, to);
}

void InputField::Commit(TextEditFrame next) {
    // frame() is still the state before the edit here. Whatever the filter returns goes through
    // Apply, so it cannot exceed the character limit or leave the caret out of range.
    if (TextEditFilter* filter = editFilter.Get(); filter && !filter->IsDestroyed())
        next = filter->ProcessTextEditUpdate(next, frame());
    const std::string before = m_text;
    Apply(std::move(next));
    // A filter that returns the previous text therefore causes no event.
    if (m_text != before) onValueChanged.Invoke(m_text);
}

// Raises no event; callers compare the text before and after when one is due.
void InputField::Apply(TextEditFrame next) {
    std::u32string text = Utf8::Decode(next.text);
    if (characterLimit > 0 && static_cast<int>(text.size()) > characterLimit) {
        // Cutting the decoded text keeps a multi-byte character from being split.
        text.resize(static_cast<size_t>(characterLimit));
        next.text = Utf8::Encode(text);
    }
    m_text = std::move(next.text);
    const int length = static_cast<int>(text.size());
    m_caret = std::clamp(next.caretPosition, 0, length);
    m_anchor = std::clamp(next.selectionAnchorPosition, 0, length);
    RefreshDisplay();
}

void InputField::RefreshDisplay() {
    // Restarts the blink, so the caret is visible right after an edit or a move.
    m_blinkStart = Time::unscaledTime();
    if (TextGraphic* label = textComponent.Get()) {
        // The order matters: ScrollToCaret measures the label's text, and editView then copies the
        // scroll it worked out.
        label->text = DisplayText();
        ScrollToCaret();
        label->editView = {m_focused, m_focused, m_caret, m_anchor, m_scrollX};
    }
    // Depends on the text alone, so the hint stays visible in a focused field until something is
    // entered.
    if (GameObject* hint = placeholder.Get()) hint->SetActive(m_text.empty());
}

}  // namespace Vantor::Engine
