/*
 * Pins down the order in which a Runtime calls its components and how the object tree affects
 * them. Most tests build objects, attach Recorder components, tick frames and compare the shared
 * Journal with an exact sequence. Awake, OnEnable and OnDisable follow activation at once, Start
 * and the updates come with Tick, and destruction waits for the end of a frame. The remaining
 * tests cover lookup by name or path, reparenting, sibling order and the anchor arithmetic of
 * RectTransform.
 */
#include <gtest/gtest.h>

#include "platform/engine/core/Runtime.h"
#include "tests/engine/core/Recorder.h"

namespace Vantor::Engine {
namespace {

using Testing::Journal;
using Testing::Recorder;
using Strings = std::vector<std::string>;

class LifecycleTest : public ::testing::Test {
  protected:
    // The journal is shared by the whole process, so entries from an earlier test would otherwise
    // break the exact comparisons.
    void SetUp() override { Journal().clear(); }
    // Drops per-frame Update/LateUpdate noise so sequences read as the lifecycle.
    static Strings Events() {
        // Matching on the substring catches LateUpdate as well. A label containing "Update" would
        // also be dropped, so tests must not use one.
        Strings out;
        for (const auto& e : Journal())
            if (e.find("Update") == std::string::npos) out.push_back(e);
        return out;
    }
    // Declared before runtime, which is built from it. These tests never advance it; they depend
    // on the number of ticks and not on elapsed time.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    Runtime runtime{clock};
};

TEST_F(LifecycleTest, ActiveObjectWakesAtOnceAndStartsBeforeFirstUpdate) {
    auto* o = runtime.CreateObject("A");
    o->AddComponent<Recorder>();
    // Both calls happen inside AddComponent, before a test can set a label, which is why they are
    // recorded under the default "?".
    EXPECT_EQ(Events(), (Strings{"?:Awake", "?:OnEnable"}));
    runtime.Tick();
    EXPECT_EQ(Journal(), (Strings{"?:Awake", "?:OnEnable", "?:Start", "?:Update", "?:LateUpdate"}));
    runtime.Tick();
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "?:Start"), 1);
}

TEST_F(LifecycleTest, HidingAndShowingNestedObjectsDisablesAndEnablesBelow) {
    auto* parent = runtime.CreateObject("P");
    auto* child = runtime.CreateObject("C", parent);
    auto* grandchild = runtime.CreateObject("G", child);
    parent->AddComponent<Recorder>()->label = "p";
    child->AddComponent<Recorder>()->label = "c";
    grandchild->AddComponent<Recorder>()->label = "g";
    runtime.Tick();
    Journal().clear();

    parent->SetActive(false);
    // One change of the parent's flag reaches every level, parents first. The children's own flags
    // stay set, so activeSelf of the grandchild is still true while activeInHierarchy is false.
    EXPECT_EQ(Events(), (Strings{"p:OnDisable", "c:OnDisable", "g:OnDisable"}));
    EXPECT_FALSE(grandchild->activeInHierarchy());
    EXPECT_TRUE(grandchild->activeSelf());
    Journal().clear();

    child->SetActive(false);  // stays hidden under a hidden parent: nothing happens
    parent->SetActive(true);
    // Only p returns, because c is now hidden by its own flag and keeps g hidden with it. Showing
    // c later brings back both, since g was never switched off itself.
    EXPECT_EQ(Events(), (Strings{"p:OnEnable"}));
    Journal().clear();
    child->SetActive(true);
    EXPECT_EQ(Events(), (Strings{"c:OnEnable", "g:OnEnable"}));
}

TEST_F(LifecycleTest, ComponentCreatedInactiveWakesOnlyWhenFirstShown) {
    auto* o = runtime.CreateObject("A");
    // Hiding the object before adding the component holds back Awake, which also lets the label be
    // set in time to appear in the first entry.
    o->SetActive(false);
    auto* r = o->AddComponent<Recorder>();
    r->label = "r";
    runtime.Tick();
    EXPECT_TRUE(Journal().empty());
    o->SetActive(true);
    EXPECT_EQ(Events(), (Strings{"r:Awake", "r:OnEnable"}));
    runtime.Tick();
    EXPECT_EQ(Events(), (Strings{"r:Awake", "r:OnEnable", "r:Start"}));
}

TEST_F(LifecycleTest, DisabledComponentWakesButIsNotEnabledOrUpdated) {
    auto* o = runtime.CreateObject("A");
    o->SetActive(false);
    auto* r = o->AddComponent<Recorder>();
    r->label = "r";
    // Awake depends on the object being active, while OnEnable, Start and the updates also need
    // the component enabled. Hence the lone Awake after the first tick.
    r->SetEnabled(false);
    o->SetActive(true);
    runtime.Tick();
    EXPECT_EQ(Journal(), (Strings{"r:Awake"}));
    // Enabling does not repeat Awake. OnEnable comes first, and Start follows because it was still
    // owed.
    r->SetEnabled(true);
    runtime.Tick();
    EXPECT_EQ(Events(), (Strings{"r:Awake", "r:OnEnable", "r:Start"}));
}

