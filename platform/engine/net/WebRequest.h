#pragma once
// Web requests: GET, POST (and other methods), texture requests and streaming receivers.
//
// Threading: create, configure, send, read and abort a request on the main thread only. The
// transfer runs on the client's worker thread; its results reach this object only through the
// main-thread queue (MainThreadQueue::Current() at Send()), so IsDone() and the response fields
// change only while that queue is drained.
// Ordering: response code and headers arrive first, then receiver data blocks, then completion
// (receiver's CompleteContent, then IsDone() and the task).
// Lifetime: a request is a move-only handle. Destroying or aborting it stops the transfer, and no
// receiver call or completion is delivered afterwards (an alive token guards each posted action).
// The task returned by Send() always ends: with the response for any finished transfer (check
// WebResponse::result; failures are values), or cancelled when the request is aborted/destroyed.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/engine/core/Task.h"
#include "platform/engine/net/DownloadReceiver.h"
#include "platform/engine/net/WebResponse.h"

namespace Vantor::Engine {

class WebClient;

class WebRequest {
  public:
    static WebRequest Get(std::string url);
    static WebRequest Post(std::string url, std::string body,
                           std::string contentType = "application/json");
    // Any method made of upper-case letters (PUT, DELETE, PATCH, HEAD, ...).
    static WebRequest Create(std::string method, std::string url);
    // A GET whose body is decoded (PNG or JPEG) into Texture() on the main thread.
    static WebRequest GetTexture(std::string url);

    WebRequest() = default;  // an empty handle
    WebRequest(WebRequest&& other) noexcept = default;
    WebRequest& operator=(WebRequest&& other) noexcept;
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    bool IsValid() const { return m_state != nullptr; }

    // Before Send(). Refuses (false, logged) names that are not HTTP tokens and values with
    // line breaks, so outside text can never inject extra headers.
    bool SetRequestHeader(std::string_view name, std::string_view value);
    void SetBody(std::string body, std::string contentType);
    // Whole-request time limit; 0 (the default) means none.
    void SetTimeout(int seconds);
    void SetTimeout(std::chrono::milliseconds limit);
    void SetReceiver(std::shared_ptr<DownloadReceiver> receiver);

    Task<WebResponse> Send();
    Task<WebResponse> Send(WebClient& client);
    // Ends the request at once with ConnectionError "Request aborted"; nothing more is delivered.
    void Abort();

    bool IsDone() const;
    WebResult Result() const;
    std::string Error() const;
    long ResponseCode() const;
    std::string Text() const;
    std::span<const uint8_t> Bytes() const;
    std::string ResponseHeader(std::string_view name) const;
    const WebHeaders& ResponseHeaders() const;
    TexturePtr Texture() const;
    const std::string& Url() const;
    // Body bytes delivered so far (to the receiver or into Bytes()).
    uint64_t DownloadedBytes() const;
    const WebResponse& Response() const;

    struct State;

  private:
    explicit WebRequest(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::shared_ptr<State> m_state;
};

}  // namespace Vantor::Engine
