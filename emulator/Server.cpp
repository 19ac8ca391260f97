/*
 * Starts and stops the emulator, merges its configuration, delivers push messages and answers the
 * admin routes. Start builds the parts in the order they depend on each other (folder lock, store,
 * bus, accounts, database, cluster, HTTP server) and opens the doors last; Stop, and a Start that
 * fails, take them down with the HTTP server first and the folder lock last. Route handlers run on
 * the HTTP server's side and reach these shared parts through Impl, so the parts must outlive it.
 * Configuration is read from defaults and stored values, and its JSON text is cached under a stamp
 * that is compared on every fetch. The JSON helpers here (body parsing, string fields, replies)
 * serve the other route code as well.
 */
#include "emulator/Server.h"

#include "emulator/Crypto.h"
#include "emulator/Records.h"
#include "emulator/ServerImpl.h"
#include "emulator/Tree.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <system_error>

namespace Vantor::Emulator {

namespace {

// The clock used when Options supplies none. It is wall-clock time, as the times it gives are
// stored and shown as Unix milliseconds.
int64_t SystemNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Gives FinishAnswer the protocol's code for a bare status. 431 (headers too large) shares the
// code of 400, and a status not listed here reads as INTERNAL.
const char* ErrorCodeForStatus(int status) {
    switch (status) {
        case 400:
            return "INVALID_ARGUMENT";
        case 401:
            return "UNAUTHENTICATED";
        case 403:
            return "PERMISSION_DENIED";
        case 404:
            return "NOT_FOUND";
        case 413:
            return "PAYLOAD_TOO_LARGE";
        case 405:
            return "METHOD_NOT_ALLOWED";
        case 416:
            return "RANGE_NOT_SATISFIABLE";
        case 431:
            return "INVALID_ARGUMENT";
        default:
            return "INTERNAL";
    }
}

// Answers the server gives without a route (no route, a body too large, a malformed request)
// get the protocol's error shape.
void FinishAnswer(HttpResponse& response) {
    // Answers below 400 and answers that already carry a body, a file or a stream are left as they
    // are. The 416 of the content route keeps its plain text this way, while a bare 404 gets the
    // JSON error.
    if (response.status < 400 || !response.body.empty() || response.file || response.stream) return;
    std::string message = "the request was refused";
    // The text repeats the value of kMaxBodyBytes, which Start passes on as maxBodyBytes: change
    // both together.
    if (response.status == 413) message = "the body is larger than 1 MiB";
    if (response.status == 404) message = "no such route";
    if (response.status == 405) message = "the route does not take this method";
    Send(response, Failure(response.status, ErrorCodeForStatus(response.status), message));
}

}  // namespace

// Walks the text once, counting open brackets outside strings. With limit 2, [[[ is refused at its
// third bracket, while [{"a":"[["}] reaches depth 2 and passes, as the brackets in the string do
// not count. It does not match bracket kinds or check the syntax; the parser does that afterwards.
bool NestsDeeperThan(std::string_view text, size_t limit) {
    size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // A backslash takes away the meaning of the one character after it, so \" stays inside
            // the string, while in \\" the second backslash is the escaped one and the quote
            // closes the string.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The count is raised before the comparison: with limit 64 the 64th open bracket
            // passes and the 65th is refused, without looking at the rest of the text.
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The depth is unsigned, so the check above keeps a stray closing bracket from
            // wrapping it round to a huge number.
            --depth;
        }
    }
    return false;
}

std::optional<nlohmann::json> ParseBody(const std::string& body) {
    if (NestsDeeperThan(body, kMaxBodyDepth)) return std::nullopt;
    // The last argument turns exceptions off: malformed text comes back as a discarded value. The
    // body "null" is valid JSON and is returned as a null value, which PostJson then refuses
    // because it is not an object.
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    return json;
}

