// The text path against the reference tools: HarfBuzz's own hb-shape for glyphs and advances,
// ICU's reordering for the visual order of whole paragraphs.
#include <gtest/gtest.h>
#include <unicode/ubidi.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>

#include <unistd.h>

#include "platform/engine/text/TextLayout.h"

namespace Vantor::Engine::Text {
namespace {

// The buffer takes one unit for each byte plus a terminator. No UTF-8 sequence gives more UTF-16
// units than it has bytes, so well-formed input fits, and the resize then drops the unused tail.
std::u16string ToUtf16(const std::string& s) {
    std::u16string out(s.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length,
                  s.data(), static_cast<int32_t>(s.size()), &status);
    out.resize(static_cast<size_t>(length));
    return out;
}

// Gives text indexed by code point, because the tests cut it with run.start and run.end, which
// count code points and not bytes or UTF-16 units.
std::u32string ToUtf32(const std::string& s) {
    std::u32string out;
    const std::u16string u16 = ToUtf16(s);
    for (size_t i = 0; i < u16.size(); ++i) {
        char32_t c = u16[i];
        // A lead surrogate is joined with the unit after it, and the ++i consumes that unit. For
        // D83D DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600. The bound on i leaves a lead at
        // the very end as it is, without reading past the text.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < u16.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (u16[++i] - 0xDC00);
        out.push_back(c);
    }
    return out;
}

// Encodes by hand, one to four bytes by the size of the code point. U+20AC falls in the three-byte
// branch and becomes E2 82 AC. The tests compare UTF-8 strings so that a failed expectation prints
// readable text.
std::string ToUtf8(const std::u32string& s) {
    std::string out;
    for (const char32_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The shell returns a non-zero status when it cannot find the program, so a machine without the
// tool skips the shaping tests and does not fail them.
bool HaveHbShape() {
    return std::system("hb-shape --version >/dev/null 2>&1") == 0;
}

// hb-shape's glyphs for one run as "gid+advance" items, offsets when it gives them.
std::string HbShape(const std::string& font, const std::string& text, bool rtl,
                    const std::string& language) {
    // The text goes through a file: no quoting of what the shell would read.
    static int counter = 0;
    // The process id keeps test processes that run in parallel apart, and the counter keeps the
    // calls within one process apart.
    const std::string file = ::testing::TempDir() + "hb-shape-" + std::to_string(getpid()) + "-" +
                             std::to_string(++counter) + ".txt";
    {
        // The inner scope closes the file before the command starts. Without it the text could
        // still sit in the stdio buffer when hb-shape reads the file.
        std::unique_ptr<FILE, int (*)(FILE*)> out(fopen(file.c_str(), "wb"), fclose);
        if (!out) return "cannot write " + file;
        fwrite(text.data(), 1, text.size(), out.get());
    }
    // Glyph numbers without names or clusters are the form that Notation writes. No font size is
    // passed, so hb-shape answers in font units. Standard error is merged into the output, so a
    // complaint from the tool shows up in the failed comparison.
    const std::string command = "hb-shape --no-glyph-names --no-clusters --font-file='" + font +
                                "' --direction=" + (rtl ? "rtl" : "ltr") +
                                " --language=" + language + " --text-file='" + file + "' 2>&1";
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    // An empty result cannot match by accident, since Notation gives at least "[]".
    if (!pipe) return out;
    // Output longer than the buffer arrives in several reads, which the loop joins again.
    std::array<char, 512> buffer{};
    while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe.get())) out += buffer.data();
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // The output has been read to its end by now, so the tool no longer needs its input.
    std::remove(file.c_str());
    return out;
}

// Our run in the same notation, positions in font units (laid out at one pixel per unit).
std::string Notation(const GlyphRun& run) {
    std::string out = "[";
    // The pen is the sum of the advances so far, so g.x - pen is the glyph's own offset. With a
    // first advance of 500 and a second glyph at x 520, the second is written with "@20,0" before
    // its advance.
    float pen = 0;
    for (size_t i = 0; i < run.glyphs.size(); ++i) {
        const auto& g = run.glyphs[i];
        if (i) out += "|";
        out += std::to_string(g.glyph);
        // Rounding removes the float error that builds up in the pen. Without it a tiny remainder
        // would have to be told apart from a real offset.
        const long dx = std::lround(g.x - pen);
        const long dy = std::lround(g.y);
        // hb-shape leaves out an offset of zero in both directions, so the same is done here.
        if (dx || dy) out += "@" + std::to_string(dx) + "," + std::to_string(dy);
        out += "+" + std::to_string(g.unitsAdvance);
        pen += g.advance;
    }
    return out + "]";
}

// The name becomes part of the test's name, so it must be unique and hold only letters and digits.
// The language goes both to the layout and to hb-shape, as it can change which glyphs a font
// picks.
struct ShapeCase {
    const char* name;
    std::string text;
    std::string language;
};

class ShapingMatchesHarfBuzz : public ::testing::TestWithParam<ShapeCase> {};

// The whole text is laid out once for each of the two faces, and on each pass only the runs set in
// that face are compared. Mixed text is therefore covered piece by piece over the two passes.
TEST_P(ShapingMatchesHarfBuzz, GlyphsAndAdvancesOfEveryRun) {
    if (!HaveHbShape()) GTEST_SKIP() << "hb-shape (libharfbuzz-bin) is not installed";
    const auto& param = GetParam();
    const FontCollection& fonts = FontCollection::Default();
    ASSERT_TRUE(fonts.error().empty()) << fonts.error();
    LayoutOptions options;
    options.language = param.language;
    const std::u32string codePoints = ToUtf32(param.text);
    // Each face is laid out at its own design size, so pixels are font units.
    for (const FontFace* face : {fonts.Latin({}), fonts.Arabic({})}) {
        const auto layout =
            LayOut({{param.text, static_cast<float>(face->unitsPerEm()), {}}}, options);
        // No maximum width is set and the texts hold no newline, so one line is expected. The
        // assertion also guards the front() below.
        ASSERT_EQ(layout.lines.size(), 1u);
        for (const auto& run : layout.lines.front().runs) {
            // The font size is this face's units per em. Another face can have a different number
            // of units, so its pixels need not be font units on this pass.
            if (run.face != face) continue;
            const std::string text = ToUtf8(codePoints.substr(run.start, run.end - run.start));
            EXPECT_EQ(Notation(run),
                      HbShape(face->file().string(), text, run.rightToLeft, param.language))
                << param.name << ": run \"" << text << "\" in " << face->file().filename();
        }
    }
}

// The lam-alef case covers letter pairs that Arabic fonts join into one glyph, where glyph and
// code point counts differ. The mixed case makes the layout split one string into runs of both
// directions.
INSTANTIATE_TEST_SUITE_P(
    Strings, ShapingMatchesHarfBuzz,
    ::testing::Values(ShapeCase{"Arabic", "مرحبًا بك في عالم الألعاب", "ar"},
                      ShapeCase{"ArabicLamAlef", "لا إله الأصدقاء", "ar"},
                      ShapeCase{"ArabicWithLatinAndDigits",
                                "اشترك في Vantor مقابل 4.99 يورو لمدة 12 شهرا", "ar"},
                      ShapeCase{"ArabicIndicDigits", "لديك ٣ رسائل جديدة", "ar"},
                      ShapeCase{"FrenchAccents", "Élève à l'école, ça coûte 5 € — où ?", "fr"},
                      ShapeCase{"SpanishTilde", "El niño añadió una contraseña ¿mañana?", "es"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Our visual order: the runs left to right, each run's code points in its reading direction.
std::u32string VisualOrder(const TextLayout& layout, const std::u32string& text) {
    // Lines are joined from top to bottom with no separator, so the result compares directly with
    // ICU's only when the text stays on one line.
    std::u32string out;
    for (const auto& line : layout.lines)
        for (const auto& run : line.runs) {
            std::u32string piece = text.substr(run.start, run.end - run.start);
            // This turns single code points round, not clusters, so a combining mark ends up
            // before its base letter. IcuVisualOrder yields the same order with its options at 0.
            if (run.rightToLeft) std::reverse(piece.begin(), piece.end());
            out += piece;
        }
    return out;
}

// The level may be UBIDI_DEFAULT_LTR or UBIDI_DEFAULT_RTL. Both take the direction from the first
// strong letter and differ only for a paragraph that has none.
std::u32string IcuVisualOrder(const std::string& utf8, UBiDiLevel level) {
    const std::u16string text = ToUtf16(utf8);
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_open();
    ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.data()),
                  static_cast<int32_t>(text.size()), level, nullptr, &status);
    std::u16string out(text.size() + 8, u'\0');
    // Options 0 means that brackets are not mirrored and marks are not kept behind their base.
    // Other options would no longer agree with the plain reversal in VisualOrder.
    const int32_t length = ubidi_writeReordered(bidi, reinterpret_cast<UChar*>(out.data()),
                                                static_cast<int32_t>(out.size()), 0, &status);
    ubidi_close(bidi);
    // One check covers both calls, because an ICU function returns at once when the status it is
    // given already holds a failure.
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    out.resize(static_cast<size_t>(std::max(0, length)));
    // A UTF-16 unit needs at most three bytes in UTF-8, so four for each is enough.
    std::string back(out.size() * 4, '\0');
    int32_t written = 0;
    // The status is cleared so that an earlier failure, already reported, does not stop this
    // conversion.
    status = U_ZERO_ERROR;
    u_strToUTF8(back.data(), static_cast<int32_t>(back.size()), &written,
                reinterpret_cast<const UChar*>(out.data()), static_cast<int32_t>(out.size()),
                &status);
    back.resize(static_cast<size_t>(written));
    return ToUtf32(back);
}

// The flag is the direction for text without strong letters. It sets the layout option and also
// picks the matching ICU default level.
struct OrderCase {
    const char* name;
    std::string text;
    bool fallbackRightToLeft;
};

class VisualOrderMatchesIcu : public ::testing::TestWithParam<OrderCase> {};

TEST_P(VisualOrderMatchesIcu, WholeParagraph) {
    const auto& param = GetParam();
    LayoutOptions options;
    options.fallbackRightToLeft = param.fallbackRightToLeft;
    const auto layout = LayOut({{param.text, 36, {}}}, options);
    const UBiDiLevel level = param.fallbackRightToLeft ? UBIDI_DEFAULT_RTL : UBIDI_DEFAULT_LTR;
    // The case is picked by its name, so renaming it sends it to the general check below, where
    // UBIDI_DEFAULT_RTL would reorder the groups of figures.
    if (param.name == std::string("FiguresOnlyInRightToLeftUi")) {
        // Figures without letters keep reading left to right in a mirrored interface.
        EXPECT_EQ(ToUtf8(VisualOrder(layout, ToUtf32(param.text))),
                  ToUtf8(IcuVisualOrder(param.text, UBIDI_DEFAULT_LTR)));
        return;
    }
    const std::u32string text = ToUtf32(param.text);
    EXPECT_EQ(ToUtf8(VisualOrder(layout, text)), ToUtf8(IcuVisualOrder(param.text, level)))
        << param.name;
}

// The last three cases share a right-to-left fallback but differ in outcome: figures stay left to
// right, punctuation alone follows the fallback, and the French text goes by its first letter.
INSTANTIATE_TEST_SUITE_P(
    Paragraphs, VisualOrderMatchesIcu,
    ::testing::Values(
        OrderCase{"ArabicSentence", "كل الألعاب. اشتراك واحد.", false},
        OrderCase{"ArabicWithLatinWords", "جرّب Beach Ball و Gem Rush الآن", false},
        OrderCase{"ArabicWithNumbers", "السعر 4.99 يورو لمدة 12 شهرا (عرض)", false},
        OrderCase{"EmailInArabic", "أرسلنا رابطًا إلى player@example.com للتأكيد", false},
        OrderCase{"LatinWithArabicName", "Message from سارة: see you at 18:30", false},
        OrderCase{"FiguresOnlyInRightToLeftUi", "1.4.2 (1.0.193) 12:30 - 14:00", true},
        OrderCase{"PunctuationOnlyInRightToLeftUi", "< ... (!)", true},
        OrderCase{"FrenchInRightToLeftUi", "Déjà vu, 3 fois", true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// This is a deliberate difference from ICU's order. A plus at the end of a right-to-left paragraph
// would resolve to that direction and stand left of the name, as "+Vantor".
TEST(TextLayout, BrandNameKeepsItsPlusOnTheRightInArabic) {
    const std::string text = "مرحبًا بك في Vantor+";
    const auto layout = LayOut({{text, 36, {}}}, {});
    ASSERT_EQ(layout.lines.size(), 1u);
    const std::u32string visual = VisualOrder(layout, ToUtf32(text));
    // Left to right on the screen the brand reads as written, then the Arabic words.
    EXPECT_EQ(ToUtf8(visual.substr(0, 7)), "Vantor+");
    EXPECT_TRUE(layout.lines.front().rightToLeft);
}

// Requiring more than one line shows that wrapping took place. The half pixel in the width check
// allows for rounding in the summed advances.
TEST(TextLayout, MixedTextWrapsInsideTheWidthAndKeepsTheAddressWhole) {
    const std::string text =
        "أرسلنا رابط تسجيل الدخول إلى player@example.com، افتح بريدك الإلكتروني واضغط على الرابط";
    LayoutOptions options;
    options.maxWidth = 420;
    const auto layout = LayOut({{text, 32, {}}}, options);
    ASSERT_GT(layout.lines.size(), 1u);
    for (const auto& line : layout.lines) EXPECT_LE(line.width, options.maxWidth + 0.5f);
    // An address cut by a line break would lie in two runs, and neither would contain it in full.
    bool whole = false;
    const std::u32string codePoints = ToUtf32(text);
    for (const auto& line : layout.lines)
        for (const auto& run : line.runs)
            whole = whole || ToUtf8(codePoints.substr(run.start, run.end - run.start))
                                     .find("player@example.com") != std::string::npos;
    EXPECT_TRUE(whole);
}

// The text has no space to break at, so the cut must fall inside the word. The last line ending at
// layout.length shows that the tail was not dropped.
TEST(TextLayout, AWordWiderThanTheBoxIsCutBetweenClusters) {
    LayoutOptions options;
    options.maxWidth = 200;
    const auto layout = LayOut({{"averyveryverylongaddress@example.com", 30, {}}}, options);
    ASSERT_GT(layout.lines.size(), 1u);
    for (const auto& line : layout.lines) EXPECT_LE(line.width, options.maxWidth + 0.5f);
    EXPECT_EQ(layout.lines.back().end, layout.length);
}

// A caret index stands before the code point of that number, so three letters have positions 0 to
// 3. Points beyond either end of the line give the nearest end's index.
TEST(TextLayout, CaretWalksTheLineInReadingDirection) {
    const auto latin = LayOut({{"abc", 30, {}}}, {});
    EXPECT_FLOAT_EQ(latin.CaretAt(0).x, 0);
    EXPECT_LT(latin.CaretAt(1).x, latin.CaretAt(2).x);
    EXPECT_FLOAT_EQ(latin.CaretAt(3).x, latin.width);
    EXPECT_EQ(latin.IndexAt(0, latin.width + 50), 3u);

    const auto arabic = LayOut({{"سلام", 30, {}}}, {});
    EXPECT_NEAR(arabic.CaretAt(0).x, arabic.width, 0.01);  // starts at the right end
    // Index 2 falls between lam and alef, which fonts often draw as one glyph. Indexes 1 and 3
    // stand on either side of that pair.
    EXPECT_GT(arabic.CaretAt(1).x, arabic.CaretAt(3).x);
    EXPECT_NEAR(arabic.CaretAt(4).x, 0, 0.01);
    EXPECT_EQ(arabic.IndexAt(0, -10), 4u);
    EXPECT_EQ(arabic.IndexAt(0, arabic.width + 10), 0u);
}

TEST(TextLayout, StylesSplitRunsAndLinesBreakAtNewlines) {
    const auto layout = LayOut({{"Bold ", 30, {true, false}}, {"plain\nnext", 30, {}}}, {});
    ASSERT_EQ(layout.lines.size(), 2u);
    ASSERT_EQ(layout.lines[0].runs.size(), 2u);
    EXPECT_NE(layout.lines[0].runs[0].face, layout.lines[0].runs[1].face);
    // Indexes run on across spans and count the newline: 5 for "Bold ", 5 for "plain" and 1 for
    // the break make 11. The line starts in the second span, which is number 1.
    EXPECT_EQ(layout.lines[1].start, 11u);
    EXPECT_EQ(layout.lines[1].span, 1u);
}

TEST(TextLayout, BadUtf8AndEmptyTextLayOutSafely) {
    // The two bytes that are not UTF-8 count as one code point each, so the length is 5 with the
    // "a", the space and the "b". The space also ends the hex escape, which would otherwise take
    // in the "b".
    const auto bad = LayOut({{std::string("a\xff\xfe b", 5), 30, {}}}, {});
    EXPECT_EQ(bad.length, 5u);
    ASSERT_EQ(bad.lines.size(), 1u);
    const auto empty = LayOut({{"", 30, {}}}, {});
    ASSERT_EQ(empty.lines.size(), 1u);
    EXPECT_EQ(empty.CaretAt(0).x, 0);
    // Even with no spans there is one line, as with an empty span, so a caret has a line to stand
    // on.
    EXPECT_EQ(LayOut({}, {}).lines.size(), 1u);
}

}  // namespace
}  // namespace Vantor::Engine::Text
