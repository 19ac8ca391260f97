/*
 * Shows the inbox: a popup with a list of post cards, the full post behind a tapped card, a
 * featured panel in landscape, and the unread badge and open button used on other screens. Opening
 * the popup clears it to a loading view and asks NetworkEffectsManager for posts; the reply
 * becomes cards through AddCard, or the empty view on failure or an empty list. Tapping a card
 * reports the read, fills displayContainer through InboxMessageCard::Display and slides the
 * content in. The read state lives with the manager, whose count event drives the badge, so
 * marking a post in one place reaches the others.
 */
#include "app/inbox/InboxPopupScreen.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/core/AppServices.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/inbox/NetworkEffectsManager.h"
#include "app/liveops/ImageDownloader.h"
#include "app/liveops/PostBlocks.h"
#include "platform/engine/core/ComponentRegistry.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/Weak.h"
#include "platform/engine/ui/Animator.h"
#include "platform/engine/ui/AspectRatioFitter.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Label.h"
#include "platform/engine/ui/LayoutElement.h"
#include "platform/engine/ui/RawImage.h"
#include "platform/engine/ui/RichTextLabel.h"
#include "platform/engine/ui/Utf8.h"

namespace Vantor {

namespace {

using Block = Messaging::IRichInboxPostBlock;

// Scene references may be left unset in a layout, so the views are toggled through this and an
// absent object is skipped.
void SetActiveIfSet(const Engine::Ref<Engine::GameObject>& object, bool active) {
    if (auto* o = object.Get()) o->SetActive(active);
}

// Hidden at once and gone at the end of the frame, so a new list never shows old cards.
void DestroyChildren(Engine::GameObject* parent) {
    if (!parent) return;
    // The children are gathered before the first is touched, so the walk by index does not depend
    // on what SetActive or Destroy do to the parent's list.
    std::vector<Engine::GameObject*> children;
    for (size_t i = 0; i < parent->childCount(); ++i) children.push_back(parent->GetChild(i));
    for (auto* child : children) {
        child->SetActive(false);
        parent->runtime().Destroy(child);
    }
}

bool HasCategory(const Messaging::RichInboxPost& post, const char* tag) {
    return std::find(post.categories.begin(), post.categories.end(), tag) != post.categories.end();
}

// Sets the text with its reading direction. Only a Left alignment is turned to Right for
// right-to-left text; a centred label keeps its place.
void SetText(Engine::TextGraphic* label, const std::string& text) {
    if (!label) return;
    label->text = text;
    label->rightToLeft = Messaging::RichTextBlock::IsRightToLeft(text);
    if (label->rightToLeft && label->alignment == Engine::HorizontalAlignment::Left)
        label->alignment = Engine::HorizontalAlignment::Right;
}

// The copy is switched on explicitly, so a template can sit inactive in the layout. Returns null
// when the template is unset, which callers take as "leave this piece out".
Engine::GameObject* Instantiate(const Engine::Ref<Engine::GameObject>& original,
                                Engine::GameObject& parent) {
    if (!original) return nullptr;
    auto* copy = parent.runtime().Instantiate(*original, &parent);
    if (copy) copy->SetActive(true);
    return copy;
}

// Resolves a width from the top down: the recursion climbs to the object without a parent, which
// is measured against the screen, and each level below is sized in its parent's width. The height
// passed on is 0, so only x of the result may be used.
float WidthOf(const Engine::GameObject& object) {
    const auto* parent = object.parent();
    const float parentWidth = parent ? WidthOf(*parent) : object.runtime().screenSize().x;
    return object.rect().SizeIn({parentWidth, 0}).x;
}

// Labels do not measure themselves: a rich-text block is given the height its text needs at
// about half an em per character, so long bodies push the blocks below them down.
void FitTextHeight(Engine::GameObject& view) {
    auto* label = view.GetComponent<Engine::RichTextLabel>();
    auto* layout = view.GetComponent<Engine::LayoutElement>();
    if (!label || !layout) return;
    float width = WidthOf(view);
    // In a column the width comes from the parent less 80 units, not from the view itself; the
    // view's own width counts only when it has no parent.
    if (auto* column = view.parent()) width = WidthOf(*column) - 80;
    if (width <= 0) return;
    float lines = 0;
    float largest = label->fontSize;
    // Wrapping is estimated with the label's base size but the line height with the largest run,
    // so one big heading makes every line of the block as tall as itself.
    for (const auto& run : label->Runs()) largest = std::max(largest, run.style.size);
    const std::string plain = label->PlainText();
    size_t start = 0;
    // Each piece between line breaks is wrapped on its own. The test is <= so that an empty text,
    // or the empty piece after a final line break, still counts as one line; when no break is
    // left, end is the text's size and the next start ends the loop.
    while (start <= plain.size()) {
        const size_t end = std::min(plain.find('\n', start), plain.size());
        const auto characters =
            static_cast<float>(Engine::Utf8::Decode(plain.substr(start, end - start)).size());
        // Characters are counted after UTF-8 decoding, not as bytes. For example 100 characters at
        // size 40 in a width of 880 give 100 * 40 * 0.55 / 880 = 2.5, so 3 lines; without larger
        // runs the height becomes 3 * 40 * 1.35 + 20 = 182.
        lines += std::max(1.0f, std::ceil(characters * label->fontSize * 0.55f / width));
        start = end + 1;
    }
    layout->preferredHeight = lines * largest * 1.35f + 20;
}

// A post's category as the interface language names it ("INBOX_CATEGORY_TIPS" for "Tips"); a
// category the tables do not know (a studio's own) shows as the post names it.
std::string CategoryName(const std::string& category) {
    // Letters are upper-cased and each other byte that is not a digit becomes an underscore, so
    // "New Tips" looks up INBOX_CATEGORY_NEW_TIPS. The casts to unsigned char are needed because
    // the character functions are undefined for negative values.
    std::string term = "INBOX_CATEGORY_";
    for (const char c : category)
        term += std::isalnum(static_cast<unsigned char>(c))
                    ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                    : '_';
    // An answer equal to the term itself is read as "no translation".
    const std::string translated = zirivaDadoSystem::GetTranslationIfAvailable(term);
    return translated == term ? category : translated;
}

}  // namespace

// --- Cards -----------------------------------------------------------------------------------

void InboxMessageCard::SetPost(std::shared_ptr<Messaging::RichInboxPost> post,
                               const std::string& locale) {
    // m_translation points into the post, so the two are replaced together and m_post must be held
    // for as long as the translation is used. A null post clears both and leaves the labels as
    // they were.
    m_post = std::move(post);
    m_translation = m_post ? m_post->GetTranslation(locale) : nullptr;
    m_urlButton.reset();
    if (!m_post) return;
    std::string joined;
    for (const auto& category : m_post->categories) {
        if (!joined.empty()) joined += ", ";
        joined += CategoryName(category);
    }
    SetText(labels.Get(), joined);
    SetText(subject.Get(), m_translation ? m_translation->subject : std::string());
    SetActiveIfSet(unreadIcon, !m_post->isRead);
    if (!m_translation) return;
    for (const auto& block : m_translation->Blocks()) {
        if (block->Type() != Block::BlockType::Button) continue;
        // Each button block overwrites the one before, so the last button decides: an empty
        // address there leaves m_urlButton without a value even if an earlier button had one.
        const auto& url = static_cast<const Messaging::ButtonBlock&>(*block).GetUrl();
        m_urlButton = url.empty() ? std::nullopt : std::optional<std::string>(url);
    }
}

// The thumbnail is requested here and not in SetPost, so the post has to be set before Start runs;
// AddCard does so right after making the card.
void InboxMessageCard::Start() {
    if (auto* holder = thumbnail.Get()) {
        m_thumbnailImage = holder->GetComponent<Engine::RawImage>();
        m_thumbnailFitter = holder->GetComponent<Engine::AspectRatioFitter>();
    }
    if (!m_post || m_post->thumbnailUrl.empty() || !m_thumbnailImage) return;
    Messaging::ImageDownloader::Instance().Download(
        m_post->thumbnailUrl,
        std::function<void(Engine::TexturePtr)>(
            Engine::BindWeak(*this, [this](Engine::TexturePtr texture) {
                if (!texture) return;
                if (auto* image = m_thumbnailImage.Get()) {
                    image->texture = texture;
                    image->color = Engine::Color{};  // the placeholder's tint off the picture
                }
                // The fitter takes the picture's own proportions, so 512 by 256 gives 2.0; the
                // height test keeps a zero out of the division.
                if (auto* fitter = m_thumbnailFitter.Get(); fitter && texture->height > 0)
                    fitter->aspectRatio =
                        static_cast<float>(texture->width) / static_cast<float>(texture->height);
            })));
}

// Rebuilds the content area from the templates: old blocks out, the subject first, then the
// translation's blocks in their order. A post without a translation gets an empty subject and no
// blocks, yet is still marked read.
void InboxMessageCard::Display(Engine::GameObject& contentParent) {
    if (!m_post) return;
    Engine::Log::Debug("[ZAD+] Displaying the post: title=" + m_post->title + " id=" + m_post->id);
    DestroyChildren(&contentParent);
    if (auto* subjectBlock = Instantiate(subjectBlockTemplate, contentParent))
        SetText(subjectBlock->GetComponentInChildren<Engine::TextGraphic>(true),
                m_translation ? m_translation->subject : std::string());
    if (m_translation) {
        for (const auto& block : m_translation->Blocks()) {
            Engine::Ref<Engine::GameObject> chosen;
            switch (block->Type()) {
                case Block::BlockType::RichText:
                    chosen = richTextBlockTemplate;
                    break;
                case Block::BlockType::Image:
                    chosen = imageBlockTemplate;
                    break;
                case Block::BlockType::Button:
                    chosen = buttonBlockTemplate;
                    break;
                default:
                    Engine::Log::Warning("Unknown rich inbox block type: " +
                                         std::to_string(static_cast<int>(block->Type())));
                    // Continues the loop over the blocks, not just the switch, so an unknown type
                    // is skipped with a warning and the rest of the post still shows.
                    continue;
            }
            auto* view = Instantiate(chosen, contentParent);
            if (!view) continue;
            block->Render(*view);
            // Has to follow Render, since the height is worked out from the text the label then
            // holds.
            if (block->Type() == Block::BlockType::RichText) FitTextHeight(*view);
        }
    }
    if (auto* manager = NetworkEffectsManager::Instance()) manager->MarkRead(*m_post);
    // The card keeps no watch on the post's read state, so its icon is switched off by hand.
    SetActiveIfSet(unreadIcon, false);
}

// --- Popup -----------------------------------------------------------------------------------

void InboxPopupScreen::Awake() {
    m_animator = gameObject().GetComponent<Engine::Animator>();
    if (auto* close = closeControl.Get())
        close->onClick.AddListener([this] { backButtonAction(); });
    if (auto* back = backControl.Get())
        back->onClick.AddListener([this] { ShowMessageContent(false); });
}

// Runs at each opening, so the list is fetched anew every time. The loading view comes first
// because a failure can be reported before FetchInboxMessages returns, and the empty view must
// then be the last one set.
void InboxPopupScreen::OnEnable() {
    DisplayLoading();
    auto* manager = NetworkEffectsManager::Instance();
    if (!manager) {
        OnFetchFailed({"UNAVAILABLE", "no inbox manager"});
        return;
    }
    // Both callbacks are bound weakly, as the reply may come after the popup is destroyed.
    manager->FetchInboxMessages(
        Engine::BindWeak(*this,
                         [this](const Messaging::PostList& posts) { OnResultsArrive(posts); }),
        Engine::BindWeak(*this,
                         [this](const Engine::Failure& failure) { OnFetchFailed(failure); }));
}

void InboxPopupScreen::Update() {
    if (!AppServices::BackKeyPressedThisFrame(*this)) return;
    if (backButton && backButton->activeSelf())
        ShowMessageContent(false);
    else
        backButtonAction();
}

void InboxPopupScreen::DisplayLoading() {
    ResetView();
    // Set after ResetView, which does the opposite for both: it hides the circle and shows the
    // list.
    SetActiveIfSet(loadingCircle, true);
    SetActiveIfSet(scrollContainer, false);
    DestroyChildren(scrollContainer.Get());
    DestroyChildren(displayContainer.Get());
}

// The common ground of the loading, empty and list views: each calls this first and then switches
// on what it needs. It does not touch landscapeFeatured or its mask, which ShowFeatured sets.
void InboxPopupScreen::ResetView() {
    SetActiveIfSet(backButton, false);
    SetActiveIfSet(loadingCircle, false);
    SetActiveIfSet(emptyScreen, false);
    SetActiveIfSet(landscapeDummyFeatured, false);
    SetActiveIfSet(scrollContainer, true);
    if (auto* animator = m_animator.Get()) {
        animator->SetBool(SlideInContentBool, false);
        animator->SetTrigger(ResetViewTrigger);
    }
}

void InboxPopupScreen::DisplayEmptyMessages() {
    ResetView();
    SetActiveIfSet(emptyScreen, true);
    SetActiveIfSet(landscapeDummyFeatured, false);
}

// A failure looks to the player like an empty inbox; the reason goes to the log only.
void InboxPopupScreen::OnFetchFailed(const Engine::Failure& failure) {
    Engine::Log::Warning("[ZAD+] InboxPopupScreen.OnFetchFailed() Inbox messages failed: " +
                         failure.message);
    DisplayEmptyMessages();
}

void InboxPopupScreen::OnResultsArrive(const Messaging::PostList& posts) {
    if (posts.empty()) {
        DisplayEmptyMessages();
        return;
    }
    const std::string locale = NetworkEffectsManager::GetLanguageCode(runtime());
    // Portrait has no featured panel: the first featured post heads the list instead, so the
    // post the unread count includes can be read (and the badge can reach 0) in either form.
    if (!landscape) {
        // Null entries are tolerated here and in the loop below, so AddCard can rely on a post
        // being there.
        const auto featured = std::find_if(posts.begin(), posts.end(), [](const auto& post) {
            return post && HasCategory(*post, TagFeaturePost);
        });
        if (featured != posts.end()) AddCard(*featured, locale);
    }
    for (const auto& post : posts) {
        if (!post) continue;
        // Featured posts are set aside in both forms, so the one already placed at the head in
        // portrait does not get a second card. Posts tip, featured, news give the cards featured,
        // tip, news in portrait, and tip, news beside the panel in landscape.
        if (HasCategory(*post, TagFeaturePost)) {
            m_featuredPosts.push_back(post);
            continue;
        }
        AddCard(post, locale);
    }
    ResetView();
    // Comes after ResetView, which would otherwise hide the dummy panel that ShowFeatured shows
    // when landscape has no featured post.
    ShowFeatured();
}

// Adds nothing when the list container or the card template is unset. The post must not be null,
// as its id goes into the object's name.
void InboxPopupScreen::AddCard(const std::shared_ptr<Messaging::RichInboxPost>& post,
                               const std::string& locale) {
    auto* parent = scrollContainer.Get();
    auto* object = parent ? Instantiate(messageCard, *parent) : nullptr;
    auto* card = object ? object->GetComponent<InboxMessageCard>() : nullptr;
    if (!card) return;
    object->SetName("InboxCard_" + post->id);
    card->SetPost(post, locale);
    if (auto* button = object->GetComponent<Engine::Button>()) {
        // The click handler holds a reference that it tests when tapped, not a plain pointer,
        // because cards are destroyed whenever the list is cleared.
        const Engine::Ref<InboxMessageCard> cardRef(card);
        button->onClick.AddListener(Engine::BindWeak(*this, [this, cardRef] {
            if (cardRef) OpenCard(*cardRef);
        }));
    }
}

void InboxPopupScreen::OpenCard(InboxMessageCard& card) {
    // Reported before Display, which marks the post read: the record takes its first-read flag
    // from isRead at the moment of the call, and the other order could report a first reading as a
    // repeat.
    if (card.Post())
        NetworkEffectsManager::EmitAnalytics(InboxInteractionType::message_read, *card.Post(),
                                             card.GetUrlButton().value_or(""));
    if (auto* content = displayContainer.Get()) card.Display(*content);
    ShowMessageContent(true);
}

// Picks one of three states: portrait hides everything of the panel, landscape without a featured
// post shows the dummy, and landscape with one shows the panel filled from the first. Showing the
// panel does not mark the post read; pressing its button does.
void InboxPopupScreen::ShowFeatured() {
    if (!landscape) {
        SetActiveIfSet(landscapeDummyFeatured, false);
        SetActiveIfSet(landscapeFeatured, false);
        SetActiveIfSet(landscapeFeaturedMask, false);
        return;
    }
    if (m_featuredPosts.empty()) {
        SetActiveIfSet(landscapeDummyFeatured, true);
        SetActiveIfSet(landscapeFeatured, false);
        SetActiveIfSet(landscapeFeaturedMask, false);
        return;
    }
    // A shared copy, captured by the click handler below, so the post outlives changes to
    // m_featuredPosts.
    auto post = m_featuredPosts.front();
    SetActiveIfSet(landscapeDummyFeatured, false);
    SetActiveIfSet(landscapeFeatured, true);
    SetActiveIfSet(landscapeFeaturedMask, true);
    const auto* translation =
        post->GetTranslation(NetworkEffectsManager::GetLanguageCode(runtime()));
    const std::string subjectText = translation ? translation->subject : std::string();
    if (auto* holder = featuredSubject.Get()) {
        SetText(holder->GetComponentInChildren<Engine::TextGraphic>(true), subjectText);
        holder->SetActive(!subjectText.empty());
    }
    if (HasCategory(*post, TagAdvertisementPost)) SetActiveIfSet(featuredAdText, true);
    // Hidden until a button block is found, so a post without one, or without a translation, shows
    // no button.
    SetActiveIfSet(featuredButton, false);
    if (!translation) return;
    bool buttonUsed = false;
    bool imageUsed = false;
    for (const auto& block : translation->Blocks()) {
        // Only the first button and the first image are used. Each flag is set before the view is
        // checked, so when the first button's holder is unset no later button is tried in its
        // place.
        if (buttonUsed && imageUsed) break;
        if (block->Type() == Block::BlockType::Button && !buttonUsed) {
            buttonUsed = true;
            auto* holder = featuredButton.Get();
            if (!holder) continue;
            holder->SetActive(true);
            // Switching the holder on is not enough when one of its parents is inactive; the block
            // is then not rendered.
            if (!holder->activeInHierarchy()) continue;
            if (auto* button = holder->GetComponentInChildren<Engine::Button>(true))
                button->onClick.RemoveAllListeners();
            block->Render(*holder);
            if (auto* button = holder->GetComponentInChildren<Engine::Button>(true)) {
                button->onClick.AddListener([post] {
                    if (auto* manager = NetworkEffectsManager::Instance()) manager->MarkRead(*post);
                });
            }
        } else if (block->Type() == Block::BlockType::Image && !imageUsed) {
            imageUsed = true;
            if (auto* panel = landscapeFeatured.Get(); panel && panel->activeInHierarchy())
                block->Render(*panel);
        }
    }
}

void InboxPopupScreen::ShowMessageContent(bool value) {
    if (auto* animator = m_animator.Get()) animator->SetBool(SlideInContentBool, value);
    SetActiveIfSet(backButton, true);
}

// The popup is only deactivated, so its next activation runs OnEnable again. The featured panel is
// hidden here because the loading view does not do it, and a reopened popup would otherwise show
// the last post while it fetches.
void InboxPopupScreen::backButtonAction() {
    gameObject().SetActive(false);
    SetActiveIfSet(landscapeDummyFeatured, false);
    SetActiveIfSet(landscapeFeatured, false);
}

// --- Badge and button ------------------------------------------------------------------------

void InboxNotification::Start() {
    auto* badge = notificationObj.Get();
    if (!badge) return;
    badge->SetActive(false);
    Engine::TextGraphic* label = badge->GetComponentInChildren<Engine::Label>(true);
    if (!label) label = badge->GetComponentInChildren<Engine::RichTextLabel>(true);
    if (!label) return;
    m_label = label;
    auto* manager = NetworkEffectsManager::Instance();
    if (!manager) return;
    // The current count is shown by hand, since the subscription is used only for later changes.
    Show(manager->UnreadCount());
    m_unreadCount = manager->OnUnreadCountChanged.Add([this](int count) { Show(count); });
}

// Zero hides the badge; the text is updated all the same.
void InboxNotification::Show(int count) {
    if (auto* label = m_label.Get()) label->text = std::to_string(count);
    if (auto* badge = notificationObj.Get()) badge->SetActive(count > 0);
}

void InboxButton::Start() {
    auto* button = openInboxButton.Get();
    if (!button) return;
    // The app system is looked up at the click, so the button may start before it exists.
    button->onClick.AddListener([] {
        if (auto* system = zirivaDadoSystem::Instance()) system->ShowRichInbox();
    });
}

// Registers the whole inbox in one call, the manager included; a new inbox component needs its own
// line here.
void RegisterInboxComponents(Engine::ComponentRegistry& registry) {
    registry.Register<NetworkEffectsManager>("NetworkEffectsManager");
    registry.Register<InboxPopupScreen>("InboxPopupScreen");
    registry.Register<InboxMessageCard>("InboxMessageCard");
    registry.Register<InboxNotification>("InboxNotification");
    registry.Register<InboxButton>("InboxButton");
}

}  // namespace Vantor
