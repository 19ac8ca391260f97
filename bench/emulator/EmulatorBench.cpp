// Emulator throughput on loopback: database writes fanned out to 50 subscribers, callable calls,
// and sign-in mails. Each benchmark starts its own server on an ephemeral port.
#include "emulator/Server.h"
#include "emulator/SseClient.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Vantor::Emulator::Testing::SseClient;

// Owns a server and its temporary directory for the life of one benchmark function. Built ahead of
// the timed loop, so start-up and sign-in are not measured.
class BenchServer {
  public:
    BenchServer() {
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/vantor-emulator-bench-XXXXXX";
        m_root = mkdtemp(pattern);
        // The stream is a temporary that closes at the end of this statement, so the settings are
        // on disk before Start is given their path. The send limit is set to a million because the
        // mail benchmark sends one mail per iteration.
        std::ofstream(m_root / "settings.json")
            << R"({"geoip.secret": "YmVuY2gtc2VjcmV0LWdlb2lwMTI=", "auth.rate_limit.max_sends": 1000000,
                   "auth.password_iterations": 1000})";
        Vantor::Emulator::Options options;
        options.dataDir = m_root / "data";
        options.contentDir = m_root;
        options.settingsFile = m_root / "settings.json";
        // The address is known only once the server has started, since the port is picked then.
        m_base = m_server.Start(options).baseUrl;
    }
    ~BenchServer() {
        // The server stops before its directory is removed, so it is not still working on files
        // being deleted.
        m_server.Stop();
        // The error_code overload reports failure without throwing, which matters inside a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    const std::string& Base() const { return m_base; }
    Vantor::Emulator::Server& Server() { return m_server; }

    // Signs a user in by e-mail link; returns {uid, idToken}.
    std::pair<std::string, std::string> SignIn(const std::string& email) {
        httplib::Client client(m_base);
        client.Post("/functions/sendLinkEmail",
                    nlohmann::json({{"data", {{"email", email}}}}).dump(), "application/json");
        // The link is read straight from the server object, so the mail request must have finished
        // first. The result is dereferenced unchecked: SignIn expects a mail to be there.
        const auto link = m_server.LatestMail(email)->link;
        const auto answer = nlohmann::json::parse(
            client
                .Post("/auth/signInWithEmailLink",
                      nlohmann::json({{"email", email}, {"link", link}}).dump(), "application/json")
                ->body);
        return {answer["user"]["uid"], answer["idToken"]};
    }

  private:
    std::filesystem::path m_root;
    Vantor::Emulator::Server m_server;
    std::string m_base;
};

// One user makes all the writes and also owns the 50 streams, which all watch the same path.
void BM_DatabaseWritesWith50Subscribers(benchmark::State& state) {
    BenchServer server;
    const auto [uid, token] = server.SignIn("bench@example.com");
    const std::string path = "/requests/" + uid;
    httplib::Client client(server.Base());
    std::vector<std::unique_ptr<SseClient>> subscribers;
    for (int i = 0; i < 50; ++i) {
        subscribers.push_back(std::make_unique<SseClient>(server.Base(), token));
        // Every subscription can use the id "s" because each is made on its own stream. All of
        // them are in place before the first write.
        client.Post("/stream/" + subscribers.back()->StreamId() + "/subscribe",
                    nlohmann::json({{"subId", "s"}, {"path", path}}).dump(), "application/json");
    }
    const httplib::Headers headers = {{"Authorization", "Bearer " + token}};
    int64_t value = 0;
    for (auto _ : state) {
        // The counter rises with each write, so no two writes carry the same value and the final
        // one can be recognised.
        const nlohmann::json body = {{"updates", {{path + "/counter", ++value}}}};
        const auto result = client.Patch("/db", headers, body.dump(), "application/json");
        if (!result || result->status != 200) state.SkipWithError("write failed");
    }
    // Count the time until every subscriber has the last value too.
    for (auto& subscriber : subscribers) {
        // Looks for the last value only: it shows that each stream caught up, not that it received
        // every step on the way.
        if (!subscriber->WaitForValue("s", {{"counter", value}})) {
            state.SkipWithError("a subscriber missed the last value");
        }
    }
    state.SetItemsProcessed(state.iterations());
    // Worked out rather than counted at the subscribers: 1000 writes are shown as 50000 events.
    // The item rate above counts writes alone.
    state.counters["events_delivered"] = static_cast<double>(state.iterations() * 50);
}
// Real time is used because the server's work happens on other threads, which the calling thread's
// CPU time would leave out.
BENCHMARK(BM_DatabaseWritesWith50Subscribers)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(2.0);

void BM_CallableCalls(benchmark::State& state) {
    BenchServer server;
    const auto [uid, token] = server.SignIn("calls@example.com");
    httplib::Client client(server.Base());
    const httplib::Headers headers = {{"Authorization", "Bearer " + token}};
    // Serialised once, outside the loop, so the timing covers the call and not the building of
    // JSON. Every call sends the same presence data for the same user.
    const std::string body =
        nlohmann::json({{"data",
                         {{"user_id", uid},
                          {"user_state", "corvane"},
                          {"user_status", 2},
                          {"last_connection", "2024-05-01T10:20:30.1234567Z"}}}})
            .dump();
    for (auto _ : state) {
        const auto result =
            client.Post("/functions/updateUserPresence", headers, body, "application/json");
        if (!result || result->status != 200) state.SkipWithError("call failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallableCalls)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// Needs no signed-in user, so no token is sent.
void BM_SignInEmails(benchmark::State& state) {
    BenchServer server;
    httplib::Client client(server.Base());
    int64_t n = 0;
    for (auto _ : state) {
        // Each iteration uses a new address, user1 first, so no address gets a second mail.
        // Building this small body is part of the measured time.
        const std::string body =
            nlohmann::json({{"data", {{"email", "user" + std::to_string(++n) + "@example.com"}}}})
                .dump();
        const auto result = client.Post("/functions/sendLinkEmail", body, "application/json");
        if (!result || result->status != 200) state.SkipWithError("send failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SignInEmails)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
