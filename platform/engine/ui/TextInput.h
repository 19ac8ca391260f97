#pragma once
// Keyboard input records: special keys, edit frames seen by live filters, the reasons editing
// begins and ends, and the interfaces of components that take focus and typed text.

#include <string>
#include <string_view>

namespace Vantor::Engine {

enum class SpecialKey {
    Backspace,
    Delete,
    Enter,
    Tab,
    Escape,
    Left,
    Right,
    Home,
    End,
    SelectAll,
    Copy,
    Cut,
    Paste
};

enum class BeginEditReason { UserSelect, KeyboardNext, ProgrammaticSelect };
enum class EndEditReason {
    UserDeselect,
    KeyboardCancel,
    KeyboardDone,
    KeyboardNext,
    ProgrammaticDeselect
};

// The identifiers as written in reports: "USER_SELECT", "KEYBOARD_DONE", ...
std::string_view ReasonName(BeginEditReason reason);
std::string_view ReasonName(EndEditReason reason);
std::string_view KeyName(SpecialKey key);

// A field's text with its caret and selection, positions in code points. The selection runs
// between the anchor and the caret (equal: no selection).
struct TextEditFrame {
    std::string text;
    int caretPosition = 0;
    int selectionAnchorPosition = 0;
    int SelectionStart() const {
        return caretPosition < selectionAnchorPosition ? caretPosition : selectionAnchorPosition;
    }
    int SelectionEnd() const {
        return caretPosition < selectionAnchorPosition ? selectionAnchorPosition : caretPosition;
    }
    bool operator==(const TextEditFrame&) const = default;
};

// Why focus moves; text fields turn it into their begin/end-edit reasons.
enum class SelectionCause { User, Programmatic, KeyboardDone, KeyboardCancel, KeyboardNext };

class SelectHandler {
  public:
    virtual ~SelectHandler() = default;
    virtual void OnSelect(SelectionCause cause) = 0;
    virtual void OnDeselect(SelectionCause cause) = 0;
};

// Receives keyboard input while its object is the selected one.
class TextInputHandler {
  public:
    virtual ~TextInputHandler() = default;
    virtual void OnTextInput(std::string_view utf8) = 0;
    virtual void OnSpecialKey(SpecialKey key) = 0;
};

}  // namespace Vantor::Engine
