// The web-request layer fetching 100 small files from a loopback server, 5 in flight, with every
// result delivered through the main-thread queue as app code receives it.

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <deque>
#include <string>
#include <thread>

#include "platform/engine/core/MainThreadQueue.h"
#include "platform/engine/net/WebClient.h"
#include "platform/engine/net/WebRequest.h"

namespace {

using namespace Vantor::Engine;

// Measures the throughput of many small downloads over loopback. Server answers from its own
// threads, while the benchmark loop tops up a window of requests, drains the main-thread queue and
// then collects whatever has finished. The queue has to be made current before requests are sent
// and is cleared again at the end.
constexpr int k_files = 100;
constexpr int k_inFlight = 5;

class Server {
  public:
    Server() {
        // A worker stays with a kept-alive connection until it closes, so the pool is larger than
        // the five requests in flight.
        m_server.new_task_queue = [] { return new httplib::ThreadPool(16); };
        m_server.set_keep_alive_timeout(1);
        // Without it, headers and body leave in two segments and delayed ACKs add ~40 ms each.
        m_server.set_tcp_nodelay(true);
        // The number in the path comes back as the id. With 1,500 filler characters, a body is
        // 1,518 bytes for files 0 to 9 and 1,519 for 10 to 99.
        m_server.Get(R"(/posts/(\d+)\.json)",
                     [](const httplib::Request& req, httplib::Response& res) {
                         res.set_content("{\"id\":" + req.matches[1].str() + ",\"body\":\"" +
                                             std::string(1500, 'x') + "\"}",
                                         "application/json");
                     });
        // Binding comes first, so the port is known before the thread starts, and the constructor
        // returns only once the server is running.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::yield();
    }
    ~Server() {
        // Stopping makes listen_after_bind return; without it the join would wait forever.
        m_server.stop();
        m_thread.join();
    }
    std::string Url(int i) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/posts/" + std::to_string(i) +
               ".json";
    }

  private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

void BM_Fetch100Files5InFlight(benchmark::State& state) {
    Server server;
    auto queue = std::make_shared<MainThreadQueue>();
    MainThreadQueue::SetCurrent(queue);
    WebClient client;
    for (auto _ : state) {
        std::deque<WebRequest> inFlight;
        int started = 0;
        int finished = 0;
        size_t bytes = 0;
        while (finished < k_files) {
            while (started < k_files && static_cast<int>(inFlight.size()) < k_inFlight) {
                inFlight.push_back(WebRequest::Get(server.Url(started++)));
                inFlight.back().Send(client);
            }
            queue->Drain();
            // Requests may finish in any order, so the whole window is scanned, and erase returns
            // the iterator to continue from.
            for (auto it = inFlight.begin(); it != inFlight.end();) {
                if (!it->IsDone()) {
                    ++it;
                    continue;
                }
                if (it->Result() != WebResult::Success) state.SkipWithError("request failed");
                bytes += it->Bytes().size();
                ++finished;
                it = inFlight.erase(it);
            }
            std::this_thread::yield();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["files_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * k_files, benchmark::Counter::kIsRate);
    MainThreadQueue::SetCurrent(nullptr);
}

}  // namespace

// Wall-clock time is used because much of the work happens on other threads, which the main
// thread's CPU time would leave out.
BENCHMARK(BM_Fetch100Files5InFlight)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
