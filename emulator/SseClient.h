#pragma once
// A tiny reader of the emulator's event stream for tests, benchmarks and tools: reads one /stream
// on its own thread. Header-only, so the emulator library does not carry an HTTP client.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Vantor::Emulator::Testing {

struct SseEvent {
    std::string event;
    nlohmann::json data;
    std::string id;  // the frame's `id:` (empty for the values the reader derives)
};

// Reads one event stream on its own thread; Close() drops the connection. "change" events are
// applied to the values of the stream's subscriptions, and each subscription whose value they
// change is recorded as a "value" event with the whole new value, the way a client sees it.
class SseClient {
  public:
    // With `lastEventId`, the stream is asked to resume after that event.
    SseClient(const std::string& baseUrl, const std::string& idToken = {},
              const std::string& lastEventId = {})
        : m_client(baseUrl) {
        m_client.set_read_timeout(30, 0);
        httplib::Headers headers;
        if (!idToken.empty()) headers.emplace("Authorization", "Bearer " + idToken);
        if (!lastEventId.empty()) headers.emplace("Last-Event-ID", lastEventId);
        m_thread = std::thread([this, headers] {
            m_client.Get("/stream", headers, [this](const char* data, size_t length) {
                std::lock_guard lock(m_mutex);
                m_buffer.append(data, length);
                ParseLocked();
                m_changed.notify_all();
                return !m_closing;
            });
            std::lock_guard lock(m_mutex);
            m_ended = true;
            m_changed.notify_all();
        });
    }
    ~SseClient() { Close(); }

    // The flag makes the receiver refuse the next chunk, and stop() breaks a read that is blocked.
    // Joining before the members are destroyed is essential, since the thread uses them. A second
    // call finds nothing to join.
    void Close() {
        m_closing = true;
        m_client.stop();
        if (m_thread.joinable()) m_thread.join();
    }

    // Waits (bounded) until an event matches; returns it.
    std::optional<SseEvent> WaitFor(const std::function<bool(const SseEvent&)>& match,
                                    std::chrono::milliseconds bound = std::chrono::seconds(5)) {
        std::unique_lock lock(m_mutex);
        std::optional<SseEvent> found;
        // Events that have already arrived are searched before any waiting. A match moves m_seen
        // past it, and earlier events that did not match are skipped for good; a timeout moves
        // nothing. `match` runs with the mutex held, so it must not call back into this object.
        m_changed.wait_for(lock, bound, [&] {
            for (size_t i = m_seen; i < m_events.size(); ++i) {
                if (match(m_events[i])) {
                    found = m_events[i];
                    m_seen = i + 1;
                    return true;
                }
            }
            return m_ended;
        });
        return found;
    }

    // True once the server ended the stream (waits, bounded).
    bool WaitForEnd(std::chrono::milliseconds bound = std::chrono::seconds(5)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, bound, [&] { return m_ended; });
    }

    // Uses up the "hello" event, so call it once, before waiting for later events, and keep the
    // result. It is empty when no such event came in time.
    std::string StreamId() {
        auto hello = WaitFor([](const SseEvent& e) { return e.event == "hello"; });
        return hello ? hello->data.value("streamId", "") : "";
    }

    std::optional<SseEvent> WaitForValue(const std::string& subId, const nlohmann::json& value) {
        return WaitFor([&](const SseEvent& e) {
            // The name is tested first so that the fields are looked up only in "value" events,
            // which must carry both.
            return e.event == "value" && e.data["subId"] == subId && e.data["value"] == value;
        });
    }

    std::vector<SseEvent> Events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    // The `id:` of the last event received.
    std::string LastEventId() {
        std::lock_guard lock(m_mutex);
        return m_lastId;
    }

    // The "change" events as they came.
    std::vector<SseEvent> Changes() {
        std::lock_guard lock(m_mutex);
        return m_changes;
    }

  private:
    void ParseLocked() {
        size_t end;
        while ((end = m_buffer.find("\n\n")) != std::string::npos) {
            const std::string frame = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 2);
            SseEvent event;
            size_t start = 0;
            while (start < frame.size()) {
                size_t lineEnd = frame.find('\n', start);
                if (lineEnd == std::string::npos) lineEnd = frame.size();
                const std::string line = frame.substr(start, lineEnd - start);
                if (line.rfind("event: ", 0) == 0) event.event = line.substr(7);
                if (line.rfind("id: ", 0) == 0) event.id = m_lastId = line.substr(4);
                if (line.rfind("data: ", 0) == 0) {
                    event.data = nlohmann::json::parse(line.substr(6), nullptr, false);
                }
                start = lineEnd + 1;
            }
            if (event.event == "change") {
                ApplyChanges(event.data);
                m_changes.push_back(std::move(event));
            } else if (!event.event.empty()) {
                if (event.event == "value") m_values[event.data.value("subId", "")] = event.data;
                m_events.push_back(std::move(event));
            }
        }
    }

    static std::vector<std::string> Split(const std::string& path) {
        std::vector<std::string> parts;
        size_t start = 0;
        while (start < path.size()) {
            size_t end = path.find('/', start);
            if (end == std::string::npos) end = path.size();
            if (end > start) parts.push_back(path.substr(start, end - start));
            start = end + 1;
        }
        return parts;
    }

    static void SetAt(nlohmann::json& root, const std::vector<std::string>& rel, size_t from,
                      const nlohmann::json& value) {
        if (from == rel.size()) {
            root = value;
            return;
        }
        if (!root.is_object()) root = nlohmann::json::object();
        SetAt(root[rel[from]], rel, from + 1, value);
        if (root[rel[from]].is_null() || (root[rel[from]].is_object() && root[rel[from]].empty())) {
            root.erase(rel[from]);
        }
    }

    void ApplyChanges(const nlohmann::json& data) {
        if (!data.contains("changes")) return;
        for (auto& [subId, current] : m_values) {
            const auto base = Split(current.value("path", ""));
            bool touched = false;
            for (const auto& change : data["changes"]) {
                const auto path = Split(change.value("path", ""));
                const size_t common = std::min(base.size(), path.size());
                if (!std::equal(base.begin(), base.begin() + common, path.begin())) continue;
                touched = true;
                if (path.size() >= base.size()) {
                    const std::vector<std::string> rel(path.begin() + base.size(), path.end());
                    SetAt(current["value"], rel, 0, change["value"]);
                    if (current["value"].is_object() && current["value"].empty())
                        current["value"] = nullptr;
                } else {
                    nlohmann::json value = change["value"];
                    for (size_t i = path.size(); i < base.size() && !value.is_null(); ++i)
                        value = value.is_object() && value.contains(base[i]) ? value[base[i]]
                                                                             : nlohmann::json();
                    current["value"] = value;
                }
            }
            if (touched) m_events.push_back({"value", current});
        }
    }

    httplib::Client m_client;
    std::thread m_thread;
    std::atomic<bool> m_closing{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_buffer;
    std::vector<SseEvent> m_events;
    std::vector<SseEvent> m_changes;
    std::map<std::string, nlohmann::json> m_values;  // subId -> the last "value" data
    size_t m_seen = 0;
    bool m_ended = false;
    std::string m_lastId;
};

}  // namespace Vantor::Emulator::Testing
