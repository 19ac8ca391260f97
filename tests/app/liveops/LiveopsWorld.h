/*
 * Builds a small working set-up of the messaging library for one test: a temporary folder with a
 * copy of the sample content, an emulator that serves it, settings, a runtime and a captured log.
 * A fetching test typically takes the index from RemoteIndex(), passes it to Fetch() and checks
 * the posts and the log lines. Fetch() starts the routine on the host and steps the runtime until
 * the callback has run. Manual time moves only when frames are given a step, so time limits are
 * under the test's control, while network answers arrive in real time.
 */
#pragma once
// The messaging library on a manual clock against an in-process emulator that serves a private
// copy of the sample LiveOps content (tests may add or spoil files in it).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "app/liveops/DocumentReaders.h"
#include "app/liveops/LiveopsMessaging.h"
#include "emulator/Server.h"
#include "platform/engine/core/Clock.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/MainThreadQueue.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/net/WebClient.h"
#include "platform/engine/services/FakeOsActions.h"
#include "platform/engine/services/SettingsStore.h"
#include "platform/engine/services/TemporaryFolder.h"
#include "tests/support/Pump.h"

namespace Vantor::Dadadez::Messaging::Testing {

// Adds nothing of its own; it is the component on which the routines are started.
class Host final : public Engine::Component {};

struct LiveopsWorld {
    explicit LiveopsWorld(int contentDelayMs = 0, bool startServer = true)
        : folder("vantor-liveops") {
        const auto content = folder.Path() / "content";
        // The copy_file() call below does not create folders, so settings has to exist first; this
        // makes content as well.
        std::filesystem::create_directories(content / "settings");
        std::filesystem::copy(std::filesystem::path(VANTOR_CONTENT_DIR) / "liveops",
                              content / "liveops", std::filesystem::copy_options::recursive);
        std::filesystem::copy_file(
            std::filesystem::path(VANTOR_CONTENT_DIR) / "settings" / "backend.json",
            content / "settings" / "backend.json");
        if (startServer) {
            Emulator::Options options;
            options.dataDir = folder.Path() / "emulator";
            options.contentDir = content;
            options.contentDelayMs = contentDelayMs;
            const auto started = server.Start(options);
            EXPECT_TRUE(started.ok) << started.error;
        }
        settings = std::make_shared<Engine::SettingsStore>(folder.Path() / "settings.json");
        os = std::make_shared<Engine::FakeOsActions>();
        clock = std::make_shared<ManualMessagingClock>();
        clock->utcNow = 1'750'000'000;  // mid-2025: inside the sample posts' windows
        host = runtime.CreateObject("LiveopsHost")->AddComponent<Host>();
        // Comes after the assignments above because Environment() copies these pointers; built
        // earlier, it would receive null for the clock, the settings and os.
        messaging = std::make_unique<LiveopsMessaging>(host, Environment());
        // The sink joins last, so the log of a test starts without the lines of the set-up.
        Engine::Logger::Get().AddSink(log);
    }
    ~LiveopsWorld() {
        // Goes first, because it was given the bare pointers to the host and to webClient.
        messaging.reset();
        webClient.reset();  // closes its connections, so the server stops at once
        // The logger is shared by the whole process; a sink left in it would go on receiving the
        // lines of later tests.
        Engine::Logger::Get().RemoveSink(log.get());
        server.Stop();
    }

    MessagingEnvironment Environment() {
        MessagingEnvironment env;
        env.clock = clock;
        env.settings = settings;
        env.persistentDataPath = (folder.Path() / "data").string();
        env.os = os;
        env.webClient = webClient.get();
        env.platform = Engine::RuntimePlatform::Android;
        // Looks into installed at the moment of the call, so a test may add packages after the
        // messaging object was built. The captured pointer means that the environment must not be
        // used after the world is gone.
        env.isAppInstalled = [this](const std::string& package) {
            return installed.contains(package);
        };
        return env;
    }

    std::filesystem::path ContentDir() const { return folder.Path() / "content"; }
    std::string ContentUrl() const { return server.BaseUrl() + "/content"; }
    std::string PostCacheDir() const { return messaging->m_postCacheDir(); }

