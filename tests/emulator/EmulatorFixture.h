/*
 * Builds the world each test runs in: a fresh temporary folder, a settings file and a running
 * server, all made in SetUp and removed in TearDown. Requests go over real HTTP to m_base through
 * Request, which Post and Call wrap, and come back as an Answer with status and parsed JSON.
 * SignIn goes through the mail-link flow and returns the tokens that later calls pass along. The
 * server takes its time from m_now, so time moves only when a test calls Advance.
 */
#pragma once
// A server started in-process per test on an ephemeral loopback port, with its own temporary data
// and content folders, a manual clock and small limits; plus a tiny event-stream reader.

#include "emulator/Server.h"
#include "emulator/SseClient.h"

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

inline constexpr const char* kSecret = "dGBmjT6bKUJgITHuU9SrhWHk";

struct Answer {
    int status = 0;
    nlohmann::json body;

    // A body that is no JSON object, such as one that failed to parse, gives an empty code instead
    // of an exception.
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
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/vantor-emulator-test-XXXXXX";
        m_root = mkdtemp(pattern);
        std::filesystem::create_directories(m_root / "content" / "media");
        std::filesystem::create_directories(m_root / "content" / "settings");
        std::ofstream(m_root / "content" / "media" / "clip.bin", std::ios::binary) << Sample();
        WriteSettings({});
        StartServer();
    }

    void TearDown() override {
        // The server stops before its folders go, and the error_code overload keeps a failed
        // removal from throwing out of the teardown.
        m_server.Stop();
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    // Byte i is 'a' + i % 26, so a slice shows its own offset: byte 500 is 'g' (500 % 26 = 6) and
    // byte 999 is 'l'.
    static std::string Sample() {
        std::string bytes;
        for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
        return bytes;
    }

    // Rewrites the whole file from the defaults, so overrides of an earlier call are not kept. The
    // keys are flat dotted names, which update() replaces one by one. A `{}` argument arrives as
    // null, on which update() would throw, hence the swap for an empty object.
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
        // Reads m_now at each call, so Advance takes effect in a running server without a restart.
        options.clock = [this] { return m_now.load(); };
        const auto started = m_server.Start(options);
        ASSERT_TRUE(started.ok) << started.error;
        m_base = started.baseUrl;
    }

    // Data folder and clock carry over, which lets a test check what survives a restart.
    // StartServer sets m_base again, since the address may differ.
    void RestartServer() {
        m_server.Stop();
        StartServer();
    }

    void Advance(std::chrono::milliseconds by) { m_now += by.count(); }

    // Any method other than GET, PATCH and DELETE is sent as POST, and a body given with GET or
    // DELETE is dropped. No answer at all yields status 0, which no HTTP reply has; a reply that
    // is not JSON keeps its status with a discarded body. Each call has its own client, so threads
    // may call this at once.
    Answer Request(const std::string& method, const std::string& path,
                   const nlohmann::json& body = nullptr, const std::string& token = {}) {
        httplib::Client client(m_base);
        client.set_read_timeout(10, 0);
        httplib::Headers headers{{"Accept", "application/json"}};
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

    // Uses EXPECT because gtest's ASSERT macros need a function returning void. Without a mail the
    // link is empty, and the sign-in goes on to be checked as well.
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
    // Milliseconds since the epoch, atomic because the server may read it while a test advances
    // it. Declared before m_server, so it outlives the server whose clock refers to it.
    std::atomic<int64_t> m_now{1'700'000'000'000};
    Server m_server;
    std::string m_base;
};

}  // namespace Vantor::Emulator::Testing
