/*
 * Drives input fields with simulated taps, typed text and special keys, then checks the text,
 * caret, selection, label view and reported events. The fixture builds a field wired to a label
 * and a hint, and its listeners write each event as a string into one shared journal, so a test
 * can compare what happened and in what order. Typed text and keys go to the event system and not
 * to the field, so a test has to tap or select a field before typing into it. Two parameterised
 * suites repeat one scenario over the ways editing can end and over the content types.
 */
#include "platform/engine/ui/InputField.h"

#include <gtest/gtest.h>

#include "platform/engine/services/FakeOsActions.h"
#include "platform/engine/ui/Label.h"
#include "tests/engine/ui/UiFixture.h"

namespace Vantor::Engine {
namespace {

using Strings = std::vector<std::string>;

// Refuses every edit and hands on the character typed just before the caret, as the hidden
// field of a code entry does.
class CaptureFilter final : public TextEditFilter {
  public:
    // The order of the checks matters. An unchanged text passes first, so caret and selection
    // moves still work. A text that did not grow is refused without a capture, and what remains
    // holds a new character just before the caret. Typing A into an empty field gives caret 1, so
    // index 0 is captured. The caret counts characters while substr counts bytes; the two agree
    // here because the tests type ASCII.
    TextEditFrame ProcessTextEditUpdate(const TextEditFrame& next,
                                        const TextEditFrame& last) override {
        // Recorded before any decision, so refused edits can be inspected too.
        seen.push_back(next);
        if (next.text == last.text) return next;
        if (next.text.size() <= last.text.size()) return last;
        captured.push_back(next.text.substr(static_cast<size_t>(next.caretPosition - 1), 1));
        return last;
    }
    Strings captured;
    std::vector<TextEditFrame> seen;
};

// Gives each test one field named Email and an empty journal; a test that needs a second field
// calls MakeField again.
class InputFieldTest : public Testing::UiTest {
  protected:
    // The field is 600 x 100 with its left edge at x = 100. With y = 1000 it covers 100 to 700
    // across and 1000 to 1100 up, which is why the tests tap at (300, 1050). The text and hint
    // boxes fill it but get no image of their own.
    InputField* MakeField(const std::string& name, float y) {
        GameObject* o = Box(name, canvas, {100, y, 600, 100});
        auto* label = Box(name + "Text", o, {0, 0, 600, 100}, false)->AddComponent<Label>();
        GameObject* hint = Box(name + "Hint", o, {0, 0, 600, 100}, false);
        auto* f = o->AddComponent<InputField>();
        f->textComponent = label;
        f->placeholder = hint;
        f->Awake();  // its references were set after it woke
        // Journal entries read name:begin:reason, name:end:reason:text, name:value:text and
        // name:key:key. The listeners copy the name, because the parameter is a reference that may
        // be gone by the time an event fires.
        f->onBeginEdit.AddListener([this, name](const std::string&, BeginEditReason r) {
            journal.push_back(name + ":begin:" + std::string(ReasonName(r)));
        });
        f->onEndEdit.AddListener([this, name](const std::string& text, EndEditReason r) {
            journal.push_back(name + ":end:" + std::string(ReasonName(r)) + ":" + text);
        });
        f->onValueChanged.AddListener(
            [this, name](const std::string& text) { journal.push_back(name + ":value:" + text); });
        f->onSpecialKey.AddListener([this, name](SpecialKey k) {
            journal.push_back(name + ":key:" + std::string(KeyName(k)));
        });
        return f;
    }
    // Hands over the whole string in one call and then runs one frame. The field still reports one
    // value per accepted character, so typing "ab" journals "a" and then "ab".
    void Type(const std::string& text) {
        events().TypeText(text);
        Frame();
    }
    void Press(SpecialKey key) {
        events().PressKey(key);
        Frame();
    }
    void SetUp() override { field = MakeField("Email", 1000); }

