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
    std::string error;
    EXPECT_FALSE(LinkDrop::Drop(device.Path(), "https://a.example/x", error));
    EXPECT_NE(error.find("no vantor-hub runs"), std::string::npos) << error;

    {
        // A link left for an earlier run is not delivered to the next one.
        std::filesystem::create_directories(device.Path() / "links");
        std::ofstream(device.Path() / "links" / "0-old.link") << "https://old.example\n";
        LinkDrop running(device.Path());
        ASSERT_TRUE(running.Listen(error)) << error;
        EXPECT_TRUE(running.Take().empty());
        for (const char* url : {"https://a.example/1?oobCode=x&mode=signIn",
                                "zirivadado://game?id=skyfarm", "https://a.example/3"})
            ASSERT_TRUE(LinkDrop::Drop(device.Path(), url, error)) << error;
        EXPECT_FALSE(LinkDrop::Drop(device.Path(), "two\nlines", error));
        // A half-written link (still under its temporary name) is not taken.
        std::ofstream(device.Path() / "links" / "9-half.tmp") << "https://half";
        EXPECT_EQ(running.Take(), (std::vector<std::string>{
                                      "https://a.example/1?oobCode=x&mode=signIn",
                                      "zirivadado://game?id=skyfarm", "https://a.example/3"}));
        EXPECT_TRUE(running.Take().empty());
    }
    // Once the instance ends, nothing takes links any more.
    EXPECT_FALSE(LinkDrop::Drop(device.Path(), "https://a.example/4", error));
}

}  // namespace
}  // namespace Vantor::Runner
