#pragma once
// A thin SQLite layer: one connection guarded by a mutex, prepared statements only.
//
// Threading: every call may come from any thread; Query/Execute serialise on the connection's lock.
// Transactions hold the lock for their whole body.

#include <cstdint>
#include <filesystem>
#include <functional>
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
    // Opens (creating when needed) the database file and its schema; OpenError() tells failure.
    explicit Store(const std::filesystem::path& file);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const std::string& OpenError() const { return m_openError; }

    // Runs one statement with bound parameters; returns the rows it produced.
    std::vector<SqlRow> Query(const std::string& sql, const std::vector<SqlValue>& params = {});
    // Runs one statement; returns the number of changed rows, or -1 on failure.
    int64_t Execute(const std::string& sql, const std::vector<SqlValue>& params = {});
    // Runs `body` inside BEGIN IMMEDIATE/COMMIT; rolls back when it returns false.
    bool Transaction(const std::function<bool()>& body);

    std::optional<std::string> GetMeta(const std::string& key);
    void SetMeta(const std::string& key, const std::string& value);

  private:
    sqlite3_stmt* Prepare(const std::string& sql);

    std::recursive_mutex m_mutex;
    sqlite3* m_db = nullptr;
    std::string m_openError;
    std::vector<std::pair<std::string, sqlite3_stmt*>> m_cache;
};

}  // namespace Vantor::Emulator
