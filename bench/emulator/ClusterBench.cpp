// Backend instances sharing one PostgreSQL store (flushing to disk, as deployed) and one NATS bus:
// 32 writers per instance, 50 subscribed streams per instance, every write delivered
// to every stream. items_per_second: writes acknowledged and delivered everywhere. The latency
// counters (microseconds) run from a write's acknowledgement to its delivery on another instance
// (the same one when there is only one). client_reader_busy: the busiest of the benchmark's stream
// readers (one thread per instance), busy for that share of the time: the client side keeps up
// while it stays well below 1.
#include "emulator/Server.h"
#include "emulator/SharedServers.h"
#include "emulator/SharedStores.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <sys/epoll.h>

#include <fstream>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// In-process instances open the shared store and bus as vantor-backend does.
[[maybe_unused]] const bool kSharedStores = (Vantor::Emulator::EnableSharedStores(), true);

using Clock = std::chrono::steady_clock;
using Vantor::Emulator::Testing::SharedServers;

// With three instances these make 96 writers and 150 streams. A round is then 96 * 20 = 1920
// writes, each awaited on every stream: 288000 change events.
constexpr int kWritersPerInstance = 32;
constexpr int kSubscribersPerInstance = 50;
constexpr int kWritesPerWriterPerRound = 20;

// Acknowledgements and arrivals are both stamped with this steady clock in one process, so they
// can be subtracted from each other.
int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
}

