// Remote config, time, messaging, analytics, crash reports and the content server.
#include "emulator/Crypto.h"
#include "emulator/Gzip.h"
#include "emulator/Range.h"
#include "emulator/Records.h"
#include "emulator/ServerImpl.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace Vantor::Emulator {

namespace {

// The error texts below spell out this limit and the next one: change them together.
constexpr size_t kMaxEventsPerCall = 500;
constexpr size_t kMaxParamsPerEvent = 100;

// The type names the JSON kind the value must have. 3 passes as "long" and as "double", 3.5 only
// as "double", and "3" only as "string". A type that is not a string equals none of the names and
// is refused.
bool IsValidParam(const nlohmann::json& typed) {
    if (!typed.is_object() || !typed.contains("type") || !typed.contains("value")) return false;
    const auto& type = typed["type"];
    const auto& value = typed["value"];
    if (type == "string")
        return value.is_string() && value.get_ref<const std::string&>().size() <= 4096;
    if (type == "long") return value.is_number_integer();
    if (type == "double") return value.is_number();
    return false;
}

// Checks one event record; empty when it is well formed.
std::string CheckEvent(const nlohmann::json& event) {
    // Returns the first problem found. The events route relies on these checks: once they pass,
    // the name is a non-empty string and a time, if given, is an integer, so reading them later
    // cannot throw.
    if (!event.is_object()) return "an event must be an object";
    const auto name = StringField(event, "name", 100);
    if (!name || name->empty()) return "an event needs a name of at most 100 characters";
    // Unlike id and params, a time of null is refused: leave the field out to get the server's
    // time.
    if (event.contains("time") && !event["time"].is_number_integer())
        return "time must be an integer";
    if (event.contains("id") && !event["id"].is_null() && !StringField(event, "id", 128))
        return "id must be a string of at most 128 characters";
    if (!event.contains("params") || event["params"].is_null()) return {};
    const auto& params = event["params"];
    if (!params.is_object() || params.size() > kMaxParamsPerEvent) {
        return "params must be an object of at most 100 entries";
    }
    for (const auto& [key, typed] : params.items()) {
        // An empty key is refused, and the length is counted in bytes, as in StringField.
        if (key.empty() || key.size() > 100 || !IsValidParam(typed)) {
            return "parameter " + key + " must be {\"type\": string|long|double, \"value\": ...}";
        }
    }
    return {};
}

std::string MimeType(const std::filesystem::path& file) {
    static const std::map<std::string, std::string> types = {
        {".json", "application/json"}, {".txt", "text/plain; charset=utf-8"},
        {".md", "text/markdown"},      {".html", "text/html; charset=utf-8"},
        {".css", "text/css"},          {".js", "text/javascript"},
        {".png", "image/png"},         {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},       {".gif", "image/gif"},
        {".webp", "image/webp"},       {".svg", "image/svg+xml"},
        {".mp4", "video/mp4"},         {".webm", "video/webm"},
        {".mp3", "audio/mpeg"},        {".wav", "audio/wav"},
        {".ogg", "audio/ogg"},         {".ttf", "font/ttf"},
    };
    // Takes the last extension only and ignores case: "A.PNG" is image/png, while "a.tar.gz" is
    // looked up as ".gz" and gets the general binary type.
    std::string extension = file.extension().string();
    // tolower is undefined for negative values, which a plain char can hold for bytes above 127,
    // hence the cast to unsigned char.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto it = types.find(extension);
    return it == types.end() ? "application/octet-stream" : it->second;
}

// The file under `root` named by a request path, or an error status.
std::variant<std::filesystem::path, int> ResolveContent(const std::filesystem::path& root,
                                                        const std::string& relative) {
    // Works in two stages: the text of the path is checked segment by segment, then the file
    // system resolves it and the result must still lie under the root. 400 means a path that is
    // not allowed, 404 anything that is not there to be served.
    if (relative.empty() || relative.size() > 1024) return 404;
    std::filesystem::path path;
    size_t start = 0;
    // The comparison includes the end so that a trailing slash counts. "a/b" gives "a" (start
    // becomes 2) and "b" (start becomes 4, past the size of 3) and ends; "a/" gives "a" and then,
    // with start equal to the size of 2, an empty segment that is refused.
    while (start <= relative.size()) {
        const size_t end = std::min(relative.find('/', start), relative.size());
        const std::string segment = relative.substr(start, end - start);
        // Dots could climb out of the folder, a backslash is a separator on some systems, and a
        // zero byte would cut the path short in a system call. Empty segments cover a leading,
        // doubled or trailing slash.
        if (segment == ".." || segment == "." || segment.empty() ||
            segment.find('\\') != std::string::npos || segment.find('\0') != std::string::npos) {
            return 400;
        }
        path /= segment;
        start = end + 1;
    }
    // The settings folder holds server secrets; it is never served.
    if (path.begin()->string() == "settings") return 404;
    std::error_code error;
    // The root is resolved too: if it is itself reached through a link, the prefix test below
    // would otherwise refuse every file.
    const auto canonicalRoot = std::filesystem::canonical(root, error);
    if (error) return 404;
    const auto file = std::filesystem::canonical(canonicalRoot / path, error);
    // canonical fails for a path that does not exist, and a folder is not a regular file, so both
    // end as 404 and no folder listing is given.
    if (error || !std::filesystem::is_regular_file(file, error)) return 404;
    // A symbolic link inside the folder must not lead outside it.
    const auto rootText = canonicalRoot.string() + "/";
    if (file.string().rfind(rootText, 0) != 0) return 404;
    return file;
}

// Counts a content request while its handler runs.
class OpenRequest {
  public:
    OpenRequest(std::atomic<int>& open, std::atomic<int>& peak) : m_open(open) {
        const int now = ++m_open;
        // Raises the peak to `now` unless it is already as high. A failed exchange loads the
        // current peak into `seen`: with now 5 and seen 3, if another thread has just stored 6,
        // seen becomes 6 and the loop ends with 6 kept. The weak exchange may also fail for no
        // reason, which just means another turn.
        for (int seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) {
        }
    }
    ~OpenRequest() { --m_open; }
    // A copy would lower the count a second time when destroyed, so copying is ruled out and the
    // content route shares one object instead.
    OpenRequest(const OpenRequest&) = delete;
    OpenRequest& operator=(const OpenRequest&) = delete;

