/*
 * Turns paths and JSON trees into snapshots, references and on-disconnect writes, and passes the
 * real work to the abstract Database. Paths are normalised when a reference is built; a bad one is
 * stored as an error text and reported later by each operation, as a failed task or a listener
 * error. References hold the database weakly and lock it for each call, so they can outlive the
 * app. Snapshots share one immutable tree instead of copying parts of it.
 */
#include "platform/backend/Database.h"

#include <nlohmann/json.hpp>

#include "platform/engine/core/MainThreadQueue.h"

namespace Vantor::Backend {

namespace {

// One static null, so GetValue can return a reference even when the node is absent.
const Value& NullValue() {
    static const Value null;
    return null;
}

const Engine::Failure kAppDeleted{"APP_DELETED", "the backend app no longer exists"};

// The empty string is the root, so an empty side adds no slash: "" with "users" gives "users", not
// "/users".
std::string Join(const std::string& base, const std::string& child) {
    if (base.empty()) return child;
    if (child.empty()) return base;
    return base + "/" + child;
}

// The views point into the given text and must not outlive it. Inner empty segments are kept, so
// "a//b" gives "a", "" and "b", which lets the normaliser refuse them; an empty path gives no
// segments.
std::vector<std::string_view> Segments(std::string_view path) {
    std::vector<std::string_view> out;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        out.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return out;
}

}  // namespace

// Outer slashes are stripped first, so "/users/abc/" becomes "users/abc", and "/" becomes the
// empty path, which is valid and means the root.
Engine::Expected<std::string> NormalizeDatabasePath(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    for (const auto segment : Segments(path)) {
        std::string why;
        if (segment.empty()) {
            why = "empty segment";
        } else if (segment.find_first_of(".#$[]") != std::string_view::npos) {
            why = "a key may not hold . # $ [ or ]";
        } else {
            for (const char c : segment) {
                // Without the cast, bytes of non-ASCII UTF-8 text would be negative where char is
                // signed, and would be refused as control characters.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) why = "control character";
            }
        }
        if (!why.empty())
            return Engine::Fail("INVALID_PATH",
                                "invalid path \"" + std::string(path) + "\": " + why);
    }
    return std::string(path);
}

DataSnapshot::DataSnapshot() = default;

DataSnapshot::DataSnapshot(std::string path, std::shared_ptr<const Value> value)
    : m_path(std::move(path)), m_value(std::move(value)) {
    // A JSON null means an absent node, so from here on a null pointer is the only form of absence
    // and Exists needs no other test.
    if (m_value && m_value->is_null()) m_value.reset();
}

std::string DataSnapshot::Key() const {
    const size_t slash = m_path.rfind('/');
    return slash == std::string::npos ? m_path : m_path.substr(slash + 1);
}

bool DataSnapshot::Exists() const {
    return m_value != nullptr;
}

const Value& DataSnapshot::GetValue() const {
    return m_value ? *m_value : NullValue();
}

bool DataSnapshot::HasChildren() const {
    return m_value && (m_value->is_object() || m_value->is_array()) && !m_value->empty();
}

// The type test matters because the JSON library reports size 1 for a plain string or number,
// which has no children here.
std::size_t DataSnapshot::ChildrenCount() const {
    return m_value && (m_value->is_object() || m_value->is_array()) ? m_value->size() : 0;
}

bool DataSnapshot::HasChild(std::string_view path) const {
    return Child(path).Exists();
}

DataSnapshot DataSnapshot::Child(std::string_view path) const {
    const auto normal = NormalizeDatabasePath(path);
    // A malformed path yields an absent snapshot rather than an error, so HasChild simply answers
    // false for it.
    if (!normal) return DataSnapshot(Join(m_path, std::string(path)), nullptr);
    const Value* node = m_value.get();
    for (const auto segment : Segments(*normal)) {
        if (!node) break;
        if (node->is_object()) {
            const auto it = node->find(std::string(segment));
            node = it == node->end() ? nullptr : &*it;
        } else if (node->is_array()) {
            // Array elements are addressed by decimal index: in a three-element array "2" is the
            // last element, while "3" or "x" is absent.
            size_t index = 0;
            bool numeric = !segment.empty();
            for (const char c : segment) {
                if (c < '0' || c > '9') numeric = false;
            }
            if (numeric) index = std::stoul(std::string(segment));
            node = numeric && index < node->size() ? &(*node)[index] : nullptr;
        } else {
            node = nullptr;
        }
    }
    std::shared_ptr<const Value> child;
    // Aliasing pointer: it refers to the inner node but shares ownership of the whole tree.
    // Nothing is copied, and even a small child snapshot keeps the full tree in memory.
    if (node) child = std::shared_ptr<const Value>(m_value, node);
    return DataSnapshot(Join(m_path, *normal), std::move(child));
}

std::vector<DataSnapshot> DataSnapshot::Children() const {
    std::vector<DataSnapshot> out;
    if (!m_value) return out;
    if (m_value->is_object()) {
        for (auto it = m_value->begin(); it != m_value->end(); ++it) {
            out.emplace_back(Join(m_path, it.key()), std::shared_ptr<const Value>(m_value, &*it));
        }
    } else if (m_value->is_array()) {
        // The index serves as the key, as in "list/0". A null element still gets an entry here,
        // but its snapshot reports that it does not exist.
        for (size_t i = 0; i < m_value->size(); ++i) {
            out.emplace_back(Join(m_path, std::to_string(i)),
                             std::shared_ptr<const Value>(m_value, &(*m_value)[i]));
        }
    }
    return out;
}

DatabaseReference::DatabaseReference(std::weak_ptr<Database> db, std::string path)
    : m_db(std::move(db)) {
    // On failure m_path stays empty, which is also the root's path. Operations must therefore test
    // IsValid before using m_path, or an invalid reference would act on the root.
    if (auto normal = NormalizeDatabasePath(path))
        m_path = std::move(*normal);
    else
        m_error = normal.error().message;
}

std::string DatabaseReference::Key() const {
    const size_t slash = m_path.rfind('/');
    return slash == std::string::npos ? m_path : m_path.substr(slash + 1);
}

DatabaseReference DatabaseReference::Child(std::string_view path) const {
    DatabaseReference child(m_db, Join(m_path, std::string(path)));
    // The parent's path is empty when it is invalid, so the joined path may look valid by itself;
    // copying the error keeps the child invalid too.
    if (!IsValid()) child.m_error = m_error;
    return child;
}

// "a/b/c" gives "a/b", a top-level key gives the root, and the root gives itself.
DatabaseReference DatabaseReference::Parent() const {
    const size_t slash = m_path.rfind('/');
    return DatabaseReference(m_db, slash == std::string::npos ? "" : m_path.substr(0, slash));
}

DatabaseReference DatabaseReference::Root() const {
    return DatabaseReference(m_db, "");
}

Engine::Task<DataSnapshot> DatabaseReference::GetValueAsync() const {
    const auto db = m_db.lock();
    if (!db) return Engine::Task<DataSnapshot>::FromError(kAppDeleted);
    if (!IsValid()) return Engine::Task<DataSnapshot>::FromError("INVALID_PATH", m_error);
    return db->Get(m_path);
}

Engine::Task<void> DatabaseReference::SetValueAsync(const Value& value) const {
    const auto db = m_db.lock();
    if (!db) return Engine::Task<void>::FromError(kAppDeleted);
    if (!IsValid()) return Engine::Task<void>::FromError("INVALID_PATH", m_error);
    if (m_path.empty()) return Engine::Task<void>::FromError("INVALID_PATH", "the root is not set");
    // A single write is an update with one entry. The full path, such as "users/abc", is one flat
    // key and not nested objects.
    Value updates = Value::object();
    updates[m_path] = value;
    return db->Update(updates);
}

Engine::Task<void> DatabaseReference::UpdateChildrenAsync(const Value& updates) const {
    const auto db = m_db.lock();
    if (!db) return Engine::Task<void>::FromError(kAppDeleted);
    if (!IsValid()) return Engine::Task<void>::FromError("INVALID_PATH", m_error);
    if (!updates.is_object()) {
        return Engine::Task<void>::FromError("INVALID_ARGUMENT", "updates must be a map");
    }
    // Keys are made absolute before anything is sent: under "users", the key "/abc/name/" becomes
    // "users/abc/name". One bad key fails the whole call, so no part of the update is written.
    Value absolute = Value::object();
    for (auto it = updates.begin(); it != updates.end(); ++it) {
        const auto key = NormalizeDatabasePath(it.key());
        if (!key) return Engine::Task<void>::FromError(key.error());
        const std::string full = Join(m_path, *key);
        // Happens only when this node is the root and the key is empty or just slashes.
        if (full.empty()) {
            return Engine::Task<void>::FromError("INVALID_PATH", "the root is not set");
        }
        absolute[full] = it.value();
    }
    // An empty map succeeds at once, without a call to the database.
    if (absolute.empty()) return Engine::Task<void>::FromResult();
    return db->Update(absolute);
}

Engine::Task<void> DatabaseReference::RemoveValueAsync() const {
    const auto db = m_db.lock();
    if (!db) return Engine::Task<void>::FromError(kAppDeleted);
    if (!IsValid()) return Engine::Task<void>::FromError("INVALID_PATH", m_error);
    if (m_path.empty())
        return Engine::Task<void>::FromError("INVALID_PATH", "the root is not removed");
    return db->Remove(m_path);
}

ListenerId DatabaseReference::AddValueChanged(ValueChangedHandler handler) const {
    const auto db = m_db.lock();
    if (db && IsValid()) return db->Listen(m_path, std::move(handler));
    // Told like any refused listener: once, on the main thread.
    ValueChangedArgs args;
    args.snapshot = DataSnapshot(m_path, nullptr);
    args.error = db ? DatabaseError{"INVALID_PATH", m_error}
                    : DatabaseError{"APP_DELETED", "the backend app no longer exists"};
    // The refusal goes through the queue instead of calling the handler from inside this method;
    // the posted function owns both the handler and its arguments.
    if (auto queue = Engine::MainThreadQueue::Current()) {
        queue->Post([handler = std::move(handler), args] { handler(args); });
    }
    // Id 0 stands for no listener, and RemoveValueChanged ignores it, so callers may pass back
    // whatever they received.
    return ListenerId{0};
}

void DatabaseReference::RemoveValueChanged(ListenerId id) const {
    if (const auto db = m_db.lock(); db && id.value != 0) db->Unlisten(id);
}

OnDisconnect DatabaseReference::GetOnDisconnect() const {
    // The error travels with the path, because an invalid reference has an empty path that would
    // otherwise read as the root.
    return OnDisconnect(m_db, m_path, m_error);
}

OnDisconnect::OnDisconnect(std::weak_ptr<Database> db, std::string path, std::string error)
    : m_db(std::move(db)), m_path(std::move(path)), m_error(std::move(error)) {}

Engine::Task<void> OnDisconnect::SetValueAsync(const Value& value) const {
    const auto db = m_db.lock();
    if (!db) return Engine::Task<void>::FromError(kAppDeleted);
    if (!m_error.empty()) return Engine::Task<void>::FromError("INVALID_PATH", m_error);
    // The pointer refers to the caller's value, so it is sure to be valid only during this call.
    return db->ArmOnDisconnect(m_path, "set", &value);
}

Engine::Task<void> OnDisconnect::UpdateChildrenAsync(const Value& updates) const {
    const auto db = m_db.lock();
    if (!db) return Engine::Task<void>::FromError(kAppDeleted);
    if (!m_error.empty()) return Engine::Task<void>::FromError("INVALID_PATH", m_error);
    if (!updates.is_object()) {
        return Engine::Task<void>::FromError("INVALID_ARGUMENT", "updates must be a map");
    }
    return db->ArmOnDisconnect(m_path, "update", &updates);
}

Engine::Task<void> OnDisconnect::RemoveValueAsync() const {
    const auto db = m_db.lock();
    if (!db) return Engine::Task<void>::FromError(kAppDeleted);
    if (!m_error.empty()) return Engine::Task<void>::FromError("INVALID_PATH", m_error);
    // A removal carries no value, hence the null pointer; implementations of ArmOnDisconnect must
    // accept it for this operation.
    return db->ArmOnDisconnect(m_path, "remove", nullptr);
}

Engine::Task<void> OnDisconnect::Cancel() const {
    const auto db = m_db.lock();
    if (!db) return Engine::Task<void>::FromError(kAppDeleted);
    if (!m_error.empty()) return Engine::Task<void>::FromError("INVALID_PATH", m_error);
    return db->CancelOnDisconnect(m_path);
}

}  // namespace Vantor::Backend
