// The support desk in a running app: who the support SDK logs in as, the metadata every view
// carries, the FAQ links, and agent replies posted with the emulator's admin command reaching the
// unread count.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "app/core/AppDependencies.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/signin/SupportHelpEntry.h"
#include "app/support/SupportDeskManager.h"
#include "emulator/Admin.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/ui/Label.h"
#include "platform/engine/ui/RichTextLabel.h"
#include "platform/plugins/SupportDesk.h"
#include "tests/app/support/TestWorld.h"

namespace Vantor {
namespace {

using Plugins::SupportView;

struct DeskWorld {
    explicit DeskWorld(Engine::RuntimePlatform platform) {
        Testing::TestWorldOptions options;
        options.platform = platform;
        options.startImmediately = false;
        world = std::make_unique<Testing::TestWorld>(options);
        std::string error;
        EXPECT_TRUE(world->SignInEarlier("helpme@example.com", &error)) << error;
        world->Start();
        // Only the Android plug-in hands out a vendor id.
        const bool vendorId = platform == Engine::RuntimePlatform::Android;
        EXPECT_TRUE(world->TickUntil([vendorId] {
            auto* s = zirivaDadoSystem::Instance();
            return s && s->IsBackendInitialized() && s->isSignedIn() &&
                   (!vendorId || s->GetVendorId());
        }));
        // The hub scene holds the manager; a returning user's app opens it.
        EXPECT_TRUE(world->TickUntil([] { return SupportDeskManager::Instance() != nullptr; }));
        manager = SupportDeskManager::Instance();
        world->TickFrames(1);
    }
    std::string VendorId() const { return *zirivaDadoSystem::Instance()->GetVendorId(); }
    int Reply(const std::string& user, const std::string& text) {
        std::ostringstream out, err;
        return Emulator::Admin::SupportReply(world->EmulatorDataDir(), user, text, out, err);
    }
    // Lets a poll period pass and waits for the count the server reports.
    bool PollUntilUnread(int count) {
        world->TickFrames(61, 1.0);
        return world->TickUntil([&] { return manager->UnreadMessageCount() == count; });
    }
    Plugins::SupportDesk& Desk() { return *world->host().supportDesk; }

