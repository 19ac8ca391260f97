// The inbox popup, its cards and the badge, from the content's prefabs in a bare world fed with
// posts directly: featured posts, deliveries that add up, opening a post, the back key, the badge.
#include <gtest/gtest.h>

#include "app/inbox/InboxPopupScreen.h"
#include "app/inbox/NetworkEffectsManager.h"
#include "app/liveops/Records.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/ui/Animator.h"
#include "platform/engine/ui/Button.h"
#include "tests/app/support/TestWorld.h"
#include "tests/support/Pump.h"

namespace Vantor {
namespace {

using Post = Messaging::RichInboxPost;

// Each post gets a single English translation, and the id shows up in everything a test later
// compares: "feat" becomes the card name "InboxCard_feat" and the subject "Subject of feat". Time
// window and read mark keep their defaults, since these tests hand posts straight to the popup.
std::shared_ptr<Post> MakePost(const std::string& id, std::vector<std::string> categories,
                               const std::string& body) {
    auto post = std::make_shared<Post>();
    post->id = id;
    post->title = id;
    post->group = "tests";
    post->categories = std::move(categories);
    Messaging::PostTranslation en;
    en.languageCode = "en";
    en.subject = "Subject of " + id;
    en.body = body;
    post->translations.push_back(std::move(en));
    return post;
}

// Counts direct children by their own active flag, so hidden children left in a container are not
// mistaken for cards. A null parent gives 0, because the loop condition tests it before asking for
// the child count.
int ActiveChildren(const Engine::GameObject* parent) {
    int count = 0;
    for (size_t i = 0; parent && i < parent->childCount(); ++i)
        if (parent->GetChild(i)->activeSelf()) ++count;
    return count;
}

class InboxPopupTest : public ::testing::Test {
  protected:
    // Each call makes a new Canvas and a new popup, so a test may open one after another in the
    // same world. A missing prefab is recorded with EXPECT, because ASSERT returns without a value
    // and cannot be used here; callers therefore check the result for null before using it.
    InboxPopupScreen* Open(bool landscape) {
        const char* file = landscape ? "prefabs/inbox/inbox_popup_landscape.json"
                                     : "prefabs/inbox/inbox_popup_portrait.json";
        auto* asset = world.runtime().LoadPrefab(file);
        EXPECT_NE(asset, nullptr) << file;
        if (!asset) return nullptr;
        auto* object = world.runtime().Instantiate(*asset, world.runtime().CreateObject("Canvas"));
        object->SetActive(true);
        world.runtime().Tick();
        return object->GetComponent<InboxPopupScreen>();
    }
    void Frames(int n = 3) { Testing::RunFrames(world.runtime(), world.clock(), n, 0.1); }
    // The second BeginFrame starts a frame without a new press, so the key seen by the one Tick
    // does not stay latched for the ticks that follow.
    void PressBack() {
        // The host latches the key at the start of a frame; a bare world has no host.
        world.fakeDevice().SimulateBackKey();
        world.fakeDevice().BeginFrame();
        world.runtime().Tick();
        world.fakeDevice().BeginFrame();
    }

