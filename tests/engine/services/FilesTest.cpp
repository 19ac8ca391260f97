// The atomic writer and the helpers every store of app state shares.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/engine/services/Files.h"
#include "platform/engine/services/TemporaryFolder.h"

namespace Vantor::Engine {
namespace {

namespace fs = std::filesystem;

// Returns only the permission bits, masking off the file type. The struct starts zeroed, so if
// stat fails the result is 0, which matches none of the modes expected below.
mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(Files, AtomicWriteReplacesWholeFilesWithTheExactModeAndLeavesNoTemporaryFile) {
    const TemporaryFolder root("files");
    const auto file = root.Path() / "new" / "state.json";
    ASSERT_TRUE(Files::WriteFileAtomic(file, "first", {.mode = 0600}));
    EXPECT_EQ(Files::ReadWholeFile(file), "first");
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(ModeOf(file.parent_path()), 0700u) << "a folder it creates is owner-only";

    // The file now exists with mode 0600, so getting 0644 shows that the mode comes from the call
    // and is not inherited from the file being replaced.
    ASSERT_TRUE(Files::WriteFileAtomic(file, "second, longer", {.mode = 0644}));
    EXPECT_EQ(Files::ReadWholeFile(file), "second, longer");
    EXPECT_EQ(ModeOf(file), 0644u);
    // Counting the folder's entries catches a leftover temporary file whatever its name is.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(file.parent_path())) ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST(Files, AFailedWriteSaysWhyAndKeepsTheOldContent) {
    const TemporaryFolder root("files");
    const auto file = root.Path() / "state.json";
    ASSERT_TRUE(Files::WriteFileAtomic(file, "kept"));

    // A crash between writing the temporary file and the rename leaves the old file.
    const auto temp = root.Path() / "state.json.tmp";
    // The temporary path is fixed by the test so that its content can be read after the stop. The
    // new text is then complete in that file while the target still holds the old one.
    const auto stopped =
        Files::WriteFileAtomic(file, "lost", {.tempPath = temp, .stopBeforeRename = true});
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().code, "STOPPED");
    EXPECT_EQ(Files::ReadWholeFile(file), "kept");
    EXPECT_EQ(Files::ReadWholeFile(temp), "lost");

    // A folder that cannot be made (a file stands in its place).
    const auto blocked = Files::WriteFileAtomic(file / "inside", "x");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().code, "IO_ERROR");
    // The message has to name the path that stood in the way, here the regular file used as a
    // folder.
    EXPECT_NE(blocked.error().message.find(file.string()), std::string::npos)
        << blocked.error().message;

    // The target is a folder: the rename fails and the temporary file goes.
    fs::create_directories(root.Path() / "folder" / "child");
    const auto overFolder = Files::WriteFileAtomic(root.Path() / "folder", "x");
    ASSERT_FALSE(overFolder);
    EXPECT_NE(overFolder.error().message.find("cannot replace"), std::string::npos)
        << overFolder.error().message;
    size_t temps = 0;
    // The prefix match allows for any ending after folder.tmp. The state.json.tmp left by the
    // stopped write is still in this folder but does not match, so it does not disturb the count.
    for (const auto& entry : fs::directory_iterator(root.Path()))
        if (entry.path().filename().string().starts_with("folder.tmp")) ++temps;
    EXPECT_EQ(temps, 0u);
}

TEST(Files, AMissingFileIsToldFromOneThatCannotBeRead) {
    const TemporaryFolder root("files");
    const auto missing = Files::ReadWholeFile(root.Path() / "none.json");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, "NOT_FOUND");
    EXPECT_NE(missing.error().message.find("none.json"), std::string::npos);

    // A file in place of a folder on the way: it exists, but cannot be opened as asked.
    std::ofstream(root.Path() / "plain") << "x";
    // Walking through a regular file fails with a different system error from a missing name, so
    // the result must be IO_ERROR. A caller can then treat only NOT_FOUND as a first start.
    const auto blocked = Files::ReadWholeFile(root.Path() / "plain" / "inside.json");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().code, "IO_ERROR");
}

TEST(Files, MoveAsideKeepsEveryEarlierCopy) {
    const TemporaryFolder root("files");
    const auto file = root.Path() / "session.json";
    for (const char* text : {"one", "two", "three"}) {
        // Each round creates the file again, since the move took it away. The stream is a
        // temporary, so it is closed and flushed before the move.
        std::ofstream(file) << text;
        ASSERT_TRUE(Files::MoveAside(file, ".unreadable"));
    }
    EXPECT_FALSE(fs::exists(file));
    // The first copy takes the bare suffix and later ones add .1 and .2, so the oldest content
    // keeps the plain name and no copy is overwritten.
    EXPECT_EQ(Files::ReadWholeFile(root.Path() / "session.json.unreadable"), "one");
    EXPECT_EQ(Files::ReadWholeFile(root.Path() / "session.json.unreadable.1"), "two");
    EXPECT_EQ(Files::ReadWholeFile(root.Path() / "session.json.unreadable.2"), "three");
    EXPECT_FALSE(Files::MoveAside(root.Path() / "missing", ".unreadable"));
}

TEST(Files, SafeFolderNames) {
    EXPECT_EQ(Files::SafeFolderName("com.vantor.hub"), "com_vantor_hub");
    // Each dot and slash becomes one underscore: the six characters before etc give six
    // underscores. An empty name would give no folder at all, hence default.
    EXPECT_EQ(Files::SafeFolderName("../../etc"), "______etc");
    EXPECT_EQ(Files::SafeFolderName(""), "default");
}

}  // namespace
}  // namespace Vantor::Engine
