/*
 * Checks how relative paths are resolved under a root and how a data folder is laid out on disk.
 * The resolving cases compare path values only, while the folder case works inside a temporary
 * directory. A refused path comes back as an error result, and the folder case confirms that
 * nothing was created for it.
 */
#include "platform/engine/services/DataFolder.h"

#include <gtest/gtest.h>

#include "platform/engine/services/TemporaryFolder.h"

namespace Vantor::Engine {
namespace {

struct ResolveCase {
    const char* input;
    const char* expected;  // relative to the root; nullptr when refused
};

class ResolveUnderTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveUnderTest, ResolvesOnlyInsideTheRoot) {
    const std::filesystem::path root = "/data/device";
    const auto result = Paths::ResolveUnder(root, GetParam().input);
    if (GetParam().expected == nullptr) {
        ASSERT_FALSE(result) << *result;
        EXPECT_EQ(result.error().code, "INVALID_PATH");
        EXPECT_FALSE(result.error().message.empty());
    } else {
        ASSERT_TRUE(result) << result.error().message;
        const std::string_view expected = GetParam().expected;
        // Joining an empty path would add a trailing separator, and /data/device/ does not compare
        // equal to /data/device, so the empty case is compared with the root itself.
        EXPECT_EQ(*result, expected.empty() ? root : root / expected);
    }
}

// A parent component is refused wherever it stands, even in a/.. which would land on the root,
// while dots inside a name pass. Backslashes count as separators, so \share is absolute and a\..\b
// contains a parent step.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveUnderTest,
    ::testing::Values(ResolveCase{"a/b.json", "a/b.json"}, ResolveCase{"./a//b", "a/b"},
                      ResolveCase{"a\\b", "a/b"}, ResolveCase{"dots..name/x", "dots..name/x"},
                      ResolveCase{"", ""}, ResolveCase{"/etc/passwd", nullptr},
                      ResolveCase{"\\share", nullptr}, ResolveCase{"C:/Windows", nullptr},
                      ResolveCase{"../outside", nullptr}, ResolveCase{"a/../../outside", nullptr},
                      ResolveCase{"a/..", nullptr}, ResolveCase{"a\\..\\b", nullptr}));

TEST(DataFolderTest, RootRelativeAcceptsLeadingSeparatorsButNotParents) {
    const std::filesystem::path root = "/cache";
    EXPECT_EQ(Paths::ResolveRootRelative(root, "/content/images/A.png"),
              root / "content/images/A.png");
    EXPECT_FALSE(Paths::ResolveRootRelative(root, "/content/../../x").has_value());
    // The length is passed because a plain literal would end at the null byte and resolve as the
    // valid name a.
    EXPECT_FALSE(Paths::ResolveUnder(root, std::string_view("a\0b", 3)).has_value());
}

TEST(DataFolderTest, CreatesRootAndFoldersAndReportsPathWithoutTrailingSeparator) {
    TemporaryFolder temp("datafolder-test");
    const DataFolder folder(temp.Path() / "device-1");
    EXPECT_TRUE(std::filesystem::is_directory(folder.Root()));
    EXPECT_EQ(folder.PersistentDataPath(), (temp.Path() / "device-1").string());

    const auto created = folder.EnsureFolder("LiveopsMessaging/Posts");
    ASSERT_TRUE(created) << created.error().message;
    EXPECT_TRUE(std::filesystem::is_directory(*created));
    EXPECT_FALSE(folder.EnsureFolder("../escape").has_value());
    EXPECT_FALSE(std::filesystem::exists(temp.Path() / "escape"));
}

TEST(DataFolderTest, DefaultDeviceFolderKeepsDeviceNameAPlainName) {
    // Taken literally, the last component would be etc; getting default shows that the whole name
    // was replaced.
    EXPECT_EQ(DataFolder::DefaultDeviceFolder("../../etc").filename(), "default");
    EXPECT_EQ(DataFolder::DefaultDeviceFolder("phone-2").filename(), "phone-2");
}

}  // namespace
}  // namespace Vantor::Engine
