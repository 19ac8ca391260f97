#pragma once
// The analytics events a phone has logged and not yet delivered, kept in a file so that none is
// lost when the app is killed or has no connection.
//
// Bounds: the newest `maxEvents` events no older than `maxAge`; older ones go first, and each
// call says how many it dropped. Each event carries an id of its own, so that a batch sent again
// after a lost answer is stored once by the backend.
// Threading: not synchronised; the analytics client uses it on its client thread only.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/engine/core/Expected.h"

namespace Vantor::Backend::detail {

struct QueuedEvent {
    std::string id;
    nlohmann::json userId;  // null or a string: who was signed in when it was logged
    nlohmann::json event;   // {"id", "name", "params", "time"} as the backend takes it
    std::int64_t timeMs = 0;
};

class AnalyticsQueue {
  public:
    struct Limits {
        std::size_t maxEvents = 1000;
        std::chrono::milliseconds maxAge = std::chrono::hours(24 * 7);
    };

    // `file` empty: kept in memory only.
    explicit AnalyticsQueue(std::filesystem::path file, Limits limits);
    explicit AnalyticsQueue(std::filesystem::path file)
        : AnalyticsQueue(std::move(file), Limits{}) {}

    // Reads what an earlier run left; returns how many stored events were dropped (too old, too
    // many, unreadable).
    std::size_t Load(std::int64_t nowMs);
    // Appends one event; returns how many old events it pushed out.
    std::size_t Add(QueuedEvent event, std::int64_t nowMs);
    // Drops events past their age; returns how many.
    std::size_t DropExpired(std::int64_t nowMs);

    // The oldest events that share one user id, at most `max`: one request's worth.
    std::vector<QueuedEvent> NextBatch(std::size_t max) const;
    // The backend stored these: they leave the queue.
    void Delivered(const std::vector<std::string>& ids);

    std::size_t Size() const { return m_events.size(); }
    bool Empty() const { return m_events.empty(); }
    // Writes the queue to its file (atomically); the failure names the file.
    Engine::Expected<void> Save() const;

  private:
    std::size_t Trim(std::int64_t nowMs);

    std::filesystem::path m_file;
    Limits m_limits;
    std::deque<QueuedEvent> m_events;
};

}  // namespace Vantor::Backend::detail
