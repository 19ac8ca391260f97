#include "emulator/Database.h"

#include <set>

namespace Vantor::Emulator {

Database::Database(Store& store) : m_store(store) {}

void Database::Load() {
    std::lock_guard lock(m_mutex);
    const auto rows = m_store.Query("SELECT json FROM tree WHERE id = 1");
    if (!rows.empty()) {
        auto root = nlohmann::json::parse(AsText(rows[0][0]), nullptr, false);
        if (!root.is_discarded()) m_tree.Reset(std::move(root));
    }
}

nlohmann::json Database::Read(const Path& path) {
    std::lock_guard lock(m_mutex);
    return m_tree.Get(path);
}

std::string Database::Apply(const std::vector<Write>& writes) {
    std::lock_guard lock(m_mutex);
    return ApplyLocked(writes);
}

std::string Database::ApplyLocked(const std::vector<Write>& writes) {
    for (size_t i = 0; i < writes.size(); ++i) {
        if (!IsStorableValue(writes[i].second)) return "a key in the value is not a valid path";
        for (size_t j = i + 1; j < writes.size(); ++j) {
            if (PathsOverlap(writes[i].first, writes[j].first)) {
                return "paths " + JoinPath(writes[i].first) + " and " + JoinPath(writes[j].first) +
                       " overlap";
            }
        }
    }
    // The old value of every subscribed path the writes touch, to send only real changes.
    std::map<Path, nlohmann::json> before;
    for (const auto& [streamId, subs] : m_subscriptions) {
        for (const auto& [subId, sub] : subs) {
            for (const auto& write : writes) {
                if (PathsOverlap(sub.path, write.first) && !before.contains(sub.path)) {
                    before[sub.path] = m_tree.Get(sub.path);
                }
            }
        }
    }
    std::vector<Write> undo;
    for (const auto& [path, value] : writes) {
        undo.emplace_back(path, m_tree.Get(path));
        m_tree.Set(path, value);
    }
    const bool saved =
        m_store.Execute(
            "INSERT INTO tree (id, json) VALUES (1, ?) ON CONFLICT(id) DO UPDATE SET "
            "json = excluded.json",
            {m_tree.Root().dump()}) == 1;
    if (!saved) {
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) m_tree.Set(it->first, it->second);
        return "the database could not be saved";
    }
    std::map<Path, nlohmann::json> after;
    for (const auto& [path, old] : before) {
        auto now = m_tree.Get(path);
        if (now != old) after.emplace(path, std::move(now));
    }
    for (const auto& [streamId, subs] : m_subscriptions) {
        for (const auto& [subId, sub] : subs) {
            const auto changed = after.find(sub.path);
            if (changed == after.end()) continue;
            if (auto stream = sub.stream.lock()) {
                stream->Enqueue(
                    "value",
                    {{"subId", subId}, {"path", JoinPath(sub.path)}, {"value", changed->second}});
            }
        }
    }
    return {};
}

void Database::Subscribe(const std::shared_ptr<Stream>& stream, const std::string& subId,
                         const Path& path) {
    std::lock_guard lock(m_mutex);
    m_subscriptions[stream->Id()][subId] = {stream, subId, path};
    stream->Enqueue("value",
                    {{"subId", subId}, {"path", JoinPath(path)}, {"value", m_tree.Get(path)}});
}

void Database::Unsubscribe(const std::string& streamId, const std::string& subId) {
    std::lock_guard lock(m_mutex);
    const auto it = m_subscriptions.find(streamId);
    if (it != m_subscriptions.end()) it->second.erase(subId);
}

void Database::ArmOnDisconnect(const std::string& streamId, DisconnectOp op) {
    std::lock_guard lock(m_mutex);
    m_onDisconnect[streamId].push_back(std::move(op));
}

void Database::CancelOnDisconnect(const std::string& streamId, const Path& path) {
    std::lock_guard lock(m_mutex);
    const auto it = m_onDisconnect.find(streamId);
    if (it == m_onDisconnect.end()) return;
    std::erase_if(it->second, [&](const DisconnectOp& op) { return IsPrefix(path, op.path); });
}

std::vector<Write> Database::Expand(const DisconnectOp& op) {
    if (op.op == "remove") return {{op.path, nullptr}};
    if (op.op == "set") return {{op.path, op.value}};
    std::vector<Write> writes;
    for (const auto& [key, child] : op.value.items()) {
        Path path = op.path;
        path.push_back(key);
        writes.emplace_back(std::move(path), child);
    }
    return writes;
}

void Database::StreamClosed(const std::string& streamId) {
    std::lock_guard lock(m_mutex);
    m_subscriptions.erase(streamId);
    const auto it = m_onDisconnect.find(streamId);
    if (it == m_onDisconnect.end()) return;
    const auto ops = std::move(it->second);
    m_onDisconnect.erase(it);
    // Armed writes run in the order they were armed; a later one wins over an earlier one.
    for (const auto& op : ops) ApplyLocked(Expand(op));
}

}  // namespace Vantor::Emulator
