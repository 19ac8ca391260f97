/*
 * Verifies a typed key-value store that is loaded from a JSON file when constructed and written
 * back when Save is called. Most tests save with one store and then build a second on the same
 * path, so the result comes from disk and not from memory. Damage is produced by writing the file
 * directly or by stopping a save before its rename. The fixture captures the log, because load and
 * save problems are reported there as well as through return values and the load state.
 */
#include "platform/engine/services/SettingsStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/engine/core/Log.h"
#include "platform/engine/services/TemporaryFolder.h"

namespace Vantor::Engine {
namespace {

using namespace std::literals;

// Reads in binary so that comparisons are byte for byte. An empty or missing file gives an empty
// string: the failed insertion sets a flag on the string stream but leaves its content empty.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes the full length of the view, including any NUL inside it, and closes the file on return,
// so a store built next sees all of it.
void WriteFile(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Member order matters: the file path is built from the folder, and the sink from the log.
// Destruction runs in reverse, so the sink is removed before the log is released and the folder
// goes last.
class SettingsStoreTest : public ::testing::Test {
  protected:
    TemporaryFolder m_folder{"settings-test"};
    std::filesystem::path m_file = m_folder.Path() / "settings.json";
    std::shared_ptr<CaptureSink> m_log = std::make_shared<CaptureSink>();
    ScopedSink m_sink{m_log};
};

TEST_F(SettingsStoreTest, TypedValuesSurviveSaveAndReload) {
    {
        SettingsStore store(m_file);
        EXPECT_EQ(store.LastLoadState(), SettingsStore::LoadState::Missing);
        store.SetInt("rollingPlayedDay", 3);
        // The smallest 32-bit int, written as a subtraction because 2147483648 on its own does not
        // fit in an int.
        store.SetInt("negative", -2147483647 - 1);
        store.SetFloat("volume", 0.1f);
        // JSON has no number for NaN, so this checks that the store has its own way of keeping it.
        // It is read back with isnan because NaN never equals itself.
        store.SetFloat("nan", std::nanf(""));
        store.SetString("country", "FR");
        store.SetString("utf8", "مرحبا \"quoted\"\n");
        ASSERT_TRUE(store.Save());
    }
    SettingsStore reloaded(m_file);
    EXPECT_EQ(reloaded.LastLoadState(), SettingsStore::LoadState::Loaded);
    EXPECT_EQ(reloaded.GetInt("rollingPlayedDay"), 3);
    EXPECT_EQ(reloaded.GetInt("negative"), -2147483647 - 1);
    // Exact equality is intended: the saved text must hold enough digits to give back the same
    // float.
    EXPECT_EQ(reloaded.GetFloat("volume"), 0.1f);
    EXPECT_TRUE(std::isnan(reloaded.GetFloat("nan")));
    EXPECT_EQ(reloaded.GetString("country"), "FR");
    EXPECT_EQ(reloaded.GetString("utf8"), "مرحبا \"quoted\"\n");
    EXPECT_FALSE(std::filesystem::exists(SettingsStore::TempPathFor(m_file)));
}

// A key of another type is treated as absent: the caller's default is returned and nothing is
// converted. A key has one value at a time, so setting an int removes the earlier string.
TEST_F(SettingsStoreTest, DefaultsForMissingOrOtherlyTypedKeys) {
    SettingsStore store(m_file);
    store.SetString("country", "FR");
    EXPECT_TRUE(store.HasKey("country"));
    EXPECT_EQ(store.GetInt("country", -1), -1);
    EXPECT_EQ(store.GetFloat("country", 2.5f), 2.5f);
    EXPECT_EQ(store.GetString("absent", "fallback"), "fallback");
    EXPECT_EQ(store.GetInt("absent"), 0);
    store.SetInt("country", 7);  // a new type replaces the old value
    EXPECT_EQ(store.GetString("country", "none"), "none");
    EXPECT_EQ(store.GetInt("country"), 7);
}

TEST_F(SettingsStoreTest, ChangesStayInMemoryUntilSaved) {
    {
        SettingsStore store(m_file);
        store.SetInt("kept", 1);
        ASSERT_TRUE(store.Save());
        store.SetInt("unsaved", 2);
        // Neither this deletion nor the new key is saved. The store is then destroyed, and the
        // reload shows that destruction does not write pending changes.
        store.DeleteKey("kept");
    }
    SettingsStore reloaded(m_file);
    EXPECT_TRUE(reloaded.HasKey("kept"));
    EXPECT_FALSE(reloaded.HasKey("unsaved"));
}

TEST_F(SettingsStoreTest, DeleteKeyAndDeleteAll) {
    SettingsStore store(m_file);
    store.SetInt("a", 1);
    store.SetString("b", "x");
    store.DeleteKey("a");
    store.DeleteKey("never-set");
    EXPECT_FALSE(store.HasKey("a"));
    EXPECT_TRUE(store.HasKey("b"));
    store.DeleteAll();
    EXPECT_FALSE(store.HasKey("b"));
    ASSERT_TRUE(store.Save());
    EXPECT_FALSE(SettingsStore(m_file).HasKey("b"));
}

// A save writes a temporary file and then renames it over the real one. Stopping between the two
// must leave the old bytes in place, and the next load must take "FR" from them, not "ES" from the
// leftover file.
TEST_F(SettingsStoreTest, CrashBetweenTempWriteAndRenameLeavesOldFile) {
    {
        SettingsStore store(m_file);
        store.SetString("country", "FR");
        ASSERT_TRUE(store.Save());
    }
    const auto before = ReadFile(m_file);
    {
        SettingsStore store(m_file);
        store.SetString("country", "ES");
        store.SetCrashPointForTesting(SettingsStore::CrashPoint::AfterTempWrite);
        EXPECT_FALSE(store.Save());
    }
    EXPECT_TRUE(std::filesystem::exists(SettingsStore::TempPathFor(m_file)));
    EXPECT_EQ(ReadFile(m_file), before);

    SettingsStore afterCrash(m_file);
    EXPECT_EQ(afterCrash.LastLoadState(), SettingsStore::LoadState::Loaded);
    EXPECT_EQ(afterCrash.GetString("country"), "FR");
    afterCrash.SetString("country", "DE");
    ASSERT_TRUE(afterCrash.Save());  // a stray temporary file does not block the next save
    EXPECT_EQ(SettingsStore(m_file).GetString("country"), "DE");
    // The log covers the whole test, so neither the interrupted save nor the loads after it may
    // report a settings error.
    EXPECT_FALSE(m_log->Contains(LogLevel::Error, "Settings"));
}

TEST_F(SettingsStoreTest, HalfWrittenTempFileIsIgnored) {
    {
        SettingsStore store(m_file);
        store.SetInt("lastPlayedDay", 2026001);
        ASSERT_TRUE(store.Save());
    }
    // Loading must ignore the temporary file altogether; a store that preferred it would find
    // cut-off JSON here and lose the saved day.
    WriteFile(SettingsStore::TempPathFor(m_file), "{\"format\":\"vantor-set");
    SettingsStore store(m_file);
    EXPECT_EQ(store.GetInt("lastPlayedDay"), 2026001);
}

struct CorruptCase {
    const char* name;
    std::string_view text;
};

// The base fixture is already a test class, so the parameter support is added through the
// interface class; TestWithParam would bring in a second test base.
class SettingsStoreCorruptTest : public SettingsStoreTest,
                                 public ::testing::WithParamInterface<CorruptCase> {};

// A file is accepted whole or not at all: key "a" is absent even where the damaged text contains
// it. The original bytes are moved aside unchanged, and a later save writes a new file without
// touching that copy.
TEST_P(SettingsStoreCorruptTest, CorruptFileIsReportedKeptAsideAndStoreStartsEmpty) {
    WriteFile(m_file, GetParam().text);
    SettingsStore store(m_file);
    EXPECT_EQ(store.LastLoadState(), SettingsStore::LoadState::CorruptKeptAside);
    EXPECT_FALSE(store.HasKey("a"));
    EXPECT_TRUE(m_log->Contains(LogLevel::Error, "Settings file"));
    ASSERT_FALSE(store.KeptAsidePath().empty());
    EXPECT_EQ(ReadFile(store.KeptAsidePath()), GetParam().text);

    store.SetInt("a", 5);
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(ReadFile(store.KeptAsidePath()), GetParam().text);
    EXPECT_EQ(SettingsStore(m_file).GetInt("a"), 5);
}

// The out-of-range value is 2 to the power of 32, which would become 0 if it were cut to 32 bits.
// In the last case the text before the NUL is a valid document, so the "sv" suffix is needed to
// carry the full length; as a plain C string it would end there and load normally.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsStoreCorruptTest,
    ::testing::Values(
        CorruptCase{"Truncated", "{\"format\":\"vantor-settings\",\"version\":1,\"values\":{\"a\""},
        CorruptCase{"Empty", ""}, CorruptCase{"Binary", "\x89PNG\r\n\x1a\n"},
        CorruptCase{"NotObject", "[1,2,3]"},
        CorruptCase{"WrongFormat", "{\"format\":\"other\",\"version\":1,\"values\":{}}"},
        CorruptCase{"FutureVersion",
                    "{\"format\":\"vantor-settings\",\"version\":9,\"values\":{}}"},
        CorruptCase{"UntypedValue",
                    "{\"format\":\"vantor-settings\",\"version\":1,\"values\":{\"a\":3}}"},
        CorruptCase{"IntOutOfRange",
                    "{\"format\":\"vantor-settings\",\"version\":1,"
                    "\"values\":{\"a\":{\"int\":4294967296}}}"},
        CorruptCase{"UnknownType",
                    "{\"format\":\"vantor-settings\",\"version\":1,"
                    "\"values\":{\"a\":{\"bool\":true}}}"},
        CorruptCase{"MissingVersion", "{\"format\":\"vantor-settings\",\"values\":{}}"},
        CorruptCase{"VersionNotNumber",
                    "{\"format\":\"vantor-settings\",\"version\":\"1\",\"values\":{}}"},
        CorruptCase{"FormatNotString", "{\"format\":0,\"version\":1,\"values\":{}}"},
        CorruptCase{"MissingFormat", "{\"version\":1,\"values\":{}}"},
        CorruptCase{"ValuesNotObject",
                    "{\"format\":\"vantor-settings\",\"version\":1,\"values\":[]}"},
        CorruptCase{"NulThenGarbage",
                    "{\"format\":\"vantor-settings\",\"version\":1,\"values\":{}}\0garbage"sv}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(SettingsStoreTest, SecondCorruptFileDoesNotOverwriteTheFirstKeptAside) {
    WriteFile(m_file, "first broken");
    // Constructing the store does the load and moves the bad file away, so the path is free for
    // the second broken file.
    const auto firstAside = SettingsStore(m_file).KeptAsidePath();
    WriteFile(m_file, "second broken");
    const auto secondAside = SettingsStore(m_file).KeptAsidePath();
    EXPECT_NE(firstAside, secondAside);
    EXPECT_EQ(ReadFile(firstAside), "first broken");
    EXPECT_EQ(ReadFile(secondAside), "second broken");
}

TEST_F(SettingsStoreTest, UnwritableFolderFailsSaveWithoutCrashing) {
    // The store is built while its parent folder is merely missing, which is not an error. A file
    // then takes the folder's place, so the failure happens in Save when it tries to create the
    // folder.
    SettingsStore store(m_folder.Path() / "missing-parent-is-a-file" / "settings.json");
    WriteFile(m_folder.Path() / "missing-parent-is-a-file", "x");
    store.SetInt("a", 1);
    EXPECT_FALSE(store.Save());
    EXPECT_TRUE(m_log->Contains(LogLevel::Error, "Settings: cannot create"));
}

TEST_F(SettingsStoreTest, InvalidUtf8IsSavedWithReplacementInsteadOfFailing) {
    SettingsStore store(m_file);
    store.SetString("bad", std::string("ok\xff", 3));
    store.SetInt("other", 4);
    ASSERT_TRUE(store.Save());
    SettingsStore reloaded(m_file);
    // The stray byte 0xFF is saved as U+FFFD, which is EF BF BD in UTF-8. One bad string therefore
    // costs neither the save nor the other keys.
    EXPECT_EQ(reloaded.GetString("bad"), "ok\xEF\xBF\xBD");
    EXPECT_EQ(reloaded.GetInt("other"), 4);
}

}  // namespace
}  // namespace Vantor::Engine