TEST_F(LifecycleTest, DestroyIsDeferredToTheEndOfTheFrame) {
    auto* o = runtime.CreateObject("A");
    auto* child = runtime.CreateObject("B", o);
    auto* r = child->AddComponent<Recorder>();
    r->label = "r";
    // These references turn false once their targets are gone. The raw pointers o and r dangle
    // after the next tick and must not be used past it.
    Ref<GameObject> ref(o);
    Ref<Recorder> rref(r);
    runtime.Tick();
    Journal().clear();

    // Only o is destroyed here, yet the child's component gets OnDisable and OnDestroy too,
    // because the subtree goes with its root.
    runtime.Destroy(o);
    EXPECT_TRUE(ref);  // still reachable within the frame
    EXPECT_TRUE(o->IsDestroyed());
    EXPECT_TRUE(Journal().empty());
    runtime.Tick();
    EXPECT_FALSE(ref);
    EXPECT_FALSE(rref);
    EXPECT_EQ(Events(), (Strings{"r:OnDisable", "r:OnDestroy"}));
    EXPECT_EQ(runtime.FindObject("A"), nullptr);
}

TEST_F(LifecycleTest, DestroyingAComponentKeepsItsObject) {
    auto* o = runtime.CreateObject("A");
    auto* r = o->AddComponent<Recorder>();
    r->label = "r";
    runtime.Destroy(r);
    // A destroyed component stops being found at once, but it leaves the component list, and gets
    // its last two calls, only at the next tick.
    EXPECT_EQ(o->GetComponent<Recorder>(), nullptr);
    runtime.Tick();
    EXPECT_EQ(o->components().size(), 0u);
    EXPECT_EQ(Events(), (Strings{"?:Awake", "?:OnEnable", "r:OnDisable", "r:OnDestroy"}));
}

TEST_F(LifecycleTest, ObjectsCreatedDuringUpdateJoinNextFrame) {
    struct Spawner : Component {
        void Update() override {
            // The flag limits this to one new object; without it every frame would spawn another
            // and the counts below would not hold.
            if (!spawned) runtime().CreateObject("late")->AddComponent<Recorder>()->label = "late";
            spawned = true;
        }
        bool spawned = false;
    };
    runtime.CreateObject("S")->AddComponent<Spawner>();
    runtime.Tick();
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "late:Update"), 0);
    runtime.Tick();
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "late:Update"), 1);
}

TEST_F(LifecycleTest, StartOnlyComponentsStartAndSleepingComponentsSkipTheirUpdates) {
    struct StartOnly : Component {
        void Start() override { Journal().push_back("only:Start"); }
    };
    struct Sleeper : Component {
        void Update() override {
            Journal().push_back("sleeper:Update");
            SetUpdating(false);
        }
        void LateUpdate() override { Journal().push_back("sleeper:LateUpdate"); }
        void Wake() { SetUpdating(true); }
    };
    // The phases are worked out from the type at compile time: a component that overrides neither
    // Update nor LateUpdate has none, and one that overrides both has them all.
    static_assert(detail::PhasesOf<StartOnly>() == 0);
    static_assert(detail::PhasesOf<Sleeper>() == detail::kEveryPhase);
    runtime.CreateObject("A")->AddComponent<StartOnly>();
    auto* sleeper = runtime.CreateObject("B")->AddComponent<Sleeper>();
    runtime.TickFrames(3);
    // SetUpdating(false) takes effect within the frame, so the LateUpdate of that same frame is
    // already skipped. Three ticks therefore give one Update, and Start does not depend on having
    // updates.
    EXPECT_EQ(Journal(), (Strings{"only:Start", "sleeper:Update"}));
    sleeper->Wake();
    runtime.Tick();
    // Wake buys a single Update, because that Update puts the component back to sleep.
    EXPECT_EQ(Journal(), (Strings{"only:Start", "sleeper:Update", "sleeper:Update"}));
    // Asleep while hidden and shown again: showing does not wake it.
    sleeper->gameObject().SetActive(false);
    sleeper->gameObject().SetActive(true);
    runtime.Tick();
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "sleeper:Update"), 2);
}

