#pragma once
// The HTTP/1.1 server on an event loop: a few threads serve every connection and event stream.
// Bodies and headers are limited while they are read (a chunked body included), an idle
// keep-alive connection is closed after a while, an event stream's closed socket is noticed at
// once, and Stop closes every connection.
//
// Threading: Start and Stop from one owning thread. Each connection runs on its own strand, so its
// handlers never overlap; different connections run in parallel on the server's threads.

#include "emulator/Http.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace Vantor::Emulator {

class Connection;

struct HttpLimits {
    size_t maxBodyBytes = 1024 * 1024;
    size_t maxHeaderBytes = 16 * 1024;
    // How long an idle keep-alive connection stays open; zero closes it after each answer.
    std::chrono::milliseconds idleTimeout{5000};
    // How long a request may take to arrive, and an answer to be taken.
    std::chrono::milliseconds transferTimeout{10000};
    // An event stream that wrote nothing for this long gets a comment line.
    std::chrono::milliseconds streamKeepAlive{15000};
    int threads = 4;
};

class HttpServer {
  public:
    // `finish` sees every answer before it is sent (to give bare error statuses a body).
    HttpServer(const Router& router, HttpLimits limits,
               std::function<void(HttpResponse&)> finish = nullptr);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on 127.0.0.1:port (0 picks one) and starts the threads; empty on success, else why.
    std::string Start(int port);
    // Start in two steps, for an owner that must learn the port before any request is handled:
    // Listen binds (connections wait in the backlog), Serve accepts them and starts the threads.
    std::string Listen(int port);
    void Serve();
    int Port() const;
    // Runs `task` on the server's threads after `delay`; dropped, unrun, when the server stops.
    void After(std::chrono::milliseconds delay, std::function<void()> task);
    // Closes the listener and every connection (each open event stream ends, its `streamEnded`
    // runs on the calling thread) and returns once the server's threads are gone.
    void Stop();

  private:
    friend class Connection;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Vantor::Emulator