    std::unique_ptr<Testing::TestWorld> world;
    // Borrowed: the component belongs to an object created in the world's runtime.
    SupportDeskManager* manager = nullptr;
};

TEST(SupportDesk, AgentRepliesPostedWithTheAdminCommandRaiseTheUnreadCount) {
    DeskWorld w(Engine::RuntimePlatform::Android);
    ASSERT_TRUE(SupportDeskManager::IsInitialised());
    ASSERT_TRUE(w.manager->HasSdk());
    EXPECT_EQ(w.Desk().LoggedInUserId(), w.VendorId());
    ASSERT_TRUE(w.world->TickUntil([&] { return w.world->log().Contains("Unread count: 0"); }));

    // The server answers for the signed-in user (address or user id); a vendor id is anyone's
    // to claim, so replies filed under one are not counted.
    ASSERT_EQ(w.Reply("HelpMe@example.com", "Could you tell us your phone model?"), 0);
    ASSERT_EQ(w.Reply("helpme@example.com", "And the app's version?"), 0);
    ASSERT_EQ(w.Reply(w.VendorId(), "Filed under the device"), 0);
    ASSERT_EQ(w.Reply("someone-else", "Not for you"), 0);
    ASSERT_TRUE(w.PollUntilUnread(2));
    EXPECT_TRUE(w.world->log().Contains("Unread count: 2"));

    // Opening the conversation shows the replies: none stay unread, here or on the server.
    w.manager->ShowConversation("ignored");
    EXPECT_EQ(w.manager->UnreadMessageCount(), 0);
    w.world->log().Clear();
    w.world->TickFrames(61, 1.0);
    ASSERT_TRUE(w.world->TickUntil([&] { return w.world->log().Contains("Unread count: 0"); }));
    EXPECT_EQ(w.manager->UnreadMessageCount(), 0);
    ASSERT_EQ(w.Reply("helpme@example.com", "Fixed in the next update."), 0);
    ASSERT_TRUE(w.PollUntilUnread(1));
}

TEST(SupportDesk, TheHelpEntryCountsUnreadRepliesAndLeadsToTheConversationShowingThem) {
    DeskWorld w(Engine::RuntimePlatform::Android);
    // A help entry as the profile screens have one: a button with its label.
    auto* entry = w.world->runtime().CreateObject("HelpEntry");
    entry->DontDestroyOnLoad();  // the hub scene loads meanwhile
    auto* label = w.world->runtime().CreateObject("Text", entry)->AddComponent<Engine::Label>();
    label->term = Engine::Term{"PROFILE_HELP"};
    label->text = "Help and questions";
    SupportHelpEntry::AttachTo(*entry);
    w.world->TickFrames(2);
    EXPECT_EQ(label->text, "Help and questions");

    ASSERT_EQ(w.Reply("helpme@example.com", "Hi, we are looking <b>into</b> it."), 0);
    ASSERT_TRUE(w.PollUntilUnread(1));
    w.world->TickFrames(1);
    EXPECT_EQ(label->text, "Help and questions (1 unread)");

    // The entry leads to the waiting reply, which the conversation shows as written.
    w.world->runtime().Require<SupportArticles>().ShowFAQs();
    const auto views = w.Desk().OpenedViews();
    ASSERT_FALSE(views.empty());
    EXPECT_EQ(views.back().view, SupportView::Conversation);
    ASSERT_TRUE(w.world->TickUntil([&] { return w.Desk().ConversationLoads() == 1; }));
    EXPECT_EQ(w.Desk().ConversationReplies(),
              std::vector<std::string>{"Hi, we are looking <b>into</b> it."});
    w.world->TickFrames(2);
    // The desk's conversation view, drawn over the app, lists the reply under the team's name.
    std::string shown;
    for (const auto* scene : w.world->runtime().LoadedScenes())
        for (const auto& root : scene->roots())
            if (auto* found = root->Find("Safe/Body"); found && found->activeInHierarchy())
                if (auto* text = found->GetComponent<Engine::RichTextLabel>())
                    if (text->PlainText().find("Vantor+ support") != std::string::npos)
                        shown = text->PlainText();
    EXPECT_NE(shown.find("Hi, we are looking \u2039b>into\u2039/b> it."), std::string::npos)
        << shown;
    EXPECT_EQ(label->text, "Help and questions");
    // With nothing unread the entry opens the FAQ list again.
    w.world->runtime().Require<SupportArticles>().ShowFAQs();
    EXPECT_EQ(w.Desk().OpenedViews().back().view, SupportView::FaqList);
}

TEST(SupportDesk, EveryViewCarriesTheCurrentAddressAndVendorId) {
    DeskWorld w(Engine::RuntimePlatform::Android);
    auto& articles = w.world->runtime().Require<SupportArticles>();
    articles.ShowFAQs();
    EXPECT_TRUE(articles.ShowFAQByPublishId("42"));
    // An empty id is refused and opens nothing, which is why four calls to show something leave
    // three views.
    EXPECT_FALSE(articles.ShowFAQByPublishId(""));
    w.manager->ShowConversation("prefill is not passed on");

    const auto views = w.Desk().OpenedViews();
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0].view, SupportView::FaqList);
    EXPECT_EQ(views[1].view, SupportView::FaqArticle);
    EXPECT_EQ(views[1].publishId, "42");
    EXPECT_EQ(views[2].view, SupportView::Conversation);
    // The metadata is checked on each view by itself, so a view opened without the address or the
    // vendor id fails even when the others carry them.
    for (const auto& view : views) {
        const auto metadata = nlohmann::json::parse(view.metadataJson);
        EXPECT_EQ(metadata["customMetadata"]["emailId"], "helpme@example.com");
        EXPECT_EQ(metadata["customMetadata"]["vendorId"], w.VendorId());
        // The text given to ShowConversation starts with "prefill", so finding that word here
        // would mean it had leaked into the metadata.
        EXPECT_EQ(view.metadataJson.find("prefill"), std::string::npos);
    }
}

// Being initialised does not imply having the SDK: on the desktop the first is true and the second
// false. Code that needs the SDK has to ask HasSdk().
TEST(SupportDesk, WithoutTheSdkItIsInitialisedAndShowsNothing) {
    DeskWorld w(Engine::RuntimePlatform::Desktop);
    EXPECT_TRUE(SupportDeskManager::IsInitialised());
    EXPECT_FALSE(w.manager->HasSdk());
    auto& articles = w.world->runtime().Require<SupportArticles>();
    articles.ShowFAQs();
    EXPECT_FALSE(articles.ShowFAQByPublishId("42"));
    w.manager->ShowConversation("");
    EXPECT_TRUE(w.Desk().OpenedViews().empty());
    EXPECT_FALSE(w.Desk().IsInstalled());
}

TEST(SupportDesk, ASecondManagerDestroysItself) {
    DeskWorld w(Engine::RuntimePlatform::Android);
    w.world->runtime().CreateObject("SupportDeskManager2")->AddComponent<SupportDeskManager>();
    w.world->TickFrames(1);
    // The second one is deleted at the end of its first frame: only a lookup may ask after it.
    EXPECT_EQ(w.world->runtime().FindObject("SupportDeskManager2"), nullptr);
    EXPECT_EQ(SupportDeskManager::Instance(), w.manager);
}

}  // namespace
}  // namespace Vantor