    Testing::TestWorld world{{.bare = true}};
    // Gives two blocks, a paragraph and a link. The link is what a card reports as its URL button,
    // and with the subject line an opened post shows three children.
    const std::string body = R"(<p>Hello</p><a href="https://vantor.example/go">Go</a>)";
};

TEST_F(InboxPopupTest, TheFeaturedPostHeadsThePortraitListAndFillsTheLandscapePanel) {
    auto featured = MakePost("feat", {"Feature", "Advertisement"}, body);
    auto second = MakePost("feat2", {"Feature"}, body);
    auto news = MakePost("news", {"News"}, body);
    for (const bool landscape : {false, true}) {
        SCOPED_TRACE(landscape ? "landscape" : "portrait");
        auto* popup = Open(landscape);
        ASSERT_NE(popup, nullptr);
        // Without an inbox manager the opening fetch fails at once: the empty state.
        EXPECT_TRUE(popup->emptyScreen->activeSelf());
        // The news post is delivered first on purpose, so card order cannot simply follow delivery
        // order. From news, feat, feat2 the portrait list becomes feat, news; the landscape list
        // holds only news while feat fills the panel. The second featured post gets no card in
        // either layout.
        popup->OnResultsArrive({news, featured, second});
        Frames();
        EXPECT_FALSE(popup->emptyScreen->activeSelf());
        auto* list = popup->scrollContainer.Get();
        if (!landscape) {
            // Portrait has no panel: the first featured post is the list's first card, so it can
            // be read there; the other featured posts stay out of the list.
            ASSERT_EQ(ActiveChildren(list), 2);
            EXPECT_EQ(list->GetChild(0)->name(), "InboxCard_feat");
            EXPECT_EQ(list->GetChild(1)->name(), "InboxCard_news");
            EXPECT_FALSE(popup->landscapeFeatured && popup->landscapeFeatured->activeInHierarchy());
            continue;
        }
        ASSERT_EQ(ActiveChildren(list), 1);
        EXPECT_EQ(list->GetChild(0)->name(), "InboxCard_news");
        EXPECT_FALSE(popup->landscapeDummyFeatured->activeSelf());
        EXPECT_TRUE(popup->landscapeFeatured->activeInHierarchy());
        EXPECT_TRUE(popup->featuredSubject->activeSelf());
        EXPECT_TRUE(popup->featuredAdText->activeSelf());
        EXPECT_TRUE(popup->featuredButton->activeSelf());
        auto* subject = popup->featuredSubject->GetComponentInChildren<Engine::TextGraphic>(true);
        ASSERT_NE(subject, nullptr);
        EXPECT_EQ(subject->text, "Subject of feat");
        // The featured button marks the post read through the manager (none here: no crash).
        EXPECT_TRUE(
            Testing::Click(popup->featuredButton->GetComponentInChildren<Engine::Button>(true)));
    }
}

TEST_F(InboxPopupTest, ALandscapeDeliveryWithoutFeaturedPostsShowsThePlaceholder) {
    auto* popup = Open(true);
    ASSERT_NE(popup, nullptr);
    popup->OnResultsArrive({MakePost("a", {"News"}, body)});
    Frames();
    // The placeholder and the featured panel exclude each other: the previous test sees the panel
    // without the placeholder, this one the reverse. The plain post still goes to the list.
    EXPECT_TRUE(popup->landscapeDummyFeatured->activeSelf());
    EXPECT_FALSE(popup->landscapeFeatured->activeInHierarchy());
    EXPECT_EQ(ActiveChildren(popup->scrollContainer.Get()), 1);
}

TEST_F(InboxPopupTest, ASecondDeliveryAddsItsCardsToTheList) {
    auto* popup = Open(false);
    ASSERT_NE(popup, nullptr);
    const Messaging::PostList posts = {MakePost("a", {"News"}, body),
                                       MakePost("b", {"Tips"}, body)};
    popup->OnResultsArrive(posts);
    // The same two post objects arrive again, and cards are not merged by id: 2 + 2 gives the 4
    // cards expected below.
    popup->OnResultsArrive(posts);
    Frames();
    EXPECT_EQ(ActiveChildren(popup->scrollContainer.Get()), 4);
    // Showing the popup again starts from the loading state with no cards.
    popup->gameObject().SetActive(false);
    popup->gameObject().SetActive(true);
    // No manager exists to deliver posts after the popup is shown again, so any card counted here
    // would be left over from before it was hidden.
    Frames();
    EXPECT_EQ(ActiveChildren(popup->scrollContainer.Get()), 0);
}

TEST_F(InboxPopupTest, OpeningAPostShowsItsBlocksAndTheBackKeyOnlySlidesItOut) {
    auto* popup = Open(false);
    ASSERT_NE(popup, nullptr);
    auto post = MakePost("a", {"News", "Tips"}, body);
    popup->OnResultsArrive({post});
    Frames();
    // Takes the last child, so the card is found even if the container holds other children before
    // it; the name check below confirms the choice.
    auto* cardObject = popup->scrollContainer->GetChild(popup->scrollContainer->childCount() - 1);
    auto* card = cardObject->GetComponent<InboxMessageCard>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(cardObject->name(), "InboxCard_a");
    EXPECT_EQ(card->labels->text, "News, Tips");
    EXPECT_EQ(card->subject->text, "Subject of a");
    EXPECT_EQ(card->GetUrlButton(), std::optional<std::string>("https://vantor.example/go"));
    EXPECT_TRUE(card->unreadIcon->activeSelf());

    ASSERT_TRUE(Testing::Click(cardObject->GetComponent<Engine::Button>()));
    Frames();
    // The subject, the paragraph and the button.
    EXPECT_EQ(ActiveChildren(popup->displayContainer.Get()), 3);
    // The icon goes off on opening even though no manager is there to record the read, so the card
    // updates itself from the post or the click alone.
    EXPECT_FALSE(card->unreadIcon->activeSelf());
    EXPECT_TRUE(popup->backButton->activeSelf());
    auto* animator = popup->gameObject().GetComponent<Engine::Animator>();
    ASSERT_NE(animator, nullptr);
    EXPECT_TRUE(animator->GetBool("slideInContent"));

    // The first press slides the message out. The second finds it already out and still leaves the
    // popup active, so once a post has been opened the back key does not close the popup during
    // that showing.
    for (int i = 0; i < 2; ++i) {
        PressBack();
        EXPECT_FALSE(animator->GetBool("slideInContent"));
        EXPECT_TRUE(popup->gameObject().activeSelf());
    }
    ASSERT_TRUE(Testing::Click(popup->closeControl.Get()));
    EXPECT_FALSE(popup->gameObject().activeSelf());
    // Shown again, the back key closes it.
    popup->gameObject().SetActive(true);
    Frames();
    // No post has been opened since the popup was shown again, which is the difference from the
    // two presses in the loop that left it open.
    PressBack();
    EXPECT_FALSE(popup->gameObject().activeSelf());
}

TEST_F(InboxPopupTest, TheBadgeShowsTheUnreadCountAndHidesAtZero) {
    auto* asset = world.runtime().LoadPrefab("prefabs/inbox/inbox_badge.json");
    ASSERT_NE(asset, nullptr);
    // Without a manager the badge stays hidden.
    auto* lone = world.runtime().Instantiate(*asset, nullptr);
    lone->SetActive(true);
    Frames(1);
    auto* loneDot = lone->GetComponent<InboxNotification>()->notificationObj.Get();
    EXPECT_FALSE(loneDot->activeSelf());

    // Created before the second badge is activated, so that badge can find the manager and
    // subscribe during the frame that follows. The counts are then raised on the event directly,
    // with no fetch involved.
    auto* manager =
        world.runtime().CreateObject("Inbox Manager")->AddComponent<NetworkEffectsManager>();
    auto* badge = world.runtime().Instantiate(*asset, nullptr);
    badge->SetActive(true);
    Frames(1);
    auto* dot = badge->GetComponent<InboxNotification>()->notificationObj.Get();
    // The dot is still inactive at this point, so the lookup passes true to reach the number
    // beneath it.
    auto* number = dot->GetComponentInChildren<Engine::TextGraphic>(true);
    EXPECT_FALSE(dot->activeSelf());
    manager->LiveopsMessaging()->OnUnreadCountChanged.Invoke(12);
    EXPECT_TRUE(dot->activeSelf());
    EXPECT_EQ(number->text, "12");
    manager->LiveopsMessaging()->OnUnreadCountChanged.Invoke(0);
    EXPECT_FALSE(dot->activeSelf());
    // A badge that goes before the manager unsubscribes.
    world.runtime().Destroy(badge);
    // Lets the destruction finish before the event is raised again. The last Invoke has no
    // expectation after it: it passes by not calling into the destroyed badge.
    Frames(1);
    manager->LiveopsMessaging()->OnUnreadCountChanged.Invoke(3);
}

}  // namespace
}  // namespace Vantor
