#pragma once
// Where the backend keeps what survives a restart: SQL with `?` parameters over one of two
// engines. SqliteStore is one file used by one process; a shared store (PostgreSQL, in
// PostgresStore.h) is used by several backend processes at once.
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

std::string AsText(const SqlValue& value);
int64_t AsInt(const SqlValue& value);

class Store {
  public:
    Store() = default;
    virtual ~Store() = default;
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Empty when the store opened with its schema; else why it did not.
    const std::string& OpenError() const { return m_openError; }
    // True when other backend processes use the same store at the same time.
    virtual bool IsShared() const { return false; }

    // Runs one statement with bound parameters; returns the rows it produced.
    virtual std::vector<SqlRow> Query(const std::string& sql,
                                      const std::vector<SqlValue>& params = {}) = 0;
    // Runs one statement; returns the number of changed rows, or -1 on failure.
    virtual int64_t Execute(const std::string& sql, const std::vector<SqlValue>& params = {}) = 0;
    // Runs `body` inside one transaction; rolls back when it returns false or the commit fails.
    virtual bool Transaction(const std::function<bool()>& body) = 0;

    std::optional<std::string> GetMeta(const std::string& key);
    void SetMeta(const std::string& key, const std::string& value);
    // Stores `value` unless the key has one; returns the stored value (the first writer's).
    std::optional<std::string> SetMetaOnce(const std::string& key, const std::string& value);

  protected:
    std::string m_openError;
};

// One SQLite file, one connection guarded by a mutex, prepared statements only.
class SqliteStore final : public Store {
  public:
    // Opens (creating when needed) the database file and its schema; OpenError() tells failure.
    explicit SqliteStore(const std::filesystem::path& file);
    ~SqliteStore() override;

    std::vector<SqlRow> Query(const std::string& sql,
                              const std::vector<SqlValue>& params = {}) override;
    int64_t Execute(const std::string& sql, const std::vector<SqlValue>& params = {}) override;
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

}  // namespace Vantor::Emulator
