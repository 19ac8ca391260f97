// What a host provides to the components of a runtime.
#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/core/Clock.h"
#include "platform/engine/core/Runtime.h"

namespace Vantor::Engine {
namespace {

struct Greeter {
    virtual ~Greeter() = default;
    virtual int Answer() const = 0;
};
struct Fixed final : Greeter {
    explicit Fixed(int value) : value(value) {}
    int Answer() const override { return value; }
    // The value given at construction is what tells the instances apart: an answer of 1 or 2 shows
    // which provided object a lookup reached.
    int value;
};

TEST(Provide, ComponentsGetWhatTheHostProvidedAndTheLatestReplaces) {
    Runtime runtime(std::make_shared<ManualClock>());
    // Find reports an absent type as a null pointer, while Require in the same state ends the
    // process, so only Find can be asked before anything is provided.
    EXPECT_EQ(runtime.Find<Greeter>(), nullptr);
    runtime.Provide<Greeter>(std::make_shared<Fixed>(1));
    EXPECT_EQ(runtime.Require<Greeter>().Answer(), 1);
    runtime.Provide<Greeter>(std::make_shared<Fixed>(2));
    EXPECT_EQ(runtime.Require<Greeter>().Answer(), 2);
}

TEST(Provide, APointerFoundBeforeAReplacementStaysValid) {
    Runtime runtime(std::make_shared<ManualClock>());
    std::weak_ptr<Fixed> first;
    {
        auto made = std::make_shared<Fixed>(1);
        first = made;
        // The move, and then the end of this block, leave the test with nothing but a weak_ptr. If
        // first has not expired later on, the runtime is what keeps the object alive.
        runtime.Provide<Greeter>(std::move(made));
    }
    const Greeter* found = runtime.Find<Greeter>();
    runtime.Provide<Greeter>(std::make_shared<Fixed>(2));
    // This must be an ASSERT: found is a raw pointer, and the next line would read freed memory if
    // the replaced instance had been released.
    ASSERT_FALSE(first.expired());
    EXPECT_EQ(found->Answer(), 1);
    EXPECT_EQ(runtime.Share<Greeter>()->Answer(), 2);
}

TEST(ProvideDeathTest, NeedingWhatWasNeverProvidedIsLoudInTestsAndDebugBuilds) {
    // The threadsafe style starts the test binary anew for the dying child instead of continuing
    // from a bare fork, so threads in the parent cannot disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Runtime runtime(std::make_shared<ManualClock>());
    // The wildcard before Greeter spans the enclosing namespaces, whose unnamed part is spelled
    // differently from compiler to compiler.
    EXPECT_DEATH((void)runtime.Need<Greeter>(),
                 "Missing dependency: No dependency of type .*Greeter");
    EXPECT_DEATH((void)Runtime::NeedProvided<Greeter>(), "Missing dependency: .*Greeter");
}

TEST(ProvideDeathTest, AMissingDependencyStopsTheProgramWithItsName) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Runtime runtime(std::make_shared<ManualClock>());
    EXPECT_DEATH(runtime.Require<Greeter>(), "No dependency of type Vantor::Engine::.*Greeter");
}

}  // namespace
}  // namespace Vantor::Engine