    InputField* field = nullptr;
    Strings journal;
};

TEST_F(InputFieldTest, TapBeginsEditingTypingEditsAndAPressElsewhereEnds) {
    Type("ignored");  // nothing is focused yet
    EXPECT_EQ(field->text(), "");
    EXPECT_TRUE(field->placeholder->activeSelf());

    Tap({300, 1050});
    EXPECT_TRUE(field->isFocused());
    Type("ab");
    EXPECT_EQ(field->text(), "ab");
    EXPECT_EQ(field->textComponent->text, "ab");
    EXPECT_FALSE(field->placeholder->activeSelf());
    // Well below the field, whose lower edge is at y = 1000.
    Tap({300, 300});
    EXPECT_FALSE(field->isFocused());
    // The text typed before the focus left no entry at all, and the end entry carries the final
    // text.
    EXPECT_EQ(journal, (Strings{"Email:begin:USER_SELECT", "Email:value:a", "Email:value:ab",
                                "Email:end:USER_DESELECT:ab"}));
}

// The ways to stop editing that End can perform.
enum class Ending { Enter, Escape, Tab, Deselect, Hide, PressElsewhere };

// One way to end and the reason name that the end event has to carry.
struct EndCase {
    const char* name;
    Ending ending;
    const char* reason;
};

class EndReasonTest : public InputFieldTest, public ::testing::WithParamInterface<EndCase> {
  protected:
    // Keys and the tap run frames, while Deselect and hiding act on the field directly with no
    // frame after them. Those two cases therefore also check that editing ends at once and not on
    // the next tick.
    void End(Ending ending) {
        switch (ending) {
            case Ending::Enter:
                Press(SpecialKey::Enter);
                break;
            case Ending::Escape:
                Press(SpecialKey::Escape);
                break;
            case Ending::Tab:
                Press(SpecialKey::Tab);
                break;
            case Ending::Deselect:
                field->Deselect();
                break;
            case Ending::Hide:
                field->gameObject().SetActive(false);
                break;
            case Ending::PressElsewhere:
                Tap({10, 10});
                break;
        }
    }
};

// The typed x shows that the end event carries the text even when the edit is cancelled. A key
// adds its own entry first, so the end entry has to be the last one, such as
// "Email:end:KEYBOARD_DONE:x". Tab fits too, because no next field is set here and nothing begins
// afterwards.
TEST_P(EndReasonTest, EditingEndsWithTheReasonOfHowItEnded) {
    field->Select();
    Type("x");
    End(GetParam().ending);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(journal.back(), std::string("Email:end:") + GetParam().reason + ":x");
}

// Hiding the object and calling Deselect share a reason: neither is an action of the user on the
// field.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndReasonTest,
    ::testing::Values(EndCase{"enter", Ending::Enter, "KEYBOARD_DONE"},
                      EndCase{"escape", Ending::Escape, "KEYBOARD_CANCEL"},
                      EndCase{"tab", Ending::Tab, "KEYBOARD_NEXT"},
                      EndCase{"deselect", Ending::Deselect, "PROGRAMMATIC_DESELECT"},
                      EndCase{"hidden", Ending::Hide, "PROGRAMMATIC_DESELECT"},
                      EndCase{"pressElsewhere", Ending::PressElsewhere, "USER_DESELECT"}),
    [](const auto& param) { return std::string(param.param.name); });

// Follows the focus between two fields. The field that loses it reports its end before the other
// reports its beginning.
TEST_F(InputFieldTest, ProgrammaticSelectAndTabToTheNextField) {
    InputField* confirm = MakeField("Confirm", 800);
    field->nextField = confirm;
    field->Select();
    Press(SpecialKey::Tab);
    EXPECT_TRUE(confirm->isFocused());
    // The empty text after the last colon of the end entry is the field's text, as nothing was
    // typed.
    EXPECT_EQ(journal, (Strings{"Email:begin:PROGRAMMATIC_SELECT", "Email:key:Tab",
                                "Email:end:KEYBOARD_NEXT:", "Confirm:begin:KEYBOARD_NEXT"}));
    // Switched off while it still has the focus, so the next step also shows that such a field
    // reports its end.
    confirm->interactable = false;
    journal.clear();
    field->Select();  // takes the focus away from the other field
    EXPECT_EQ(journal,
              (Strings{"Confirm:end:PROGRAMMATIC_DESELECT:", "Email:begin:PROGRAMMATIC_SELECT"}));
    journal.clear();
    // An empty journal also proves that the refused request did not take the focus from the Email
    // field.
    confirm->Select();  // not interactable: refused
    EXPECT_TRUE(journal.empty());
}

TEST_F(InputFieldTest, SpecialKeysAreAnnouncedBeforeTheyActEvenOnAnEmptyField) {
    field->Select();
    // With nothing to delete there is no value event, so the key entry stays the last one.
    Press(SpecialKey::Backspace);
    EXPECT_EQ(journal.back(), "Email:key:Backspace");
    Type("abc");
    // The caret goes from 3 to 2, so Backspace removes the b and leaves "ac" with the caret at 1.
    Press(SpecialKey::Left);
    Press(SpecialKey::Backspace);
    EXPECT_EQ(field->text(), "ac");
    EXPECT_EQ(field->caretPosition(), 1);
    // Selects both characters, so a single Delete empties the field instead of removing one
    // character.
    field->SetSelection(0, 2);
    Press(SpecialKey::Delete);
    EXPECT_EQ(field->text(), "");
    // Each key entry comes before the value it causes, and Left causes none.
    EXPECT_EQ((Strings(journal.end() - 5, journal.end())),
              (Strings{"Email:key:Left", "Email:key:Backspace", "Email:value:ac",
                       "Email:key:Delete", "Email:value:"}));
}

TEST_F(InputFieldTest, LiveFilterSeesEachEditWithItsCaretAndDecidesWhatStays) {
    auto* filter = field->gameObject().AddComponent<CaptureFilter>();
    field->editFilter = filter;
    field->SetTextWithoutNotify("");
    field->Select();
    // Both characters are refused, so the text stays empty and the second one is again offered as
    // a text of length one. The filter captures them all the same.
    Type("A7");
    Press(SpecialKey::Backspace);  // nothing to delete: the filter is not asked
    EXPECT_EQ(filter->captured, (Strings{"A", "7"}));
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(field->caretPosition(), 0);

    // With text selected, typing replaces the selection and the caret follows the new character;
    // this filter refuses a replacement that does not lengthen the text.
    field->editFilter = nullptr;
    // Typed with no filter in place, which adds the five value entries counted at the end: h, he,
    // hel, hell and hello.
    Type("hello");
    // Selects "ell", so typing Z proposes "hZo" with both positions at 2, just after the Z.
    field->SetSelection(1, 4);
    field->editFilter = filter;
    Type("Z");
    ASSERT_FALSE(filter->seen.empty());
    EXPECT_EQ(filter->seen.back(), (TextEditFrame{"hZo", 2, 2}));
    // The proposal has 3 characters against 5, so it is refused before the capture and the count
    // stays at the earlier two.
    EXPECT_EQ(filter->captured.size(), 2u);
    EXPECT_EQ(field->text(), "hello");
    EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                            [](const auto& e) { return e.starts_with("Email:value"); }),
              5);
}

