// The analytics gateway against a recording service: queueing, flush order, conversions.
#include <gtest/gtest.h>

#include <list>

#include "app/analytics/AnalyticsEvents.h"
#include "app/analytics/AnalyticsManager.h"
#include "platform/backend/App.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"

namespace Vantor::Backend {
// Lets EXPECT_EQ compare parameters and whole vectors of them; it sits in Parameter's own
// namespace so that argument-dependent lookup finds it. The value is a variant, so the held type
// counts too: an int64 1 does not equal a double 1.0.
inline bool operator==(const Parameter& a, const Parameter& b) {
    return a.name == b.name && a.value == b.value;
}
}  // namespace Vantor::Backend

namespace Vantor {

enum class Mood { Calm, Happy };
// Declared in the namespace of Mood, where argument-dependent lookup can find it from template
// code. The text returned here is what the enum field is expected to send.
std::string ToString(Mood mood) {
    return mood == Mood::Calm ? "Calm" : "Happy";
}

namespace Records {

// One field of each supported kind. The event name expected for it is the bare type name, without
// the Records namespace.
struct typed_record : analytics_record<typed_record> {
    bool flag = false;
    std::int32_t count = 0;
    float ratio = 0;
    double precise = 0;
    std::string text;
    Mood mood = Mood::Calm;
    std::vector<std::int32_t> scores;
    // The order of this chain is the order of the parameters sent, and the strings are their
    // names; the members' own order plays no part.
    static void Describe(EventFields<typed_record>& f) {
        f.Field("flag", &typed_record::flag)
            .Field("count", &typed_record::count)
            .Field("ratio", &typed_record::ratio)
            .Field("precise", &typed_record::precise)
            .Field("text", &typed_record::text)
            .Field("mood", &typed_record::mood)
            .Field("scores", &typed_record::scores);
    }
};

// A std::list field cannot be converted. The valid field before it lets the test tell a dropped
// event from one sent with only its first parameter.
struct listy_record : analytics_record<listy_record> {
    std::string first = "sent?";
    std::list<int> items;
    static void Describe(EventFields<listy_record>& f) {
        f.Field("first", &listy_record::first).Field("items", &listy_record::items);
    }
};

}  // namespace Records

namespace {

using Param = Backend::Parameter;

// One shape for every kind of service call, with the members a kind does not use left empty.
// `value` holds the property value, the user id or, for a screen, its class.
struct Call {
    std::string kind;  // "event", "property", "screen", "userId"
    std::string name;
    std::vector<Param> params;
    std::string value;
};

// Appends the calls it records to one list in order of arrival, so a test can check the order
// between events and properties as well as their content.
class RecordingAnalytics final : public Backend::Analytics {
  public:
    std::vector<Call> calls;
    void LogEvent(std::string name, std::vector<Param> parameters) override {
        calls.push_back({"event", std::move(name), std::move(parameters), {}});
    }
    void SetUserProperty(std::string name, std::optional<std::string> value) override {
        // A missing value is recorded as an empty string, so clearing a property and setting it to
        // "" look the same here.
        calls.push_back({"property", std::move(name), {}, value.value_or("")});
    }
    void SetUserId(std::optional<std::string> userId) override {
        calls.push_back({"userId", {}, {}, userId.value_or("")});
    }
    void LogScreenView(std::string screenName, std::string screenClass) override {
        calls.push_back({"screen", std::move(screenName), {}, std::move(screenClass)});
    }
    void SetAnalyticsCollectionEnabled(bool) override {}
    Engine::Task<std::string> GetAppInstanceIdAsync() override {
        return Engine::Task<std::string>::FromResult("test");
    }
    Engine::Task<void> FlushAsync() override { return Engine::Task<void>::FromResult(); }
};

class AnalyticsManagerTest : public testing::Test {
  protected:
    // The body runs after all member initialisers, so the service, the runtime and the log capture
    // are already in place. The app is provided before the manager is added, and the manager is
    // left uninitialised so that each test chooses when the backend comes up.
    AnalyticsManagerTest() {
        runtime.Provide<Backend::App>(
            std::make_shared<Backend::App>("default", Backend::App::Clients{.analytics = service}));
        manager = runtime.CreateObject("Analytics Manager")->AddComponent<AnalyticsManager>();
    }

