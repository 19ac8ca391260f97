#pragma once
// A hub built in code over a manual clock, a temporary data folder, a fake device, a localisation
// table and a remote config held in memory; and a content server on a loopback port that counts
// requests and can misbehave.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/catalogue/hubScreen.h"
#include "platform/backend/App.h"
#include "platform/engine/core/Clock.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/services/DeviceKit.h"
#include "platform/engine/services/FakeDevice.h"
#include "platform/engine/services/FakeOsActions.h"
#include "platform/engine/services/TemporaryFolder.h"
#include "tests/app/catalogue/HubBackendFakes.h"
#include "tests/app/support/Fakes.h"
#include "tests/app/support/TestWorld.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Pump.h"

namespace Vantor::Testing {

// Serves GET /content/<anything> from `files`, honouring "Range" unless told to ignore it.
class ContentServer {
  public:
    ContentServer() : m_http(LoopbackOptions{.threads = 8}) {
        m_http.Get(R"(/content/(.*))",
                   [this](const HttpRequest& req, HttpResponse& res) { Serve(req, res); });
        m_http.Start();
    }
    // Before the files go: a request still being served reads them.
    ~ContentServer() { m_http.Stop(); }
    std::string Url(const std::string& path) const { return m_http.Url(path); }
    void Put(const std::string& path, std::string body) {
        std::lock_guard lock(m_mutex);
        m_files[path] = std::move(body);
    }
    int Requests(const std::string& path) {
        std::lock_guard lock(m_mutex);
        return m_counts[path];
    }
    std::vector<std::string> RangesSeen() {
        std::lock_guard lock(m_mutex);
        return m_ranges;
    }
    std::atomic<bool> ignoreRange{false};
    std::atomic<int> failNext{0};  // answer this many requests with 500

  private:
    void Serve(const HttpRequest& req, HttpResponse& res) {
        std::string body;
        {
            std::lock_guard lock(m_mutex);
            ++m_counts[req.path];
            if (req.HasHeader("Range")) m_ranges.push_back(req.Header("Range"));
            const auto it = m_files.find(req.path);
            if (it == m_files.end()) {
                res.status = 404;
                return;
            }
            body = it->second;
        }
        if (failNext > 0) {
            --failNext;
            res.status = 500;
            res.SetContent("failure", "text/plain");
            return;
        }
        const auto range = req.Header("Range");
        if (ignoreRange) {
            // Chunked, so that the server library cannot apply the range itself.
            res.status = 200;
            auto shared = std::make_shared<std::string>(std::move(body));
            res.SetChunkedContentProvider(
                "application/octet-stream", [shared](size_t offset, HttpSink& sink) {
                    if (offset < shared->size())
                        sink.Write(shared->data() + offset,
                                   std::min<size_t>(16384, shared->size() - offset));
                    if (offset + 16384 >= shared->size()) sink.Done();
                    return true;
                });
            return;
        }
        if (range.rfind("bytes=", 0) == 0 && std::stoul(range.substr(6)) >= body.size()) {
            res.status = 416;
            res.SetHeader("Content-Range", "bytes */" + std::to_string(body.size()));
            return;
        }
        // The server library answers a "Range" with 206 and the requested part.
        res.SetContent(body, "application/octet-stream");
    }

    LoopbackServer m_http;
    std::mutex m_mutex;
    std::map<std::string, std::string> m_files;
    std::map<std::string, int> m_counts;
    std::vector<std::string> m_ranges;
};

inline std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// A tiny valid PNG (3x2, RGBA).
std::string SmallPng();

// The hub's own tests: a bare TestWorld (no emulator, test doubles for the device, the OS and the
// app's other parts) whose backend app serves a remote config held in memory and records
// analytics.
class HubWorld {
  public:
    HubWorld()
        : world(TestWorldOptions{.bare = true,
                                 .backend = MakeHubBackend("hubtest", config, analytics)}) {}

    // A root holding only the hub; `configure` runs before the hub wakes.
    hubScreen* MakeBareHub() {
        auto* root = runtime->CreateObject("Hub");
        root->SetActive(false);
        hub = root->AddComponent<hubScreen>();
        root->SetActive(true);
        hub->SetCachePath(data.Path().string());
        return hub;
    }

    bool Tick(const std::function<bool()>& done, int frames = 600) {
        // Network results arrive on the worker thread: each frame polls (bounded) until one posts.
        return Testing::PumpFrames(*runtime, *clock, done,
                                   {.maxFrames = frames, .settle = std::chrono::milliseconds(2)});
    }

    std::string Root() const { return data.Path().string(); }

    // The world's data folder, as the tests name it.
    struct Folder {
        std::filesystem::path path;
        const std::filesystem::path& Path() const { return path; }
    };

    std::shared_ptr<MemoryRemoteConfig> config = std::make_shared<MemoryRemoteConfig>();
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    TestWorld world;
    Folder data{world.DataDir()};
    Engine::ManualClock* clock = &world.clock();
    Engine::Runtime* runtime = &world.runtime();
    Engine::CaptureSink* log = &world.log();
    Engine::FakeDevice* device = &world.fakeDevice();
    Engine::FakeOsActions* os = &world.fakeOs();
    AppFakes& fakes = world.fakes();
    // Empty until a test adds the terms it needs.
    Engine::Localization* localization = &world.localization();
    hubScreen* hub = nullptr;
};

}  // namespace Vantor::Testing
