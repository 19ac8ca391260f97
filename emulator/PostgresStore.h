#pragma once
// The shared store: a PostgreSQL database used by every backend instance at once, through a small
// pool of libpq connections. Statements are written with `?` parameters, as for SQLite; each is
// sent with its parameters apart from its text (never spliced into it).
//
// Threading: any thread. A thread inside Transaction() keeps one connection until the body ends;
// its Query/Execute calls go through that connection.

#include "emulator/Store.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace Vantor::Emulator {

class PostgresEngine final : public StoreEngine {
  public:
    // `url` is a libpq connection string (postgresql://user@host:port/db). Creates the schema when
    // it is missing; OpenError() tells failure.
    explicit PostgresEngine(std::string url, size_t connections = 8);
    ~PostgresEngine() override;

    bool IsShared() const override { return true; }
    std::vector<SqlRow> Query(const std::string& sql, const std::vector<SqlValue>& params) override;
    int64_t Execute(const std::string& sql, const std::vector<SqlValue>& params) override;
    bool Transaction(const std::function<bool()>& body) override;
    // Sent in one go (libpq's pipeline mode): one implicit transaction, one round trip.
    std::optional<std::vector<std::vector<SqlRow>>> Batch(
        const std::vector<SqlStatement>& statements) override;
    // The reads follow the commit in the same pipeline, as a transaction of their own.
    std::optional<std::vector<std::vector<SqlRow>>> Batch(
        const std::vector<SqlStatement>& statements, const std::vector<SqlStatement>& after,
        std::optional<std::vector<std::vector<SqlRow>>>& afterRows) override;

    // `?` placeholders as PostgreSQL's `$1, $2, ...` (quoted text left alone).
    static std::string Numbered(const std::string& sql);

  private:
    struct Connection;
    struct Result;
    class Lease;

    Result Run(const std::string& sql, const std::vector<SqlValue>& params);
    static Result Collect(pg_result* result);
    // Queues one statement on a connection in pipeline mode, preparing it first when the
    // connection has not yet; false when it could not be sent.
    static bool SendPrepared(Connection& connection, const SqlStatement& statement,
                             std::vector<bool>& preparing);
    // The results of `count` statements sent by SendPrepared, then the sync's; nullopt when one
    // failed (the transaction then rolled back).
    static std::optional<std::vector<std::vector<SqlRow>>> Receive(
        Connection& connection, size_t count, const std::vector<bool>& preparing,
        const std::vector<const SqlStatement*>& statements);
    std::unique_ptr<Connection> Take();
    void Give(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> Connect(std::string& error) const;

    const std::string m_url;
    const size_t m_maxConnections;
    std::mutex m_mutex;
    std::condition_variable m_available;
    std::vector<std::unique_ptr<Connection>> m_idle;
    size_t m_open = 0;
};

}  // namespace Vantor::Emulator