    std::shared_ptr<RecordingAnalytics> service = std::make_shared<RecordingAnalytics>();
    Engine::Runtime runtime{std::make_shared<Engine::ManualClock>()};
    AnalyticsManager* manager = nullptr;
    std::shared_ptr<Engine::CaptureSink> log = std::make_shared<Engine::CaptureSink>();
    // Declared last and so destroyed first: capturing ends before the sink and the runtime go
    // away.
    Engine::ScopedSink scope{log};
};

// Two events and two values for one property are emitted before initialisation. The expected
// result is three calls: both events in their order, then the property once with its latest value,
// although it was first set between the events.
TEST_F(AnalyticsManagerTest, QueuedEventsThenCachedPropertiesAtInitialisation) {
    auto first = std::make_shared<login_attempt>();
    manager->EmitEvent(first);
    manager->SetUserProperty("install_version", "1.0.0");
    skip_login skip;
    skip.screen_source = "Landing";
    manager->EmitEvent(skip);
    manager->SetUserProperty("install_version", "1.0.193");
    // Values are read when the record is sent, not when it was emitted.
    first->number_of_login_attempts = 4;
    EXPECT_TRUE(service->calls.empty());
    EXPECT_EQ(manager->GetCachedUserProperty("install_version"), "1.0.193");

    AnalyticsManager::Awakened()->OnBackendInitialize();  // as the app system does

    ASSERT_EQ(service->calls.size(), 3u);
    EXPECT_EQ(service->calls[0].name, "login_attempt");
    // Index 3 is the fourth field of the record. It shows 4, the value assigned after EmitEvent,
    // because the record was passed as a shared pointer and read at the flush.
    EXPECT_EQ(service->calls[0].params[3], (Param{"number_of_login_attempts", std::int64_t{4}}));
    EXPECT_EQ(service->calls[1].name, "skip_login");
    EXPECT_EQ(service->calls[2].kind, "property");
    EXPECT_EQ(service->calls[2].value, "1.0.193");
    // The flush empties the cache; a name that is not cached reads as an empty string.
    EXPECT_EQ(manager->GetCachedUserProperty("install_version"), "");
    EXPECT_TRUE(log->Contains("FA: login_attempt{ ??? }"));

    // After initialisation everything goes straight through.
    manager->SetUserProperty("vendor_id", "v-1");
    EXPECT_EQ(service->calls.back().name, "vendor_id");
}

TEST_F(AnalyticsManagerTest, FieldsAreConvertedInOrder) {
    manager->OnBackendInitialize();
    Records::typed_record record;
    record.flag = true;
    record.count = -7;
    record.ratio = 0.5f;
    record.precise = 2.25;
    record.mood = Mood::Happy;
    record.scores = {3, 9};
    manager->EmitEvent(record);

    ASSERT_EQ(service->calls.size(), 1u);
    EXPECT_EQ(service->calls[0].name, "typed_record");
    // Integers and the bool arrive as int64 and the float as a double; 0.5 is exact in both, so
    // plain equality holds. The empty text is still sent, the enum goes by its ToString, and the
    // vector becomes one parameter per element, numbered from zero.
    const std::vector<Param> expected = {
        {"flag", std::int64_t{1}},
        {"count", std::int64_t{-7}},
        {"ratio", 0.5},
        {"precise", 2.25},
        {"text", std::string{}},
        {"mood", std::string{"Happy"}},
        {"scores_0", std::int64_t{3}},
        {"scores_1", std::int64_t{9}},
    };
    EXPECT_EQ(service->calls[0].params, expected);
}

// `over` has 101 units and loses its last one. `pair` also has 101, 99 plus a surrogate pair; a
// cut at 100 would split the pair, so the whole character goes and 99 units remain.
TEST_F(AnalyticsManagerTest, StringLimitIsOneHundredUtf16Units) {
    manager->OnBackendInitialize();
    const std::string exact(100, 'a');
    const std::string over = std::string(100, 'b') + "c";
    // 99 units, then a character outside the basic plane that takes two units.
    const std::string pair = std::string(99, 'd') + "\xF0\x9F\x98\x80";
    for (const auto& text : {exact, over, pair}) {
        faq_popup popup;
        popup.src = text;
        manager->EmitEvent(popup);
    }

    ASSERT_EQ(service->calls.size(), 3u);
    EXPECT_EQ(std::get<std::string>(service->calls[0].params[0].value), exact);
    EXPECT_EQ(std::get<std::string>(service->calls[1].params[0].value), std::string(100, 'b'));
    EXPECT_EQ(std::get<std::string>(service->calls[2].params[0].value), std::string(99, 'd'));
    // Two warnings for three texts: exactly 100 units is within the limit.
    EXPECT_EQ(log->Count("Attempted to log a string parameter over length 100"), 2u);
    // The warning quotes the full text as it was before the cut.
    EXPECT_TRUE(log->Contains(Engine::LogLevel::Warning,
                              "the parameter will be limited to 100 characters. Parameter value "
                              "was " +
                                  over));
}

TEST_F(AnalyticsManagerTest, UnsupportedFieldDropsTheWholeEvent) {
    manager->OnBackendInitialize();
    manager->EmitEvent(Records::listy_record{});
    EXPECT_TRUE(service->calls.empty());
    // The type name is spelled as libstdc++ has it, so this check depends on the standard library
    // in use.
    EXPECT_TRUE(
        log->Contains(Engine::LogLevel::Error, "Invalid parameter type std::__cxx11::list"));
    EXPECT_TRUE(log->Contains(". Analytic listy_record will not be sent!"));
    // The manager stays usable.
    manager->EmitEvent(login_screen_shown{});
    ASSERT_EQ(service->calls.size(), 1u);
    EXPECT_TRUE(service->calls[0].params.empty());
}

// Nothing initialises the manager here, yet the call reaches the service at once, unlike an event
// or a user property.
TEST_F(AnalyticsManagerTest, ScreenViewsBypassTheQueue) {
    manager->SetCurrentScreen("inbox");
    ASSERT_EQ(service->calls.size(), 1u);
    EXPECT_EQ(service->calls[0].kind, "screen");
    EXPECT_EQ(service->calls[0].name, "inbox");
    EXPECT_EQ(service->calls[0].value, "login");
    // Only lines with the analytics prefix are kept, so other logging cannot disturb the
    // comparison of the exact sequence.
    std::vector<std::string> lines;
    for (const auto& line : log->Lines())
        if (line.text.starts_with("FA: ")) lines.push_back(line.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"FA: screen_view {", "FA: screen_name = \"inbox\"",
                                               "FA: screen_class = \"login\"", "FA: }"}));
}

