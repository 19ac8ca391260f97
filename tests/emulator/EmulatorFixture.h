#pragma once
// A server started in-process per test on an ephemeral loopback port, with its own temporary data
// and content folders, a manual clock and small limits; plus a tiny event-stream reader.

#include "emulator/Server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Vantor::Emulator::Testing {

inline constexpr const char* kSecret = "dGVzdC1zZWNyZXQtZ2VvaXAx";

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

    std::string StreamId() {
        auto hello = WaitFor([](const SseEvent& e) { return e.event == "hello"; });
        return hello ? hello->data.value("streamId", "") : "";
    }

    std::optional<SseEvent> WaitForValue(const std::string& subId, const nlohmann::json& value) {
        return WaitFor([&](const SseEvent& e) {
            return e.event == "value" && e.data["subId"] == subId && e.data["value"] == value;
        });
    }

    std::vector<SseEvent> Events() {
        std::lock_guard lock(m_mutex);
        return m_events;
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

struct Answer {
    int status = 0;
    nlohmann::json body;

    std::string ErrorCode() const {
        return body.is_object() && body.contains("error") ? body["error"].value("code", "") : "";
    }
};

struct Session {
    std::string uid;
    std::string idToken;
    std::string refreshToken;
};

class EmulatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/vantor-emulator-test-XXXXXX";
        m_root = mkdtemp(pattern);
        std::filesystem::create_directories(m_root / "content" / "media");
        std::filesystem::create_directories(m_root / "content" / "settings");
        std::ofstream(m_root / "content" / "media" / "clip.bin", std::ios::binary) << Sample();
        WriteSettings({});
        StartServer();
    }

    void TearDown() override {
        m_server.Stop();
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    static std::string Sample() {
        std::string bytes;
        for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
        return bytes;
    }

    void WriteSettings(const nlohmann::json& overrides) {
        const nlohmann::json changes = overrides.is_object() ? overrides : nlohmann::json::object();
        nlohmann::json settings = {{"geoip.secret", kSecret},
                                   {"geoip.default_country", "FR"},
                                   {"auth.link_expiry_seconds", 60},
                                   {"auth.rate_limit.max_sends", 3},
                                   {"auth.rate_limit.window_seconds", 60},
                                   {"auth.password_iterations", 10},
                                   {"stream.keepalive_ms", 50}};
        settings.update(changes);
        std::ofstream(m_root / "settings.json") << settings.dump();
    }

    void StartServer() {
        Options options;
        options.dataDir = m_root / "data";
        options.contentDir = m_root / "content";
        options.settingsFile = m_root / "settings.json";
        options.clock = [this] { return m_now.load(); };
        const auto started = m_server.Start(options);
        ASSERT_TRUE(started.ok) << started.error;
        m_base = started.baseUrl;
    }

    void RestartServer() {
        m_server.Stop();
        StartServer();
    }

    void Advance(std::chrono::milliseconds by) { m_now += by.count(); }

    Answer Request(const std::string& method, const std::string& path,
                   const nlohmann::json& body = nullptr, const std::string& token = {}) {
        httplib::Client client(m_base);
        client.set_read_timeout(10, 0);
        httplib::Headers headers;
        if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
        const std::string text = body.is_null() ? "" : body.dump();
        httplib::Result result =
            method == "GET"      ? client.Get(path, headers)
            : method == "PATCH"  ? client.Patch(path, headers, text, "application/json")
            : method == "DELETE" ? client.Delete(path, headers)
                                 : client.Post(path, headers, text, "application/json");
        if (!result) return {};
        return {result->status, nlohmann::json::parse(result->body, nullptr, false)};
    }

    Answer Post(const std::string& path, const nlohmann::json& body,
                const std::string& token = {}) {
        return Request("POST", path, body, token);
    }

    Answer Call(const std::string& function, const nlohmann::json& data,
                const std::string& token = {}) {
        return Post("/functions/" + function, {{"data", data}}, token);
    }

    static std::string ResponseOf(const Answer& answer) {
        return answer.body["result"].value("response", "<none>");
    }

    Session SignIn(const std::string& email) {
        const auto sent = Call("sendLinkEmail", {{"email", email}, {"checkEmail", false}});
        EXPECT_EQ(ResponseOf(sent), "ok");
        const auto mail = m_server.LatestMail(email);
        EXPECT_TRUE(mail.has_value());
        const auto answer =
            Post("/auth/signInWithEmailLink", {{"email", email}, {"link", mail ? mail->link : ""}});
        EXPECT_EQ(answer.status, 200) << answer.body.dump();
        return {answer.body["user"].value("uid", ""), answer.body.value("idToken", ""),
                answer.body.value("refreshToken", "")};
    }

    std::filesystem::path m_root;
    std::atomic<int64_t> m_now{1'700'000'000'000};
    Server m_server;
    std::string m_base;
};

}  // namespace Vantor::Emulator::Testing
