/*
 * Checks the rich text parser, the HTML colour functions and the label built on them. Markup cases
 * parse a string on top of a base style, and the resulting runs are flattened into short strings,
 * so a failure shows text and style together. The label tests then change its fields and read the
 * runs again.
 */
#include "platform/engine/ui/RichText.h"

#include <gtest/gtest.h>

#include "platform/engine/ui/HtmlColor.h"
#include "platform/engine/ui/RichTextLabel.h"
#include "tests/engine/ui/UiFixture.h"

namespace Vantor::Engine {
namespace {

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kWhite{1, 1, 1, 1};

// A size of 40 gives relative sizes something to act on: 200% becomes 80 and +5 becomes 45.
TextStyle Base() {
    TextStyle s;
    s.size = 40;
    return s;
}

// One run per style change: "text|b i u s|#rrggbbaa|size|align".
std::vector<std::string> Describe(const std::vector<TextRun>& runs) {
    std::vector<std::string> out;
    for (const auto& r : runs) {
        std::string flags;
        flags += r.style.bold ? 'b' : '-';
        flags += r.style.italic ? 'i' : '-';
        flags += r.style.underline ? 'u' : '-';
        flags += r.style.strikethrough ? 's' : '-';
        // Indexed by the numeric value of the alignment, so the letters must keep the order of
        // that enum, and a new alignment needs a letter here.
        const char* align[] = {"L", "C", "R", "J"};
        // The cast drops any fraction of the size, so two sizes that differ by less than a unit
        // can look the same here.
        out.push_back(r.text + "|" + flags + "|" + ToHtmlRgba(r.style.color) + "|" +
                      std::to_string(static_cast<int>(r.style.size)) + "|" +
                      align[static_cast<int>(r.style.alignment)]);
    }
    return out;
}

struct MarkupCase {
    const char* name;
    const char* markup;
    std::vector<std::string> runs;
};

// Needs no canvas or runtime, as parsing is a plain function of the markup and the base style.
class MarkupTest : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(MarkupTest, ParsesIntoStyledRuns) {
    EXPECT_EQ(Describe(ParseRichText(GetParam().markup, Base())), GetParam().runs);
}

// Text that ends up with equal style forms one run, which is why "H2O go!" is a single entry
// despite its tags. A closing tag ends the latest style of its own kind: in
// "<b><i>x</b>y</i>z</b>" y stays italic and the last tag does nothing. An opening tag with a bad
// value stays as text, while its closing tag still vanishes, as "<color=nope>y</color>" shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkupTest,
    ::testing::Values(
        MarkupCase{"plain", "Hello", {"Hello|----|#ffffffff|40|L"}},
        MarkupCase{"nested",
                   "a<b>b<i>c</i></b><u>d</u><s>e</s>",
                   {"a|----|#ffffffff|40|L", "b|b---|#ffffffff|40|L", "c|bi--|#ffffffff|40|L",
                    "d|--u-|#ffffffff|40|L", "e|---s|#ffffffff|40|L"}},
        MarkupCase{"colourHexAndNames",
                   "<color=#00ff00>g<color=red>r</color>g</color><color=\"#0000ff80\">b</color>",
                   {"g|----|#00ff00ff|40|L", "r|----|#ff0000ff|40|L", "g|----|#00ff00ff|40|L",
                    "b|----|#0000ff80|40|L"}},
        MarkupCase{"sizes",
                   "<size=200%>h</size><size=20>p</size><size=30px>x</size><size=+5>y</size>",
                   {"h|----|#ffffffff|80|L", "p|----|#ffffffff|20|L", "x|----|#ffffffff|30|L",
                    "y|----|#ffffffff|45|L"}},
        MarkupCase{"alignAndBreaks",
                   "<align=center>T<br>x</align>\nBye",
                   {"T\nx|----|#ffffffff|40|C", "\nBye|----|#ffffffff|40|L"}},
        MarkupCase{
            "unknownTagsAreText", "<p>hi</p> <foo=1>", {"<p>hi</p> <foo=1>|----|#ffffffff|40|L"}},
        MarkupCase{"malformedTagsAreText",
                   "1 < 2 <color=nope>y</color> <b",
                   {"1 < 2 <color=nope>y <b|----|#ffffffff|40|L"}},
        MarkupCase{
            "nonFiniteAndAbsurdSizesAreText",
            "<size=inf>a</size><size=nan>b</size><size=1e30>c</size><size=+inf>d</size>"
            "<size=1e38%>e</size>",
            {"<size=inf>a<size=nan>b<size=1e30>c<size=+inf>d<size=1e38%>e|----|#ffffffff|40|L"}},
        MarkupCase{"misnestedClosesByKind",
                   "<b><i>x</b>y</i>z</b>",
                   {"x|bi--|#ffffffff|40|L", "y|-i--|#ffffffff|40|L", "z|----|#ffffffff|40|L"}},
        MarkupCase{"recognisedButNotDrawnTagsVanish",
                   "H<sup>2</sup>O <link=\"u\">go</link><mark=#ff0>!</mark>",
                   {"H2O go!|----|#ffffffff|40|L"}},
        MarkupCase{"caseAndNoparse",
                   "<B>x</B><uppercase>ab</uppercase><noparse><b>c</b></noparse>",
                   {"x|b---|#ffffffff|40|L", "AB<b>c</b>|----|#ffffffff|40|L"}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(HtmlColor, ReadsHexFormsAndNamesAndRefusesTheRest) {
    EXPECT_EQ(TryParseHtmlColor("#f00"), kRed);
    EXPECT_EQ(TryParseHtmlColor("#FF0000"), kRed);
    EXPECT_EQ(TryParseHtmlColor("RED"), kRed);
    EXPECT_EQ(TryParseHtmlColor("#ffffffff"), kWhite);
    // The four-digit form carries alpha in its last digit; f stands for ff, which is 1.
    EXPECT_EQ(TryParseHtmlColor("#ffff")->a, 1.0f);
    // Five digits match none of the accepted lengths.
    EXPECT_FALSE(TryParseHtmlColor("#12345"));
    EXPECT_FALSE(TryParseHtmlColor("#ggg"));
    EXPECT_FALSE(TryParseHtmlColor("rgb(1,2,3)"));
    EXPECT_FALSE(TryParseHtmlColor(""));
    // Half intensity is 127.5 of 255 and rounds up to 128, hex 80. The alpha of 0.2 is left out of
    // this form.
    EXPECT_EQ(ToHtmlRgb({1, 0.5f, 0, 0.2f}), "#ff8000");
}

class RichTextLabelTest : public Testing::UiTest {};

TEST_F(RichTextLabelTest, RunsFollowTheTextAndTheBaseStyle) {
    auto* label = Box("Body", canvas, {0, 0, 500, 100}, false)->AddComponent<RichTextLabel>();
    label->text = "<b>Hi</b> there";
    // "Hi" is bold and " there" is not, hence two runs. They are read without running a frame, so
    // the label must notice changed fields when it is asked.
    EXPECT_EQ(label->Runs().size(), 2u);
    EXPECT_EQ(label->PlainText(), "Hi there");
    // The markup sets neither colour nor size, so both come from the label and must reach runs
    // that were already parsed once.
    label->color = kRed;
    label->fontSize = 20;
    EXPECT_EQ(label->Runs().front().style.color, kRed);
    EXPECT_EQ(label->Runs().front().style.size, 20);
    label->text = "";
    EXPECT_TRUE(label->Runs().empty());
}

}  // namespace
}  // namespace Vantor::Engine
