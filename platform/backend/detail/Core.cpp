/*
 * Carries backend requests from Call() through Attempt(), which settles the token, to Send(),
 * which makes the HTTP request and has Interpret() turn the response into an ApiResult. A failed
 * send may loop back to Attempt(), once for a refused token or to try the next configured address.
 * The same object keeps the instance id on disk, owns the event stream and tells registered hooks
 * about user changes and shutdown. Once shut down, it starts no further retries or address
 * changes.
 */
#include "platform/backend/detail/Core.h"

#include <algorithm>
#include <random>

#include "platform/engine/core/JsonText.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/MainThreadQueue.h"
#include "platform/engine/services/Files.h"

namespace Vantor::Backend {

// Splits the comma-separated list and trims spaces and trailing slashes, so that a path with a
// leading slash can be appended. Blank entries vanish: "a/, ,b" gives "a" and "b". The last piece
// ends at the text's size, which puts start one past it and ends the loop.
std::vector<std::string> BackendConfig::BaseUrls() const {
    std::vector<std::string> urls;
    size_t start = 0;
    while (start <= baseUrl.size()) {
        const size_t end = std::min(baseUrl.find(',', start), baseUrl.size());
        std::string url = baseUrl.substr(start, end - start);
        while (!url.empty() && url.front() == ' ') url.erase(url.begin());
        while (!url.empty() && (url.back() == '/' || url.back() == ' ')) url.pop_back();
        if (!url.empty()) urls.push_back(std::move(url));
        start = end + 1;
    }
    return urls;
}

std::string BackendConfig::BaseUrl() const {
    auto urls = BaseUrls();
    return urls.empty() ? std::string() : std::move(urls.front());
}

std::string BackendConfig::FunctionsUrl() const {
    return BaseUrl() + "/functions";
}

}  // namespace Vantor::Backend

namespace Vantor::Backend::detail {

namespace {

// Two digits come out per byte, so the 16 bytes LoadInstanceId() asks for make the 32 characters
// it expects when reading the file back.
std::string RandomHex(size_t bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device rd;
    std::string out;
    for (size_t i = 0; i < bytes; ++i) {
        const auto b = static_cast<unsigned>(rd()) & 0xffu;
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0xf]);
    }
    return out;
}

// A short, printable excerpt of a body for error texts.
std::string Excerpt(std::string_view body) {
    std::string out;
    for (const char c : body.substr(0, 200)) {
        // Control characters such as line breaks become spaces. The cast keeps UTF-8 bytes, which
        // are negative where char is signed, from being blanked too.
        out.push_back(static_cast<unsigned char>(c) >= 0x20 ? c : ' ');
    }
    return out;
}

// A missing member and one of another type both give empty text, so an error whose code is the
// number 7 falls back to the HTTP status in Interpret() instead of throwing.
std::string StringMember(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Works byte by byte, so a two-byte UTF-8 character becomes two escapes: "a b/é" gives
// "a%20b%2F%C3%A9". The unsigned value keeps the shifted index within the 16 digits.
std::string EscapeComponent(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                           (u >= '0' && u <= '9') || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out.push_back(c);
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out.push_back('%');
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 0xf]);
        }
    }
    return out;
}

Core::Core(BackendConfig config) : m_config(std::move(config)), m_http(m_config.network) {
    m_bases = m_config.BaseUrls();
    // The empty entry keeps front() valid and fails the prefix check below, so a missing address
    // is reported like a malformed one. One bad entry is enough to make Call() refuse requests,
    // even when the others are good.
    if (m_bases.empty()) m_bases.emplace_back();
    m_base = m_bases.front();
    for (const auto& base : m_bases) {
        if (base.rfind("http://", 0) != 0 && base.rfind("https://", 0) != 0) {
            m_configError = "the backend address \"" + base + "\" is not an http(s) address";
        }
    }
    m_queue = m_config.mainQueue ? m_config.mainQueue : Engine::MainThreadQueue::Current();
    // PostMain() uses the queue without a check, so there must be one by now.
    if (!m_queue) m_queue = std::make_shared<Engine::MainThreadQueue>();
    if (!m_config.dataDir.empty()) {
        m_stateDir =
            m_config.dataDir / "vantor_backend" / Engine::Files::SafeFolderName(m_config.appName);
    }
    LoadInstanceId();
    // Created last, so that the object it receives already has its addresses, queue and instance
    // id.
    m_stream = std::make_unique<EventStream>(*this);
}