TEST_F(AnalyticsManagerTest, SecondManagerDestroysItselfAndInstanceFindsTheFirst) {
    EXPECT_EQ(AnalyticsManager::Instance(), manager);
    auto* second = runtime.CreateObject("Later Manager")->AddComponent<AnalyticsManager>();
    // The second manager's removal takes effect within this tick. Its whole object goes, not just
    // the component, so `second` must not be used afterwards.
    runtime.Tick();
    EXPECT_EQ(AnalyticsManager::Instance(), manager);
    EXPECT_EQ(runtime.FindObject("Later Manager"), nullptr);
    (void)second;
    // Only the live manager reacts to the backend event.
    AnalyticsManager::Awakened()->OnBackendInitialize();  // as the app system does
    EXPECT_EQ(manager->state(), AnalyticsManager::State::Initialised);
}

// Uses no fixture, because the fixture would already have added a manager. With only a bare
// runtime, the first Instance() call has to create the object, and the second must return the same
// one.
TEST(AnalyticsInstance, CreatedOnFirstUseAndKeptAcrossScenes) {
    Engine::Runtime runtime{std::make_shared<Engine::ManualClock>()};
    auto* created = AnalyticsManager::Instance();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->gameObject().name(), "Analytics Manager");
    EXPECT_EQ(AnalyticsManager::Instance(), created);
    // Objects in this scene outlive scene changes, which keeps the manager's state across them.
    EXPECT_EQ(created->gameObject().scene(), &runtime.dontDestroyOnLoadScene());
}

}  // namespace
}  // namespace Vantor