    // The index as remote configuration serves it.
    std::shared_ptr<RichInboxIndex> RemoteIndex() const {
        const auto config = server.Config();
        const auto it = config.find("zuza_index");
        if (it == config.end()) return nullptr;
        auto read = ReadIndex(it->second);
        // The streamed message is evaluated only when the check fails, so error() is not called on
        // a good result.
        EXPECT_TRUE(read.has_value()) << read.error().message;
        // Each call hands out a new object, so a test can change versions or add entries without
        // affecting a later call.
        return read.has_value() ? std::make_shared<RichInboxIndex>(*read) : nullptr;
    }

    static std::shared_ptr<RichInboxFetchOptions> Options(const std::string& language = "en",
                                                          const std::string& country = "fr") {
        auto options = std::make_shared<RichInboxFetchOptions>(30.0f);
        options->SetLanguageCode(language);
        options->SetCountryCode(country);
        options->SetPlatform(Platform::Android);
        options->SetGetPlayedDay([] { return 1; });
        options->SetGetVendorId([] { return std::string("vendor-1"); });
        return options;
    }

    // Frames until `done`, bounded in frames and in real time. Manual time stands still by
    // default: network answers take real time, and time limits must not run out meanwhile.
    bool TickUntil(const std::function<bool()>& done, int maxFrames = 2000000,
                   double realSeconds = 20, double dt = 0) {
        return Vantor::Testing::PumpFrames(
            runtime, *engineClock, done,
            {.maxFrames = maxFrames, .realSeconds = realSeconds, .dt = dt});
    }
    void TickFrames(int frames, double dt = 1.0 / 60) {
        Vantor::Testing::RunFrames(runtime, *engineClock, frames, dt);
    }

    // Whether the last Fetch delivered within the step that started it (no frame needed).
    bool lastFetchEndedAtOnce = false;

    // Runs one fetch to its end; the posts it delivered.
    PostList Fetch(std::shared_ptr<RichInboxIndex> index,
                   std::shared_ptr<RichInboxFetchOptions> options = Options()) {
        PostList results;
        bool delivered = false;
        host->StartRoutine(messaging->FetchMessages(
            [&](const PostList& posts) {
                results = posts;
                delivered = true;
            },
            std::move(index), std::move(options)));
        // Taken before the first frame: true means that StartRoutine() alone was enough, as with a
        // full cache.
        lastFetchEndedAtOnce = delivered;
        const bool done = TickUntil([&] { return delivered; });
        EXPECT_TRUE(done) << "the fetch did not end; its log:\n" << LogText();
        return results;
    }

    std::string LogText() const {
        std::string text;
        for (const auto& line : log->Lines()) text += line.text + "\n";
        return text;
    }

    void WriteContent(const std::string& relative, const std::string& text) const {
        const auto path = ContentDir() / relative;
        std::filesystem::create_directories(path.parent_path());
        // Binary mode keeps the text byte for byte; an existing file is replaced.
        std::ofstream(path, std::ios::binary) << text;
    }

    // Declared first and so destroyed last, after the members that use files in it.
    Engine::TemporaryFolder folder;
    std::unique_ptr<Engine::WebClient> webClient = std::make_unique<Engine::WebClient>();
    Emulator::Server server;
    // Must stand before runtime, whose initializer uses it.
    std::shared_ptr<Engine::ManualClock> engineClock = std::make_shared<Engine::ManualClock>();
    Engine::Runtime runtime{engineClock};
    std::shared_ptr<Engine::SettingsStore> settings;
    std::shared_ptr<Engine::FakeOsActions> os;
    std::shared_ptr<ManualMessagingClock> clock;
    std::set<std::string> installed;
    Host* host = nullptr;
    std::unique_ptr<LiveopsMessaging> messaging;
    std::shared_ptr<Engine::CaptureSink> log = std::make_shared<Engine::CaptureSink>();
};

// Keeps the order of delivery, so one comparison checks both which posts came and how they were
// sorted.
inline std::vector<std::string> Ids(const PostList& posts) {
    std::vector<std::string> ids;
    for (const auto& post : posts) ids.push_back(post->id);
    return ids;
}

}  // namespace Vantor::Dadadez::Messaging::Testing