// What is typed, what the field keeps and what the label shows. A limit of 0 means no limit.
struct ContentCase {
    const char* name;
    InputField::ContentType type;
    int limit;
    const char* typed;
    const char* text;
    const char* shown;
};

class ContentTypeTest : public InputFieldTest, public ::testing::WithParamInterface<ContentCase> {};

// The kept text and the shown text are checked apart, because a masked type stores the real
// characters and hides them in the label only.
TEST_P(ContentTypeTest, TypedCharactersAreFilteredAndCut) {
    const ContentCase& c = GetParam();
    field->contentType = c.type;
    field->characterLimit = c.limit;
    field->Select();
    Type(c.typed);
    EXPECT_EQ(field->text(), c.text);
    EXPECT_EQ(field->textComponent->text, c.shown);
}

using CT = InputField::ContentType;
// In the integer case the second minus is dropped because it is not at the start, and in the
// decimal case so is the second point. The pin case shows that refused letters do not use up the
// limit: 1, 2, 3 and 4 are kept and the 5 is cut. The limit case keeps three characters that take
// four bytes in UTF-8, so a limit counted in bytes would fail it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContentTypeTest,
    ::testing::Values(ContentCase{"integer", CT::IntegerNumber, 0, "-12a-3", "-123", "-123"},
                      ContentCase{"decimal", CT::DecimalNumber, 0, "1.2.3", "1.23", "1.23"},
                      ContentCase{"pin", CT::Pin, 4, "12ab345", "1234", "****"},
                      ContentCase{"alphanumeric", CT::Alphanumeric, 0, "a b-c1", "abc1", "abc1"},
                      ContentCase{"email", CT::EmailAddress, 0, "a b@c.d", "ab@c.d", "ab@c.d"},
                      ContentCase{"password", CT::Password, 0, "s3cret", "s3cret", "******"},
                      ContentCase{"limitCountsCharacters", CT::Standard, 3, "d\xC3\xA9j\xC3\xA0",
                                  "d\xC3\xA9j", "d\xC3\xA9j"},
                      ContentCase{"controlsAreNotText", CT::Standard, 0, "a\nb\tc", "abc", "abc"}),
    [](const auto& param) { return std::string(param.param.name); });

