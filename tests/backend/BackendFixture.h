/*
 * Gives a test a data folder of its own, a main-thread queue that the test pumps itself, and a
 * fake server for its apps to talk to. MakeApp builds an app from Config, which ties it to those
 * three, and keeps it in a list. Wait and Until then run the queue until a task or condition is
 * done. Teardown releases the apps before it stops the server, unsets the queue and deletes the
 * folder.
 */
#pragma once
// Shared set-up of the client tests: a fake server, a main-thread queue, a data folder per test.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <random>

#include "platform/backend/App.h"
#include "platform/engine/core/MainThreadQueue.h"
#include "tests/backend/FakeServer.h"

namespace Vantor::Backend::Testing {

inline Json UserJson(const std::string& uid, const std::string& email, bool verified = true) {
    return Json{{"uid", uid},
                {"email", email},
                {"emailVerified", verified},
                {"displayName", "Dana"},
                {"photoUrl", ""},
                {"isAnonymous", false},
                {"providerId", "emailLink"},
                {"creationTimestamp", 1700000000000},
                {"lastSignInTimestamp", 1700000001000},
                {"customClaims", Json::object()}};
}

inline Json SignInAnswer(const std::string& uid, const std::string& email,
                         const std::string& idToken, const std::string& refreshToken,
                         int expiresIn = 3600, bool verified = true) {
    return Json{{"idToken", idToken},
                {"refreshToken", refreshToken},
                {"expiresIn", expiresIn},
                {"user", UserJson(uid, email, verified)}};
}

class BackendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        queue = std::make_shared<Engine::MainThreadQueue>();
        Engine::MainThreadQueue::SetCurrent(queue);
        std::random_device rd;
        // The process id separates test programs running side by side, and the random number
        // separates the tests inside one process.
        dataDir =
            std::filesystem::temp_directory_path() /
            ("vantor-backend-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(dataDir);
    }

    void TearDown() override {
        apps.clear();
        // A fixture's handlers read its own members; no request may still be served once the
        // derived fixture's members are being destroyed.
        server.Stop();
        Engine::MainThreadQueue::SetCurrent(nullptr);
        // With an error code passed in, a failed removal is ignored instead of throwing out of the
        // teardown.
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }

    BackendConfig Config(const std::string& url = {}) const {
        BackendConfig config;
        config.baseUrl = url.empty() ? server.Url() : url;
        config.dataDir = dataDir;
        config.mainQueue = queue;
        config.connectTimeout = std::chrono::milliseconds(1000);
        config.requestTimeout = std::chrono::milliseconds(3000);
        // Short delays let a reconnect happen well inside the five-second default bound of Wait
        // and Until.
        config.reconnectMinDelay = std::chrono::milliseconds(20);
        config.reconnectMaxDelay = std::chrono::milliseconds(200);
        return config;
    }

    App& MakeApp(const std::function<void(BackendConfig&)>& adjust = nullptr) {
        BackendConfig config = Config();
        // Runs after the defaults are filled in and before the app exists, so a test can replace a
        // single setting.
        if (adjust) adjust(config);
        apps.push_back(App::Create(std::move(config)));
        // The reference survives growth of the list, which moves the pointers and not the apps,
        // but it dangles once apps is cleared.
        return *apps.back();
    }

    template <class T>
    bool Wait(const Engine::Task<T>& task,
              std::chrono::milliseconds bound = std::chrono::seconds(5)) {
        return PumpUntil(
            *queue, [&] { return task.IsCompleted(); }, bound);
    }
    template <class Pred>
    bool Until(Pred pred, std::chrono::milliseconds bound = std::chrono::seconds(5)) {
        return PumpUntil(*queue, pred, bound);
    }

    FakeServer server;
    std::shared_ptr<Engine::MainThreadQueue> queue;
    std::filesystem::path dataDir;
    std::vector<std::shared_ptr<App>> apps;
};

}  // namespace Vantor::Backend::Testing
