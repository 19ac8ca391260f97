#pragma once
// One backend instance among several that share a store and a bus: what each instance tells the
// others, and what outlives an instance that dies.
//
// - Leases: every instance renews its row in `instances` each second (its lease runs for three).
//   Any instance that finds a lease expired claims it in one transaction (only one claim wins),
//   adopts the dead instance's armed on-disconnect writes and runs them: within about four
//   seconds of the death.
// - Streams: each stream's user, subscriptions, armed writes and push tokens are kept in the
//   store, so that a
//   client reconnecting elsewhere with its Last-Event-ID resumes the same stream there (the
//   changes it missed are replayed from the database's change log).
// - The bus carries account changes (cached copies are dropped), push messages for streams held
//   elsewhere (a request answered by the instance that holds the token) and stream moves.
//
// Threading: thread-safe; one background thread keeps the lease and claims dead ones.

#include "emulator/Auth.h"
#include "emulator/Bus.h"
#include "emulator/Database.h"
#include "emulator/Store.h"
#include "emulator/Streams.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Vantor::Emulator {

class Cluster {
  public:
    Cluster(Store& store, Bus& bus, Database& database, Streams& streams, Auth& auth);
    ~Cluster();
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;

    // Registers this instance with its lease; empty on success, else why it failed.
    std::string Start(const std::string& baseUrl, const std::string& adminKey);
    // Gives the lease back (call once this instance's streams have ended).
    void Stop();
    const std::string& InstanceId() const { return m_id; }

    void StreamOpened(const Stream& stream);
    void StreamUser(const std::string& streamId, const std::string& uid);
    void Subscribed(const std::string& streamId, const std::string& subId, const Path& path,
                    int64_t valueEvent);
    void Unsubscribed(const std::string& streamId, const std::string& subId);
    void Armed(const std::string& streamId, const DisconnectOp& op);
    void Cancelled(const std::string& streamId, const Path& path);
    // A push token now reaches the app through this stream: wherever the stream resumes, the
    // token follows it.
    void TokenBound(const std::string& token, const std::string& streamId);
    // The stream closed here and its armed writes are stored: it is forgotten.
    void StreamEnded(const std::string& streamId);

    // The stream a Last-Event-ID ("<stream id>.<number>.<position>") names, taken over by this
    // instance and resumed after that event; null when there is nothing to resume (unknown id,
    // another user's stream, or changes the log no longer holds). `uid` is the caller's, if any.
    std::shared_ptr<Stream> Resume(const std::string& lastEventId, const std::string& uid,
                                   const std::string& helloPrefix);

    // True when a stream on some instance took the message.
    bool Push(const std::string& token, const nlohmann::json& message);

  private:
    void Run();
    void RenewLease();
    void ClaimExpiredLeases();
    void RunClaimedWrites(const std::vector<SqlRow>& rows);

    Store& m_store;
    Bus& m_bus;
    Database& m_database;
    Streams& m_streams;
    Auth& m_auth;
    const std::string m_id;
    std::string m_url;
    std::string m_adminKey;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

// The admin side of a shared store: the base URL and admin key of a live instance, if any.
std::optional<std::pair<std::string, std::string>> LiveInstance(Store& store);

}  // namespace Vantor::Emulator