  private:
    std::atomic<int>& m_open;
};

// LiveOps documents and pages name pictures on this server; "{{content}}" in them becomes the
// content address the server got, as it does in remote-configuration values.
bool IsTemplatedContent(const std::string& relative) {
    // Both tests are case-sensitive: "liveops/a.json" is expanded, "liveops/a.JSON" and
    // "pages/a.json" are sent as stored.
    if (relative.rfind("liveops/", 0) != 0) return false;
    for (const char* extension : {".json", ".html", ".css"}) {
        const std::string e(extension);
        // The length is checked first because the sizes are unsigned: for a path shorter than the
        // extension, the subtraction would wrap round.
        if (relative.size() >= e.size() &&
            relative.compare(relative.size() - e.size(), e.size(), e) == 0)
            return true;
    }
    return false;
}

}  // namespace

void Server::Impl::RegisterServiceRoutes() {
    router.Get("/config", [this](const HttpRequest& request, HttpResponse& response) {
        // The values are checked on every fetch, so the admin command's changes show without a
        // restart, but expanded only when they changed. Keys in the order a JSON dump gives them.
        // A catalogue makes this answer megabytes long: clients that take gzip get it compressed,
        // the values part compressed once per change.
        static const auto close = std::make_shared<const std::string>("}");
        // The closing piece alone is deflated with `true`. The head and the values are deflated
        // without it, as more pieces follow them in the same gzip body.
        static const auto deflatedClose = std::make_shared<const DeflatedPart>(Deflate("}", true));
        const bool gzip = AcceptsGzip(request.Header("Accept-Encoding"));
        const auto text = EffectiveConfigJson(gzip);
        // Written by hand so that the cached values text can follow without being parsed or
        // copied. At time 1700 with one value the whole answer reads
        // {"fetchTime":1700,"values":{"a":"b"}}; the head changes with each fetch, so it is not
        // part of the cache.
        const std::string head = "{\"fetchTime\":" + std::to_string(Now()) + ",\"values\":";
        response.status = 200;
        if (gzip) {
            // The body stays empty here because the head is compressed as well and goes into the
            // pieces. In the plain branch the head is the body and the pieces continue it.
            response.SetContent({}, "application/json");
            response.SetHeader("Content-Encoding", "gzip");
            response.bodyPieces = GzipPieces({std::make_shared<const DeflatedPart>(Deflate(head)),
                                              text.deflated, deflatedClose});
        } else {
            response.SetContent(head, "application/json");
            response.bodyPieces = {text.json, close};
        }
        // Set for both forms, so that a cache does not hand the compressed answer to a client that
        // did not ask for gzip.
        response.SetHeader("Vary", "Accept-Encoding");
    });
    router.Get("/time", [this](const HttpRequest&, HttpResponse& response) {
        // Bare digits without the JSON envelope, from the same clock as fetchTime, so an injected
        // clock shows here too.
        response.SetContent(std::to_string(Now()), "text/plain");
    });
    PostJson(router, "/messaging/register", [this](const HttpRequest&, const nlohmann::json& body) {
        const auto instance = StringField(body, "instanceId", 256);
        const auto streamId = StringField(body, "streamId", 256);
        if (!instance || instance->empty() || !streamId) {
            return BadArgument("instanceId and streamId must be strings");
        }
        // Looked up before anything is stored, so a request naming an unknown stream leaves no
        // token row behind.
        const auto stream = streams.Find(*streamId);
        if (!stream) return Failure(404, "NOT_FOUND", "no such stream");
        std::string token;
        // Inserts a token if the instance has none, then reads back whichever row is there. An
        // instance that registers again keeps its first token and the new random one is dropped;
        // two registrations at once also end up with the same token.
        store->Execute(
            "INSERT INTO push_tokens (instance_id, token) VALUES (?, ?) "
            "ON CONFLICT DO NOTHING",
            {*instance, Crypto::RandomToken(32)});
        const auto rows =
            store->Query("SELECT token FROM push_tokens WHERE instance_id = ?", {*instance});
        if (rows.empty()) return Failure(500, "INTERNAL", "cannot issue a token");
        token = AsText(rows[0][0]);
        // Runs on each registration, even when the token is old, because a client that reconnects
        // has a new stream id. The cluster is told afterwards, when there is one.
        streams.BindToken(token, stream->Id());
        if (cluster) cluster->TokenBound(token, stream->Id());
        return Success({{"token", token}});
    });

    // Adds one row to the analytics table and tells whether exactly one was inserted. The handlers
    // below capture it by value, since this local is gone by the time they run.
    auto record = [this](const std::string& kind, const std::string& instance,
                         const std::string& userId, const std::string& name,
                         const nlohmann::json& details, int64_t time) {
        return store->Execute(
                   "INSERT INTO analytics (kind, app_instance_id, user_id, name, params, "
                   "time_ms) VALUES (?, ?, ?, ?, ?, ?)",
                   {kind, instance, userId, name, details.dump(), time}) == 1;
    };
    PostJson(router, "/analytics/events",
             [this, record](const HttpRequest&, const nlohmann::json& body) {
                 const auto instance = StringField(body, "appInstanceId", 256);
                 const auto userId = StringField(body, "userId", 256);
                 if (!instance || !userId)
                     return BadArgument("appInstanceId and userId must be strings");
                 if (!body.contains("events") || !body["events"].is_array() ||
                     body["events"].size() > kMaxEventsPerCall) {
                     return BadArgument("events must be an array of at most 500 events");
                 }
                 // The whole batch is checked before anything is written, so one bad event refuses
                 // the call and none of its events are stored.
                 for (const auto& event : body["events"]) {
                     if (auto error = CheckEvent(event); !error.empty()) return BadArgument(error);
                 }
                 // An event's id and its record have to be stored together: an id kept without its
                 // record would make the next attempt skip the event and lose it.
                 const bool stored = store->Transaction([&] {
                     for (const auto& event : body["events"]) {
                         // A phone sends its queued events again when an answer was lost: an
                         // event id seen before from the same instance is already stored.
                         const auto id = StringField(event, "id", 128);
                         // Zero inserted rows means the id was there already, so the event is
                         // skipped and the call still succeeds. The same holds for an id that
                         // occurs twice in one batch. Events without an id are stored each time
                         // they are sent.
                         if (id && !id->empty() &&
                             store->Execute("INSERT INTO analytics_event_ids "
                                            "(app_instance_id, event_id) VALUES (?, ?) "
                                            "ON CONFLICT DO NOTHING",
                                            {*instance, *id}) == 0) {
                             continue;
                         }
                         // Missing params are stored as {}, while params given as null stay null.
                         const nlohmann::json details = {
                             {"params", event.value("params", nlohmann::json::object())}};
                         // The client's own time is kept when given, since a queued event may
                         // arrive long after it happened; otherwise the server's time is used.
                         if (!record("event", *instance, *userId, event["name"].get<std::string>(),
                                     details, event.value("time", Now()))) {
                             return false;
                         }
                     }
                     return true;
                 });
                 return stored ? Success() : Failure(500, "INTERNAL", "events not stored");
             });
    PostJson(router, "/analytics/userProperty",
             [this, record](const HttpRequest&, const nlohmann::json& body) {
                 const auto instance = StringField(body, "appInstanceId", 256);
                 const auto name = StringField(body, "name", 100);
                 const auto value = StringField(body, "value", 4096);
                 if (!instance || !name || name->empty() || !value) {
                     return BadArgument("appInstanceId, name and value must be strings");
                 }
                 // The details take the raw field and not the checked string, because StringField
                 // turns null into an empty string: a property set to null stays distinguishable
                 // from one set to "".
                 record("userProperty", *instance, {}, *name,
                        {{"value", body.value("value", nlohmann::json())}}, Now());
                 return Success();
             });
    PostJson(router, "/analytics/userId",
             [this, record](const HttpRequest&, const nlohmann::json& body) {
                 const auto instance = StringField(body, "appInstanceId", 256);
                 const auto userId = StringField(body, "userId", 256);
                 if (!instance || !userId)
                     return BadArgument("appInstanceId and userId must be strings");
                 // The user goes into the row's user column, where null becomes an empty string,
                 // and into the details, where null is kept. The record's name is always
                 // "user_id".
                 record("userId", *instance, *userId, "user_id",
                        {{"userId", body.value("userId", nlohmann::json())}}, Now());
                 return Success();
             });
    PostJson(
        router, "/analytics/screen",
        [this, record](const HttpRequest&, const nlohmann::json& body) {
            const auto instance = StringField(body, "appInstanceId", 256);
            const auto screen = StringField(body, "screenName", 256);
            const auto screenClass = StringField(body, "screenClass", 256);
            if (!instance || !screen || !screenClass) {
                return BadArgument("appInstanceId, screenName and screenClass must be strings");
            }
            // The record's name is the fixed "screen_view" and the screen's own name is in the
            // details, so a listing by name finds all screens under that one name.
            record("screen", *instance, {}, "screen_view",
                   {{"screen_name", *screen}, {"screen_class", *screenClass}}, Now());
            return Success();
        });
    PostJson(router, "/crash/report",
             [this, record](const HttpRequest&, const nlohmann::json& body) {
                 const auto instance = StringField(body, "appInstanceId", 256);
                 const auto userId = StringField(body, "userId", 256);
                 // These two limits are well above the default, yet both fields at their largest
                 // (64 + 256 = 320 KiB) still fit into the 1 MiB body.
                 const auto message = StringField(body, "message", 64 * 1024);
                 const auto stack = StringField(body, "stack", 256 * 1024);
                 // Fetched as JSON and not as bool, so that a value of another type reaches the
                 // check below and gets a 400 instead of throwing. A missing field counts as not
                 // fatal.
                 const auto fatal = body.value("fatal", nlohmann::json(false));
                 if (!instance || !userId || !message || !stack || !fatal.is_boolean()) {
                     return BadArgument(
                         "a crash report needs appInstanceId, userId, message, "
                         "stack and fatal");
                 }
                 record("crash", *instance, *userId, "crash",
                        {{"message", *message}, {"stack", *stack}, {"fatal", fatal}}, Now());
                 return Success();
             });
}

