/*
 * Connects the plug-in support desk to the app on three sides. The desk asks the backend for
 * replies through a blocking server adapter, the app drives the desk through an SDK adapter, and a
 * frame hook polls the same desk for views it opened and draws them in a single reused object. All
 * three must share one desk, or views opened through the SDK would never be drawn. The server
 * adapter runs on the SDK's thread, while the drawing runs in the runtime's frame hooks.
 */
#include "app/host/HostSupportDesk.h"

#include <cctype>
#include <chrono>
#include <nlohmann/json.hpp>

#include "app/core/AppServices.h"
#include "platform/backend/App.h"
#include "platform/backend/Functions.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/services/Localization.h"
#include "platform/engine/services/RightToLeft.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/RichTextLabel.h"
#include "platform/plugins/SupportDesk.h"

namespace Vantor {

namespace {

// Longest wait for one backend answer; the calling thread is blocked for that time.
constexpr auto kServerTimeout = std::chrono::seconds(10);

// Blocks the SDK's thread on the backend's answer, as the SDK's own network calls do. It holds
// the host's backend app weakly (set once, read from the SDK's thread): a call after the host
// ended the app finds none.
class BackendSupportServer final : public Plugins::SupportDeskServer {
  public:
    explicit BackendSupportServer(std::weak_ptr<Backend::App> backend)
        : m_backend(std::move(backend)) {}

    // An empty result means that no usable answer came, which differs from a count of 0. A "count"
    // of 3 gives 3; a missing one or the string "3" gives an empty result.
    std::optional<int> UnreadReplies(const std::string& userId,
                                     const std::string& userEmail) override {
        const auto answer = Call("supportUnreadCount", userId, userEmail);
        if (!answer) return std::nullopt;
        const auto count = answer->find("count");
        if (count == answer->end() || !count->is_number_integer()) return std::nullopt;
        return count->get<int>();
    }
    void MarkSeen(const std::string& userId, const std::string& userEmail) override {
        (void)Call("supportConversationSeen", userId, userEmail);
    }
    // Like UnreadReplies, empty when the answer is unusable, while an empty "replies" array gives
    // an empty list. Entries without a string "text" are skipped and the others keep their order.
    std::optional<std::vector<std::string>> Replies(const std::string& userId,
                                                    const std::string& userEmail) override {
        const auto answer = Call("supportConversation", userId, userEmail);
        if (!answer) return std::nullopt;
        const auto replies = answer->find("replies");
        if (replies == answer->end() || !replies->is_array()) return std::nullopt;
        std::vector<std::string> texts;
        for (const auto& reply : *replies)
            if (reply.is_object() && reply.contains("text") && reply["text"].is_string())
                texts.push_back(reply["text"].get<std::string>());
        return texts;
    }

  private:
    // Shared by the three requests above: sends both user values to the named backend function and
    // waits. An ended app, a timeout, a failed task and an answer that is not an object all come
    // back as an empty result.
    std::optional<Backend::Value> Call(const char* name, const std::string& userId,
                                       const std::string& userEmail) const {
        // Held until the call returns, so the app outlives the wait even if the host drops its own
        // handle meanwhile.
        const auto app = m_backend.lock();
        if (!app) return std::nullopt;
        const Backend::Value payload = {{"userId", userId}, {"userEmail", userEmail}};
        const auto task = app->GetFunctions().CallAsync(name, payload);
        // Result() below is read only after the task has finished and succeeded.
        if (!task.WaitFor(kServerTimeout) || !task.IsCompletedSuccessfully()) {
            Engine::Log::Debug(std::string("SupportDesk: ") + name + " did not answer");
            return std::nullopt;
        }
        const auto& result = task.Result();
        if (!result.is_object()) return std::nullopt;
        return result;
    }