Core::~Core() {
    Shutdown();
}

// A stored id counts only if 32 characters remain after trailing newlines and spaces are cut;
// otherwise a new one replaces it. Without a state directory, or when the write fails, the new id
// lives only as long as this object.
void Core::LoadInstanceId() {
    if (!m_stateDir.empty()) {
        if (auto text = Engine::Files::ReadWholeFile(m_stateDir / "instance_id")) {
            while (!text->empty() && (text->back() == '\n' || text->back() == ' '))
                text->pop_back();
            if (text->size() == 32) {
                m_instanceId = *text;
                return;
            }
        }
    }
    m_instanceId = RandomHex(16);
    if (m_stateDir.empty()) return;
    const auto written =
        Engine::Files::WriteFileAtomic(m_stateDir / "instance_id", m_instanceId, {.mode = 0600});
    if (!written)
        Engine::Log::Warning("Backend: the instance id is not kept: " + written.error().message);
}

void Core::PostMain(std::function<void()> work) const {
    m_queue->Post(std::move(work));
}

void Core::WithToken(bool force, TokenSource::Callback callback) {
    // With no token source the callback runs at once, inside this call.
    if (!m_tokens) {
        callback(std::nullopt, {});
        return;
    }
    m_tokens->WithToken(force, std::move(callback));
}

void Core::Call(ApiRequest request, std::function<void(ApiResult)> done) {
    // All attempts share this one request, so its failover count carries over from one to the
    // next.
    auto shared = std::make_shared<ApiRequest>(std::move(request));
    Post([this, shared, done = std::move(done)]() mutable {
        if (!m_configError.empty()) {
            ApiResult r;
            r.code = "INVALID_CONFIG";
            r.message = m_configError;
            done(std::move(r));
            return;
        }
        Attempt(shared, std::move(done), false);
    });
}

void Core::Attempt(std::shared_ptr<ApiRequest> request, std::function<void(ApiResult)> done,
                   bool retried) {
    // A request with its own bearer token is marked as already retried, because a refresh could
    // not replace that token.
    if (request->bearer) {
        Send(request, request->bearer, std::move(done), true);
        return;
    }
    if (request->auth == AuthMode::None || m_shutDown) {
        Send(request, std::nullopt, std::move(done), retried);
        return;
    }
    // The retried flag doubles as "force": the second attempt asks for a new token instead of the
    // one just refused.
    WithToken(retried, [this, request, done = std::move(done), retried](
                           std::optional<std::string> token, const Engine::Failure&) mutable {
        // Without a token the request still goes out; the server decides what it may do.
        Send(request, std::move(token), std::move(done), retried);
    });
}

void Core::Unreachable(const std::string& base) {
    // Only the first to notice moves on: requests that failed on the same address together move
    // the client once.
    if (m_bases.size() < 2 || base != m_base) return;
    // Wraps round, so with two addresses the client goes from the first to the second and back.
    m_current = (m_current + 1) % m_bases.size();
    m_base = m_bases[m_current];
    Engine::Log::Warning("Backend: " + base + " cannot be reached; moving to " + m_base);
}

