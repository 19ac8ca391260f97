#pragma once
// The inbox popup: the LiveOps posts as cards, a tapped card's full post sliding in, and the
// first featured post in a large panel beside the list in landscape (in portrait, as the list's
// first card). Also the pieces every
// screen can use: the unread-count badge (InboxNotification) and the small open-inbox button
// (InboxButton).
//
// States: loading → list (or empty) → content → list; each opening starts again from loading.
// Threading: main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/liveops/LiveopsMessaging.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Failure.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/TextGraphic.h"

namespace Vantor::Engine {
// Declared only, since they appear here just as the targets of references; the source file
// includes the full types.
class Animator;
class AspectRatioFitter;
class ComponentRegistry;
class RawImage;
}  // namespace Vantor::Engine

namespace Vantor {

namespace Messaging = Dadadez::Messaging;

// One post in the list, which also knows how to lay out its full content. The popup creates it
// from a template, calls SetPost, and calls Display when it is tapped.
class InboxMessageCard : public Engine::Component {
  public:
    // Holds the RawImage that receives the downloaded picture and, optionally, the fitter that
    // takes its proportions.
    Engine::Ref<Engine::GameObject> thumbnail;
    Engine::Ref<Engine::TextGraphic> labels;
    Engine::Ref<Engine::TextGraphic> subject;
    Engine::Ref<Engine::GameObject> unreadIcon;
    // Originals for the opened post's blocks: Display copies them and leaves them untouched. A
    // missing one only drops the blocks of its kind.
    Engine::Ref<Engine::GameObject> subjectBlockTemplate;
    Engine::Ref<Engine::GameObject> richTextBlockTemplate;
    Engine::Ref<Engine::GameObject> imageBlockTemplate;
    Engine::Ref<Engine::GameObject> buttonBlockTemplate;

    // The strings are the names the members are bound by, so renaming a member is free but
    // changing a string also needs the data that uses it changed.
    static void Describe(Engine::FieldSet<InboxMessageCard>& f) {
        f.Field("thumbnail", &InboxMessageCard::thumbnail)
            .Field("labels", &InboxMessageCard::labels)
            .Field("subject", &InboxMessageCard::subject)
            .Field("unreadIcon", &InboxMessageCard::unreadIcon)
            .Field("subjectBlockTemplate", &InboxMessageCard::subjectBlockTemplate)
            .Field("richTextBlockTemplate", &InboxMessageCard::richTextBlockTemplate)
            .Field("imageBlockTemplate", &InboxMessageCard::imageBlockTemplate)
            .Field("buttonBlockTemplate", &InboxMessageCard::buttonBlockTemplate);
    }

    // Needed before Start and Display, which both read the post. A null post clears the stored
    // data but leaves the labels as they were.
    void SetPost(std::shared_ptr<Messaging::RichInboxPost> post, const std::string& locale);
    void Display(Engine::GameObject& contentParent);
    // Empty when the post has no translation or no usable button link.
    const std::optional<std::string>& GetUrlButton() const { return m_urlButton; }
    const std::shared_ptr<Messaging::RichInboxPost>& Post() const { return m_post; }

    void Start() override;

  private:
    Engine::Ref<Engine::RawImage> m_thumbnailImage;
    Engine::Ref<Engine::AspectRatioFitter> m_thumbnailFitter;
    std::shared_ptr<Messaging::RichInboxPost> m_post;
    // Not owned: obtained from m_post, so it must be replaced whenever that is. Null without a
    // post or without a translation for the locale.
    const Messaging::PostTranslation* m_translation = nullptr;
    std::optional<std::string> m_urlButton;
};

class InboxPopupScreen : public Engine::Component {
  public:
    // Compared exactly with a post's categories.
    static constexpr const char* TagFeaturePost = "Feature";
    static constexpr const char* TagAdvertisementPost = "Advertisement";
    // This and the next name must match the parameters of the popup's animator.
    static constexpr const char* ResetViewTrigger = "resetView";
    static constexpr const char* SlideInContentBool = "slideInContent";

