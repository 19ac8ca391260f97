/*
 * Builds a web request, hands it to a client's worker and turns what comes back into one
 * WebResponse and a completed task. Setters change the request only until Send, which copies it
 * into a TransferSpec. The worker then queues DeliverHead, DeliverData and DeliverEnd, which
 * update the shared State and call the receiver, if there is one. The `done` flag is the gate:
 * once a result, a refusal or Abort has set it, later deliveries are ignored.
 */
#include "platform/engine/net/WebRequest.h"

#include <algorithm>
#include <cctype>

#include "platform/engine/core/Log.h"
#include "platform/engine/net/WebClient.h"
#include "platform/engine/net/WebWorker.h"

namespace Vantor::Engine {

std::string_view ToString(WebResult result) {
    switch (result) {
        case WebResult::InProgress:
            return "InProgress";
        case WebResult::Success:
            return "Success";
        case WebResult::ConnectionError:
            return "ConnectionError";
        case WebResult::ProtocolError:
            return "ProtocolError";
        case WebResult::DataProcessingError:
            return "DataProcessingError";
    }
    return "Unknown";
}

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool IsTokenChar(char c) {
    // Besides letters and digits these are the characters HTTP allows in a token, so a name with a
    // space or a colon is refused.
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsValidHeaderName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), IsTokenChar);
}

