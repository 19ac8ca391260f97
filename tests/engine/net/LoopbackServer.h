#pragma once
// A cpp-httplib server on an ephemeral loopback port for the duration of one test.

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace Vantor::Engine::Testing {

class LoopbackServer {
  public:
    LoopbackServer() {
        m_server.new_task_queue = [] { return new httplib::ThreadPool(16); };
        m_server.set_keep_alive_timeout(1);
        m_server.set_tcp_nodelay(true);
    }
    ~LoopbackServer() { Stop(); }

    httplib::Server& Http() { return m_server; }

    // Call after registering handlers.
    void Start() {
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() is ignored until the accept loop runs, so wait for it (bounded).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!m_server.is_running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
    }
    void Stop() {
        if (!m_thread.joinable()) return;
        m_server.stop();
        m_thread.join();
    }
    int Port() const { return m_port; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

  private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = -1;
};

}  // namespace Vantor::Engine::Testing