TEST_F(LifecycleTest, ComponentsDisabledOrDestroyedDuringTheFrameAreSkipped) {
    struct Disabler : Component {
        std::vector<Component*> victims;
        void Update() override {
            for (auto* v : victims) v->SetEnabled(false);
            // Without this the later SetEnabled(true) on a would be undone in the next frame,
            // before a could update.
            victims.clear();
        }
    };
    // Created first so that its Update runs before that of a; the test relies on a being disabled
    // in mid-frame, before its turn.
    auto* first = runtime.CreateObject("first")->AddComponent<Disabler>();
    auto* a = runtime.CreateObject("a")->AddComponent<Recorder>();
    a->label = "a";
    auto* b = runtime.CreateObject("b")->AddComponent<Recorder>();
    b->label = "b";
    runtime.Tick();
    Journal().clear();
    first->victims = {a};
    // b is marked before the tick, so it gets no Update in that frame, only the two closing calls
    // at its end.
    runtime.Destroy(b->gameObject().GetComponent<Recorder>());
    runtime.Tick();
    EXPECT_EQ(Journal(), (Strings{"a:OnDisable", "b:OnDisable", "b:OnDestroy"}));
    Journal().clear();
    a->SetEnabled(true);
    runtime.Tick();
    // No second Start appears, since a had already started in the first tick.
    EXPECT_EQ(Journal(), (Strings{"a:OnEnable", "a:Update", "a:LateUpdate"}));
}

TEST_F(LifecycleTest, FindByPathAndSendMessageByName) {
    auto* root = runtime.CreateObject("Canvas");
    auto* panel = runtime.CreateObject("Panel", root);
    auto* button = runtime.CreateObject("Button", panel);
    button->AddComponent<Recorder>()->label = "b";
    // Find takes a path relative to the object it is called on, while FindObject accepts either a
    // full path from a root or a bare name.
    EXPECT_EQ(root->Find("Panel/Button"), button);
    EXPECT_EQ(runtime.FindObject("Canvas/Panel/Button"), button);
    EXPECT_EQ(runtime.FindObject("Button"), button);
    EXPECT_EQ(button->Path(), "Canvas/Panel/Button");
    EXPECT_TRUE(runtime.SendMessage("Button", "callbackReferral", "utm_source=x"));
    EXPECT_EQ(Journal().back(), "b:callbackReferral(utm_source=x)");
    panel->SetActive(false);
    // Lookup by name skips objects that are not active in the hierarchy. Hiding the panel
    // therefore also makes the button unreachable for SendMessage, which reports this by returning
    // false.
    EXPECT_EQ(runtime.FindObject("Button"), nullptr);
    EXPECT_FALSE(runtime.SendMessage("Button", "m", ""));
}

TEST_F(LifecycleTest, ReparentingActivatesAndRefusesCycles) {
    auto* hidden = runtime.CreateObject("Hidden");
    hidden->SetActive(false);
    auto* o = runtime.CreateObject("O", hidden);
    o->AddComponent<Recorder>()->label = "o";
    EXPECT_TRUE(Journal().empty());
    // Moving to the root takes o out from under its hidden parent, so its delayed Awake and
    // OnEnable happen now.
    o->SetParent(nullptr);
    EXPECT_EQ(Events(), (Strings{"o:Awake", "o:OnEnable"}));
    auto* child = runtime.CreateObject("Child", o);
    child->SetParent(o);
    // Child is below o, so accepting this would close a loop. The call leaves both parent links as
    // they were.
    o->SetParent(child);  // refused
    EXPECT_EQ(o->parent(), nullptr);
    EXPECT_EQ(child->parent(), o);
}

TEST_F(LifecycleTest, SiblingOrder) {
    auto* p = runtime.CreateObject("P");
    auto* a = runtime.CreateObject("a", p);
    auto* b = runtime.CreateObject("b", p);
    auto* c = runtime.CreateObject("c", p);
    // The order goes from a, b, c to c, a, b here, and then to c, b, a when a moves last.
    c->SetAsFirstSibling();
    a->SetAsLastSibling();
    EXPECT_EQ(p->GetChild(0), c);
    EXPECT_EQ(p->GetChild(1), b);
    EXPECT_EQ(p->GetChild(2), a);
    EXPECT_EQ(a->GetSiblingIndex(), 2);
}

TEST(RectTransformTest, LocalPositionFollowsAnchorsAndPivot) {
    RectTransform r;
    r.anchorMin = {0, 0};
    r.anchorMax = {0, 0};
    r.pivot = {0, 0};
    // With anchors and pivot at zero this is an offset from the parent's lower-left corner: (-100,
    // -50) plus (10, 20) gives (-90, -30).
    r.anchoredPosition = {10, 20};
    // A 200x100 parent with a centred pivot: its lower-left corner is at (-100, -50).
    EXPECT_EQ(r.LocalPositionIn({200, 100}, {0.5f, 0.5f}), (Vector2{-90, -30}));
    // The inverse: placing the rectangle at the parent's pivot needs an offset of (0, 0) minus
    // (-100, -50), which is (100, 50).
    r.SetLocalPositionIn({0, 0}, {200, 100}, {0.5f, 0.5f});
    EXPECT_EQ(r.anchoredPosition, (Vector2{100, 50}));
    // Stretched anchors span the whole parent, so the size is simply that of the parent.
    EXPECT_EQ(RectTransform::Stretch().SizeIn({300, 400}), (Vector2{300, 400}));
}

}  // namespace
}  // namespace Vantor::Engine