    Engine::Ref<Engine::GameObject> backButton;
    Engine::Ref<Engine::GameObject> loadingCircle;
    Engine::Ref<Engine::GameObject> scrollContainer;
    // Receives the opened post's blocks; its children are destroyed before each loading and each
    // display.
    Engine::Ref<Engine::GameObject> displayContainer;
    Engine::Ref<Engine::GameObject> emptyScreen;
    // Stands in for the featured panel in landscape when no post is featured.
    Engine::Ref<Engine::GameObject> landscapeDummyFeatured;
    Engine::Ref<Engine::GameObject> landscapeFeatured;
    Engine::Ref<Engine::GameObject> landscapeFeaturedMask;
    Engine::Ref<Engine::GameObject> featuredSubject;
    Engine::Ref<Engine::GameObject> featuredButton;
    Engine::Ref<Engine::GameObject> featuredAdText;
    // The card template. It needs an InboxMessageCard for the post to be listed, and a Button for
    // the card to react to taps.
    Engine::Ref<Engine::GameObject> messageCard;
    // The controls bound to closing the popup and to sliding the post out.
    Engine::Ref<Engine::Button> closeControl;
    Engine::Ref<Engine::Button> backControl;
    // The popup's form: the landscape one shows the featured panel.
    bool landscape = false;

    static void Describe(Engine::FieldSet<InboxPopupScreen>& f) {
        f.Field("backButton", &InboxPopupScreen::backButton)
            .Field("loadingCircle", &InboxPopupScreen::loadingCircle)
            .Field("scrollContainer", &InboxPopupScreen::scrollContainer)
            .Field("displayContainer", &InboxPopupScreen::displayContainer)
            .Field("emptyScreen", &InboxPopupScreen::emptyScreen)
            .Field("landscapeDummyFeatured", &InboxPopupScreen::landscapeDummyFeatured)
            .Field("landscapeFeatured", &InboxPopupScreen::landscapeFeatured)
            .Field("landscapeFeaturedMask", &InboxPopupScreen::landscapeFeaturedMask)
            .Field("featuredSubject", &InboxPopupScreen::featuredSubject)
            .Field("featuredButton", &InboxPopupScreen::featuredButton)
            .Field("featuredAdText", &InboxPopupScreen::featuredAdText)
            .Field("messageCard", &InboxPopupScreen::messageCard)
            .Field("closeControl", &InboxPopupScreen::closeControl)
            .Field("backControl", &InboxPopupScreen::backControl)
            .Field("landscape", &InboxPopupScreen::landscape);
    }

    void OnResultsArrive(const Messaging::PostList& posts);
    void OnFetchFailed(const Engine::Failure& failure);
    void ShowMessageContent(bool value);
    void backButtonAction();
    void DisplayEmptyMessages();
    const std::vector<std::shared_ptr<Messaging::RichInboxPost>>& FeaturedPosts() const {
        return m_featuredPosts;
    }

    void Awake() override;
    void OnEnable() override;
    void Update() override;

  private:
    void DisplayLoading();
    void ResetView();
    void ShowFeatured();
    void OpenCard(InboxMessageCard& card);
    void AddCard(const std::shared_ptr<Messaging::RichInboxPost>& post, const std::string& locale);

    // Found in Awake; without one the popup works but its content does not slide.
    Engine::Ref<Engine::Animator> m_animator;
    std::vector<std::shared_ptr<Messaging::RichInboxPost>> m_featuredPosts;
    bool m_wired = false;
};

// The unread-count badge on a button that opens the inbox.
class InboxNotification : public Engine::Component {
  public:
    Engine::Ref<Engine::GameObject> notificationObj;
    static void Describe(Engine::FieldSet<InboxNotification>& f) {
        f.Field("notificationObj", &InboxNotification::notificationObj);
    }
    void Start() override;

  private:
    void Show(int count);
    Engine::Ref<Engine::TextGraphic> m_label;
    Engine::Subscription m_unreadCount;  // the manager's count, followed while the badge lives
};

// A small button that opens the inbox from anywhere.
class InboxButton : public Engine::Component {
  public:
    Engine::Ref<Engine::Button> openInboxButton;
    static void Describe(Engine::FieldSet<InboxButton>& f) {
        f.Field("openInboxButton", &InboxButton::openInboxButton);
    }
    void Start() override;
};

void RegisterInboxComponents(Engine::ComponentRegistry& registry);

}  // namespace Vantor