// Connects over loopback only. A refused connection closes its socket and gives -1, which the
// Subscribers constructor tests for.
int ConnectTo(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The streams of each instance on an epoll thread of their own (one per instance, so that the
// readers keep up with three instances as with one): counts change events; the first stream of
// each instance also notes when each write arrived. The readers share nothing but atomics: the
// benchmark's own side must not serialise what it measures.
class Subscribers {
  public:
    // The buffer belongs to the reader's thread alone, while the waiting thread polls the two
    // atomics. streamId is a plain string, so another thread may read it only after seeing
    // `greeted` true.
    struct Stream {
        int fd = -1;
        bool timed = false;
        std::string buffer;
        std::atomic<bool> greeted{false};
        std::string streamId;  // set once, before `greeted`
        std::atomic<int64_t> changes{0};
    };
    // The list of streams and the outer size of `arrivals` are fixed before the thread starts, so
    // they are walked without a lock. The inner lists grow while the thread runs and need
    // arrivalsMutex.
    struct Reader {
        int epoll = -1;
        std::vector<std::unique_ptr<Stream>> streams;
        std::vector<std::vector<int64_t>> arrivals;  // writer -> n -> when it arrived
        std::mutex arrivalsMutex;
        std::thread thread;
        std::atomic<int64_t> busyUs{0};  // time spent reading and parsing
    };

    Subscribers(const std::vector<int>& ports, const std::string& token, size_t writers) {
        const std::string hello =
            "GET /stream HTTP/1.1\r\nHost: bench\r\nAuthorization: Bearer " + token + "\r\n\r\n";
        for (const int port : ports) {
            auto reader = std::make_unique<Reader>();
            reader->epoll = epoll_create1(EPOLL_CLOEXEC);
            reader->arrivals.resize(writers);
            for (int s = 0; s < kSubscribersPerInstance; ++s) {
                auto stream = std::make_unique<Stream>();
                stream->fd = ConnectTo(port);
                stream->timed = s == 0;
                if (stream->fd < 0) continue;
                // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising
                // SIGPIPE, which would end the whole benchmark.
                send(stream->fd, hello.data(), hello.size(), MSG_NOSIGNAL);
                epoll_event event{};
                event.events = EPOLLIN;
                // The raw pointer stays good when the unique_ptr moves into the list below, since
                // the Stream itself stays where it is.
                event.data.ptr = stream.get();
                epoll_ctl(reader->epoll, EPOLL_CTL_ADD, stream->fd, &event);
                reader->streams.push_back(std::move(stream));
            }
            m_readers.push_back(std::move(reader));
        }
        // Threads start in a second pass, once each reader has all its streams: from here on the
        // lists no longer change.
        for (auto& reader : m_readers)
            reader->thread = std::thread([this, r = reader.get()] { Drive(*r); });
    }
    ~Subscribers() {
        // An idle reader notices the flag within the 50 ms timeout of its epoll_wait. Joining
        // comes before closing, so no thread reads from a descriptor already closed.
        m_closing = true;
        for (auto& reader : m_readers) {
            reader->thread.join();
            for (auto& stream : reader->streams) close(stream->fd);
            close(reader->epoll);
        }
    }

    bool WaitForHellos() {
        return PollUntil(std::chrono::seconds(20),
                         [](const Stream& s) { return s.greeted.load(); });
    }
    // Call only after WaitForHellos has returned true; until then the reader threads may still be
    // writing the ids.
    std::vector<std::pair<size_t, std::string>> StreamIds() {
        std::vector<std::pair<size_t, std::string>> ids;
        for (size_t i = 0; i < m_readers.size(); ++i)
            for (const auto& stream : m_readers[i]->streams) ids.emplace_back(i, stream->streamId);
        return ids;
    }
    // Waits until every stream has `changes` change events.
    bool WaitForChanges(int64_t changes) {
        return PollUntil(std::chrono::seconds(120),
                         [&](const Stream& s) { return s.changes.load() >= changes; });
    }
    // The busiest reader's time spent reading since `sinceUs`, as a share of the time since:
    // near 1, the benchmark's own side would limit what it measures.
    double BusiestReaderShare(int64_t sinceUs) const {
        int64_t busiest = 0;
        // A reader busy for 300000 of 3000000 microseconds gives 0.1. The floor of 1 below keeps
        // the division from meeting zero.
        for (const auto& reader : m_readers) busiest = std::max(busiest, reader->busyUs.load());
        return static_cast<double>(busiest) /
               static_cast<double>(std::max<int64_t>(1, NowUs() - sinceUs));
    }
    // When write `n` of `writer` reached the timed stream of `instance` (0: not yet).
    int64_t ArrivalUs(size_t instance, size_t writer, size_t n) {
        auto& reader = *m_readers[instance];
        std::lock_guard lock(reader.arrivalsMutex);
        const auto& times = reader.arrivals[writer];
        return n < times.size() ? times[n] : 0;
    }

  private:
    // Bounded polling: the readers never wake the waiting thread.
    template <typename Done>
    bool PollUntil(std::chrono::seconds limit, Done done) {
        const auto until = Clock::now() + limit;
        auto all = [&] {
            for (const auto& reader : m_readers)
                for (const auto& stream : reader->streams)
                    if (!done(*stream)) return false;
            return true;
        };
        // The streams are checked before the clock, so a condition met during the last sleep still
        // counts, even just past the limit.
        while (!all()) {
            if (Clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    void Drive(Reader& reader) {
        epoll_event events[64];
        std::vector<char> chunk(1 << 20);
        while (!m_closing) {
            // The 64 slots can hold all 50 streams of a reader at once. The set is
            // level-triggered, so bytes left by the single recv below are reported again on the
            // next pass.
            const int ready = epoll_wait(reader.epoll, events, 64, 50);
            // Taken after the wait, so idle time does not count as busy.
            const int64_t started = NowUs();
            for (int i = 0; i < ready; ++i) {
                auto* stream = static_cast<Stream*>(events[i].data.ptr);
                const ssize_t got = recv(stream->fd, chunk.data(), chunk.size(), 0);
                if (got <= 0) continue;
                stream->buffer.append(chunk.data(), static_cast<size_t>(got));
                Parse(reader, *stream);
            }
            reader.busyUs += NowUs() - started;
        }
    }

    void Parse(Reader& reader, Stream& stream) {
        // Frames are counted in place; what was read is dropped once per chunk.
        size_t from = 0;
        size_t end;
        int64_t changes = 0;
        // A blank line ends a frame. An unfinished frame stays in the buffer and is completed by a
        // later chunk: of "A\n\nB", A is handled, `from` becomes 3 and "B" is kept.
        while ((end = stream.buffer.find("\n\n", from)) != std::string::npos) {
            const std::string_view frame(stream.buffer.data() + from, end - from);
            if (frame.find("event: change") != std::string_view::npos) {
                ++changes;
                if (stream.timed) NoteArrivals(reader, frame);
            }
            if (!stream.greeted) {
                const auto at = frame.find("\"streamId\":\"");
                if (at != std::string_view::npos) {
                    // 12 is the length of the text searched for, quotes and colon included, so
                    // `first` is the id's first character.
                    const auto first = at + 12;
                    stream.streamId =
                        std::string(frame.substr(first, frame.find('"', first) - first));
                    // Set after the id is complete: this atomic store is what lets the waiting
                    // thread read streamId.
                    stream.greeted = true;
                }
            }
            from = end + 2;
        }
        stream.buffer.erase(0, from);
        // Added after NoteArrivals has stored its times, so once WaitForChanges returns true the
        // arrivals of the counted changes can be read. One addition per chunk also keeps the
        // atomic traffic low.
        if (changes > 0) stream.changes += changes;
    }

    void NoteArrivals(Reader& reader, std::string_view frame) {
        const auto at = frame.find("data: ");
        if (at == std::string_view::npos) return;
        const auto data = nlohmann::json::parse(frame.substr(at + 6), nullptr, false);
        if (!data.is_object()) return;
        // One time serves all changes of the frame. It is taken after parsing, so the measured
        // latency includes that work.
        const int64_t now = NowUs();
        std::lock_guard lock(reader.arrivalsMutex);
        for (const auto& change : data["changes"]) {
            const std::string path = change.value("path", "");
            // Writer and number come from the change itself: a path ending in "/w17" with value 5
            // fills arrivals[17][5]. Searching from the end means an earlier "/w" in the path does
            // no harm, and values that are not integers are passed over.
            const auto slash = path.rfind("/w");
            if (slash == std::string::npos || !change["value"].is_number_integer()) continue;
            const auto writer = static_cast<size_t>(std::stoul(path.substr(slash + 2)));
            const auto n = change["value"].get<size_t>();
            if (writer >= reader.arrivals.size()) continue;
            auto& times = reader.arrivals[writer];
            // Numbers skipped on the way stay 0, which ArrivalUs reports as not arrived.
            if (times.size() <= n) times.resize(n + 1, 0);
            times[n] = now;
        }
    }

    std::vector<std::unique_ptr<Reader>> m_readers;
    std::atomic<bool> m_closing{false};
};

// The order of the set-up matters: servers, instances, account, streams, subscriptions, and only
// then writes. A stream subscribed after the first write would miss changes that WaitForChanges
// expects of it.
void BM_ClusterWrites(benchmark::State& state) {
    const auto instanceCount = static_cast<size_t>(state.range(0));
    SharedServers servers;
    // Setting BENCH_NOFSYNC to anything, even an empty value, passes false here.
    if (const auto error = servers.Start(std::getenv("BENCH_NOFSYNC") == nullptr); !error.empty()) {
        state.SkipWithError(("shared servers: " + error).c_str());
        return;
    }
    const auto content = servers.Root() / "content";
    // Written before the instances start, as each of them is given this content directory.
    std::filesystem::create_directories(content / "settings");
    std::ofstream(content / "settings" / "backend.json")
        << R"({"auth.password_iterations": 10, "stream.keepalive_ms": 15000})";
    // Declared after `servers`, so the instances are destroyed first, while the store and the bus
    // they use still exist.
    std::vector<std::unique_ptr<Vantor::Emulator::Server>> instances;
    std::vector<std::string> urls;
    std::vector<int> ports;
    for (size_t i = 0; i < instanceCount; ++i) {
        auto server = std::make_unique<Vantor::Emulator::Server>();
        Vantor::Emulator::Options options;
        // Each instance has a data directory of its own; the content, the store and the bus are
        // common to all.
        options.dataDir = servers.Root() / ("instance" + std::to_string(i));
        options.contentDir = content;
        options.store = servers.StoreUrl();
        options.bus = servers.BusUrl();
        const auto started = server->Start(options);
        if (!started.ok) {
            state.SkipWithError(started.error.c_str());
            return;
        }
        urls.push_back(started.baseUrl);
        ports.push_back(started.port);
        instances.push_back(std::move(server));
    }
    // The account is made on the first instance alone, and its token then serves for the streams
    // and writes on all of them.
    httplib::Client first(urls[0]);
    const auto signedUp = nlohmann::json::parse(
        first
            .Post("/auth/signUp",
                  nlohmann::json({{"email", "bench@example.com"}, {"password", "pw"}}).dump(),
                  "application/json")
            ->body);
    const std::string uid = signedUp["user"]["uid"];
    const std::string token = signedUp["idToken"];
    const std::string node = "/users/" + uid + "/bench";

    const int kWriters = kWritersPerInstance * static_cast<int>(instanceCount);
    const int64_t readersStarted = NowUs();
    Subscribers subscribers(ports, token, static_cast<size_t>(kWriters));
    if (!subscribers.WaitForHellos()) {
        state.SkipWithError("a stream did not say hello");
        return;
    }
    // Each subscription goes to the instance its stream is connected to, which is why StreamIds
    // pairs the id with an index.
    for (const auto& [instance, streamId] : subscribers.StreamIds()) {
        httplib::Client client(urls[instance]);
        const auto answer = client.Post("/stream/" + streamId + "/subscribe",
                                        nlohmann::json({{"subId", "s"}, {"path", node}}).dump(),
                                        "application/json");
        if (!answer || answer->status != 200) {
            state.SkipWithError("cannot subscribe");
            return;
        }
    }

    // The outer list keeps its size, and each writer thread touches only its own inner list, so no
    // lock is needed. The main thread reads them after joining the writers.
    std::vector<std::vector<int64_t>> acked(
        static_cast<size_t>(kWriters));  // writer -> n -> when it was acknowledged
    std::atomic<bool> failed{false};
    // Numbering goes on across rounds: a writer sends 0 to 19 in the first and 20 to 39 in the
    // second. Each number thus names one slot in both `acked` and `arrivals`.
    int next = 0;
    int64_t expectedChanges = 0;
    // Each writer keeps its connection for the whole run, as an app does.
    std::vector<std::unique_ptr<httplib::Client>> clients;
    // Writers are dealt out in turn: with three instances, writers 0, 3 and 6 use the first one.
    // The latency loop below relies on this.
    for (int w = 0; w < kWriters; ++w) {
        clients.push_back(
            std::make_unique<httplib::Client>(urls[static_cast<size_t>(w) % urls.size()]));
        clients.back()->set_keep_alive(true);
        clients.back()->set_tcp_nodelay(true);
    }
    for (auto _ : state) {
        std::vector<std::thread> writers;
        for (int w = 0; w < kWriters; ++w) {
            // `from` is a copy, and `next` moves on only after the join, so all writers of a round
            // use the same range.
            writers.emplace_back([&, w, from = next] {
                auto& client = *clients[static_cast<size_t>(w)];
                const httplib::Headers headers{{"Authorization", "Bearer " + token}};
                auto& times = acked[static_cast<size_t>(w)];
                for (int n = from; n < from + kWritesPerWriterPerRound; ++n) {
                    const nlohmann::json body = {
                        {"updates", {{node + "/w" + std::to_string(w), n}}}};
                    const auto answer =
                        client.Patch("/db", headers, body.dump(), "application/json");
                    if (!answer || answer->status != 200) {
                        // Only this writer stops; the others finish their round, and the flag is
                        // looked at after the join.
                        failed = true;
                        return;
                    }
                    if (times.size() <= static_cast<size_t>(n))
                        times.resize(static_cast<size_t>(n) + 1);
                    times[static_cast<size_t>(n)] = NowUs();
                }
            });
        }
        for (auto& writer : writers) writer.join();
        next += kWritesPerWriterPerRound;
        expectedChanges += static_cast<int64_t>(kWriters) * kWritesPerWriterPerRound;
        // Testing `failed` first avoids waiting up to 120 seconds for changes that were never
        // written.
        if (failed || !subscribers.WaitForChanges(expectedChanges)) {
            state.SkipWithError("a write failed or a stream missed changes");
            return;
        }
    }
    // Acknowledgement to delivery, on the instance after the writer's (itself when alone).
    std::vector<int64_t> latencies;
    for (size_t w = 0; w < static_cast<size_t>(kWriters); ++w) {
        // Writer w is on instance w % instanceCount, so this is the next one round: with three,
        // writer 2 is read on instance 0. With one instance it is always 0.
        const size_t other = (w + 1) % instanceCount;
        for (size_t n = 0; n < acked[w].size(); ++n) {
            const int64_t arrived = subscribers.ArrivalUs(other, w, n);
            // A delivery can be noted before the writer has stamped its acknowledgement; the
            // negative difference then counts as 0. Writes lacking either time are left out.
            if (arrived > 0 && acked[w][n] > 0)
                latencies.push_back(std::max<int64_t>(0, arrived - acked[w][n]));
        }
    }
    std::sort(latencies.begin(), latencies.end());
    // Takes a sample by rank, without interpolating: of 101 sorted latencies, 0.50 picks index 50,
    // the middle one. With no samples the answer is 0.
    auto percentile = [&](double p) {
        return latencies.empty() ? 0.0
                                 : static_cast<double>(latencies[static_cast<size_t>(
                                       p * static_cast<double>(latencies.size() - 1))]);
    };
    // For one instance a round counts 32 * 20 = 640 items, however many streams each write
    // reaches.
    state.SetItemsProcessed(state.iterations() * kWriters * kWritesPerWriterPerRound);
    state.counters["delivery_p50_us"] = percentile(0.50);
    state.counters["delivery_p99_us"] = percentile(0.99);
    state.counters["instances"] = static_cast<double>(instanceCount);
    state.counters["client_reader_busy"] = subscribers.BusiestReaderShare(readersStarted);
}
// Real time is used because the work happens on other threads while this one mostly waits, so its
// own CPU time would say little.
BENCHMARK(BM_ClusterWrites)
    ->Arg(1)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

}  // namespace
