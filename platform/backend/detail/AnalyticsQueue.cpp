/*
 * Keeps logged events in a deque that is trimmed from the front and can be written to a JSON file.
 * Load() and Add() both end in Trim(), which drops by age first and then by count. NextBatch()
 * only copies events, so a batch stays queued until Delivered() is given its ids. Changes reach
 * the file only through Save().
 */
#include "platform/backend/detail/AnalyticsQueue.h"

#include <algorithm>
#include <set>

#include "platform/engine/core/JsonText.h"
#include "platform/engine/services/Files.h"

namespace Vantor::Backend::detail {

using Json = nlohmann::json;

AnalyticsQueue::AnalyticsQueue(std::filesystem::path file, Limits limits)
    : m_file(std::move(file)), m_limits(limits) {}

std::size_t AnalyticsQueue::Load(std::int64_t nowMs) {
    m_events.clear();
    if (m_file.empty()) return 0;
    const auto text = Engine::Files::ReadWholeFile(m_file);
    if (!text) return 0;
    const Json doc = Engine::ParseJsonText(*text);
    if (!doc.is_object() || !doc.contains("events") || !doc["events"].is_array()) return 0;
    std::size_t unreadable = 0;
    for (const auto& item : doc["events"]) {
        const bool readable = item.is_object() && item.contains("event") &&
                              item["event"].is_object() && item["event"].contains("id") &&
                              item["event"]["id"].is_string() && item.contains("time") &&
                              item["time"].is_number_integer();
        if (!readable) {
            ++unreadable;
            continue;
        }
        QueuedEvent event;
        event.event = item["event"];
        event.id = event.event["id"].get<std::string>();
        event.timeMs = item["time"].get<std::int64_t>();
        const auto user = item.find("userId");
        if (user != item.end() && user->is_string()) event.userId = *user;
        m_events.push_back(std::move(event));
    }
    // DropExpired() stops at the first event young enough, so stored events must be in time order
    // before Trim() runs. Equal times keep their stored order.
    std::stable_sort(
        m_events.begin(), m_events.end(),
        [](const QueuedEvent& a, const QueuedEvent& b) { return a.timeMs < b.timeMs; });
    return unreadable + Trim(nowMs);
}

std::size_t AnalyticsQueue::Add(QueuedEvent event, std::int64_t nowMs) {
    m_events.push_back(std::move(event));
    return Trim(nowMs);
}

std::size_t AnalyticsQueue::DropExpired(std::int64_t nowMs) {
    // With the default week (604800000 ms), an event exactly that old stays and one a millisecond
    // older goes.
    const std::int64_t oldest = nowMs - m_limits.maxAge.count();
    std::size_t dropped = 0;
    while (!m_events.empty() && m_events.front().timeMs < oldest) {
        m_events.pop_front();
        ++dropped;
    }
    return dropped;
}

std::size_t AnalyticsQueue::Trim(std::int64_t nowMs) {
    std::size_t dropped = DropExpired(nowMs);
    while (m_events.size() > m_limits.maxEvents) {
        m_events.pop_front();
        ++dropped;
    }
    return dropped;
}

std::vector<QueuedEvent> AnalyticsQueue::NextBatch(std::size_t max) const {
    std::vector<QueuedEvent> batch;
    for (const auto& event : m_events) {
        // Users u1, u1, u2, u1 give a batch of the first two: the run ends at the first change of
        // user, which keeps the order.
        if (batch.size() >= max || (!batch.empty() && event.userId != batch.front().userId)) break;
        batch.push_back(event);
    }
    return batch;
}

// Matches by id, not position, because Add() may have trimmed the front since the batch was
// copied. Unknown ids are ignored.
void AnalyticsQueue::Delivered(const std::vector<std::string>& ids) {
    const std::set<std::string> gone(ids.begin(), ids.end());
    std::erase_if(m_events, [&](const QueuedEvent& e) { return gone.contains(e.id); });
}

// The id gets no field of its own, since Load() reads it back from inside the event.
Engine::Expected<void> AnalyticsQueue::Save() const {
    if (m_file.empty()) return {};
    Json events = Json::array();
    for (const auto& e : m_events)
        events.push_back(Json{{"event", e.event}, {"userId", e.userId}, {"time", e.timeMs}});
    return Engine::Files::WriteFileAtomic(m_file, Json{{"events", events}}.dump(), {.mode = 0600});
}

}  // namespace Vantor::Backend::detail