void Send(HttpResponse& response, const Reply& reply) {
    response.status = reply.status;
    // With the library's default handler, dump throws on a string that is not valid UTF-8. The
    // replace handler puts the replacement character there, so a reply can still be sent.
    response.SetContent(reply.body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                        "application/json");
}

HttpResponse ToResponse(const Reply& reply) {
    HttpResponse response;
    Send(response, reply);
    return response;
}

// There are three outcomes: a missing or null field gives an empty string, a field of another type
// or over maxLength gives nullopt, and anything else gives its value. A caller that requires the
// field must therefore test for empty as well. The length is in bytes: with the default of 4096, a
// string of 4096 bytes passes and one of 4097 does not.
std::optional<std::string> StringField(const nlohmann::json& object, const char* key,
                                       size_t maxLength) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::string();
    if (!it->is_string() || it->get_ref<const std::string&>().size() > maxLength) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

namespace {

// One pass that appends to a fresh string: replacing in place would shift the rest of the text at
// every match, which makes a catalogue with thousands of templated addresses quadratic.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    // For "x{{content}}/y" the marker is found at 1: "x" and the replacement are appended and
    // start becomes 12, so the last append adds "/y". The inserted text is not searched again.
    // `from` must not be empty, or the search would match at the same place for ever.
    for (size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
        out.append(text.substr(start, at - start));
        out.append(to);
        start = at + from.size();
    }
    out.append(text.substr(start));
    return out;
}

// Changes whenever the file is rewritten (or appears, or goes).
std::string FileStamp(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // A missing file has a stamp of its own, so the stamp also changes when the file appears or
    // goes.
    if (error) return "-";
    const auto written = std::filesystem::last_write_time(file, error);
    if (error) return "-";
    return std::to_string(size) + ":" + std::to_string(written.time_since_epoch().count());
}

}  // namespace

std::map<std::string, std::string> ServerState::EffectiveConfig() const {
    std::map<std::string, std::string> values;
    for (const auto& [key, value] : settings.configDefaults)
        if (auto text = ResolveConfigDefault(value, options.contentDir))
            values[key] = ReplaceAll(*text, "{{content}}", baseUrl + "/content");
    // Stored values come second so that they replace a default of the same key. They are taken as
    // they are: "{{content}}" is expanded in the defaults above, not here.
    for (auto& [key, value] : Records::ListConfig(*store)) values[key] = std::move(value);
    return values;
}

// Joins what the configuration text depends on into one string, so that comparing two strings
// tells whether the cached text still holds. A new source of values in EffectiveConfig has to be
// added here too, or its changes would not show.
std::string ServerState::ConfigStamp() const {
    // The generation counter is needed beside data_version, because SQLite does not change
    // data_version for commits made on the same connection.
    std::string stamp = baseUrl + "\n" + std::to_string(configGeneration.load()) + "\n";
    // SQLite bumps data_version when another connection (the admin command) commits.
    for (const auto& row : store->Query("PRAGMA data_version"))
        if (!row.empty()) stamp += AsText(row[0]) + "\n";
    for (const auto& [key, value] : settings.configDefaults) {
        stamp += key + "=" + value;
        // A default that names a file can change while its setting stays the same, so the file's
        // size and write time go into the stamp.
        if (const auto file = ConfigDefaultFile(value, options.contentDir))
            stamp += "@" + FileStamp(*file);
        stamp += "\n";
    }
    return stamp;
}