    const std::weak_ptr<Backend::App> m_backend;
};

// Passes the desk's events to the app's listener directly, on whichever thread the desk calls it;
// nothing is queued here.
class PluginListener final : public Plugins::SupportDeskListener {
  public:
    explicit PluginListener(std::shared_ptr<SupportDeskEvents> events)
        : m_events(std::move(events)) {}
    void HandleEvent(const std::string& name, const Backend::Value& data) override {
        m_events->HandleEvent(name, data);
    }
    void AuthenticationFailed(const std::string& reason) override {
        m_events->AuthenticationFailed(reason);
    }

  private:
    std::shared_ptr<SupportDeskEvents> m_events;
};

// Forwards the app's SDK calls to the shared desk, adding no state of its own. The returned flags
// are the desk's.
class PluginSupportDeskSdk final : public SupportDeskSdk {
  public:
    explicit PluginSupportDeskSdk(std::shared_ptr<Plugins::SupportDesk> desk)
        : m_desk(std::move(desk)) {}
    bool Install(const std::string& platformId, const std::string& domain,
                 const Backend::Value& config) override {
        return m_desk->Install(platformId, domain, config);
    }
    void SetEventsListener(std::shared_ptr<SupportDeskEvents> listener) override {
        // A null listener is passed on as null, not wrapped: PluginListener uses its events
        // without a check.
        m_desk->SetEventsListener(listener ? std::make_shared<PluginListener>(std::move(listener))
                                           : nullptr);
    }
    bool Login(const Backend::Value& identity) override { return m_desk->Login(identity); }
    void RequestUnreadMessageCount(bool fetchFromServer) override {
        m_desk->RequestUnreadMessageCount(fetchFromServer);
    }
    bool ShowFAQs(const Backend::Value& config) override { return m_desk->ShowFAQs(config); }
    bool ShowSingleFAQ(const std::string& publishId, const Backend::Value& config) override {
        return m_desk->ShowSingleFAQ(publishId, config);
    }
    bool ShowConversation(const Backend::Value& config) override {
        return m_desk->ShowConversation(config);
    }

  private:
    std::shared_ptr<Plugins::SupportDesk> m_desk;
};

constexpr const char* kViewPrefab = "prefabs/support/support_desk_view.json";

// Without a table or a translation the term itself is returned, so a label shows its key instead
// of staying blank.
std::string Translate(const Engine::Localization* table, const std::string& term) {
    if (auto text = table ? table->GetTranslation(term) : std::nullopt) return *text;
    return term;
}

// Replaces the first occurrence only: "{0} and {0}" with "A" becomes "A and {0}". A text without
// the placeholder comes back unchanged.
std::string Replace(std::string text, const std::string& placeholder, const std::string& value) {
    if (const auto at = text.find(placeholder); at != std::string::npos)
        text.replace(at, placeholder.size(), value);
    return text;
}

// An article's own question as its title ("sign-in": SUPPORT_FAQ_ARTICLE_SIGN_IN); an article
// the tables do not know gets the general title, never its id.
std::string ArticleTitle(const Engine::Localization* table, const std::string& publishId) {
    std::string term = "SUPPORT_FAQ_ARTICLE_";
    // The casts to unsigned char are needed because isalnum and toupper are undefined for negative
    // values, which bytes outside ASCII can have.
    for (const char c : publishId)
        term += std::isalnum(static_cast<unsigned char>(c))
                    ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                    : '_';
    // HasTerm is asked first because Translate would hand back the raw term for an unknown
    // article. An empty id is kept out since it would look up the bare prefix.
    if (table && !publishId.empty() && table->HasTerm(term)) return Translate(table, term);
    return Replace(Translate(table, "SUPPORT_FAQ_ARTICLE_TITLE"), "{0}", publishId);
}

// An agent's text shown as written: no markup of its own reaches the label, and Arabic or Hebrew
// in it is put in display order as the translations are.
std::string AsPlainText(std::string text) {
    if (Engine::ContainsRightToLeft(text)) text = Engine::FixRightToLeft(text);
    // Without an opening angle bracket no tag can start, so closing ones may stay. The replacement
    // contains no such bracket, so searching again from the same position moves on and the loop
    // ends.
    for (size_t at = 0; (at = text.find('<', at)) != std::string::npos;)
        text.replace(at, 1, "\u2039");
    return text;
}

struct ViewTexts {
    std::string title, body;
};

// For a conversation the body is only the opening text; Frame replaces it once it has looked at
// the replies.
ViewTexts TextsOf(const Engine::Localization* table, const Plugins::OpenedSupportView& view) {
    switch (view.view) {
        case Plugins::SupportView::FaqList:
            return {Translate(table, "SUPPORT_FAQ_TITLE"), Translate(table, "SUPPORT_FAQ_LIST")};
        case Plugins::SupportView::FaqArticle:
            return {ArticleTitle(table, view.publishId),
                    Translate(table, "SUPPORT_FAQ_ARTICLE_BODY")};
        case Plugins::SupportView::Conversation:
            return {Translate(table, "SUPPORT_CONVERSATION_TITLE"),
                    Translate(table, "SUPPORT_CONVERSATION_BODY")};
    }
    // Reached only by a value outside the cases above; title and body are then empty.
    return {};
}

// The one drawn view, made on first use and kept across scene loads.
class SupportDeskViews {
  public:
    SupportDeskViews(Engine::Runtime& runtime, std::shared_ptr<Plugins::SupportDesk> desk)
        : m_runtime(runtime), m_desk(std::move(desk)) {}