// Spelled out literally because the journal entries in the other tests are built from these same
// names. KEYBOARD_NEXT exists on both sides: one field ends with it and the next begins with it.
TEST(EditReasonNames, AreTheReportedIdentifiers) {
    EXPECT_EQ(ReasonName(BeginEditReason::UserSelect), "USER_SELECT");
    EXPECT_EQ(ReasonName(BeginEditReason::KeyboardNext), "KEYBOARD_NEXT");
    EXPECT_EQ(ReasonName(BeginEditReason::ProgrammaticSelect), "PROGRAMMATIC_SELECT");
    EXPECT_EQ(ReasonName(EndEditReason::UserDeselect), "USER_DESELECT");
    EXPECT_EQ(ReasonName(EndEditReason::KeyboardCancel), "KEYBOARD_CANCEL");
    EXPECT_EQ(ReasonName(EndEditReason::KeyboardDone), "KEYBOARD_DONE");
    EXPECT_EQ(ReasonName(EndEditReason::KeyboardNext), "KEYBOARD_NEXT");
    EXPECT_EQ(ReasonName(EndEditReason::ProgrammaticDeselect), "PROGRAMMATIC_DESELECT");
}

TEST_F(InputFieldTest, ALongTextScrollsToKeepTheCaretInsideTheField) {
    // The clipping flag and the edit view are read through TextGraphic, so the label is cast to
    // it.
    auto* label = static_cast<TextGraphic*>(field->textComponent.Get());
    EXPECT_TRUE(label->clipToRect);
    Tap({300, 1050});
    Type("a.very.long.address.for.a.new.player@example.com");
    const auto& view = label->editView;
    EXPECT_TRUE(view.editing);
    EXPECT_GT(view.scrollX, 0);  // the end is in view, the start scrolled out on the left
    Press(SpecialKey::Home);
    EXPECT_EQ(field->caretPosition(), 0);
    EXPECT_EQ(label->editView.scrollX, 0);
    // Scrolls away from the start again; otherwise the check after SetText would pass without
    // anything having moved.
    Press(SpecialKey::End);
    EXPECT_GT(label->editView.scrollX, 0);
    // Clearing it brings the text back to the start.
    field->SetText("short");
    EXPECT_EQ(label->editView.scrollX, 0);
}

TEST_F(InputFieldTest, CaretBlinksWhileEditingAndShowsAgainAfterEachEdit) {
    auto* label = static_cast<TextGraphic*>(field->textComponent.Get());
    EXPECT_FALSE(label->editView.editing);
    Tap({300, 1050});
    EXPECT_TRUE(label->editView.caretVisible);
    Frames(36);  // 0.6 s: the second half of the period
    EXPECT_FALSE(label->editView.caretVisible);
    // An edit restarts the blinking, so the caret shows at once although it was in its hidden
    // half.
    Type("x");
    EXPECT_TRUE(label->editView.caretVisible);
    // Type already ran one frame, so 66 frames, or 66 / 60 = 1.1 s, have passed since the edit.
    Frames(65);
    EXPECT_TRUE(label->editView.caretVisible);  // 1.1 s after the edit: the next period
    Press(SpecialKey::Enter);
    EXPECT_FALSE(label->editView.editing);
}

TEST_F(InputFieldTest, ATapPlacesTheCaretAtTheNearestCharacter) {
    Tap({300, 1050});
    Type("abcdefghij");
    Tap({100 + 2, 1050});  // the field's left edge: before the first character
    EXPECT_EQ(field->caretPosition(), 0);
    // Still inside the field, which ends at x = 700, so the press moves the caret instead of
    // ending the edit.
    Tap({690, 1050});  // past the end of the text
    EXPECT_EQ(field->caretPosition(), 10);
}

