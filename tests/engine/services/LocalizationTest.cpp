/*
 * Checks the reordering of right-to-left text and the table of translated terms that uses it. The
 * table loads one JSON document per language, answers lookups in the current language and raises
 * an event when that language changes. Arabic lookups pass through the right-to-left fix unless
 * the caller or the whole table asks for logical text. Most table tests share a fixture that loads
 * the sample content; the others build their own small tables.
 */
#include "platform/engine/services/Localization.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/engine/core/Log.h"
#include "platform/engine/services/RightToLeft.h"
#include "platform/engine/services/TemporaryFolder.h"

namespace Vantor::Engine {
namespace {

// Encodes code points as UTF-8 in one, two or three bytes, so inputs must not go above U+FFFF. For
// example U+05D0 takes the two-byte branch: 0x5D0 >> 6 is 0x17, giving 0xD7, and the low six bits
// are 0x10, giving 0x90.
std::string Utf8(std::u32string_view text) {
    std::string out;
    for (const char32_t cp : text) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// One input in logical order with its expected display order. The name becomes part of the test's
// name, so it must be unique and use only letters, digits and underscores.
struct RtlCase {
    const char* name;
    std::u32string input;
    std::u32string expected;
};

class FixRightToLeftTest : public ::testing::TestWithParam<RtlCase> {};

// The whole line is laid out from the right, but numbers and Latin runs keep their inner order: in
// the beta case the exclamation mark moves to the far left while v1.2 beta stays intact. Brackets
// are swapped for their mirror image as well as moved, so a bracketed word still opens with ( on
// the left.
TEST_P(FixRightToLeftTest, GivesDisplayOrder) {
    EXPECT_EQ(FixRightToLeft(Utf8(GetParam().input)), Utf8(GetParam().expected));
}

// Hebrew has no contextual forms, so its cases show the reordering alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, FixRightToLeftTest,
    ::testing::Values(
        RtlCase{"LatinUnchanged", U"Hello (world) 12", U"Hello (world) 12"},
        RtlCase{"HebrewReversed", U"שלום", U"םולש"},
        RtlCase{"NumberKeepsOrder", U"שלום 123", U"123 םולש"},
        RtlCase{"LatinRunKeepsOrder", U"גרסה v1.2 beta!", U"!v1.2 beta הסרג"},
        RtlCase{"DecimalNumber", U"מחיר 3.50", U"3.50 ריחמ"},
        RtlCase{"BracketsMirrored", U"(שלום)", U"(םולש)"},
        RtlCase{"LinesFixedSeparately", U"שלום\nabc\nאב", U"םולש\nabc\nבא"},
        RtlCase{"ArabicIndicDigitsKeepOrder", U"ש ١٢٣", U"١٢٣ ש"},
        // Arabic letters take their joined forms: beh initial + beh final, then reversed.
        RtlCase{"ArabicShaped", U"\u0628\u0628", U"\uFE90\uFE91"},
        // seen (initial) + lam-alef (final ligature) + meem (isolated after alef).
        RtlCase{"LamAlefLigature", U"\u0633\u0644\u0627\u0645", U"\uFEE1\uFEFC\uFEB3"},
        RtlCase{"IsolatedLamAlef", U"\u0644\u0627", U"\uFEFB"},
        // A fatha stays after its letter and does not break the joining.
        RtlCase{"MarksStayWithTheirLetter", U"\u0628\u064E\u0628", U"\uFE90\uFE91\u064E"},
        RtlCase{"ArabicWithLatinWord", U"\u0645\u0646 Vantor", U"Vantor \uFEE6\uFEE3"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(RightToLeftTest, DetectsHebrewAndArabicOnly) {
    EXPECT_TRUE(ContainsRightToLeft(Utf8(U"abc \u05D0")));
    EXPECT_TRUE(ContainsRightToLeft(Utf8(U"\u0627")));
    // The accented letters also take two bytes in UTF-8, as Hebrew ones do, so detection has to go
    // by code point and not by byte length.
    EXPECT_FALSE(ContainsRightToLeft(Utf8(U"Français 123 \u00E9")));
    EXPECT_FALSE(ContainsRightToLeft(Utf8(U"\u0661\u0662")));  // digits alone have no direction
}

TEST(RightToLeftTest, InvalidUtf8NeverCrashesAndBecomesReplacement) {
    const std::string bad = Utf8(U"\u05D0") + "\xff" + Utf8(U"\u05D1");
    // The stray byte becomes one replacement character and keeps its place between the two letters
    // when the order is reversed.
    EXPECT_EQ(FixRightToLeft(bad), Utf8(U"\u05D1\uFFFD\u05D0"));
    // Text without right-to-left letters is returned byte for byte, so even this cut-off sequence
    // is not replaced.
    EXPECT_EQ(FixRightToLeft(std::string("\xe0\x80", 2)), "\xe0\x80");  // no RTL: unchanged
    EXPECT_EQ(FixRightToLeft(""), "");
}

// Loads the sample languages before each test. A fatal assertion in SetUp keeps the test body from
// running, so the tests never work on a partly loaded table.
class LocalizationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(m_table.LoadFolder(std::string(VANTOR_CONTENT_DIR) + "/localization"), 4u);
    }
    Localization m_table;
};

TEST_F(LocalizationTest, SampleTableHasFourLanguagesWithEnglishFirst) {
    // The codes are listed alphabetically, with ar ahead of en, yet en is current: the starting
    // language is not simply the first in the list.
    EXPECT_EQ(m_table.AvailableLanguages(), (std::vector<std::string>{"ar", "en", "es", "fr"}));
    EXPECT_EQ(m_table.CurrentLanguage(), "en");
    EXPECT_EQ(m_table.GetTranslation("Language_names/Arabic"), "Arabic");
}

TEST_F(LocalizationTest, EveryLanguageCarriesEveryTerm) {
    m_table.SetCurrentLanguage("en");
    const auto terms = m_table.Terms();
    for (const auto& code : m_table.AvailableLanguages()) {
        ASSERT_TRUE(m_table.SetCurrentLanguage(code));
        // Comparing whole term lists fails for a term that is missing and also for one that exists
        // only in the other language.
        EXPECT_EQ(m_table.Terms(), terms) << code;
    }
}

TEST_F(LocalizationTest, SwitchingLanguageChangesTranslationsAndNotifies) {
    std::vector<std::string> changes;
    const auto watching =
        m_table.LanguageChanged.Add([&](const std::string& code) { changes.push_back(code); });
    ASSERT_TRUE(m_table.SetCurrentLanguage("fr"));
    EXPECT_EQ(m_table.GetTranslation("Common/Cancel"), "Annuler");
    EXPECT_FALSE(m_table.SetCurrentLanguage("de"));
    EXPECT_EQ(m_table.CurrentLanguage(), "fr");
    ASSERT_TRUE(m_table.SetCurrentLanguage("fr"));  // unchanged: no second notification
    // One entry covers three calls: the switch to fr is reported, the unknown de is refused with
    // fr kept, and choosing fr again changes nothing.
    EXPECT_EQ(changes, (std::vector<std::string>{"fr"}));
}

TEST_F(LocalizationTest, AHostsWordingReplacesATermInEveryLanguageThatHasBoth) {
    Localization table;
    ASSERT_TRUE(table.LoadLanguage(
        R"({"language": "en", "terms": {"Hint": "Open the link", "Hint_Sim": "Press F4"}})"));
    ASSERT_TRUE(table.LoadLanguage(R"({"language": "fr", "terms": {"Hint": "Ouvrez le lien"}})"));
    // The result counts the languages changed. English has both terms and French lacks Hint_Sim,
    // so it is 1.
    EXPECT_EQ(table.UseTranslationOf("Hint", "Hint_Sim"), 1u);
    EXPECT_EQ(table.GetTranslation("Hint"), "Press F4");
    ASSERT_TRUE(table.SetCurrentLanguage("fr"));
    EXPECT_EQ(table.GetTranslation("Hint"), "Ouvrez le lien");  // no wording of its own
    EXPECT_EQ(table.UseTranslationOf("Nothing", "Hint_Sim"), 0u);
    // Replacing an unknown term must not create it.
    EXPECT_FALSE(table.HasTerm("Nothing"));
}

TEST_F(LocalizationTest, MissingTermAnswersFalseAndLeavesOutput) {
    std::string out = "kept";
    EXPECT_FALSE(m_table.TryGetTranslation("No/SuchTerm", out));
    EXPECT_EQ(out, "kept");
    EXPECT_FALSE(m_table.GetTranslation("").has_value());
    EXPECT_FALSE(m_table.HasTerm("No/SuchTerm"));
}

TEST_F(LocalizationTest, ArabicIsFixedForDisplayUnlessAskedForLogicalText) {
    ASSERT_TRUE(m_table.SetCurrentLanguage("ar"));
    EXPECT_TRUE(m_table.IsRightToLeft());
    const auto logical = m_table.GetTranslation("Common/Cancel", false);
    ASSERT_TRUE(logical.has_value());
    EXPECT_EQ(*logical, "إلغاء");
    EXPECT_EQ(m_table.GetTranslation("Common/Cancel"), FixRightToLeft(*logical));
    // Without this check the comparison above would also pass if the fix returned its input
    // unchanged.
    EXPECT_NE(*m_table.GetTranslation("Common/Cancel"), *logical);
    // A host that shapes and orders text itself asks for logical text everywhere: nothing is
    // reversed twice.
    m_table.SetRightToLeftFixing(false);
    EXPECT_EQ(m_table.GetTranslation("Common/Cancel"), *logical);
}

TEST(LocalizationLoadTest, BadFilesAreLoggedAndSkipped) {
    const auto log = std::make_shared<CaptureSink>();
    // The capturing sink has to be in place before the folder is loaded, or the skip messages
    // counted below would be missed.
    const ScopedSink sink(log);
    TemporaryFolder folder("localization-test");
    const auto write = [&](const char* name, const char* text) {
        std::ofstream(folder.Path() / name) << text;
    };
    write("en.json", R"({"language":"en","terms":{"A":"a"}})");
    write("broken.json", R"({"language":"xx","terms":{)");
    write("typed.json", R"({"language":"yy","terms":{"A":3}})");
    write("nocode.json", R"({"terms":{"A":"a"}})");
    write("notes.txt", "ignored");
    Localization table;
    EXPECT_EQ(table.LoadFolder(folder.Path()), 1u);
    EXPECT_EQ(table.AvailableLanguages(), (std::vector<std::string>{"en"}));
    // Three files are reported: one with cut-off JSON, one whose term is a number and one without
    // a language code. The text file is passed over without a message, so the count is not 4.
    EXPECT_EQ(log->Count("Localization: skipping"), 3u);
    // A folder that does not exist loads nothing and does not throw.
    EXPECT_EQ(Localization().LoadFolder(folder.Path() / "missing"), 0u);
}

}  // namespace
}  // namespace Vantor::Engine
