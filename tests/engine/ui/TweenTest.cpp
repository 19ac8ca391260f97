/*
 * Checks the easing curves as plain functions, then drives tweens on a page object and a canvas
 * group with the manual clock. The fixture tests start a tween, advance whole frames of 1/60 s and
 * read the position or alpha back, while a counter shows how often completion callbacks ran. Frame
 * counts stand for durations, so expected values follow from the easing curve and the elapsed
 * share of the duration.
 */
#include "platform/engine/ui/Tween.h"

#include <gtest/gtest.h>

#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/Geometry.h"
#include "tests/engine/ui/UiFixture.h"

namespace Vantor::Engine {
namespace {

struct EaseCase {
    Ease ease;
    float half;  // value at t = 0.5
};

class EaseTest : public ::testing::TestWithParam<EaseCase> {};

TEST_P(EaseTest, StartsAtZeroEndsAtOneAndRisesInBetween) {
    const auto [ease, half] = GetParam();
    EXPECT_EQ(Evaluate(ease, 0), 0);
    EXPECT_EQ(Evaluate(ease, 1), 1);
    EXPECT_FLOAT_EQ(Evaluate(ease, 0.5f), half);
    EXPECT_EQ(Evaluate(ease, -1), 0);
    EXPECT_EQ(Evaluate(ease, 2), 1);
    // Neighbouring samples may be equal, so a flat stretch passes but a dip does not.
    for (float t = 0.05f; t <= 1; t += 0.05f)
        EXPECT_GE(Evaluate(ease, t), Evaluate(ease, t - 0.05f));
}

INSTANTIATE_TEST_SUITE_P(Cases, EaseTest,
                         ::testing::Values(EaseCase{Ease::Linear, 0.5f},
                                           EaseCase{Ease::InQuart, 0.0625f},
                                           EaseCase{Ease::OutCubic, 0.875f}));

class TweenTest : public Testing::UiTest {
  protected:
    void SetUp() override {
        page = Box("Page", canvas, {0, 0, 1000, 2000});
        UiGeometry::SetLocalPosition(*page, {1800, 30});
        // Uses up the first tick, which has no delta, so later frame counts convert straight to
        // seconds.
        Frame();
    }
    float X() const { return UiGeometry::LocalPosition(*page).x; }
    GameObject* page = nullptr;
    int completions = 0;
};

TEST_F(TweenTest, SlideInFollowsItsEasingAndCompletesExactlyOnce) {
    Tweens::LocalMoveX(*page, 0, 0.6f).SetEase(Ease::InQuart).OnComplete([this] { ++completions; });
    EXPECT_TRUE(Tweens::IsTweening(*page));
    Frames(18);  // 0.3 s
    // Half of 0.6 s eased by InQuart is 0.5^4 = 0.0625, so x has moved 112.5 units, to 1687.5.
    EXPECT_NEAR(X(), 1800 - 1800 * 0.0625f, 0.5f);
    EXPECT_EQ(completions, 0);
    // 36 frames make 0.6 s; the 37th absorbs rounding in the summed deltas.
    Frames(19);
    EXPECT_EQ(X(), 0);
    EXPECT_EQ(UiGeometry::LocalPosition(*page).y, 30);
    EXPECT_EQ(completions, 1);
    Frames(5);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(Tweens::IsTweening(*page));
}

TEST_F(TweenTest, KillStopsWhereItIsOrFinishesOnRequest) {
    auto handle = Tweens::LocalMoveX(*page, 0, 0.6f).OnComplete([this] { ++completions; });
    Frames(6);
    EXPECT_EQ(Tweens::Kill(*page), 1);
    const float stopped = X();
    EXPECT_GT(stopped, 0);
    EXPECT_FALSE(handle.IsActive());
    Frames(60);
    EXPECT_EQ(X(), stopped);
    EXPECT_EQ(completions, 0);

    Tweens::LocalMoveX(*page, 1800, 0.6f).SetEase(Ease::OutCubic).OnComplete([this] {
        ++completions;
    });
    // No frame has run since this tween began, so only the finishing kill can set x to 1800 and
    // run the callback.
    Tweens::Kill(*page, true);
    EXPECT_EQ(X(), 1800);
    EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, TweenOfADestroyedTargetIsDroppedSilently) {
    Tweens::LocalMoveX(*page, 0, 0.6f).OnComplete([this] { ++completions; });
    Frames(3);
    runtime.Destroy(page);
    Frames(60);
    EXPECT_EQ(completions, 0);
}

TEST_F(TweenTest, ZeroDurationCompletesOnTheNextStepAndCallbacksMayChainTweens) {
    auto* group = page->AddComponent<CanvasGroup>();
    Tweens::Fade(*group, 0, 0).OnComplete([&] {
        ++completions;
        Tweens::Fade(*group, 1, 0.5f).OnComplete([this] { ++completions; });
    });
    Frame();
    EXPECT_EQ(group->alpha, 0);
    EXPECT_EQ(completions, 1);
    // 0.5 s is 30 frames, with one to spare for rounding.
    Frames(31);
    EXPECT_EQ(group->alpha, 1);
    EXPECT_EQ(completions, 2);
}

}  // namespace
}  // namespace Vantor::Engine
