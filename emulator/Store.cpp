/*
 * Runs SQL for the backend through a replaceable engine and supplies the SQLite engine, whose
 * schema is created at opening. OpenStore picks the engine from a location string, and Store's
 * meta helpers and plain calls pass through to it. In SQLite a call takes the connection's mutex,
 * gets a cached prepared statement, binds the parameters, steps it and resets it. Transaction
 * keeps that mutex for its whole body, and Batch is built on Transaction, Query and Execute, so an
 * engine that supplies those three inherits it. Failures come back as values: an empty row list,
 * -1, false or nullopt.
 */
#include "emulator/Store.h"

#include "emulator/DataFolder.h"

#include <sqlite3.h>

#include <mutex>

namespace Vantor::Emulator {

namespace {

// Run at each opening, so every statement has to tolerate an object that already exists. IF NOT
// EXISTS also means that an existing table keeps its old columns: editing a definition here
// changes new databases but not ones already created. The check on tree.id limits that table to a
// single row, and the two-column key of analytics_event_ids makes a second insert of the same pair
// conflict.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS users (
    uid TEXT PRIMARY KEY,
    email TEXT NOT NULL UNIQUE,
    email_verified INTEGER NOT NULL DEFAULT 0,
    display_name TEXT NOT NULL DEFAULT '',
    photo_url TEXT NOT NULL DEFAULT '',
    provider TEXT NOT NULL,
    password_hash TEXT,
    password_salt TEXT,
    created_ms INTEGER NOT NULL,
    last_sign_in_ms INTEGER NOT NULL,
    custom_claims TEXT NOT NULL DEFAULT '{}',
    token_generation INTEGER NOT NULL DEFAULT 0,
    fcm_token TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS refresh_tokens (
    token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL, generation INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS action_codes (
    oob_code TEXT PRIMARY KEY,
    code TEXT NOT NULL,
    email TEXT NOT NULL,
    kind TEXT NOT NULL,
    created_ms INTEGER NOT NULL,
    expires_ms INTEGER NOT NULL,
    link_used INTEGER NOT NULL DEFAULT 0,
    code_used INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS action_codes_email ON action_codes (email, kind);
CREATE TABLE IF NOT EXISTS outbox (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    email TEXT NOT NULL,
    kind TEXT NOT NULL,
    subject TEXT NOT NULL,
    link TEXT NOT NULL,
    code TEXT NOT NULL,
    created_ms INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS outbox_email ON outbox (email, kind, created_ms);
CREATE TABLE IF NOT EXISTS config (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS tree (id INTEGER PRIMARY KEY CHECK (id = 1), json TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS nodes (path TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS push_tokens (instance_id TEXT PRIMARY KEY, token TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS analytics (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    kind TEXT NOT NULL,
    app_instance_id TEXT NOT NULL,
    user_id TEXT,
    name TEXT NOT NULL,
    params TEXT NOT NULL,
    time_ms INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS analytics_name ON analytics (name);
CREATE TABLE IF NOT EXISTS analytics_event_ids (
    app_instance_id TEXT NOT NULL,
    event_id TEXT NOT NULL,
    PRIMARY KEY (app_instance_id, event_id)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS feedback (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uid TEXT,
    payload TEXT NOT NULL,
    created_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS support_replies (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    "user" TEXT NOT NULL,
    text TEXT NOT NULL,
    created_ms INTEGER NOT NULL,
    seen INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS support_replies_user ON support_replies ("user");
)sql";

// SQLite numbers parameters from 1, so callers pass i + 1. The order of the branches doesn't
// matter, but the last one takes whatever is left, so a new alternative in SqlValue needs a branch
// of its own or std::get throws.
void Bind(sqlite3_stmt* statement, int index, const SqlValue& value) {
    if (std::holds_alternative<std::nullptr_t>(value)) {
        sqlite3_bind_null(statement, index);
    } else if (const auto* i = std::get_if<int64_t>(&value)) {
        sqlite3_bind_int64(statement, index, *i);
    } else if (const auto* d = std::get_if<double>(&value)) {
        sqlite3_bind_double(statement, index, *d);
    } else {
        const auto& text = std::get<std::string>(value);
        // SQLITE_TRANSIENT makes SQLite copy the bytes. The statement stays in the cache with its
        // bindings after the caller's parameters are gone, so a borrowed pointer would dangle.
        // Passing the length keeps text with embedded zero bytes whole.
        sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
}

// The type is asked for before any value is read, because SQLite leaves it undefined once a column
// has been converted. Blobs share the text branch and come back as strings.
SqlValue Column(sqlite3_stmt* statement, int index) {
    switch (sqlite3_column_type(statement, index)) {
        case SQLITE_INTEGER:
            return static_cast<int64_t>(sqlite3_column_int64(statement, index));
        case SQLITE_FLOAT:
            return sqlite3_column_double(statement, index);
        case SQLITE_NULL:
            return nullptr;
        default: {
            // The text call comes before the byte count, so that the count is that of the
            // converted UTF-8 text.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
            return std::string(text ? text : "",
                               static_cast<size_t>(sqlite3_column_bytes(statement, index)));
        }
    }
}

}  // namespace

// Integers are written in decimal, so 42 gives "42"; null and double values give an empty string.
std::string AsText(const SqlValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* i = std::get_if<int64_t>(&value)) return std::to_string(*i);
    return {};
}

// A double loses its fraction toward zero, so 2.9 gives 2. Text isn't parsed: the string "7" gives
// 0, as null does.
int64_t AsInt(const SqlValue& value) {
    if (const auto* i = std::get_if<int64_t>(&value)) return *i;
    if (const auto* d = std::get_if<double>(&value)) return static_cast<int64_t>(*d);
    return 0;
}

SqliteEngine::SqliteEngine(const std::filesystem::path& file) {
    // The database holds the token-signing key: only its owner reads it. SQLite gives the journal
    // files the database file's mode; ones left by an older version are fixed here.
    MakePrivateFile(file);
    // With the error_code overload a failed lookup counts as a missing file and doesn't throw out
    // of the constructor.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        std::error_code ignored;
        const std::filesystem::path journal = file.string() + suffix;
        if (std::filesystem::exists(journal, ignored)) MakePrivateFile(journal);
    }
    if (sqlite3_open_v2(file.string().c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        // SQLite normally hands back a handle even when opening fails. The message is read from
        // it, and the destructor still has to close it.
        m_openError = std::string("cannot open database: ") + sqlite3_errmsg(m_db);
        return;
    }
    // A statement that meets another connection's lock retries for up to 5000 ms before it fails
    // as busy. It is set before the setup script, which needs locks itself.
    sqlite3_busy_timeout(m_db, 5000);
    char* error = nullptr;
    // In WAL mode readers don't block the writer. With synchronous=NORMAL a power cut may lose the
    // latest commits but doesn't corrupt the file.
    const std::string setup =
        std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") + kSchema;
    if (sqlite3_exec(m_db, setup.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        m_openError = std::string("cannot create schema: ") + (error ? error : "");
        sqlite3_free(error);
    }
}

SqliteEngine::~SqliteEngine() {
    // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
    // ones.
    for (auto& [sql, statement] : m_cache) sqlite3_finalize(statement);
    sqlite3_close(m_db);
}

// Call with m_mutex held. The cache is keyed by the exact SQL text and keeps its entries until
// destruction, so values belong in `?` parameters: text built with values in it would add an entry
// for each value. The statement returned is shared by all calls with that text.
sqlite3_stmt* SqliteEngine::Prepare(const std::string& sql) {
    for (auto& [text, statement] : m_cache) {
        if (text == sql) {
            sqlite3_reset(statement);
            // A reset keeps the old bindings. Clearing them makes a parameter that isn't bound
            // this time NULL, not the value of the previous call.
            sqlite3_clear_bindings(statement);
            return statement;
        }
    }
    sqlite3_stmt* statement = nullptr;
    // Text that fails to compile isn't cached, so a later call tries it again, for instance once
    // its table exists.
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return nullptr;
    m_cache.emplace_back(sql, statement);
    return statement;
}

std::vector<SqlRow> SqliteEngine::Query(const std::string& sql,
                                        const std::vector<SqlValue>& params) {
    std::lock_guard lock(m_mutex);
    std::vector<SqlRow> rows;
    sqlite3_stmt* statement = m_db ? Prepare(sql) : nullptr;
    if (!statement) return rows;
    for (size_t i = 0; i < params.size(); ++i) Bind(statement, static_cast<int>(i + 1), params[i]);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        SqlRow row;
        const int columns = sqlite3_column_count(statement);
        for (int c = 0; c < columns; ++c) row.push_back(Column(statement, c));
        rows.push_back(std::move(row));
    }
    // Resetting ends the statement's read. Left unreset, a cached statement could hold its
    // snapshot open and keep a later COMMIT or checkpoint from completing.
    sqlite3_reset(statement);
    return rows;
}

int64_t SqliteEngine::Execute(const std::string& sql, const std::vector<SqlValue>& params) {
    std::lock_guard lock(m_mutex);
    sqlite3_stmt* statement = m_db ? Prepare(sql) : nullptr;
    if (!statement) return -1;
    for (size_t i = 0; i < params.size(); ++i) Bind(statement, static_cast<int>(i + 1), params[i]);
    int result = sqlite3_step(statement);
    while (result == SQLITE_ROW) result = sqlite3_step(statement);
    sqlite3_reset(statement);
    // Zero is a success that changed nothing, such as an insert skipped by ON CONFLICT DO NOTHING.
    // For statements like BEGIN, SQLite leaves the count of an earlier change in place, so there
    // just the sign has meaning.
    return result == SQLITE_DONE ? sqlite3_changes(m_db) : -1;
}

// The mutex is recursive because the body, BEGIN and COMMIT all lock it again on this thread,
// while other threads wait until the end. IMMEDIATE takes the write lock at once, so the body
// can't read first and then fail to become the writer. SQLite refuses a BEGIN inside a
// transaction, so a nested call returns false without running its body.
bool SqliteEngine::Transaction(const std::function<bool()>& body) {
    std::lock_guard lock(m_mutex);
    if (Execute("BEGIN IMMEDIATE", {}) < 0) return false;
    if (!body()) {
        Execute("ROLLBACK", {});
        return false;
    }
    if (Execute("COMMIT", {}) < 0) {
        // A commit that fails as busy leaves the transaction open; without the rollback the next
        // BEGIN would fail.
        Execute("ROLLBACK", {});
        return false;
    }
    return true;
}

// Entry i of the result belongs to statement i. A SELECT followed by an UPDATE gives two entries,
// the second empty. The test matches capital SELECT at the very first character; other text goes
// through Execute and its rows are dropped.
std::optional<std::vector<std::vector<SqlRow>>> StoreEngine::Batch(
    const std::vector<SqlStatement>& statements) {
    std::vector<std::vector<SqlRow>> results;
    const bool done = Transaction([&] {
        for (const auto& statement : statements) {
            // A failed statement reads as no rows: Execute tells failure apart.
            const bool returnsRows = statement.sql.rfind("SELECT", 0) == 0;
            if (returnsRows) {
                results.push_back(Query(statement.sql, statement.params));
            } else if (Execute(statement.sql, statement.params) < 0) {
                return false;
            } else {
                results.emplace_back();
            }
        }
        return true;
    });
    if (!done) return std::nullopt;
    return results;
}

std::optional<std::vector<std::vector<SqlRow>>> StoreEngine::Batch(
    const std::vector<SqlStatement>& statements, const std::vector<SqlStatement>& after,
    std::optional<std::vector<std::vector<SqlRow>>>& afterRows) {
    // These are two transactions, so the later reads see the committed batch and possibly writes
    // made by others in between.
    auto results = Batch(statements);
    afterRows.reset();
    if (results && !after.empty()) afterRows = Batch(after);
    return results;
}

Store::Store(const std::filesystem::path& file) : m_engine(std::make_unique<SqliteEngine>(file)) {}

std::optional<std::string> Store::GetMeta(const std::string& key) {
    const auto rows = Query("SELECT value FROM meta WHERE key = ?", {key});
    if (rows.empty()) return std::nullopt;
    return AsText(rows[0][0]);
}

void Store::SetMeta(const std::string& key, const std::string& value) {
    Execute(
        "INSERT INTO meta (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = "
        "excluded.value",
        {key, value});
}

// Inserting before reading lets the database settle a race: if the key holds "a", a call with "b"
// changes nothing and returns "a", so all callers end up with the same value.
std::optional<std::string> Store::SetMetaOnce(const std::string& key, const std::string& value) {
    Execute("INSERT INTO meta (key, value) VALUES (?, ?) ON CONFLICT(key) DO NOTHING",
            {key, value});
    return GetMeta(key);
}

namespace {

// Function-local, so that a program may set it from a static initialiser of its own.
struct OpenerSlot {
    std::mutex lock;
    SharedEngineOpener opener;
};
OpenerSlot& Opener() {
    static OpenerSlot slot;
    return slot;
}

// Stands for a shared store this program cannot open: every call fails, OpenError() says why.
class UnavailableEngine final : public StoreEngine {
  public:
    explicit UnavailableEngine(const std::string& location) {
        m_openError = "this program cannot open the shared store " + location +
                      " (only vantor-backend serves shared stores)";
    }
    std::vector<SqlRow> Query(const std::string&, const std::vector<SqlValue>&) override {
        return {};
    }
    int64_t Execute(const std::string&, const std::vector<SqlValue>&) override { return 0; }
    bool Transaction(const std::function<bool()>&) override { return false; }
};

}  // namespace

void SetSharedEngineOpener(SharedEngineOpener opener) {
    auto& slot = Opener();
    const std::lock_guard lock(slot.lock);
    slot.opener = std::move(opener);
}

// An unusable location still yields a Store, so callers learn of it through OpenError().
std::unique_ptr<Store> OpenStore(const std::string& location,
                                 const std::filesystem::path& dataDir) {
    if (location.empty()) return std::make_unique<Store>(dataDir / "backend.sqlite");
    SharedEngineOpener opener;
    {
        auto& slot = Opener();
        const std::lock_guard lock(slot.lock);
        // The opener is copied so that it runs after the lock is released; opening a store may
        // take long.
        opener = slot.opener;
    }
    if (!opener) return std::make_unique<Store>(std::make_unique<UnavailableEngine>(location));
    return std::make_unique<Store>(opener(location));
}

}  // namespace Vantor::Emulator
