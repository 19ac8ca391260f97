#pragma once
// Where the backend keeps what survives a restart: SQL with `?` parameters over one of two
// engines: a SQLite file used by one process, or a store shared by several backend processes
// at once (PostgreSQL, PostgresStore.h).
//
// Threading: every call may come from any thread. A transaction's body runs on the calling thread
// and every Query/Execute it makes from that thread joins the transaction.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Vantor::Emulator {

using SqlValue = std::variant<std::nullptr_t, int64_t, double, std::string>;
using SqlRow = std::vector<SqlValue>;
struct SqlStatement {
    std::string sql;
    std::vector<SqlValue> params;
};

std::string AsText(const SqlValue& value);
int64_t AsInt(const SqlValue& value);

// What a store runs on: SQLite (below) or PostgreSQL (PostgresStore.h).
class StoreEngine {
  public:
    virtual ~StoreEngine() = default;
    // Empty when the engine opened with its schema; else why it did not.
    const std::string& OpenError() const { return m_openError; }
    virtual bool IsShared() const { return false; }
    virtual std::vector<SqlRow> Query(const std::string& sql,
                                      const std::vector<SqlValue>& params) = 0;
    virtual int64_t Execute(const std::string& sql, const std::vector<SqlValue>& params) = 0;
    virtual bool Transaction(const std::function<bool()>& body) = 0;
    // Runs the statements as one transaction; each one's rows, or nullopt when any failed (and
    // nothing was changed). The statements may not depend on each other's answers.
    virtual std::optional<std::vector<std::vector<SqlRow>>> Batch(
        const std::vector<SqlStatement>& statements);
    // Batch, then `after` (reads) once it committed, in the same round trip where the engine can;
    // `afterRows` gets their rows, or stays empty when they failed (the batch stands regardless).
    virtual std::optional<std::vector<std::vector<SqlRow>>> Batch(
        const std::vector<SqlStatement>& statements, const std::vector<SqlStatement>& after,
        std::optional<std::vector<std::vector<SqlRow>>>& afterRows);

  protected:
    std::string m_openError;
};

class Store {
  public:
    // Opens (creating when needed) the SQLite file and its schema; OpenError() tells failure.
    explicit Store(const std::filesystem::path& file);
    explicit Store(std::unique_ptr<StoreEngine> engine) : m_engine(std::move(engine)) {}
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const std::string& OpenError() const { return m_engine->OpenError(); }
    // True when other backend processes use the same store at the same time.
    bool IsShared() const { return m_engine->IsShared(); }

    // Runs one statement with bound parameters; returns the rows it produced.
    std::vector<SqlRow> Query(const std::string& sql, const std::vector<SqlValue>& params = {}) {
        return m_engine->Query(sql, params);
    }
    // Runs one statement; returns the number of changed rows, or -1 on failure.
    int64_t Execute(const std::string& sql, const std::vector<SqlValue>& params = {}) {
        return m_engine->Execute(sql, params);
    }
    // Runs `body` inside one transaction; rolls back when it returns false or the commit fails.
    bool Transaction(const std::function<bool()>& body) { return m_engine->Transaction(body); }
    // Runs independent statements as one transaction, in one round trip where the engine can.
    std::optional<std::vector<std::vector<SqlRow>>> Batch(
        const std::vector<SqlStatement>& statements) {
        return m_engine->Batch(statements);
    }
    std::optional<std::vector<std::vector<SqlRow>>> Batch(
        const std::vector<SqlStatement>& statements, const std::vector<SqlStatement>& after,
        std::optional<std::vector<std::vector<SqlRow>>>& afterRows) {
        return m_engine->Batch(statements, after, afterRows);
    }

    std::optional<std::string> GetMeta(const std::string& key);
    void SetMeta(const std::string& key, const std::string& value);
    // Stores `value` unless the key has one; returns the stored value (the first writer's).
    std::optional<std::string> SetMetaOnce(const std::string& key, const std::string& value);

  private:
    std::unique_ptr<StoreEngine> m_engine;
};

// One SQLite file, one connection guarded by a mutex, prepared statements only.
class SqliteEngine final : public StoreEngine {
  public:
    explicit SqliteEngine(const std::filesystem::path& file);
    ~SqliteEngine() override;

    std::vector<SqlRow> Query(const std::string& sql, const std::vector<SqlValue>& params) override;
    int64_t Execute(const std::string& sql, const std::vector<SqlValue>& params) override;
    // BEGIN IMMEDIATE/COMMIT, holding the connection's lock for the whole body.
    bool Transaction(const std::function<bool()>& body) override;

  private:
    sqlite3_stmt* Prepare(const std::string& sql);

    std::recursive_mutex m_mutex;
    sqlite3* m_db = nullptr;
    std::vector<std::pair<std::string, sqlite3_stmt*>> m_cache;
};

// The store a `--store` location names: empty for the SQLite file in `dataDir`, or a
// postgresql:// URL. Check OpenError() on the result.
std::unique_ptr<Store> OpenStore(const std::string& location, const std::filesystem::path& dataDir);

// How a shared store's address (postgresql://...) becomes its engine. Only the programs that run
// several instances link that engine and set it (EnableSharedStores, emulator/SharedStores.h), so
// the app's embedded backend maps no database client it never uses; without it OpenStore gives a
// store whose OpenError() says so.
using SharedEngineOpener = std::function<std::unique_ptr<StoreEngine>(const std::string& location)>;
void SetSharedEngineOpener(SharedEngineOpener opener);

}  // namespace Vantor::Emulator