ServerState::ConfigText ServerState::EffectiveConfigJson(bool deflated) const {
    // Held during the check, the rebuild and the compression, so that stamp, text and compressed
    // copy belong together and parallel fetches do not build the same text twice.
    const std::lock_guard lock(configMutex);
    // The stamp is taken before the values are read. A change that lands in between leaves newer
    // text under an older stamp, which costs one more rebuild at the next fetch; the other order
    // could keep old text under a new stamp.
    auto stamp = ConfigStamp();
    if (stamp != configStamp || !configText.json) {
        configText.json = std::make_shared<const std::string>(
            nlohmann::json(EffectiveConfig())
                .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        // The compressed copy was made from the old text and must go with it.
        configText.deflated.reset();
        configStamp = std::move(stamp);
    }
    // Compression waits for the first caller that asks for it, then is kept until the text
    // changes.
    if (deflated && !configText.deflated)
        configText.deflated = std::make_shared<const DeflatedPart>(Deflate(*configText.json));
    // The result shares ownership of the texts, so an answer still being sent keeps its text when
    // a later fetch replaces the cached one.
    return configText;
}

Server::Server() : m_impl(std::make_unique<Impl>()) {}

Server::~Server() {
    Stop();
}

// Failures are reported in the result's error with ok left false. After a failure Start may be
// called again, because whatever was built has been released.
StartResult Server::Start(const Options& options) {
    StartResult result;
    if (m_impl->running) {
        result.error = "the server is already running";
        return result;
    }
    auto& impl = *m_impl;
    impl.options = options;
    impl.clock = options.clock ? options.clock : SystemNowMs;
    // Starts from the built-in defaults again, so that a second Start does not inherit values from
    // the settings file of the first.
    impl.settings = Settings{};
    const auto settingsFile = SettingsFileFor(options.settingsFile, options.contentDir);
    if (auto error = LoadSettings(settingsFile, impl.settings); !error.empty()) {
        result.error = error;
        return result;
    }
    if (options.dataDir.empty() || !CreatePrivateFolder(options.dataDir)) {
        result.error = "cannot create the data folder " + options.dataDir.string();
        return result;
    }
    // Taken before the store is opened, so a folder that another server holds is refused before
    // its database is touched. The returns up to here have nothing to release; later failures go
    // through fail.
    auto lock = DataFolderLock::Acquire(options.dataDir);
    if (auto* refusal = std::get_if<std::string>(&lock)) {
        result.error = *refusal;
        return result;
    }
    impl.folderLock.emplace(std::move(std::get<DataFolderLock>(lock)));
    // Undoes whatever part of the start was reached; resetting a member that was never set does
    // nothing. The order matches Stop: users of a part go before the part itself, and the folder
    // lock goes last.
    auto fail = [&](const std::string& error) {
        result.error = error;
        impl.http.reset();
        impl.bus.reset();  // first: its handlers use the cluster and the database
        impl.cluster.reset();
        impl.database.reset();
        impl.auth.reset();
        impl.store.reset();
        impl.folderLock.reset();
        return result;
    };
    impl.store = OpenStore(options.store, options.dataDir);
    if (!impl.store->OpenError().empty()) return fail(impl.store->OpenError());
    // A store used by one process needs no bus: a bus address given with it is ignored, and both
    // bus and cluster stay null, which the code elsewhere tests for.
    if (impl.store->IsShared()) {
        if (options.bus.empty()) return fail("a shared store needs a bus (--bus nats://HOST:PORT)");
        auto bus = ConnectBus(options.bus);
        if (auto* error = std::get_if<std::string>(&bus)) return fail(*error);
        impl.bus = std::move(std::get<std::unique_ptr<Bus>>(bus));
    }
    impl.auth = std::make_unique<Auth>(*impl.store, impl.settings, impl.clock);
    impl.database = std::make_unique<Database>(*impl.store);
    // Listening before loading: nothing committed meanwhile is missed.
    if (impl.bus) impl.database->UseBus(impl.bus.get());
    if (auto error = impl.database->Load(); !error.empty()) return fail(error);
    if (impl.bus) {
        // Made after the load succeeded and only together with a bus. It is started further down,
        // once the address and admin key it is given exist.
        impl.cluster = std::make_unique<Cluster>(*impl.store, *impl.bus, *impl.database,
                                                 impl.streams, *impl.auth);
    }
    impl.callables = BuiltInCallables();

    // A dropped client must not kill the process while the server writes to its socket.
    std::signal(SIGPIPE, SIG_IGN);
    // A fresh router, since a second Start on the same object would otherwise register the routes
    // on top of the earlier ones.
    impl.router = Router{};
    impl.RegisterRoutes();
    HttpLimits limits;
    limits.maxBodyBytes = kMaxBodyBytes;
    limits.idleTimeout = std::chrono::seconds(impl.settings.keepAliveTimeoutSeconds);
    limits.streamKeepAlive = std::chrono::milliseconds(impl.settings.keepAliveMs);
    limits.threads = impl.settings.workerThreads;
    impl.http = std::make_unique<HttpServer>(impl.router, limits, FinishAnswer);
    // The address can be built only after this call: with port 0 the system chooses the port while
    // binding.
    if (auto error = impl.http->Listen(options.port); !error.empty()) return fail(error);
    const int port = impl.http->Port();
    // Everything a handler reads is in place before the first connection is accepted.
    impl.baseUrl = "http://127.0.0.1:" + std::to_string(port);
    impl.auth->SetBaseUrl(impl.baseUrl);
    impl.WriteAdminFiles();
    if (impl.cluster) {
        if (auto error = impl.cluster->Start(impl.baseUrl, impl.adminKey); !error.empty()) {
            // The admin files were written just above and fail does not remove them, so this
            // branch has to.
            impl.RemoveAdminFiles();
            return fail(error);
        }
    }
    // Set before connections are accepted, so no request is handled while IsRunning still says
    // false.
    impl.running = true;
    impl.http->Serve();
    result.ok = true;
    result.port = port;
    result.baseUrl = impl.baseUrl;
    return result;
}

void Server::Stop() {
    auto& impl = *m_impl;
    // Makes a second Stop, the destructor after Stop, and a Stop after a failed Start do nothing;
    // in the last case fail has already released the parts.
    if (!impl.running) return;
    // The network first: every connection closes and each open stream's on-disconnect writes
    // are queued; then the database stores what is queued; then nothing is left to wake.
    impl.http->Stop();
    for (const auto& stream : impl.streams.All()) {
        stream->Close();
        impl.OnStreamEnded(stream->Id());
    }
    impl.database->Stop();
    if (impl.cluster) {
        impl.cluster->Stop();
        impl.database->Stop();  // what the lease keeper stored meanwhile answers its callers
    }
    // Done while the folder lock is still held, so a successor cannot yet have taken the folder
    // through that lock.
    impl.RemoveAdminFiles();
    impl.http.reset();
    impl.bus.reset();  // first: its handlers use the cluster and the database
    impl.cluster.reset();
    impl.database.reset();
    impl.auth.reset();
    impl.store.reset();
    impl.folderLock.reset();
    // Cleared last: until the parts are gone, IsRunning stays true and Start refuses.
    impl.running = false;
}

int Server::OpenContentRequests() const {
    return m_impl->openContentRequests.load();
}

int Server::PeakContentRequests() const {
    return m_impl->peakContentRequests.load();
}

void Server::ResetPeakContentRequests() {
    // The peak falls back to the number of requests open now, not to zero: with three being
    // answered, it restarts at 3.
    m_impl->peakContentRequests.store(m_impl->openContentRequests.load());
}

bool Server::IsRunning() const {
    return m_impl->running;
}

std::string Server::BaseUrl() const {
    return m_impl->baseUrl;
}

std::vector<Mail> Server::Mails(const std::string& email) const {
    // There is no store before Start and after Stop, so the list is empty then. The other
    // accessors that read the store do the same.
    if (!m_impl->store) return {};
    return Records::ListMails(*m_impl->store, email.empty() ? email : NormaliseEmail(email));
}

std::optional<Mail> Server::LatestMail(const std::string& email) const {
    auto mails = Mails(email);
    if (mails.empty()) return std::nullopt;
    // Takes the last entry, so it relies on ListMails giving the oldest mail first.
    return mails.back();
}

std::vector<AnalyticsRecord> Server::Analytics(const std::string& name) const {
    if (!m_impl->store) return {};
    return Records::ListAnalytics(*m_impl->store, name);
}

void Server::SetConfig(const std::string& key, const std::string& value) {
    if (m_impl->store) Records::SetConfig(*m_impl->store, key, value);
    // Raised after the write. Raised before it, a fetch in between could cache the old values
    // under the new generation.
    m_impl->ConfigChanged();
}

std::map<std::string, std::string> Server::Config() const {
    if (!m_impl->store) return {};
    return m_impl->EffectiveConfig();
}

bool Server::SendPush(const PushMessage& message) {
    return m_impl->running && m_impl->Deliver(message);
}

bool ServerState::Deliver(const PushMessage& message) {
    // Created as an object so that a message without data carries {} and not null.
    nlohmann::json data = nlohmann::json::object();
    for (const auto& [key, value] : message.data) data[key] = value;
    const nlohmann::json event = {{"messageId", Crypto::RandomToken(12)},
                                  {"title", message.title},
                                  {"body", message.body},
                                  {"data", data},
                                  {"link", message.link}};
    // With a cluster the message goes through it, as the stream bound to the token may belong to
    // another instance; without one, this process's streams are all there are.
    return cluster ? cluster->Push(message.token, event) : streams.Push(message.token, event);
}

void Server::Impl::WriteAdminFiles() {
    // A new key for each start, so a key read during an earlier run is no longer accepted. The
    // file gets a line break after the key and IsAdmin compares without it, so a reader of the
    // file has to strip it.
    adminKey = Crypto::RandomToken(24);
    WritePrivateFile(options.dataDir / "admin.key", adminKey + "\n");
    WritePrivateFile(options.dataDir / "server.url", baseUrl + "\n");
    WriteServedFrom(options.dataDir, options.contentDir, options.settingsFile);
}

void Server::Impl::RemoveAdminFiles() {
    // Leave the files alone when another server took over the folder meanwhile.
    std::ifstream in(options.dataDir / "server.url");
    std::string url;
    // getline drops the line break that WriteAdminFiles added, so the text compares equal to
    // baseUrl. A missing file gives an empty string, which differs from it, and nothing is
    // removed.
    std::getline(in, url);
    if (url != baseUrl) return;
    std::error_code ignored;
    std::filesystem::remove(options.dataDir / "server.url", ignored);
    std::filesystem::remove(options.dataDir / "admin.key", ignored);
}

bool Server::Impl::IsAdmin(const HttpRequest& request) const {
    const bool loopback =
        request.remoteAddress.rfind("127.", 0) == 0 || request.remoteAddress == "::1";
    // Both the loopback address and the key are required. The test for an empty key matters before
    // WriteAdminFiles has run, when an empty header would otherwise equal the key.
    return loopback && !adminKey.empty() &&
           Crypto::ConstantTimeEquals(request.Header("X-Admin-Key"), adminKey);
}

std::variant<std::monostate, User, Reply> Server::Impl::OptionalCaller(const HttpRequest& request) {
    if (!request.HasHeader("Authorization")) return std::monostate{};
    auto verified = auth->Verify(request.Header("Authorization"));
    if (auto* user = std::get_if<User>(&verified)) return *user;
    return std::get<Reply>(verified);
}

void Server::Impl::RegisterRoutes() {
    router.Get("/health", [](const HttpRequest&, HttpResponse& response) {
        Send(response, Success({{"status", "ok"}, {"version", "1.0.0"}}));
    });
    RegisterAuthRoutes();
    RegisterDatabaseRoutes();
    RegisterStreamRoutes();
    RegisterFunctionRoutes();
    RegisterServiceRoutes();
    RegisterContentRoutes();
    RegisterAdminRoutes();
}

void Server::Impl::RegisterAdminRoutes() {
    // Sends the refusal itself, so a GET handler just returns when it gives false. The POST
    // handlers return a Reply instead and so test IsAdmin themselves; PostJson parses the body
    // first, so a malformed body gets its 400 before the key is looked at.
    auto guard = [this](const HttpRequest& request, HttpResponse& response) {
        if (IsAdmin(request)) return true;
        Send(response, Failure(403, "PERMISSION_DENIED", "admin key required"));
        return false;
    };
    PostJson(router, "/admin/push", [this](const HttpRequest& request, const nlohmann::json& body) {
        if (!IsAdmin(request)) return Failure(403, "PERMISSION_DENIED", "admin key required");
        const auto token = StringField(body, "token");
        const auto title = StringField(body, "title");
        const auto text = StringField(body, "body");
        const auto link = StringField(body, "link");
        // Only the token is required. A missing title, body or link arrives here as an empty
        // string and is sent as such.
        if (!token || token->empty() || !title || !text || !link) {
            return BadArgument("token, title, body and link must be strings");
        }
        PushMessage message{*token, *title, *text, {}, *link};
        if (body.contains("data") && !body["data"].is_null()) {
            if (!body["data"].is_object()) return BadArgument("data must be an object");
            for (const auto& [key, value] : body["data"].items()) {
                if (!value.is_string()) return BadArgument("data values must be strings");
                message.data[key] = value.get<std::string>();
            }
        }
        // A token without a live stream is not an error: the answer is a success with delivered
        // set to false.
        return Success({{"delivered", Deliver(message)}});
    });
    router.Get("/admin/mail", [this, guard](const HttpRequest& request, HttpResponse& response) {
        if (!guard(request, response)) return;
        nlohmann::json mails = nlohmann::json::array();
        for (const auto& mail :
             Records::ListMails(*store, NormaliseEmail(request.Param("email")))) {
            mails.push_back({{"email", mail.email},
                             {"kind", mail.kind},
                             {"subject", mail.subject},
                             {"link", mail.link},
                             {"code", mail.code},
                             {"time", mail.timeMs}});
        }
        Send(response, Success({{"mails", mails}}));
    });
    router.Get("/admin/events", [this, guard](const HttpRequest& request, HttpResponse& response) {
        if (!guard(request, response)) return;
        nlohmann::json events = nlohmann::json::array();
        for (const auto& record : Records::ListAnalytics(*store, request.Param("name"))) {
            // The details are parsed so that they go out as nested JSON and not as an escaped
            // string, with exceptions turned off as in ParseBody.
            events.push_back(
                {{"kind", record.kind},
                 {"appInstanceId", record.appInstanceId},
                 {"userId", record.userId},
                 {"name", record.name},
                 {"details", nlohmann::json::parse(record.detailsJson, nullptr, false)},
                 {"time", record.timeMs}});
        }
        Send(response, Success({{"events", events}}));
    });
    router.Get("/admin/config", [this, guard](const HttpRequest& request, HttpResponse& response) {
        if (!guard(request, response)) return;
        Send(response, Success({{"values", EffectiveConfig()}}));
    });
    PostJson(router, "/admin/config",
             [this](const HttpRequest& request, const nlohmann::json& body) {
                 if (!IsAdmin(request))
                     return Failure(403, "PERMISSION_DENIED", "admin key required");
                 const auto key = StringField(body, "key", 1024);
                 // Values may be as long as a whole body, far over the default of 4096 bytes. A
                 // missing value is stored as an empty string.
                 const auto value = StringField(body, "value", kMaxBodyBytes);
                 if (!key || key->empty() || !value)
                     return BadArgument("key and value must be strings");
                 const bool stored = Records::SetConfig(*store, *key, *value);
                 // Called even when the store refused the value: the cost is one rebuild of the
                 // cached text.
                 ConfigChanged();
                 if (!stored) return Failure(500, "INTERNAL", "the value could not be stored");
                 return Success();
             });
}

}  // namespace Vantor::Emulator
