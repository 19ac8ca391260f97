/*
 * Decodes request targets and routes parsed requests to their handlers. SplitTarget yields the
 * path and query for an HttpRequest, which Router::Dispatch then matches against the routes in the
 * order they were added, running the first that fits both path and method. Handlers added through
 * Get, Post, Patch and Delete are wrapped into the asynchronous form, so Dispatch knows one kind
 * only. Header lookups ignore case: a request holds its names lower-cased, a response keeps them
 * as given.
 */
#include "emulator/Http.h"

#include <algorithm>
#include <cctype>
#include <exception>

namespace Vantor::Emulator {

namespace {

std::string Lower(std::string text) {
    // std::tolower is undefined for negative values, which a plain char above 127 can be, hence
    // the cast.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Copies the pattern up to its first special character: "/functions/([A-Za-z0-9_]+)" gives
// "/functions/".
std::string LiteralPrefix(const std::string& pattern) {
    std::string prefix;
    for (char c : pattern) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) break;
        prefix.push_back(c);
    }
    return prefix;
}

AsyncHandler FromSync(Handler handler) {
    // The response is sent only after the handler returns. If the handler throws, respond has not
    // been called yet and Dispatch can still answer 500.
    return [handler = std::move(handler)](HttpRequest& request, Respond respond) {
        HttpResponse response;
        handler(request, response);
        respond(std::move(response));
    };
}

}  // namespace

bool HttpRequest::HasHeader(const std::string& name) const {
    const auto key = Lower(name);
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return header.first == key; });
}

std::string HttpRequest::Header(const std::string& name) const {
    const auto key = Lower(name);
    for (const auto& [headerName, value] : headers)
        if (headerName == key) return value;
    return {};
}

// A missing parameter and an empty one both give "", so callers can't tell them apart.
std::string HttpRequest::Param(const std::string& name) const {
    const auto it = query.find(name);
    return it == query.end() ? std::string() : it->second;
}

const std::string& HttpRequest::Match(size_t index) const {
    // The result is a reference, so an index past the last group needs a string that outlives the
    // call.
    static const std::string none;
    return index < matches.size() ? matches[index] : none;
}

void HttpResponse::SetContent(std::string content, const std::string& contentType) {
    body = std::move(content);
    SetHeader("Content-Type", contentType);
}

// Replaces the first header of that name in any case, keeping its place and spelling, else
// appends. Setting "content-type" after "Content-Type" leaves one header.
void HttpResponse::SetHeader(const std::string& name, const std::string& value) {
    const auto key = Lower(name);
    for (auto& header : headers) {
        if (Lower(header.first) == key) {
            header.second = value;
            return;
        }
    }
    headers.emplace_back(name, value);
}

void Router::Get(const std::string& pattern, Handler handler) {
    Add("GET", pattern, FromSync(std::move(handler)));
}

void Router::Post(const std::string& pattern, Handler handler) {
    Add("POST", pattern, FromSync(std::move(handler)));
}

void Router::Patch(const std::string& pattern, Handler handler) {
    Add("PATCH", pattern, FromSync(std::move(handler)));
}

void Router::Delete(const std::string& pattern, Handler handler) {
    Add("DELETE", pattern, FromSync(std::move(handler)));
}

void Router::Add(const std::string& method, const std::string& pattern, AsyncHandler handler) {
    // The expression is compiled once, here; a malformed pattern throws std::regex_error at
    // registration, not while requests are served.
    m_routes.push_back({method, LiteralPrefix(pattern), std::regex(pattern), std::move(handler)});
}

void Router::Dispatch(HttpRequest& request, Respond respond) const {
    bool otherMethod = false;
    // A HEAD request is answered by the GET route; the server leaves the body out.
    const std::string method = request.method == "HEAD" ? "GET" : request.method;
    for (const auto& route : m_routes) {
        if (!request.path.starts_with(route.prefix)) continue;
        std::smatch match;
        if (!std::regex_match(request.path, match, route.pattern)) continue;
        if (route.method != method) {
            // A later route may still fit both path and method, so 405 is decided only after the
            // loop.
            otherMethod = true;
            continue;
        }
        request.matches.clear();
        // Copied as strings, because the match only points into request.path.
        for (const auto& group : match) request.matches.push_back(group.str());
        try {
            // respond is passed as a copy, so the catch below can still use it. Exceptions from
            // work the handler left for later don't arrive here.
            route.handler(request, respond);
        } catch (const std::exception&) {
            // A fault in one route answers that request; the server goes on.
            HttpResponse failed;
            failed.status = 500;
            respond(std::move(failed));
        }
        return;
    }
    HttpResponse response;
    response.status = otherMethod ? 405 : 404;
    respond(std::move(response));
}

std::optional<std::string> PercentDecode(const std::string& text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Two digits must follow: "%4" fails, while for "%41" i + 2 is 2, below the size 3,
            // and 4 * 16 + 1 gives 65, 'A'.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<std::pair<std::string, std::map<std::string, std::string>>> SplitTarget(
    const std::string& target) {
    if (target.empty() || target.front() != '/') return std::nullopt;
    const auto mark = target.find('?');
    // Splitting comes before decoding, so an encoded "%3F" stays in the path instead of starting
    // the query.
    auto path = PercentDecode(target.substr(0, mark), false);
    if (!path) return std::nullopt;
    std::map<std::string, std::string> query;
    if (mark != std::string::npos) {
        const std::string text = target.substr(mark + 1);
        size_t start = 0;
        // "a=1&&b" gives "a=1", an empty pair that is skipped, and "b" with the value "". The last
        // end is the text's size, so start passes it and the loop stops.
        while (start <= text.size()) {
            const size_t end = std::min(text.find('&', start), text.size());
            const std::string pair = text.substr(start, end - start);
            if (!pair.empty()) {
                const auto equals = pair.find('=');
                auto key = PercentDecode(pair.substr(0, equals), true);
                auto value = equals == std::string::npos
                                 ? std::optional<std::string>("")
                                 : PercentDecode(pair.substr(equals + 1), true);
                if (!key || !value) return std::nullopt;
                // emplace keeps the first of duplicate keys: "a=1&a=2" gives "1".
                query.emplace(std::move(*key), std::move(*value));
            }
            start = end + 1;
        }
    }
    return std::make_pair(std::move(*path), std::move(query));
}

std::string StatusText(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 206:
            return "Partial Content";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 413:
            return "Content Too Large";
        case 416:
            return "Range Not Satisfiable";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            // Unlisted codes still get a phrase, so the status line stays complete.
            return "Status";
    }
}

}  // namespace Vantor::Emulator
