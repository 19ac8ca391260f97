// Links handed to a running simulator from outside (`vantor-hub open URL`): refused when nothing
// runs on the device, taken once and in order by the instance that does, whole or not at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/engine/services/TemporaryFolder.h"
#include "runner/sim/LinkDrop.h"

namespace Vantor::Runner {
namespace {

TEST(LinkDrop, ARunningInstanceTakesEachLinkOnceInOrder) {
    Engine::TemporaryFolder device("link-drop");
    const auto nobody = LinkDrop::Drop(device.Path(), "https://a.example/x");
    ASSERT_FALSE(nobody);
    EXPECT_EQ(nobody.error().code, "NOT_RUNNING");
    EXPECT_NE(nobody.error().message.find("no vantor-hub runs"), std::string::npos);

    {
        // A link left for an earlier run is not delivered to the next one.
        std::filesystem::create_directories(device.Path() / "links");
        std::ofstream(device.Path() / "links" / "0-old.link") << "https://old.example\n";
        LinkDrop running(device.Path());
        const auto listening = running.Listen();
        ASSERT_TRUE(listening) << listening.error().message;
        EXPECT_TRUE(running.Take().empty());
        for (const char* url : {"https://a.example/1?oobCode=x&mode=signIn",
                                "zirivadado://game?id=skyfarm", "https://a.example/3"})
            ASSERT_TRUE(LinkDrop::Drop(device.Path(), url)) << url;
        const auto twoLines = LinkDrop::Drop(device.Path(), "two\nlines");
        ASSERT_FALSE(twoLines);
        EXPECT_EQ(twoLines.error().code, "INVALID_ARGUMENT");
        // A half-written link (still under its temporary name) is not taken.
        std::ofstream(device.Path() / "links" / "9-half.tmp") << "https://half";
        EXPECT_EQ(running.Take(), (std::vector<std::string>{
                                      "https://a.example/1?oobCode=x&mode=signIn",
                                      "zirivadado://game?id=skyfarm", "https://a.example/3"}));
        EXPECT_TRUE(running.Take().empty());
    }
    // Once the instance ends, nothing takes links any more.
    const auto ended = LinkDrop::Drop(device.Path(), "https://a.example/4");
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error().code, "NOT_RUNNING");
}

}  // namespace
}  // namespace Vantor::Runner
