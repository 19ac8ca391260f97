#pragma once
// A hub built in code over a manual clock, a temporary data folder, a fake device, a localisation
// table and a remote config held in memory; and a content server on a loopback port that counts
// requests and can misbehave.

#include <gtest/gtest.h>
#include <httplib.h>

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
#include "platform/engine/services/FakeDevice.h"
#include "platform/engine/services/FakeOsServices.h"
#include "platform/engine/services/Services.h"
#include "platform/engine/services/TemporaryFolder.h"
#include "tests/app/catalogue/HubBackendFakes.h"
#include "tests/app/support/Fakes.h"

namespace Vantor::Testing {

// Serves GET /content/<anything> from `files`, honouring "Range" unless told to ignore it.
class ContentServer {
  public:
    ContentServer() {
        m_http.new_task_queue = [] { return new httplib::ThreadPool(8); };
        m_http.set_keep_alive_timeout(1);
        m_http.Get(R"(/content/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            Serve(req, res);
        });
        m_port = m_http.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_http.listen_after_bind(); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!m_http.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    ~ContentServer() {
        m_http.stop();
        m_thread.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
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
    void Serve(const httplib::Request& req, httplib::Response& res) {
        std::string body;
        {
            std::lock_guard lock(m_mutex);
            ++m_counts[req.path];
            if (req.has_header("Range")) m_ranges.push_back(req.get_header_value("Range"));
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
            res.set_content("failure", "text/plain");
            return;
        }
        const auto range = req.get_header_value("Range");
        if (ignoreRange) {
            // Chunked, so that the server library cannot apply the range itself.
            res.status = 200;
            auto shared = std::make_shared<std::string>(std::move(body));
            res.set_chunked_content_provider(
                "application/octet-stream", [shared](size_t offset, httplib::DataSink& sink) {
                    if (offset < shared->size())
                        sink.write(shared->data() + offset,
                                   std::min<size_t>(16384, shared->size() - offset));
                    if (offset + 16384 >= shared->size()) sink.done();
                    return true;
                });
            return;
        }
        if (range.rfind("bytes=", 0) == 0 && std::stoul(range.substr(6)) >= body.size()) {
            res.status = 416;
            return;
        }
        // The server library answers a "Range" with 206 and the requested part.
        res.set_content(body, "application/octet-stream");
    }

    httplib::Server m_http;
    std::thread m_thread;
    int m_port = 0;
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

class HubWorld {
  public:
    HubWorld()
        : clock(std::make_shared<Engine::ManualClock>()),
          runtime(std::make_unique<Engine::Runtime>(clock)),
          log(std::make_shared<Engine::CaptureSink>()),
          scopedLog(log),
          services(Engine::Services{.device = device,
                                    .os = os,
                                    .dataFolder = std::make_shared<Engine::DataFolder>(data.Path()),
                                    .localization = localization}) {
        fakes.services->backend = MakeHubBackend("hubtest", config, analytics);
        Backend::App::SetDefault(fakes.services->backend);
        fakes.ProvideTo(*runtime);
    }
    ~HubWorld() {
        runtime.reset();
        Backend::App::SetDefault(nullptr);
    }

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
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            runtime->Tick();
            clock->Advance(1.0 / 60);
            // Network results arrive on the worker thread; give it a moment without a fixed sleep.
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    std::string Root() const { return data.Path().string(); }

    Engine::TemporaryFolder data{"hubtest"};
    std::shared_ptr<Engine::ManualClock> clock;
    std::unique_ptr<Engine::Runtime> runtime;
    std::shared_ptr<MemoryRemoteConfig> config = std::make_shared<MemoryRemoteConfig>();
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    std::shared_ptr<Engine::CaptureSink> log;
    Engine::ScopedSink scopedLog;
    std::shared_ptr<Engine::FakeDevice> device = std::make_shared<Engine::FakeDevice>();
    std::shared_ptr<Engine::FakeOsServices> os = std::make_shared<Engine::FakeOsServices>();
    AppFakes fakes;
    // Empty until a test adds the terms it needs.
    std::shared_ptr<Engine::Localization> localization = std::make_shared<Engine::Localization>();
    // The hub takes its cache root from the installed data folder.
    Engine::ScopedServices services;
    hubScreen* hub = nullptr;
};

}  // namespace Vantor::Testing
