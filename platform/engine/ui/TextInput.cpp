/*
 * Turns the edit reasons and special keys into fixed identifiers, one switch per enum, with no
 * state kept between calls. The results are views of string literals, so a caller may hold on to
 * them without copying. The switches have no default, which lets a compiler that warns about
 * unhandled enumerators point at one added without a name.
 */
#include "platform/engine/ui/TextInput.h"

namespace Vantor::Engine {

std::string_view ReasonName(BeginEditReason reason) {
    switch (reason) {
        case BeginEditReason::UserSelect:
            return "USER_SELECT";
        case BeginEditReason::KeyboardNext:
            return "KEYBOARD_NEXT";
        case BeginEditReason::ProgrammaticSelect:
            return "PROGRAMMATIC_SELECT";
    }
    // Reached only by a value that matches no case above, such as one cast from an integer; the
    // caller then gets an empty view.
    return "";
}

std::string_view ReasonName(EndEditReason reason) {
    switch (reason) {
        case EndEditReason::UserDeselect:
            return "USER_DESELECT";
        case EndEditReason::KeyboardCancel:
            return "KEYBOARD_CANCEL";
        case EndEditReason::KeyboardDone:
            return "KEYBOARD_DONE";
        // The same text as BeginEditReason::KeyboardNext gives, so the string alone does not tell
        // a begin from an end.
        case EndEditReason::KeyboardNext:
            return "KEYBOARD_NEXT";
        case EndEditReason::ProgrammaticDeselect:
            return "PROGRAMMATIC_DESELECT";
    }
    return "";
}

std::string_view KeyName(SpecialKey key) {
    switch (key) {
        case SpecialKey::Backspace:
            return "Backspace";
        case SpecialKey::Delete:
            return "Delete";
        case SpecialKey::Enter:
            return "Enter";
        case SpecialKey::Tab:
            return "Tab";
        case SpecialKey::Escape:
            return "Escape";
        case SpecialKey::Left:
            return "Left";
        case SpecialKey::Right:
            return "Right";
        case SpecialKey::Home:
            return "Home";
        case SpecialKey::End:
            return "End";
        case SpecialKey::SelectAll:
            return "SelectAll";
        case SpecialKey::Copy:
            return "Copy";
        case SpecialKey::Cut:
            return "Cut";
        case SpecialKey::Paste:
            return "Paste";
    }
    return "";
}

}  // namespace Vantor::Engine
