#pragma once
// The web-request worker: one thread that runs every transfer of this client with libcurl's multi
// interface.
//
// Threading: the worker thread never touches request objects; it posts each result and receiver
// call to the main-thread queue that was current when the request was sent. All public methods
// may be called from any thread.
// Lifetime: destroying a client stops its worker and drops its transfers without calling back.
// Shared() is the process-wide client, started on first use.

#include <cstdint>
#include <memory>

namespace Vantor::Engine {

namespace detail {
class WebWorker;
}

class WebClient {
  public:
    WebClient();
    ~WebClient();
    WebClient(const WebClient&) = delete;
    WebClient& operator=(const WebClient&) = delete;

    static WebClient& Shared();

    // Forgets every cookie received so far.
    void ClearCookies();
    // Ends every transfer without calling back and closes every connection, the idle ones kept
    // for reuse included; returns once they are closed. Before a server the client talked to
    // stops, so that it need not wait for them.
    void CloseConnections();
    // Transfers started and not yet finished or cancelled.
    size_t ActiveTransfers() const;

  private:
    friend class WebRequest;
    std::shared_ptr<detail::WebWorker> m_worker;
};

}  // namespace Vantor::Engine
