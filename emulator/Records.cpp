/*
 * Reads and writes mail, analytics, config and support tables through the Store it is handed, and
 * keeps no state of its own. The list functions build one query, bind a filter only when one is
 * given, and turn each row into a struct by column position, so a SELECT list and the code that
 * unpacks it must change together. The support functions take identities instead, skip or refuse
 * empty ones, and pass the rest through SupportKey, so replies are stored and looked up under the
 * same spelling.
 */
#include "emulator/Records.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace Vantor::Emulator::Records {

namespace {

// Turns an object such as {"score": {"type": "long", "value": 7}} into typed params, here one Long
// of 7. A params value that is not an object gives an empty list.
std::vector<EventParam> ParamsOf(const nlohmann::json& params) {
    std::vector<EventParam> out;
    if (!params.is_object()) return out;
    for (const auto& [name, typed] : params.items()) {
        EventParam param;
        param.name = name;
        const auto type = typed.value("type", std::string());
        // The conditional yields a temporary copy, which the const reference keeps alive for this
        // pass. A missing value becomes null, which no branch below accepts.
        const auto& value = typed.contains("value") ? typed["value"] : nlohmann::json();
        if (type == "long" && value.is_number_integer()) {
            param.type = EventParam::Type::Long;
            // Only integers get here: a "long" holding 7.5 matches no branch and is dropped, while
            // a "double" holding 3 is accepted as 3.0.
            param.longValue = value.get<int64_t>();
        } else if (type == "double" && value.is_number()) {
            param.type = EventParam::Type::Double;
            param.doubleValue = value.get<double>();
        } else if (value.is_string()) {
            // Any string value is kept, whatever its declared type, and param.type stays at its
            // default: a "long" with the value "7" ends up as the text "7".
            param.stringValue = value.get<std::string>();
        } else {
            continue;
        }
        out.push_back(std::move(param));
    }
    return out;
}

}  // namespace

std::vector<Mail> ListMails(Store& store, const std::string& email) {
    // The WHERE clause and the bound parameter depend on the same test, so placeholders and
    // parameters always match in number. An empty address lists every mail.
    const std::string sql = "SELECT id, email, kind, subject, link, code, created_ms FROM outbox" +
                            std::string(email.empty() ? "" : " WHERE email = ?") + " ORDER BY id";
    std::vector<SqlValue> params;
    if (!email.empty()) params.emplace_back(email);
    std::vector<Mail> mails;
    for (const auto& row : store.Query(sql, params)) {
        mails.push_back({AsInt(row[0]), AsText(row[1]), AsText(row[2]), AsText(row[3]),
                         AsText(row[4]), AsText(row[5]), AsInt(row[6])});
    }
    return mails;
}

std::vector<AnalyticsRecord> ListAnalytics(Store& store, const std::string& name) {
    const std::string sql =
        "SELECT id, kind, app_instance_id, user_id, name, params, time_ms FROM analytics" +
        std::string(name.empty() ? "" : " WHERE name = ?") + " ORDER BY id";
    std::vector<SqlValue> params;
    if (!name.empty()) params.emplace_back(name);
    std::vector<AnalyticsRecord> records;
    for (const auto& row : store.Query(sql, params)) {
        AnalyticsRecord record;
        record.id = AsInt(row[0]);
        record.kind = AsText(row[1]);
        record.appInstanceId = AsText(row[2]);
        record.userId = AsText(row[3]);
        record.name = AsText(row[4]);
        record.detailsJson = AsText(row[5]);
        record.timeMs = AsInt(row[6]);
        // With exceptions off, malformed JSON gives a discarded value that is not an object. The
        // record is then still listed, with its raw text and no params.
        const auto details = nlohmann::json::parse(record.detailsJson, nullptr, false);
        if (record.kind == "event" && details.is_object() && details.contains("params")) {
            record.params = ParamsOf(details["params"]);
        }
        records.push_back(std::move(record));
    }
    return records;
}

std::map<std::string, std::string> ListConfig(Store& store) {
    std::map<std::string, std::string> values;
    for (const auto& row : store.Query("SELECT key, value FROM config ORDER BY key")) {
        values[AsText(row[0])] = AsText(row[1]);
    }
    return values;
}

// Inserts the key or overwrites its value in a single statement, so no prior lookup is needed. Any
// non-negative result counts as success.
bool SetConfig(Store& store, const std::string& key, const std::string& value) {
    return store.Execute(
               "INSERT INTO config (key, value) VALUES (?, ?) ON CONFLICT(key) DO "
               "UPDATE SET value = excluded.value",
               {key, value}) >= 0;
}

namespace {

// Lowers only identities containing '@': "A@B" becomes "a@b", while "Ab12" is kept as it is, since
// other ids may differ by case alone.
std::string SupportKey(std::string user) {
    if (user.find('@') != std::string::npos) {
        // The cast to unsigned char matters: std::tolower is undefined for negative values, which
        // non-ASCII bytes can be where char is signed.
        for (char& c : user) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return user;
}

}  // namespace

// Empty users or texts are refused before the store is touched; otherwise success means exactly
// one row was inserted.
bool AddSupportReply(Store& store, const std::string& user, const std::string& text,
                     int64_t nowMs) {
    if (user.empty() || text.empty()) return false;
    return store.Execute(
               "INSERT INTO support_replies (\"user\", text, created_ms) VALUES (?, ?, ?)",
               {SupportKey(user), text, nowMs}) == 1;
}

int CountUnseenSupportReplies(Store& store, const std::vector<std::string>& users) {
    int count = 0;
    for (const auto& user : users) {
        if (user.empty()) continue;
        const auto rows =
            store.Query("SELECT COUNT(*) FROM support_replies WHERE \"user\" = ? AND seen = 0",
                        {SupportKey(user)});
        // Counts are summed over the identities, and a query that returns no rows adds nothing.
        if (!rows.empty()) count += static_cast<int>(AsInt(rows[0][0]));
    }
    return count;
}

std::vector<std::string> SupportReplies(Store& store, const std::vector<std::string>& users) {
    std::vector<std::pair<int64_t, std::string>> replies;
    for (const auto& user : users) {
        if (user.empty()) continue;
        for (const auto& row : store.Query(
                 "SELECT created_ms, text FROM support_replies WHERE user = ? ORDER BY created_ms",
                 {SupportKey(user)}))
            replies.emplace_back(AsInt(row[0]), AsText(row[1]));
    }
    // Replies were gathered one identity at a time, so times 10, 30 and then 20 must be merged
    // into 10, 20, 30. The stable sort leaves equal times in the order gathered.
    std::stable_sort(replies.begin(), replies.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> texts;
    for (auto& reply : replies) texts.push_back(std::move(reply.second));
    return texts;
}

// Sets the flag that CountUnseenSupportReplies filters on, for every reply of each identity; the
// outcome of the update is not reported.
void MarkSupportRepliesSeen(Store& store, const std::vector<std::string>& users) {
    for (const auto& user : users) {
        if (!user.empty())
            store.Execute("UPDATE support_replies SET seen = 1 WHERE \"user\" = ?",
                          {SupportKey(user)});
    }
}

}  // namespace Vantor::Emulator::Records
