#pragma once
// Internal to the net library: the hand-off between request objects and the curl worker.
// Not for use outside platform/engine/net.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/core/MainThreadQueue.h"
#include "platform/engine/net/WebRequest.h"

namespace Vantor::Engine::detail {

struct TransferSpec {
    uint64_t id = 0;
    std::string method;
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::optional<std::string> body;
    long timeoutMs = 0;
    bool streaming = false;
    std::shared_ptr<MainThreadQueue> queue;
    std::weak_ptr<WebRequest::State> target;
};

struct ResponseHead {
    long code = 0;
    std::string statusLine;  // "HTTP/1.1 404 Not Found"
    WebHeaders headers;
    std::optional<uint64_t> contentLength;
};

struct TransferEnd {
    bool transportOk = false;
    std::string error;
    std::vector<uint8_t> body;
};

// Run on the main thread through the request's queue; each checks the alive token first.
void DeliverHead(const std::weak_ptr<WebRequest::State>& target, ResponseHead head);
void DeliverData(const std::weak_ptr<WebRequest::State>& target, std::vector<uint8_t> block);
void DeliverEnd(const std::weak_ptr<WebRequest::State>& target, TransferEnd end);

class WebWorker {
  public:
    WebWorker();
    ~WebWorker();
    WebWorker(const WebWorker&) = delete;
    WebWorker& operator=(const WebWorker&) = delete;

    uint64_t NextId() { return m_nextId.fetch_add(1) + 1; }
    void Start(TransferSpec spec);
    void Cancel(uint64_t id);
    void ClearCookies();
    // Returns once every transfer has ended and every connection is closed.
    void CloseConnections();
    size_t Active() const { return m_active.load(); }

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::atomic<uint64_t> m_nextId{0};
    std::atomic<size_t> m_active{0};
};

}  // namespace Vantor::Engine::detail