void Core::Send(std::shared_ptr<ApiRequest> request, std::optional<std::string> token,
                std::function<void(ApiResult)> done, bool retried) {
    HttpRequest http;
    http.method = request->method;
    http.url = m_base + request->path;
    http.lane = request->lane;
    http.timeout = m_config.requestTimeout;
    http.connectTimeout = m_config.connectTimeout;
    http.headers.push_back("Accept: application/json");
    if (request->body) {
        http.headers.push_back("Content-Type: application/json");
        http.body = request->body->dump();
    }
    const bool hadToken = token.has_value();
    if (token) http.headers.push_back("Authorization: Bearer " + *token);
    const auto timeout = m_config.requestTimeout;
    m_http.Send(std::move(http), [this, request, done = std::move(done), hadToken, retried, timeout,
                                  base = m_base](HttpResponse response) mutable {
        ApiResult result = Interpret(response, timeout);
        if (result.network && !result.cancelled && !m_shutDown) {
            Unreachable(base);
            // A request that never reached the server goes to the next address; one that timed
            // out may have been applied there, so its failure is reported instead.
            if (!response.timedOut && ++request->failovers < m_bases.size()) {
                // With three addresses and a count starting at zero, the first and second failures
                // are sent again and the third is reported. The retried flag is passed on, so
                // changing address does not grant another token retry.
                Attempt(request, std::move(done), retried);
                return;
            }
        }
        // Auth routes name the token error in the code; other routes answer UNAUTHENTICATED
        // with the token error as the message.
        const auto isTokenError = [](const std::string& text) {
            return text == "ERROR_USER_TOKEN_EXPIRED" || text == "ERROR_INVALID_USER_TOKEN";
        };
        const bool tokenRefused = result.status == 401 &&
                                  (isTokenError(result.code) || (result.code == "UNAUTHENTICATED" &&
                                                                 isTokenError(result.message)));
        // A request sent without a token has nothing to refresh, and a second refusal goes to the
        // caller, which keeps this from looping.
        if (tokenRefused && hadToken && !retried && !m_shutDown) {
            Attempt(request, std::move(done), true);
            return;
        }
        done(std::move(result));
    });
}

ApiResult Core::Interpret(const HttpResponse& response, std::chrono::milliseconds timeout) {
    ApiResult r;
    r.status = response.status;
    if (response.cancelled) {
        r.cancelled = true;
        r.code = "CANCELLED";
        r.message = "the request was cancelled";
        return r;
    }
    if (!response.Arrived()) {
        r.network = true;
        if (response.timedOut) {
            r.code = "DEADLINE_EXCEEDED";
            r.message = "the backend did not answer within " + std::to_string(timeout.count()) +
                        " ms (" + response.error + ")";
        } else {
            r.code = "NETWORK_ERROR";
            r.message = "could not reach the backend: " + response.error;
        }
        return r;
    }
    const bool success = response.status >= 200 && response.status < 300;
    Json body = Engine::ParseJsonText(response.body);
    if (success) {
        // Tested before the parse result, since empty text is not valid JSON but is a valid answer
        // here; callers get an empty object.
        if (response.body.empty()) {
            r.ok = true;
            r.value = Json::object();
        } else if (body.is_discarded()) {
            r.code = "INVALID_RESPONSE";
            r.message = "the backend's answer is not JSON";
        } else {
            r.ok = true;
            r.value = std::move(body);
        }
        return r;
    }
    if (!body.is_discarded() && body.is_object() && body.contains("error") &&
        body["error"].is_object()) {
        // Types are checked before anything is read: whatever answers at the backend's
        // address, a malformed error must not take the app down.
        const auto& e = body["error"];
        r.code = StringMember(e, "code");
        r.message = StringMember(e, "message");
    }
    // An empty 502 answer ends up as "HTTP_502" with a message naming the status, so a failure has
    // both texts.
    if (r.code.empty()) r.code = "HTTP_" + std::to_string(response.status);
    if (r.message.empty()) {
        r.message = response.body.empty()
                        ? "the backend answered with status " + std::to_string(response.status)
                        : Excerpt(response.body);
    }
    return r;
}

void Core::AddUserHook(std::function<void(const std::string&)> hook) {
    m_userHooks.push_back(std::move(hook));
}

// Hooks run in the order they were added, and before the stream is touched. An empty uid means
// signed out.
void Core::NotifyUserChanged(const std::string& uid) {
    for (const auto& hook : m_userHooks) hook(uid);
    if (uid.empty()) {
        // A signed-out app gets a fresh, anonymous connection.
        m_stream->Restart();
    } else {
        m_stream->BindUser();
    }
}

void Core::AddShutdownHook(std::function<void()> hook) {
    m_shutdownHooks.push_back(std::move(hook));
}

void Core::Shutdown() {
    if (m_shutDown) return;
    // The flag goes up before the stream stops and the hooks run, so a request ending meanwhile is
    // neither retried nor moved to another address.
    Post([this] {
        m_shutDown = true;
        m_stream->Stop();
        for (const auto& hook : m_shutdownHooks) hook();
    });
    m_http.Shutdown();
    // Set here as well, so that later calls, including the destructor's, return early whether or
    // not the posted block has run.
    m_shutDown = true;
}

}  // namespace Vantor::Backend::detail
