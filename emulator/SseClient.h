/*
 * Collects server-sent events on a reader thread and lets other threads wait for the ones they
 * need. Received bytes gather in a buffer, complete frames are parsed into a growing list, and a
 * condition variable wakes the waiters. One mutex guards the buffer, the list, the search position
 * and the end flag. Searches move forward only, so events must be awaited in the order in which
 * they arrive.
 */
#pragma once
// A tiny reader of the emulator's event stream for tests, benchmarks and tools: reads one /stream
// on its own thread. Header-only, so the emulator library does not carry an HTTP client.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Vantor::Emulator::Testing {

struct SseEvent {
    std::string event;
    nlohmann::json data;
};

// Reads one event stream on its own thread; Close() drops the connection.
class SseClient {
  public:
    SseClient(const std::string& baseUrl, const std::string& idToken = {}) : m_client(baseUrl) {
        m_client.set_read_timeout(30, 0);
        httplib::Headers headers;
        if (!idToken.empty()) headers.emplace("Authorization", "Bearer " + idToken);
        // The thread starts in the constructor's body because it uses members declared after
        // m_thread, which must exist by then.
        m_thread = std::thread([this, headers] {
            m_client.Get("/stream", headers, [this](const char* data, size_t length) {
                std::lock_guard lock(m_mutex);
                m_buffer.append(data, length);
                ParseLocked();
                m_changed.notify_all();
                return !m_closing;
            });
            // The end is announced under the lock so that a waiter gives up at once instead of
            // using its whole time limit.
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

  private:
    // Needs m_mutex held. A blank line ends a frame, and an unfinished one stays buffered for the
    // next chunk: "event: a\ndata: 1\n\nevent: b" yields one event and leaves "event: b". Frames
    // without an event name are dropped, and data that is not JSON becomes a discarded value
    // instead of throwing.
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
                if (line.rfind("data: ", 0) == 0) {
                    event.data = nlohmann::json::parse(line.substr(6), nullptr, false);
                }
                start = lineEnd + 1;
            }
            if (!event.event.empty()) m_events.push_back(std::move(event));
        }
    }

    httplib::Client m_client;
    std::thread m_thread;
    std::atomic<bool> m_closing{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_buffer;
    std::vector<SseEvent> m_events;
    size_t m_seen = 0;
    bool m_ended = false;
};

}  // namespace Vantor::Emulator::Testing
