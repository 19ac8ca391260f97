#include "emulator/PostgresStore.h"

#include <libpq-fe.h>

#include <string_view>
#include <unordered_map>

namespace Vantor::Emulator {

namespace {

// The same tables as the SQLite file, plus what the instances share among themselves: the
// database's change log and its sequence, the live instances with their leases, the streams they
// hold and the on-disconnect writes armed on them. Paths compare byte by byte ("C"), as the
// range scans under a path expect.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS users (
    uid TEXT PRIMARY KEY,
    email TEXT NOT NULL UNIQUE,
    email_verified BIGINT NOT NULL DEFAULT 0,
    display_name TEXT NOT NULL DEFAULT '',
    photo_url TEXT NOT NULL DEFAULT '',
    provider TEXT NOT NULL,
    password_hash TEXT,
    password_salt TEXT,
    created_ms BIGINT NOT NULL,
    last_sign_in_ms BIGINT NOT NULL,
    custom_claims TEXT NOT NULL DEFAULT '{}',
    token_generation BIGINT NOT NULL DEFAULT 0,
    fcm_token TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS refresh_tokens (
    token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL, generation BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS action_codes (
    oob_code TEXT PRIMARY KEY,
    code TEXT NOT NULL,
    email TEXT NOT NULL,
    kind TEXT NOT NULL,
    created_ms BIGINT NOT NULL,
    expires_ms BIGINT NOT NULL,
    link_used BIGINT NOT NULL DEFAULT 0,
    code_used BIGINT NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS action_codes_email ON action_codes (email, kind);
CREATE TABLE IF NOT EXISTS outbox (
    id BIGSERIAL PRIMARY KEY,
    email TEXT NOT NULL,
    kind TEXT NOT NULL,
    subject TEXT NOT NULL,
    link TEXT NOT NULL,
    code TEXT NOT NULL,
    created_ms BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS outbox_email ON outbox (email, kind, created_ms);
CREATE TABLE IF NOT EXISTS config (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS tree (id BIGINT PRIMARY KEY CHECK (id = 1), json TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS nodes (path TEXT COLLATE "C" PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS push_tokens (instance_id TEXT PRIMARY KEY, token TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS analytics (
    id BIGSERIAL PRIMARY KEY,
    kind TEXT NOT NULL,
    app_instance_id TEXT NOT NULL,
    user_id TEXT,
    name TEXT NOT NULL,
    params TEXT NOT NULL,
    time_ms BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS analytics_name ON analytics (name);
CREATE TABLE IF NOT EXISTS feedback (
    id BIGSERIAL PRIMARY KEY,
    uid TEXT,
    payload TEXT NOT NULL,
    created_ms BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS support_replies (
    id BIGSERIAL PRIMARY KEY,
    "user" TEXT NOT NULL,
    text TEXT NOT NULL,
    created_ms BIGINT NOT NULL,
    seen BIGINT NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS support_replies_user ON support_replies ("user");
CREATE TABLE IF NOT EXISTS analytics_event_ids (
    app_instance_id TEXT NOT NULL,
    event_id TEXT NOT NULL,
    PRIMARY KEY (app_instance_id, event_id));
CREATE TABLE IF NOT EXISTS db_seq (id BIGINT PRIMARY KEY CHECK (id = 1), last BIGINT NOT NULL);
INSERT INTO db_seq (id, last) VALUES (1, 0) ON CONFLICT DO NOTHING;
CREATE TABLE IF NOT EXISTS db_log (
    seq BIGINT PRIMARY KEY, updates TEXT NOT NULL, created_ms BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS db_flush (origin TEXT PRIMARY KEY, n BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS instances (
    id TEXT PRIMARY KEY, url TEXT NOT NULL, admin_key TEXT NOT NULL, lease_until_ms BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS streams (
    stream_id TEXT PRIMARY KEY, instance_id TEXT NOT NULL, uid TEXT NOT NULL DEFAULT '',
    orphaned_ms BIGINT NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS stream_subs (
    stream_id TEXT NOT NULL, sub_id TEXT NOT NULL, path TEXT NOT NULL,
    value_event BIGINT NOT NULL, PRIMARY KEY (stream_id, sub_id));
CREATE TABLE IF NOT EXISTS disconnect_ops (
    id BIGSERIAL PRIMARY KEY,
    stream_id TEXT NOT NULL,
    instance_id TEXT NOT NULL,
    path TEXT NOT NULL,
    op TEXT NOT NULL,
    value TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS disconnect_ops_instance ON disconnect_ops (instance_id);
CREATE INDEX IF NOT EXISTS disconnect_ops_stream ON disconnect_ops (stream_id);
CREATE TABLE IF NOT EXISTS push_bindings (token TEXT PRIMARY KEY, stream_id TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS push_bindings_stream ON push_bindings (stream_id);
)sql";

// Instances that start together create the schema one after the other.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7400)";

SqlValue Cell(const PGresult* result, int row, int column) {
    if (PQgetisnull(result, row, column)) return nullptr;
    const char* text = PQgetvalue(result, row, column);
    switch (PQftype(result, column)) {
        case 20:  // int8
        case 21:  // int2
        case 23:  // int4
            return static_cast<int64_t>(std::strtoll(text, nullptr, 10));
        case 16:  // bool
            return static_cast<int64_t>(text[0] == 't' ? 1 : 0);
        case 700:   // float4
        case 701:   // float8
        case 1700:  // numeric
            return std::strtod(text, nullptr);
        default:
            return std::string(text, static_cast<size_t>(PQgetlength(result, row, column)));
    }
}

std::string StatementName(int number) {
    std::string name = std::to_string(number);
    name.insert(name.begin(), 's');
    return name;
}

std::string ParameterText(const SqlValue& value) {
    if (const auto* d = std::get_if<double>(&value)) return std::to_string(*d);
    return AsText(value);
}

}  // namespace

struct PostgresEngine::Connection {
    PGconn* pg = nullptr;
    std::unordered_map<std::string, std::string> prepared;  // statement text -> name
    int named = 0;                                          // names given so far

    ~Connection() {
        if (pg) PQfinish(pg);
    }
};

struct PostgresEngine::Result {
    bool ok = false;
    std::vector<SqlRow> rows;
    int64_t changed = 0;
};

namespace {

// The connection a thread's open transaction uses, per store.
thread_local std::vector<std::pair<const void*, void*>> t_pinned;

void* Pinned(const void* store) {
    for (const auto& [owner, connection] : t_pinned)
        if (owner == store) return connection;
    return nullptr;
}

}  // namespace

PostgresEngine::PostgresEngine(std::string url, size_t connections)
    : m_url(std::move(url)), m_maxConnections(connections == 0 ? 1 : connections) {
    std::string error;
    auto first = Connect(error);
    if (!first) {
        m_openError = "cannot connect to the store: " + error;
        return;
    }
    ++m_open;
    Give(std::move(first));
    const bool created = Transaction([&] {
        if (!Run(kSchemaLock, {}).ok) return false;
        auto* pinned = static_cast<Connection*>(Pinned(this));
        PGresult* result = PQexec(pinned->pg, kSchema);
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        if (!ok) error = PQresultErrorMessage(result);
        PQclear(result);
        return ok;
    });
    if (!created) m_openError = "cannot create the store's schema: " + error;
}

PostgresEngine::~PostgresEngine() = default;

std::unique_ptr<PostgresEngine::Connection> PostgresEngine::Connect(std::string& error) const {
    auto connection = std::make_unique<Connection>();
    connection->pg = PQconnectdb(m_url.c_str());
    if (PQstatus(connection->pg) != CONNECTION_OK) {
        error = PQerrorMessage(connection->pg);
        while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
        return nullptr;
    }
    // Notices (such as "relation already exists, skipping") are not errors.
    PQsetNoticeProcessor(
        connection->pg, [](void*, const char*) {}, nullptr);
    return connection;
}

std::unique_ptr<PostgresEngine::Connection> PostgresEngine::Take() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!m_idle.empty()) {
            auto connection = std::move(m_idle.back());
            m_idle.pop_back();
            return connection;
        }
        if (m_open < m_maxConnections) {
            ++m_open;
            lock.unlock();
            std::string error;
            auto connection = Connect(error);
            if (connection) return connection;
            lock.lock();
            --m_open;
            return nullptr;
        }
        m_available.wait(lock);
    }
}

void PostgresEngine::Give(std::unique_ptr<Connection> connection) {
    std::lock_guard lock(m_mutex);
    if (connection && PQstatus(connection->pg) == CONNECTION_OK) {
        m_idle.push_back(std::move(connection));
    } else {
        --m_open;  // a broken connection is dropped; the next Take() opens a new one
    }
    m_available.notify_one();
}

std::string PostgresEngine::Numbered(const std::string& sql) {
    std::string out;
    out.reserve(sql.size() + 8);
    int next = 1;
    char quote = 0;
    for (const char c : sql) {
        if (quote) {
            if (c == quote) quote = 0;
            out.push_back(c);
        } else if (c == '\'' || c == '"') {
            quote = c;
            out.push_back(c);
        } else if (c == '?') {
            out.push_back('$');
            out += std::to_string(next++);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

PostgresEngine::Result PostgresEngine::Run(const std::string& sql,
                                           const std::vector<SqlValue>& params) {
    Result outcome;
    auto* pinned = static_cast<Connection*>(Pinned(this));
    std::unique_ptr<Connection> taken;
    Connection* connection = pinned;
    if (!connection) {
        taken = Take();
        connection = taken.get();
    }
    if (!connection) return outcome;

    std::vector<std::string> texts;
    texts.reserve(params.size());
    std::vector<const char*> values;
    for (const auto& param : params) texts.push_back(ParameterText(param));
    for (size_t i = 0; i < params.size(); ++i)
        values.push_back(std::holds_alternative<std::nullptr_t>(params[i]) ? nullptr
                                                                           : texts[i].c_str());
    // Statements with parameters are prepared once per connection; one without any (which may be
    // a command such as SET, that cannot be prepared) is sent as it is.
    if (params.empty()) {
        PGresult* plain = PQexec(connection->pg, sql.c_str());
        outcome = Collect(plain);
        if (taken) Give(std::move(taken));
        return outcome;
    }
    auto name = connection->prepared.find(sql);
    if (name == connection->prepared.end()) {
        const std::string statement = StatementName(++connection->named);
        PGresult* prepared = PQprepare(connection->pg, statement.c_str(), Numbered(sql).c_str(),
                                       static_cast<int>(params.size()), nullptr);
        const bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
        PQclear(prepared);
        if (ok) name = connection->prepared.emplace(sql, statement).first;
    }
    PGresult* result = nullptr;
    if (name != connection->prepared.end()) {
        result =
            PQexecPrepared(connection->pg, name->second.c_str(), static_cast<int>(values.size()),
                           values.data(), nullptr, nullptr, 0);
    }
    outcome = Collect(result);
    if (taken) Give(std::move(taken));
    return outcome;
}

PostgresEngine::Result PostgresEngine::Collect(PGresult* result) {
    Result outcome;
    const auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
        outcome.ok = true;
        const int rows = PQntuples(result);
        const int columns = PQnfields(result);
        for (int r = 0; r < rows; ++r) {
            SqlRow row;
            row.reserve(static_cast<size_t>(columns));
            for (int c = 0; c < columns; ++c) row.push_back(Cell(result, r, c));
            outcome.rows.push_back(std::move(row));
        }
        const char* changed = PQcmdTuples(result);
        outcome.changed = changed && *changed ? std::strtoll(changed, nullptr, 10) : 0;
    }
    if (result) PQclear(result);
    return outcome;
}

std::vector<SqlRow> PostgresEngine::Query(const std::string& sql,
                                          const std::vector<SqlValue>& params) {
    return Run(sql, params).rows;
}

int64_t PostgresEngine::Execute(const std::string& sql, const std::vector<SqlValue>& params) {
    const auto result = Run(sql, params);
    return result.ok ? result.changed : -1;
}

bool PostgresEngine::Transaction(const std::function<bool()>& body) {
    if (Pinned(this)) return body();  // already inside one: the body joins it
    auto connection = Take();
    if (!connection) return false;
    // A transaction a failed statement aborted answers COMMIT with "ROLLBACK".
    auto simple = [&](const char* sql) {
        PGresult* result = PQexec(connection->pg, sql);
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK &&
                        std::string_view(PQcmdStatus(result)) == sql;
        PQclear(result);
        return ok;
    };
    bool committed = false;
    if (simple("BEGIN")) {
        t_pinned.emplace_back(this, connection.get());
        const bool wanted = body();
        std::erase_if(t_pinned, [&](const auto& entry) { return entry.first == this; });
        committed = wanted && simple("COMMIT");
        if (!committed) simple("ROLLBACK");
    }
    Give(std::move(connection));
    return committed;
}

std::optional<std::vector<std::vector<SqlRow>>> PostgresEngine::Batch(
    const std::vector<SqlStatement>& statements) {
    std::optional<std::vector<std::vector<SqlRow>>> unused;
    return Batch(statements, {}, unused);
}

bool PostgresEngine::SendPrepared(Connection& connection, const SqlStatement& statement,
                                  std::vector<bool>& preparing) {
    PGconn* pg = connection.pg;
    const int count = static_cast<int>(statement.params.size());
    auto name = connection.prepared.find(statement.sql);
    const bool prepare = name == connection.prepared.end();
    if (prepare) {
        const std::string fresh = StatementName(++connection.named);
        if (PQsendPrepare(pg, fresh.c_str(), Numbered(statement.sql).c_str(), count, nullptr) != 1)
            return false;
        name = connection.prepared.emplace(statement.sql, fresh).first;
    }
    preparing.push_back(prepare);
    std::vector<std::string> texts;
    std::vector<const char*> values;
    texts.reserve(statement.params.size());
    for (const auto& param : statement.params) texts.push_back(ParameterText(param));
    for (size_t i = 0; i < texts.size(); ++i)
        values.push_back(std::holds_alternative<std::nullptr_t>(statement.params[i])
                             ? nullptr
                             : texts[i].c_str());
    return PQsendQueryPrepared(pg, name->second.c_str(), count, values.data(), nullptr, nullptr,
                               0) == 1;
}

std::optional<std::vector<std::vector<SqlRow>>> PostgresEngine::Receive(
    Connection& connection, size_t count, const std::vector<bool>& preparing,
    const std::vector<const SqlStatement*>& statements) {
    PGconn* pg = connection.pg;
    // Every result of one request, up to the null that ends it; the first one counts.
    auto collectOne = [pg] {
        Result collected;
        bool first = true;
        while (PGresult* result = PQgetResult(pg)) {
            if (first)
                collected = Collect(result);  // Collect clears it
            else
                PQclear(result);
            first = false;
        }
        return collected;
    };
    std::vector<std::vector<SqlRow>> results;
    bool ok = true;
    for (size_t i = 0; i < count; ++i) {
        if (preparing[i] && !collectOne().ok) {
            // Not prepared after all: the next batch on this connection prepares it again.
            connection.prepared.erase(statements[i]->sql);
            ok = false;
        }
        auto collected = collectOne();
        ok = ok && collected.ok;
        results.push_back(std::move(collected.rows));
    }
    // The sync's own result: the transaction has ended by then.
    PGresult* sync = PQgetResult(pg);
    ok = ok && sync && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
    if (sync) PQclear(sync);
    if (!ok) return std::nullopt;
    return results;
}

std::optional<std::vector<std::vector<SqlRow>>> PostgresEngine::Batch(
    const std::vector<SqlStatement>& statements, const std::vector<SqlStatement>& after,
    std::optional<std::vector<std::vector<SqlRow>>>& afterRows) {
    afterRows.reset();
    // Inside a transaction already: the statements join it.
    if (Pinned(this)) return StoreEngine::Batch(statements, after, afterRows);
    auto connection = Take();
    if (!connection) return std::nullopt;
    PGconn* pg = connection->pg;
    if (!PQenterPipelineMode(pg)) {
        Give(std::move(connection));
        return std::nullopt;
    }
    // Statements are prepared once per connection (in the same round trip the first time), so
    // that the server spends the time it holds the batch's locks executing, not parsing.
    std::vector<bool> preparing;
    std::vector<bool> preparingAfter;
    std::vector<const SqlStatement*> sent;
    std::vector<const SqlStatement*> sentAfter;
    bool ok = true;
    for (const auto& statement : statements) {
        ok = ok && SendPrepared(*connection, statement, preparing);
        sent.push_back(&statement);
    }
    // Until the sync, the statements form one implicit transaction: committed at the sync when
    // every one succeeded, else rolled back. What follows is a transaction of its own.
    ok = ok && PQpipelineSync(pg) == 1;
    const bool reads = ok && !after.empty();
    if (reads) {
        for (const auto& statement : after) {
            ok = ok && SendPrepared(*connection, statement, preparingAfter);
            sentAfter.push_back(&statement);
        }
        ok = ok && PQpipelineSync(pg) == 1;
    }
    std::optional<std::vector<std::vector<SqlRow>>> results;
    if (ok) {
        results = Receive(*connection, statements.size(), preparing, sent);
        if (reads) afterRows = Receive(*connection, after.size(), preparingAfter, sentAfter);
    }
    if (!ok || !PQexitPipelineMode(pg)) {
        // Answers may still be on their way: this connection is not used again.
        PQfinish(pg);
        connection->pg = nullptr;
        if (!ok) results.reset();  // whether the batch committed is unknown: it failed
    }
    Give(std::move(connection));
    return results;
}

}  // namespace Vantor::Emulator