TEST_F(InputFieldTest, ArrowsMoveTheCaretOnTheScreenInRightToLeftText) {
    Tap({300, 1050});
    // Four letters of two bytes each in UTF-8. The caret counts letters, so one step gives 1 and
    // not 2.
    Type("سلام");
    Press(SpecialKey::Home);
    Press(SpecialKey::Left);  // leftwards is forwards in Arabic
    EXPECT_EQ(field->caretPosition(), 1);
    Press(SpecialKey::Right);
    // The first press returns from 1 to 0, and the second finds no room and leaves the caret
    // there.
    Press(SpecialKey::Right);
    EXPECT_EQ(field->caretPosition(), 0);
}

TEST_F(InputFieldTest, AddressesReadLeftToRightAndStretchedTextKeepsClearOfTheEdges) {
    GameObject* o = Box("Mail", canvas, {100, 400, 600, 100});
    GameObject* text = runtime.CreateObject("MailText", o);
    text->rect() = RectTransform::Stretch();
    auto* label = text->AddComponent<Label>();
    auto* mail = o->AddComponent<InputField>();
    mail->contentType = InputField::ContentType::EmailAddress;
    mail->textComponent = label;
    mail->Awake();
    EXPECT_TRUE(label->keepLeftToRight);
    // The rectangle stretches with its parent, so a negative size delta is an inset: one padding
    // on the left and one on the right.
    EXPECT_FLOAT_EQ(text->rect().sizeDelta.x, -2 * mail->padding);
    // The fixture's field keeps its default content type, which shows that the flag comes from the
    // address type.
    EXPECT_FALSE(static_cast<TextGraphic*>(field->textComponent.Get())->keepLeftToRight);
}

TEST_F(InputFieldTest, SelectAllCopyCutAndPasteGoThroughTheClipboard) {
    auto os = std::make_shared<FakeOsActions>();
    // Stands in for the system clipboard; the test keeps its own pointer to read and set the
    // contents.
    runtime.Provide<OsActions>(os);
    Tap({300, 1050});
    Type("player@example.com");
    Press(SpecialKey::SelectAll);
    EXPECT_EQ(field->selectionAnchorPosition(), 0);
    EXPECT_EQ(field->caretPosition(), 18);
    auto* label = static_cast<TextGraphic*>(field->textComponent.Get());
    EXPECT_EQ(label->editView.anchor, 0);  // the selection is shown
    Press(SpecialKey::Copy);
    EXPECT_EQ(os->clipboard, "player@example.com");
    // Works on the selection made before Copy, so copying must not have dropped it.
    Press(SpecialKey::Cut);
    EXPECT_EQ(field->text(), "");
    // Pasting filters like typing: an address keeps no spaces or line breaks.
    field->contentType = InputField::ContentType::EmailAddress;
    os->clipboard = "new player@example.org\n";
    Press(SpecialKey::Paste);
    EXPECT_EQ(field->text(), "newplayer@example.org");
    // A password is never copied out.
    field->contentType = InputField::ContentType::Password;
    // A known value, so that a copy which did go through would be seen to overwrite it.
    os->clipboard = "kept";
    Press(SpecialKey::SelectAll);
    Press(SpecialKey::Copy);
    EXPECT_EQ(os->clipboard, "kept");
}

TEST_F(InputFieldTest, DoubleTapSelectsAWordAndTripleTapTheWholeText) {
    Tap({300, 1050});
    Type("hello wide world");
    Tap({105, 1050});  // on the first word
    // Two taps at one spot with just the frames of Tap between them count as a double tap. It
    // selects "hello", positions 0 to 5.
    Tap({105, 1050});
    EXPECT_EQ(field->selectionAnchorPosition(), 0);
    EXPECT_EQ(field->caretPosition(), 5);
    // Follows straight on as the third tap and widens the selection to the whole text: 5 + 1 + 4 +
    // 1 + 5 = 16 characters.
    Tap({105, 1050});
    EXPECT_EQ(field->selectionAnchorPosition(), 0);
    EXPECT_EQ(field->caretPosition(), 16);
    Type("x");  // typing replaces the selection
    EXPECT_EQ(field->text(), "x");
}

}  // namespace
}  // namespace Vantor::Engine
