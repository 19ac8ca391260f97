#pragma once
// Settings of one backend app instance (one per simulated device).

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Vantor::Engine {
class MainThreadQueue;
class Network;
}

namespace Vantor::Backend {

struct BackendConfig {
    // Where the backend answers, e.g. "http://127.0.0.1:8640" (no trailing slash needed). Several
    // equal instances may be listed, separated by commas: the client uses one at a time and moves
    // to the next when it cannot reach it.
    std::string baseUrl;
    // The device's persistent data folder; the signed-in user and the instance id live under it.
    std::filesystem::path dataDir;
    // Name of the app instance; also names its folder under dataDir.
    std::string appName = "default";
    // Where events and main-thread work go; null means MainThreadQueue::Current() at creation.
    std::shared_ptr<Engine::MainThreadQueue> mainQueue;

    // The phone's connection the clients go through; null: always connected.
    std::shared_ptr<Engine::Network> network;

    std::chrono::milliseconds connectTimeout{3000};
    std::chrono::milliseconds requestTimeout{10000};
    // The event stream is dropped when nothing (not even a keep-alive) arrives for this long.
    std::chrono::milliseconds streamIdleTimeout{40000};
    std::chrono::milliseconds reconnectMinDelay{250};
    std::chrono::milliseconds reconnectMaxDelay{8000};

    // The callable-functions host.
    std::string FunctionsUrl() const;
    // The first address of baseUrl, without trailing slashes.
    std::string BaseUrl() const;
    // Every address of baseUrl, in order, without trailing slashes (empty entries dropped).
    std::vector<std::string> BaseUrls() const;
};

}  // namespace Vantor::Backend
