#pragma once
// Settings of one backend app instance (one per simulated device).

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace Vantor::Engine {
class MainThreadQueue;
class Network;
}

namespace Vantor::Backend {

struct BackendConfig {
    // Where the backend answers, e.g. "http://127.0.0.1:8640" (no trailing slash needed).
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
    // baseUrl without trailing slashes.
    std::string BaseUrl() const;
};

}  // namespace Vantor::Backend
