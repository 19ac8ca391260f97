// Device language and the localisation operations of the app system.
#include <gtest/gtest.h>

#include <map>

#include "app/core/zirivaDadoSystem.h"
#include "platform/engine/core/Clock.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/services/DeviceKit.h"
#include "platform/engine/services/FakeDevice.h"

namespace Vantor {
namespace {

// Checks the static text and language calls of zirivaDadoSystem against a bare engine runtime,
// with no scene loaded. The constructor gives that runtime a device kit made of a fake device and
// an English dictionary filled from `table`, and the calls under test answer from it. Warnings and
// errors land in a captured log that the tests search. The language name test at the end runs
// without the fixture.
class Localization : public testing::Test {
  protected:
    // The body runs after all the members below are built, so `table`, `device` and `runtime` are
    // ready here although they are declared later.
    Localization() { Engine::ProvideDeviceKit(runtime, MakeKit(device)); }

    Engine::DeviceKit MakeKit(const std::shared_ptr<Engine::FakeDevice>& fake) const {
        auto localization = std::make_shared<Engine::Localization>();
        Engine::Localization::Language english{.code = "en"};
        for (const auto& [term, text] : table) english.terms[term] = text;
        localization->AddLanguage(std::move(english));
        return {.device = fake, .localization = localization};
    }

    std::map<std::string, std::string> table{
        {"Hub/Welcome", "Hello {0}, you have {1} posts"},
        {"Names/Bob", "Robert"},
        {"Broken/Open", "Hello {0"},
        {"Broken/Index", "Hello {2}"},
        {"Escapes", "{{literal}} {0,5}|{0,-5}|"},
    };
    std::shared_ptr<Engine::FakeDevice> device = std::make_shared<Engine::FakeDevice>();
    Engine::Runtime runtime{std::make_shared<Engine::ManualClock>()};
    std::shared_ptr<Engine::CaptureSink> log = std::make_shared<Engine::CaptureSink>();
    Engine::ScopedSink scope{log};
};

TEST_F(Localization, SystemLanguageFromLocale) {
    const std::pair<const char*, std::string> cases[] = {
        {"zh-Hans-CN", "zh_cn"}, {"zh-Hant-TW", "zh_tw"}, {"zh", "zh"},
        {"zh-Latn", "zh"},       {"pt-BR", "pt"},         {"en-Latn-US", "en"},
    };
    for (const auto& [tag, expected] : cases) {
        // The kit shares this device, so a new locale shows at the next call. Only the Hans and
        // Hant tags keep a suffix: pt-BR gives plain "pt".
        device->locale = Engine::ParseLocale(tag);
        EXPECT_EQ(zirivaDadoSystem::GetSystemLanguage(), expected) << tag;
    }
}

TEST_F(Localization, TranslationLookups) {
    EXPECT_EQ(zirivaDadoSystem::GetTranslation("Names/Bob"), "Robert");
    EXPECT_EQ(zirivaDadoSystem::GetTranslation("Names/Nobody"), "STRING_NOT_FOUND");
    EXPECT_TRUE(log->Contains(Engine::LogLevel::Warning, "Missing String: Names/Nobody"));
    EXPECT_EQ(zirivaDadoSystem::GetTranslation(""), "");
    EXPECT_EQ(zirivaDadoSystem::GetTranslationIfAvailable("Names/Nobody"), "Names/Nobody");
    EXPECT_EQ(zirivaDadoSystem::GetTranslationIfAvailable(""), "");
}

TEST_F(Localization, FormattedTranslation) {
    struct Case {
        std::string term;
        std::vector<std::optional<std::string>> params;
        std::string expected;
    };
    // Parameters are themselves tried as terms: "Names/Bob" becomes "Robert", while "3" has no
    // entry and goes in as it is. A null parameter prints as nothing, and an unknown term serves
    // as its own format. `{0,5}` pads "ab" to five characters on the left, `{0,-5}` on the right.
    const Case cases[] = {
        {"Hub/Welcome", {"Names/Bob", "3"}, "Hello Robert, you have 3 posts"},
        {"Hub/Welcome", {std::nullopt, "0"}, "Hello , you have 0 posts"},
        {"No term {0}!", {"x"}, "No term x!"},
        {"Escapes", {"ab"}, "{literal}    ab|ab   |"},
        {"Hub/Welcome", {"a", "b", "unused"}, "Hello a, you have b posts"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zirivaDadoSystem::GetFormattedTranslation(c.term, c.params), c.expected)
            << c.term;
    EXPECT_FALSE(log->Contains("failure formatting"));
}

TEST_F(Localization, MalformedFormatIsLoggedAndReturnedUnformatted) {
    for (const std::string term : {"Broken/Open", "Broken/Index", "Hub/Welcome"}) {
        log->Clear();
        const auto& format = table.at(term);
        // "Hub/Welcome" given one parameter refers to a missing second one.
        EXPECT_EQ(zirivaDadoSystem::GetFormattedTranslation(term, {"x"}), format);
        EXPECT_TRUE(log->Contains(Engine::LogLevel::Error, "failure formatting: " + format));
        EXPECT_EQ(log->Count(" "), log->Lines().size());
        // The count is per term because the log is cleared on each pass; one more or one fewer
        // message on the failure path breaks it.
        EXPECT_EQ(log->Lines().size(), 2u);
    }
}

// An unmatched code gives an empty key: "pt" is not widened to "pt_pt".
TEST(LanguageNames, KnownCodesOnlyExactly) {
    EXPECT_EQ(zirivaDadoSystem::getLanguageNameFromCode("pt_pt").key, "Language_names/Portuguese");
    EXPECT_EQ(zirivaDadoSystem::getLanguageNameFromCode("zh_tw").key,
              "Language_names/Chinese (Traditional)");
    EXPECT_EQ(zirivaDadoSystem::getLanguageNameFromCode("pt").key, "");
    EXPECT_EQ(zirivaDadoSystem::getLanguageNameFromCode("EN").key, "");
}

}  // namespace
}  // namespace Vantor