    // Compares the length of the desk's list of opened views with the length last handled. If it
    // grew from 1 to 3 since the last frame, only the third view is shown. Closing a view leaves
    // m_shown alone, so the same entry does not open again.
    void Frame() {
        const auto views = m_desk->OpenedViews();
        if (views.size() > m_shown) {
            m_shown = views.size();
            m_conversation = views.back().view == Plugins::SupportView::Conversation;
            // Forces the replies to be written for each newly opened view. If the desk stands at
            // load 2 and the conversation opens again, 2 differs from -1, whereas a remembered 2
            // would leave only the opening text.
            m_repliesShown = -1;
            Show(views.back());
        }
        // The conversation's replies arrive from the desk's server after it opened.
        if (IsOpen() && m_conversation && m_desk->ConversationLoads() != m_repliesShown) {
            // The count is read before the replies. A load landing between the two reads then
            // makes the count differ on the next frame and the text is written again; in the
            // reverse order it could be missed.
            m_repliesShown = m_desk->ConversationLoads();
            SetText("Safe/Body", ConversationText(Table(), m_desk->ConversationReplies()));
        }
    }

    // Before the screens under it update: the back key closes the view and goes no further.
    void Input() {
        if (!IsOpen() || !AppServices::BackKeyPressedThisFrame(m_runtime)) return;
        AppServices::ConsumeBackKey(m_runtime);
        m_view->SetActive(false);
    }

  private:
    // False until Show has made the object, so Frame and Input can run before any view was opened.
    bool IsOpen() const { return m_view && m_view->activeInHierarchy(); }
    // May be null; the text helpers then fall back to the bare terms.
    const Engine::Localization* Table() const { return m_runtime.Find<Engine::Localization>(); }

    // Makes the object on the first call and afterwards only changes its texts. If the prefab
    // cannot be loaded, m_view stays empty and the next opened view tries again; this one is not
    // retried, as Frame has already counted it.
    void Show(const Plugins::OpenedSupportView& view) {
        if (!m_view) {
            const auto* prefab = m_runtime.LoadPrefab(kViewPrefab);
            if (!prefab) {
                Engine::Log::Error("SupportDesk: no view prefab " + std::string(kViewPrefab));
                return;
            }
            m_view = m_runtime.Instantiate(*prefab);
            m_view->DontDestroyOnLoad();
            if (auto* close = m_view->Find("Safe/Header/SupportCloseButton")) {
                if (auto* button = close->GetComponent<Engine::Button>()) {
                    // The handler captures its own reference to the view and tests it, so it does
                    // not depend on this class.
                    m_closeClick = button->onClick.Subscribe(
                        [view = Engine::Ref<Engine::GameObject>(m_view.Get())] {
                            if (view) view->SetActive(false);
                        });
                }
            }
        }
        const auto texts = TextsOf(Table(), view);
        SetText("Safe/Header/Title", texts.title);
        SetText("Safe/Body", texts.body);
        // Activated last, so the reused object does not come up with the previous view's texts.
        m_view->SetActive(true);
    }