void Server::Impl::RegisterContentRoutes() {
    // The delay of a slow network is a timer, not a sleep: it holds no thread of the server.
    router.Add("GET", "/content/(.*)", [this](HttpRequest& request, Respond respond) {
        // Created before any delay, so a request waiting on the timer counts as open. It is shared
        // because OpenRequest cannot be copied while the closure holding it may be; the count
        // drops when the last holder is gone.
        auto counted = std::make_shared<OpenRequest>(openContentRequests, peakContentRequests);
        // The request and the responder are moved into the closure, which with a delay runs after
        // this handler has returned and its own references have ended.
        auto answer = [this, request = std::move(request), respond = std::move(respond), counted] {
            HttpResponse response;
            AnswerContent(request, response);
            respond(std::move(response));
        };
        if (options.contentDelayMs > 0 && http) {
            http->After(std::chrono::milliseconds(options.contentDelayMs), std::move(answer));
        } else {
            answer();
        }
    });
}

void Server::Impl::AnswerContent(const HttpRequest& request, HttpResponse& response) const {
    // Match(1) is the part of the path after "/content/". ResolveContent gives no other errors
    // than 400 and 404, so the two-way choice below covers them.
    const auto resolved = ResolveContent(options.contentDir, request.Match(1));
    if (const auto* status = std::get_if<int>(&resolved)) {
        return Send(response, Failure(*status, *status == 400 ? "INVALID_ARGUMENT" : "NOT_FOUND",
                                      *status == 400 ? "the path is not allowed" : "no such file"));
    }
    const auto file = std::get<std::filesystem::path>(resolved);
    struct stat info {};
    // The file may have been removed or replaced since ResolveContent looked, so its kind is
    // tested again on the same result that supplies the size and time.
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return Send(response, Failure(404, "NOT_FOUND", "no such file"));
    }
    uint64_t size = static_cast<uint64_t>(info.st_size);
    // LiveOps documents are sent with the server's own address in place of "{{content}}".
    std::optional<std::string> templated;
    // The file is read into memory to be expanded, hence the limit. A larger one is sent from disk
    // with its markers left in place.
    if (IsTemplatedContent(request.Match(1)) && size <= 1024 * 1024) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string body = text.str();
        const std::string address = baseUrl + "/content";
        // 11 is the length of "{{content}}". After a replacement the search goes on behind the
        // inserted address, so that address is not searched again.
        for (size_t at = 0; (at = body.find("{{content}}", at)) != std::string::npos;
             at += address.size())
            body.replace(at, 11, address);
        // From here on the size is that of the expanded text, which Content-Range and the
        // validators must describe. A 100-byte document with one marker and a 29-character address
        // becomes 100 - 11 + 29 = 118 bytes.
        size = body.size();
        templated = std::move(body);
    }
    // The time is handed over in nanoseconds: 5 s and 20 ns become 5,000,000,020. Seconds are
    // widened to 64 bits before the multiplication, which would overflow 32 bits. Two writes
    // within the same second thus still differ.
    const auto validators = FileValidators(
        size, static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec);
    response.SetHeader("Content-Type", MimeType(file));
    response.SetHeader("Accept-Ranges", "bytes");
    response.SetHeader("ETag", validators.etag);
    response.SetHeader("Last-Modified", validators.lastModified);
    // Stays as constructed when no range applies, so the switch below relies on its default kind
    // being Whole.
    RangeAnswer answer;
    // Range applies to GET only; an If-Range naming another version asks for the whole file.
    if (request.method == "GET" && request.HasHeader("Range") &&
        (!request.HasHeader("If-Range") || IfRangeHolds(request.Header("If-Range"), validators))) {
        answer = EvaluateRange(request.Header("Range"), size);
    }
    uint64_t first = 0;
    uint64_t length = size;
    switch (answer.kind) {
        case RangeAnswer::Kind::Whole:
            break;
        case RangeAnswer::Kind::Partial:
            response.status = 206;
            response.SetHeader("Content-Range", ContentRange(answer, size));
            first = answer.first;
            // Both ends of a range are included, hence the + 1: bytes 100 to 199 give first 100
            // and length 100.
            length = answer.last - answer.first + 1;
            break;
        case RangeAnswer::Kind::Unsatisfiable:
            response.status = 416;
            response.SetHeader("Content-Range", ContentRange(answer, size));
            // Replaces the file's type, as the body is now a short message. Because that body is
            // not empty, FinishAnswer leaves this answer alone.
            response.SetHeader("Content-Type", "text/plain");
            response.body = "the range lies outside the file\n";
            return;
    }
    if (templated) {
        // Cut from the expanded text in memory, because the offsets were worked out against its
        // size and would point elsewhere in the file on disk.
        response.body = templated->substr(static_cast<size_t>(first), static_cast<size_t>(length));
    } else {
        // Only the path and the span are handed over; the content is not read here, so a large
        // file takes no memory in this handler.
        response.file = FileBody{file, first, length};
    }
}

}  // namespace Vantor::Emulator
