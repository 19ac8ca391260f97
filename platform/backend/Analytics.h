#pragma once
// The analytics client: events with typed parameters, user properties, user id, screen views.
//
// Threading: call from the main thread. Calls are queued and sent in call order, one request at
// a time (events logged in a row travel in batches). Events are kept in a file on the device
// until the backend has stored them: without a connection they wait for it to return (and for
// the next start after a kill), bounded to the newest 1000 events of the last 7 days, and each
// carries an id so that a batch sent twice is stored once. Other calls wait in memory. A request
// the backend refuses is logged and dropped: analytics never blocks or fails the app.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/engine/core/Task.h"

namespace Vantor::Backend {

struct Parameter {
    std::string name;
    std::variant<std::string, std::int64_t, double> value;
};

class Analytics {
  public:
    virtual ~Analytics() = default;

    virtual void LogEvent(std::string name, std::vector<Parameter> parameters) = 0;
    virtual void SetUserProperty(std::string name, std::optional<std::string> value) = 0;
    virtual void SetUserId(std::optional<std::string> userId) = 0;
    virtual void LogScreenView(std::string screenName, std::string screenClass) = 0;
    // When disabled, nothing is sent (calls are dropped).
    virtual void SetAnalyticsCollectionEnabled(bool enabled) = 0;
    virtual Engine::Task<std::string> GetAppInstanceIdAsync() = 0;
    // Completes once everything queued before the call has been sent (or dropped), or kept for
    // later because the backend cannot be reached.
    virtual Engine::Task<void> FlushAsync() = 0;
};

}  // namespace Vantor::Backend
