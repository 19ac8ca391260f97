#pragma once
// The HTTP layer as the routes see it: a parsed request, the response they fill in, and the router
// that picks a route by method and path. Independent of the network library (HttpServer.h).
//
// Threading: the router is filled before the server starts and only read afterwards. A handler
// runs on one of the server's threads; an asynchronous handler may answer from any thread, once.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace Vantor::Emulator {

class Stream;

struct HttpRequest {
    std::string method;  // "GET", "POST", ...
    std::string path;    // percent-decoded, without the query
    std::map<std::string, std::string> query;
    // Names lower-cased.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string remoteAddress;
    std::vector<std::string> matches;  // the route pattern's groups; [0] is the whole path

    bool HasHeader(const std::string& name) const;
    // The first value of the header, or "".
    std::string Header(const std::string& name) const;
    std::string Param(const std::string& name) const;
    const std::string& Match(size_t index) const;
};

// A part of a file sent as the body.
struct FileBody {
    std::filesystem::path file;
    uint64_t offset = 0;
    uint64_t length = 0;
};

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Sent after `body`, as they are: large texts shared with a cache go out without a copy.
    std::vector<std::shared_ptr<const std::string>> bodyPieces;
    std::optional<FileBody> file;
    // An event stream instead of a body: the connection then carries the stream's frames until
    // either side closes it; `streamEnded` runs once, when it does.
    std::shared_ptr<Stream> stream;
    std::function<void()> streamEnded;

    void SetContent(std::string content, const std::string& contentType);
    void SetHeader(const std::string& name, const std::string& value);
};

using Respond = std::function<void(HttpResponse)>;
using AsyncHandler = std::function<void(HttpRequest&, Respond)>;
using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;

class Router {
  public:
    void Get(const std::string& pattern, Handler handler);
    void Post(const std::string& pattern, Handler handler);
    void Patch(const std::string& pattern, Handler handler);
    void Delete(const std::string& pattern, Handler handler);
    // The pattern is a regular expression over the whole decoded path.
    void Add(const std::string& method, const std::string& pattern, AsyncHandler handler);

    // Runs the matching route, or answers 404 (no route) / 405 (other method).
    void Dispatch(HttpRequest& request, Respond respond) const;

  private:
    struct Route {
        std::string method;
        std::string prefix;  // the pattern's literal start, to skip the expression quickly
        std::regex pattern;
        AsyncHandler handler;
    };
    std::vector<Route> m_routes;
};

// "%41b+c" as a path ("Ab+c") or as a query part ("Ab c"); nullopt for a malformed escape.
std::optional<std::string> PercentDecode(const std::string& text, bool plusIsSpace);
// Splits a request target into its decoded path and query; nullopt when it is malformed.
std::optional<std::pair<std::string, std::map<std::string, std::string>>> SplitTarget(
    const std::string& target);
std::string StatusText(int status);

}  // namespace Vantor::Emulator
