/*
 * Turns event records into typed parameters and passes them, with user properties, the user id and
 * screen views, to the backend's analytics client. What happens to an event or property depends on
 * one state: it is held before initialisation, sent after it and dropped in the error state.
 * OnBackendInitialize switches the state and flushes what was held. A single manager serves the
 * whole program, shared through a static reference that Awake claims and OnDestroy releases.
 */
#include "app/analytics/AnalyticsManager.h"

#include "app/analytics/AnalyticsEventParameters.h"
#include "platform/backend/App.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/Singleton.h"

namespace Vantor {

using Engine::Log::Debug;
using Engine::Log::Error;

namespace {

Engine::Ref<AnalyticsManager> s_instance;

AnalyticsManager* Live() {
    return Engine::LiveInstance(s_instance);
}

// The default app's client; null when no backend app exists.
Backend::Analytics* Service() {
    // Looked up on every use and not stored, so callers must handle null each time.
    auto* app = Engine::Runtime::FindProvided<Backend::App>();
    return app ? &app->GetAnalytics() : nullptr;
}

}  // namespace

AnalyticsManager* AnalyticsManager::Awakened() {
    return Live();
}

// Tries the recorded manager, then one already present in the scenes, and creates one last.
// Returns null only when there is no runtime.
AnalyticsManager* AnalyticsManager::Instance() {
    if (auto* live = Live()) return live;
    auto* runtime = Engine::Runtime::Current();
    if (!runtime) return nullptr;
    // Managers that lost the claim in Awake are passed over, as they must not become the shared
    // instance.
    for (auto* found : runtime->FindObjectsOfType<AnalyticsManager>(true)) {
        if (!found->IsDestroyed() && !found->m_duplicate) {
            s_instance = found;
            return found;
        }
    }
    // Awake records the new manager and keeps its object across scene loads.
    auto* object = runtime->CreateObject("Analytics Manager");
    auto* created = object->AddComponent<AnalyticsManager>();
    // If Awake has not recorded the manager by now, its work is done here so that later calls find
    // it through Live().
    if (!Live()) {
        s_instance = created;
        object->DontDestroyOnLoad();
    }
    return created;
}

void AnalyticsManager::Awake() {
    if (!Engine::ClaimSingleton(*this, s_instance)) {
        m_duplicate = true;
        return;
    }
}

void AnalyticsManager::OnDestroy() {
    // A duplicate never owned the shared reference, so it must not release the one held by the
    // real manager.
    if (m_duplicate) return;
    Engine::ReleaseSingleton(*this, s_instance);
}

void AnalyticsManager::EmitEvent(std::shared_ptr<analytics_event> evt) {
    if (!evt || m_state == State::Error) return;
    if (m_state == State::Uninitialised) {
        m_queuedEvents.push_back(std::move(evt));
        return;
    }
    Send(*evt);
}

// Describes each record type once and reuses the list. The returned reference stays valid when
// other types are added, because std::map does not move its entries.
const std::vector<EventFieldDescriptor>& AnalyticsManager::FieldsOf(const analytics_event& evt) {
    const auto type = evt.RecordType();
    auto it = m_typeFields.find(type);
    if (it == m_typeFields.end()) it = m_typeFields.emplace(type, evt.DescribeFields()).first;
    return it->second;
}

// Reads every field into a parameter and logs the event in one call. An array field is spread over
// numbered parameters: "ids" with two elements becomes ids_0 and ids_1, and an empty array adds
// nothing.
void AnalyticsManager::Send(const analytics_event& evt) {
    const std::string eventName = evt.EventName();
    AnalyticsEventParameters parameters;
    for (const auto& field : FieldsOf(evt)) {
        const EventFieldValue value = field.read(evt);
        // The result is not checked for elements, so a refused element is left out while the event
        // still goes. A refused plain field cancels the whole event.
        if (const auto* array = std::get_if<EventArray>(&value)) {
            for (size_t i = 0; i < array->elements.size(); ++i)
                parameters.AddBaseTypeParam(field.name + "_" + std::to_string(i),
                                            array->elements[i]);
            continue;
        }
        if (!parameters.AddBaseTypeParam(field.name, value)) {
            const auto* unsupported = std::get_if<EventUnsupported>(&value);
            Error("Invalid parameter type " + (unsupported ? unsupported->typeName : "unknown") +
                  ". Analytic " + eventName + " will not be sent!");
            return;
        }
    }
    Debug("FA: " + eventName + "{ ??? }");
    if (auto* service = Service()) service->LogEvent(eventName, std::move(parameters.Parameters));
}

// Neither screen views nor the user id depend on m_state or are queued: they go out if a client
// exists at that moment and are otherwise dropped.
void AnalyticsManager::SetCurrentScreen(const std::string& name) {
    Debug("FA: screen_view {");
    Debug("FA: screen_name = \"" + name + "\"");
    Debug("FA: screen_class = \"login\"");
    Debug("FA: }");
    if (auto* service = Service()) service->LogScreenView(name, "login");
}

// While waiting, a later value for the same name replaces the earlier one, so only the last is
// sent.
void AnalyticsManager::SetUserProperty(const std::string& name, const std::string& value) {
    if (m_state == State::Error) return;
    if (m_state == State::Uninitialised) {
        m_cachedUserProperties[name] = value;
        return;
    }
    if (auto* service = Service()) service->SetUserProperty(name, value);
}

std::string AnalyticsManager::GetCachedUserProperty(const std::string& name) const {
    if (name.empty()) return {};
    const auto it = m_cachedUserProperties.find(name);
    return it == m_cachedUserProperties.end() ? std::string{} : it->second;
}

void AnalyticsManager::SetAnalyticsUserID(const std::string& id) {
    if (auto* service = Service()) service->SetUserId(id);
}

void AnalyticsManager::OnBackendInitialize() {
    // The state has to change before the flush: Flush returns at once in any other state, and
    // EmitEvent would put the events back in the queue.
    m_state = State::Initialised;
    Flush();
}

void AnalyticsManager::Flush() {
    if (m_state != State::Initialised) return;
    // Sending may queue nothing now, but take the list first so a re-entrant emit is not lost.
    auto queued = std::move(m_queuedEvents);
    m_queuedEvents.clear();
    for (const auto& evt : queued) EmitEvent(evt);
    // From here on GetCachedUserProperty finds none of these values, which is why code that reads
    // the cache must do so before initialisation.
    auto properties = std::move(m_cachedUserProperties);
    m_cachedUserProperties.clear();
    if (auto* service = Service())
        for (const auto& [name, value] : properties) service->SetUserProperty(name, value);
}

}  // namespace Vantor