    // Needs m_view to be set: Show calls it after making the object, Frame only while the view is
    // open. A path without an object or a label is skipped silently.
    void SetText(std::string_view path, const std::string& text) {
        auto* object = m_view->Find(path);
        if (auto* label = object ? object->GetComponent<Engine::RichTextLabel>() : nullptr)
            label->text = text;
    }

    // The invitation to write, then each reply of the support team under its heading.
    static std::string ConversationText(const Engine::Localization* table,
                                        const std::vector<std::string>& replies) {
        // With no replies the result equals the body Show has set. Only the headings carry markup;
        // each reply passes through AsPlainText first.
        std::string text = Translate(table, "SUPPORT_CONVERSATION_BODY");
        for (const auto& reply : replies)
            text += "\n\n<b>" + Translate(table, "SUPPORT_CONVERSATION_AGENT") + "</b>\n" +
                    AsPlainText(reply);
        return text;
    }

    // Held by reference, so the runtime must outlive the hooks that use this object.
    Engine::Runtime& m_runtime;
    std::shared_ptr<Plugins::SupportDesk> m_desk;
    Engine::Ref<Engine::GameObject> m_view;
    // Length of the desk's list of opened views when one was last handled, not the number on
    // screen.
    size_t m_shown = 0;
    bool m_conversation = false;
    // The desk's load count whose replies were last written; -1 when none were since the view
    // opened.
    int m_repliesShown = -1;
    Engine::Subscription m_closeClick;
};

}  // namespace

// The hooks share ownership of the views object, so it lives as long as they do. The returned
// subscription ends both; without a desk it is empty and nothing is hooked.
Engine::Subscription ShowSupportDeskViews(Engine::Runtime& runtime,
                                          std::shared_ptr<Plugins::SupportDesk> desk) {
    if (!desk) return {};
    auto views = std::make_shared<SupportDeskViews>(runtime, std::move(desk));
    // The back-key hook joins once the frame runs, after the device's own input hook (which
    // latches the key for the frame).
    auto input = std::make_shared<Engine::Subscription>();
    // ConfigureApp calls this function before HookIntoFrame adds the device's input hook, so
    // adding ours directly would put it ahead of the latch. The first late phase comes after both,
    // and the Active() check keeps later frames from adding a second hook.
    auto late = std::make_shared<Engine::Subscription>(
        runtime.AddHook(Engine::Runtime::HookPhase::Late, [views, input, &runtime] {
            if (!input->Active())
                *input =
                    runtime.AddHook(Engine::Runtime::HookPhase::Input, [views] { views->Input(); });
            views->Frame();
        }));
    return Engine::Subscription([late, input] {
        // The late hook ends first: if it ran after the input hook was reset, it would find it
        // inactive and add it again.
        late->Reset();
        input->Reset();
    });
}

// The desk gets the backend weakly, so holding a desk does not keep the app alive after
// ShutdownApp.
std::shared_ptr<Plugins::SupportDesk> MakeDeviceSupportDesk(std::weak_ptr<Backend::App> backend) {
    return std::make_shared<Plugins::SupportDesk>(
        std::make_shared<BackendSupportServer>(std::move(backend)));
}

// Without a desk the source holds no SDK, instead of an adapter around a null pointer.
DeviceSupportDeskSource::DeviceSupportDeskSource(std::shared_ptr<Plugins::SupportDesk> desk)
    : m_sdk(desk ? std::make_shared<PluginSupportDeskSdk>(std::move(desk)) : nullptr) {}

}  // namespace Vantor
