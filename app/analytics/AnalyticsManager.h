#pragma once
// The gateway to the analytics service: events from records, user properties, the user id and
// screen views. Events and user properties wait in memory until the backend is initialised.
//
// Threading: main thread only.

#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "app/analytics/analytics_event.h"
#include "platform/engine/core/Component.h"

namespace Vantor {

class AnalyticsManager : public Engine::Component {
  public:
    enum class State { Uninitialised = 0, Initialised = 1, Error = 2 };

    static constexpr int MaxStringParameterLength = 100;

    // The live manager; found in the loaded scenes or created on a surviving object.
    static AnalyticsManager* Instance();
    // The manager that has woken, or null: never creates one.
    static AnalyticsManager* Awakened();

    // The record is kept (not copied) while queued: its fields are read when it is sent.
    void EmitEvent(std::shared_ptr<analytics_event> evt);
    template <class Record>
    requires std::is_base_of_v<analytics_event, Record>
    void EmitEvent(Record evt) { EmitEvent(std::make_shared<Record>(std::move(evt))); }
    void SetCurrentScreen(const std::string& name);
    void SetUserProperty(const std::string& name, const std::string& value);
    // Empty when the name is empty or nothing is cached under it.
    std::string GetCachedUserProperty(const std::string& name) const;
    void SetAnalyticsUserID(const std::string& id);
    // The backend is up (the app system calls it): queued events and properties go out.
    void OnBackendInitialize();

    State state() const { return m_state; }

    void Awake() override;
    void OnDestroy() override;

  private:
    void Send(const analytics_event& evt);
    void Flush();
    const std::vector<EventFieldDescriptor>& FieldsOf(const analytics_event& evt);

    std::map<std::type_index, std::vector<EventFieldDescriptor>> m_typeFields;
    State m_state = State::Uninitialised;
    std::vector<std::shared_ptr<analytics_event>> m_queuedEvents;
    std::map<std::string, std::string> m_cachedUserProperties;
    bool m_duplicate = false;
};

}  // namespace Vantor