bool IsValidHeaderValue(std::string_view value) {
    // A CR or LF would end the header line and let the value start another. The length 3 is needed
    // because a view made from the plain literal would stop before the zero byte.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool IsValidMethod(std::string_view method) {
    // Accepts 1 to 16 upper-case letters: "GET" passes, while "get" and an empty method do not.
    return !method.empty() && method.size() <= 16 &&
           std::all_of(method.begin(), method.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

std::string WebResponse::Header(std::string_view name) const {
    // The worker stores names in lower case, so lowering the argument makes "Content-Type" and
    // "content-type" find the same entry.
    const auto it = headers.find(Lower(name));
    return it == headers.end() ? std::string() : it->second;
}

// Held apart from WebRequest so that the request can be moved while a transfer is under way, and
// so that deliveries can tell whether it still exists.
struct WebRequest::State {
    std::string method;
    std::string url;
    std::vector<std::string> headers;
    std::optional<std::string> body;
    long timeoutMs = 0;
    std::shared_ptr<DownloadReceiver> receiver;
    bool decodeTexture = false;
    bool invalid = false;  // refused at creation; Send() fails at once

    bool sent = false;
    bool done = false;
    WebResponse response;
    std::string statusLine;
    uint64_t downloaded = 0;
    TaskSource<WebResponse> source;
    uint64_t transferId = 0;
    // Weak, so a request does not keep the worker of a destroyed client running.
    std::weak_ptr<detail::WebWorker> worker;
};

namespace {

void Finish(WebRequest::State& state, WebResult result, std::string error) {
    if (state.done) return;
    // Set before the task completes, so code resumed by it finds the request done and its response
    // filled in.
    state.done = true;
    state.response.result = result;
    state.response.error = std::move(error);
    state.source.SetResult(state.response);
}

void StopTransfer(WebRequest::State& state) {
    // Does nothing when the request was never sent or its client is gone; in the latter case the
    // worker has already dropped the transfer.
    if (auto worker = state.worker.lock(); worker && state.transferId != 0) {
        worker->Cancel(state.transferId);
    }
}

std::string ProtocolErrorText(const WebRequest::State& state) {
    if (!state.statusLine.empty()) return state.statusLine;
    // Used when no status line was received, giving for instance "HTTP/1.1 404".
    return "HTTP/1.1 " + std::to_string(state.response.responseCode);
}

}  // namespace

namespace detail {

void DeliverHead(const std::weak_ptr<WebRequest::State>& target, ResponseHead head) {
    // The locked pointer keeps State, and the receiver it holds, alive even if a callback destroys
    // the WebRequest. The other deliveries rely on the same thing.
    const auto state = target.lock();
    if (!state || state->done) return;
    state->response.responseCode = head.code;
    state->response.headers = std::move(head.headers);
    state->statusLine = std::move(head.statusLine);
    if (state->receiver && head.contentLength) {
        state->receiver->ReceiveContentLength(*head.contentLength);
    }
}

void DeliverData(const std::weak_ptr<WebRequest::State>& target, std::vector<uint8_t> block) {
    const auto state = target.lock();
    if (!state || state->done || !state->receiver) return;
    state->downloaded += block.size();
    // The receiver may abort the request from inside ReceiveData. `done` is then already set, and
    // the cancelled outcome must stand.
    if (!state->receiver->ReceiveData(block) && !state->done) {
        // Cancelling spares the rest of the download; blocks already in the queue are dropped by
        // the `done` check.
        StopTransfer(*state);
        Finish(*state, WebResult::DataProcessingError, "Receiver stopped the transfer");
    }
}

void DeliverEnd(const std::weak_ptr<WebRequest::State>& target, TransferEnd end) {
    const auto state = target.lock();
    if (!state || state->done) return;
    if (!end.transportOk) return Finish(*state, WebResult::ConnectionError, std::move(end.error));
    if (!state->receiver) {
        state->response.body = std::move(end.body);
        // Without a receiver the count goes from 0 to the full size here, whereas with one it
        // grows block by block.
        state->downloaded = state->response.body.size();
    }
    // Statuses below 400 count as success, so a 304 does too. For a 404 the body and headers
    // remain readable alongside the error.
    if (state->response.responseCode >= 400) {
        if (state->receiver) state->receiver->CompleteContent();
        return Finish(*state, WebResult::ProtocolError, ProtocolErrorText(*state));
    }
    // Reached only after the status check, so an error page is not passed to the image decoder.
    if (state->decodeTexture) {
        auto texture = MakeTexture(state->url);
        if (!LoadImage(*texture, state->response.body)) {
            return Finish(*state, WebResult::DataProcessingError, "Cannot decode the image");
        }
        state->response.texture = std::move(texture);
    }
    if (state->receiver) state->receiver->CompleteContent();
    Finish(*state, WebResult::Success, {});
}

}  // namespace detail

// A bad method still yields a request object; the refusal surfaces as a failed result from Send,
// so callers handle one kind of error.
WebRequest WebRequest::Create(std::string method, std::string url) {
    auto state = std::make_shared<State>();
    if (!IsValidMethod(method)) {
        Log::Error("WebRequest: refusing method \"" + method + "\"");
        state->invalid = true;
    }
    state->method = std::move(method);
    state->url = std::move(url);
    return WebRequest(std::move(state));
}

WebRequest WebRequest::Get(std::string url) {
    return Create("GET", std::move(url));
}

WebRequest WebRequest::Post(std::string url, std::string body, std::string contentType) {
    auto request = Create("POST", std::move(url));
    request.SetBody(std::move(body), std::move(contentType));
    return request;
}

WebRequest WebRequest::GetTexture(std::string url) {
    auto request = Get(std::move(url));
    request.m_state->decodeTexture = true;
    return request;
}

WebRequest& WebRequest::operator=(WebRequest&& other) noexcept {
    // Without this check a self-assignment would abort the request's own transfer.
    if (this != &other) {
        // The transfer being replaced is cancelled first, as nothing would refer to its State
        // afterwards.
        Abort();
        m_state = std::move(other.m_state);
    }
    return *this;
}

WebRequest::~WebRequest() {
    // Dropping a request cancels its unfinished transfer, so the object must be kept until the
    // result is in. After completion this has no effect.
    Abort();
}

bool WebRequest::SetRequestHeader(std::string_view name, std::string_view value) {
    if (!m_state || m_state->sent) return false;
    if (!IsValidHeaderName(name) || !IsValidHeaderValue(value)) {
        Log::Error("WebRequest: refusing header \"" + std::string(name) + "\" for " + m_state->url);
        return false;
    }
    // Lines are appended without looking for the same name, so setting a name twice sends two
    // lines.
    m_state->headers.push_back(std::string(name) + ": " + std::string(value));
    return true;
}

void WebRequest::SetBody(std::string body, std::string contentType) {
    if (!m_state || m_state->sent) return;
    m_state->body = std::move(body);
    if (!contentType.empty()) SetRequestHeader("Content-Type", contentType);
}

void WebRequest::SetTimeout(int seconds) {
    // Negative values become 0, and the worker sets a limit only above 0, so both mean no time
    // limit. 5 becomes 5000 ms.
    SetTimeout(std::chrono::seconds(std::max(seconds, 0)));
}

void WebRequest::SetTimeout(std::chrono::milliseconds limit) {
    if (m_state && !m_state->sent) m_state->timeoutMs = static_cast<long>(limit.count());
}

void WebRequest::SetReceiver(std::shared_ptr<DownloadReceiver> receiver) {
    if (m_state && !m_state->sent) m_state->receiver = std::move(receiver);
}

Task<WebResponse> WebRequest::Send() {
    return Send(WebClient::Shared());
}

Task<WebResponse> WebRequest::Send(WebClient& client) {
    if (!m_state) return Task<WebResponse>::FromError("empty request");
    auto& state = *m_state;
    // A second call starts nothing new and returns a task from the same source. A request aborted
    // before sending also ends up here.
    if (state.sent || state.done) {
        Log::Warning("WebRequest: " + state.url + " was already sent");
        return state.source.GetTask();
    }
    state.sent = true;
    if (state.invalid) {
        Finish(state, WebResult::ConnectionError, "Invalid request method");
        return state.source.GetTask();
    }
    // Fixed at this point: all results of this transfer go to the queue that is current now.
    auto queue = MainThreadQueue::Current();
    if (!queue) {
        Log::Error("WebRequest: no main-thread queue is running; " + state.url + " not sent");
        Finish(state, WebResult::ConnectionError, "No main-thread queue");
        return state.source.GetTask();
    }
    detail::TransferSpec spec;
    spec.id = client.m_worker->NextId();
    spec.method = state.method;
    spec.url = state.url;
    // Headers and body are copied, so the worker does not read State from its own thread.
    spec.headers = state.headers;
    spec.body = state.body;
    spec.timeoutMs = state.timeoutMs;
    spec.streaming = state.receiver != nullptr;
    spec.queue = std::move(queue);
    spec.target = m_state;
    // Id and worker are recorded before the start, so a later Abort can cancel the transfer.
    state.transferId = spec.id;
    state.worker = client.m_worker;
    client.m_worker->Start(std::move(spec));
    return state.source.GetTask();
}

// Does not go through Finish because the task must end as cancelled, not with a result. A request
// not yet sent can be aborted too, which keeps Send from starting it.
void WebRequest::Abort() {
    if (!m_state || m_state->done) return;
    StopTransfer(*m_state);
    m_state->done = true;
    m_state->response.result = WebResult::ConnectionError;
    m_state->response.error = "Request aborted";
    m_state->source.SetCancelled();
}

namespace {
const WebResponse& EmptyResponse() {
    // Static, because accessors return references to it when the request is empty or moved from.
    static const WebResponse empty;
    return empty;
}
}  // namespace

const WebResponse& WebRequest::Response() const {
    return m_state ? m_state->response : EmptyResponse();
}

bool WebRequest::IsDone() const {
    return m_state && m_state->done;
}
WebResult WebRequest::Result() const {
    return Response().result;
}
std::string WebRequest::Error() const {
    return Response().error;
}
long WebRequest::ResponseCode() const {
    return Response().responseCode;
}
std::string WebRequest::Text() const {
    return Response().Text();
}
// The view points into the stored response, so it must not be used after the request is gone. It
// is empty until the transfer ends, and stays empty when a receiver takes the data.
std::span<const uint8_t> WebRequest::Bytes() const {
    return Response().body;
}
std::string WebRequest::ResponseHeader(std::string_view name) const {
    return Response().Header(name);
}
const WebHeaders& WebRequest::ResponseHeaders() const {
    return Response().headers;
}
TexturePtr WebRequest::Texture() const {
    return Response().texture;
}
const std::string& WebRequest::Url() const {
    static const std::string empty;
    return m_state ? m_state->url : empty;
}
uint64_t WebRequest::DownloadedBytes() const {
    return m_state ? m_state->downloaded : 0;
}

}  // namespace Vantor::Engine
