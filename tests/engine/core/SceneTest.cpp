/*
 * Loads scenes and prefabs from JSON files and checks the resulting object trees, their references
 * and the lifecycle calls they cause. Recorder components write those calls to a journal shared by
 * the tests, and a capturing sink collects the log lines that show how bad content was reported.
 * The first fixture reads the checked-in test data, while the parameterised one writes its own
 * files into a temporary folder. After a load the tests run one frame before they look at the
 * active scene.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/services/TemporaryFolder.h"
#include "tests/engine/core/Recorder.h"

namespace Vantor::Engine {
namespace {

using Testing::Journal;
using Testing::Recorder;

class SceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The journal outlives a single test, so entries of an earlier one would otherwise spoil
        // the checks on its first entry and on exact contents.
        Journal().clear();
        // Content files name component types as text, so the type has to be registered under that
        // name before a scene is loaded.
        ComponentRegistry::Global().Register<Recorder>("Recorder");
    }
    // The order of these members matters: the sink is in place while the runtime is built, and
    // since destruction runs backwards, it still captures what the runtime logs as it goes down.
    std::shared_ptr<CaptureSink> log = std::make_shared<CaptureSink>();
    ScopedSink scoped{log};
    Runtime runtime{std::make_shared<ManualClock>(),
                    RuntimeOptions{.contentDir = VANTOR_TEST_DATA_DIR "/engine"}};

    Scene* LoadFirst() {
        // EXPECT is used because ASSERT returns without a value and would not compile in a
        // function that returns one. A failed load therefore still reaches the return, and callers
        // check the pointer where they need to.
        EXPECT_TRUE(runtime.LoadScene(0));
        runtime.Tick();
        return runtime.activeScene();
    }
};

TEST_F(SceneTest, LoadsTreesFieldsAndCrossReferences) {
    Scene* scene = LoadFirst();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->name(), "First");
    EXPECT_EQ(scene->buildIndex(), 0);
    auto* system = runtime.FindObject("System")->GetComponent<Recorder>();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->label, "system");
    EXPECT_EQ(system->count, 3);
    GameObject* panel = scene->FindRoot("Canvas")->Find("Panel");
    // target refers to an object and peer to a component, so these two lines cover both kinds of
    // reference.
    EXPECT_EQ(system->target.Get(), panel);
    EXPECT_EQ(system->peer.Get(), panel->GetComponent<Recorder>());
    ASSERT_EQ(system->items.size(), 3u);
    EXPECT_EQ(system->items[0].Get(), panel->Find("Button"));
    // An empty entry keeps its place in the list instead of being dropped; otherwise the canvas
    // would move from index 2 to index 1.
    EXPECT_FALSE(system->items[1]);
    EXPECT_EQ(system->items[2].Get(), scene->FindRoot("Canvas"));
    // A component field naming an object takes that object's component of the field's type.
    EXPECT_EQ(panel->GetComponent<Recorder>()->peer.Get(), system);
    EXPECT_EQ(panel->rect().sizeDelta, (Vector2{0, 200}));
    // References were resolved before anything woke; the inactive panel did not wake.
    EXPECT_EQ(Journal().front(), "system:Awake");
    // Counting the entry shows that it is absent from the whole journal, not just from its front.
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "panel:Awake"), 0);
    // The prefab instance is a copy whose inside reference points at its own icon.
    GameObject* tile = scene->FindRoot("Canvas")->Find("Tile");
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->GetComponent<Recorder>()->target.Get(), tile->Find("Icon"));
}

TEST_F(SceneTest, SingleLoadReplacesAllButSurvivorsAndRaisesNotifications) {
    LoadFirst();
    runtime.FindObject("System")->DontDestroyOnLoad();
    std::vector<std::string> seen;
    // Declared after seen and so destroyed before it, which ends the subscriptions while the list
    // their handlers write to still exists.
    Subscriptions watching;
    // The old scene arrives as a pointer because it can be null. On a replacing load it is, so the
    // handler writes "Replaced" and the first entry reads "changed Replaced Second".
    watching += runtime.activeSceneChanged.Add([&](Scene* old, Scene& now) {
        seen.push_back("changed " + (old ? old->name() : std::string("Replaced")) + " " +
                       now.name());
    });
    watching += runtime.sceneLoaded.Add(
        [&](Scene& s, LoadSceneMode) { seen.push_back("loaded " + s.name()); });
    // Cleared after the first scene has loaded, so a destroy entry found below stems from the
    // second load.
    Journal().clear();
    runtime.LoadScene(1);
    runtime.Tick();
    EXPECT_EQ(seen, (std::vector<std::string>{"changed Replaced Second", "loaded Second"}));
    EXPECT_EQ(runtime.FindObject("Canvas"), nullptr);
    EXPECT_NE(runtime.FindObject("System"), nullptr);
    EXPECT_NE(runtime.FindObject("Other"), nullptr);
    EXPECT_NE(std::find(Journal().begin(), Journal().end(), "tile:OnDestroy"), Journal().end());
    // Neither fault in the second scene's content stops the load: each is logged with its
    // component and field, and the mistyped count reads 0.
    EXPECT_TRUE(log->Contains("unknown field Recorder.unknownField"));
    EXPECT_TRUE(log->Contains("wrong value type for Recorder.count"));
    EXPECT_EQ(runtime.FindObject("Other")->GetComponent<Recorder>()->count, 0);
}

TEST_F(SceneTest, BadIndexAndBrokenFilesAreErrorsNotCrashes) {
    EXPECT_FALSE(runtime.LoadScene(5));
    EXPECT_EQ(runtime.LoadSceneFile(VANTOR_TEST_DATA_DIR "/engine/missing.json"), nullptr);
    // This file is sound as a prefab, and another test loads it as one, but it does not pass as a
    // scene.
    EXPECT_EQ(runtime.LoadSceneFile(VANTOR_TEST_DATA_DIR "/engine/prefabs/tile.json"), nullptr);
    EXPECT_TRUE(log->Contains("couldn't be loaded"));
}

TEST_F(SceneTest, InstantiateRemapsInsideReferencesAndKeepsOutsideOnes) {
    LoadFirst();
    auto* outside = runtime.FindObject("System");
    GameObject* canvas = runtime.activeScene()->FindRoot("Canvas");
    GameObject* panel = canvas->Find("Panel");
    auto* rec = panel->GetComponent<Recorder>();
    // One reference points into the subtree about to be copied and one out of it. The copy must
    // lead the first to its own button and leave the second on the same outside component.
    rec->target = panel->Find("Button");  // inside the copied subtree
    rec->peer = outside->GetComponent<Recorder>();
    rec->count = 42;

    GameObject* copy = runtime.Instantiate(*panel, canvas);
    auto* copied = copy->GetComponent<Recorder>();
    ASSERT_NE(copied, nullptr);
    // Without this check a copy that shared the original's component would pass the comparison of
    // the count.
    EXPECT_NE(copied, rec);
    EXPECT_EQ(copied->count, 42);
    EXPECT_EQ(copied->target.Get(), copy->Find("Button"));
    EXPECT_EQ(copied->peer.Get(), outside->GetComponent<Recorder>());
    EXPECT_FALSE(copy->activeSelf());  // copies keep the original's active flag
    EXPECT_EQ(copy->parent(), canvas);

    GameObject* prefab = runtime.LoadPrefab("prefabs/tile.json");
    ASSERT_NE(prefab, nullptr);
    EXPECT_FALSE(prefab->activeInHierarchy());  // assets never run
    // Cleared between loading the prefab and making the instance, so the journal holds nothing but
    // what the instance causes.
    Journal().clear();
    GameObject* tile = runtime.Instantiate(*prefab);
    // No tick has run since Instantiate, so both calls happen inside it, with Awake before
    // OnEnable.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"tile:Awake", "tile:OnEnable"}));
    EXPECT_EQ(tile->GetComponent<Recorder>()->target.Get(), tile->Find("Icon"));
}

// Content files are outside input: a prefab that includes itself, a tree nested past any real
// layout, and a path out of the content folder are refused with an error, never a crash.
struct HostileContent {
    // Becomes the last part of the test's name, so it must be unique among the cases and hold only
    // characters GoogleTest accepts there, such as letters and digits.
    const char* name;
    std::string prefab;    // what prefabs/p.json holds
    const char* expected;  // in the error line
};

// Builds the text with loops, so the depth costs no stack here. A depth of 2 gives
// {"children":[{"children":[{}]}]}, and a depth of 0 gives just {}.
std::string Nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "{\"children\":[";
    text += "{}";
    for (int i = 0; i < depth; ++i) text += "]}";
    return text;
}

class HostileContentTest : public ::testing::TestWithParam<HostileContent> {};

TEST_P(HostileContentTest, IsRefusedWithAnError) {
    TemporaryFolder content("scene-test");
    std::filesystem::create_directories(content.Path() / "prefabs");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and is complete before the runtime reads it.
    std::ofstream(content.Path() / "prefabs" / "p.json") << GetParam().prefab;
    // Includes p.json again, which closes the circle from p to q and back for the case whose
    // p.json names q.json. The file is written for every case, but the others do not refer to it.
    std::ofstream(content.Path() / "prefabs" / "q.json")
        << R"({"root":{"children":[{"prefab":"prefabs/p.json"}]}})";
    auto log = std::make_shared<CaptureSink>();
    ScopedSink scoped{log};
    Runtime runtime{std::make_shared<ManualClock>(), RuntimeOptions{.contentDir = content.Path()}};

    EXPECT_EQ(runtime.LoadPrefab("prefabs/p.json"), nullptr);
    // The level is part of the check: the expected words must appear in a line logged as an error.
    EXPECT_TRUE(log->Contains(LogLevel::Error, GetParam().expected)) << log->Lines().back().text;
    // The runtime stays usable: a good prefab still loads afterwards.
    std::ofstream(content.Path() / "prefabs" / "good.json") << R"({"root":{"name":"Good"}})";
    EXPECT_NE(runtime.LoadPrefab("prefabs/good.json"), nullptr);
}

// The cases differ in the text of p.json and in the words expected in the log; the last argument
// turns each case's name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileContentTest,
    ::testing::Values(
        HostileContent{"IncludesItself", R"({"root":{"children":[{"prefab":"prefabs/p.json"}]}})",
                       "includes itself"},
        HostileContent{"IncludedBackByAnother",
                       R"({"root":{"children":[{"prefab":"prefabs/q.json"}]}})", "includes itself"},
        HostileContent{"NestedTwentyThousandDeep", "{\"root\":" + Nested(20000) + "}",
                       "nested deeper than"},
        HostileContent{"PathOutOfTheContentFolder",
                       R"({"root":{"children":[{"prefab":"../../../etc/hostname"}]}})",
                       "leaves the content folder"},
        HostileContent{"AbsolutePath", R"({"root":{"children":[{"prefab":"/etc/hostname"}]}})",
                       "leaves the content folder"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace Vantor::Engine
