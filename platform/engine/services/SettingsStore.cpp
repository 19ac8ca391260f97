/*
 * Keeps typed settings in memory and stores them as one JSON document. The constructor loads the
 * file, or sets it aside when it cannot be used; setters and deletions change only the map, and
 * nothing reaches the disk until Save(). Two locks divide the work: m_saveMutex lets one save run
 * at a time, while m_mutex guards the map and is held only briefly. Save() takes them in that
 * order, so code holding m_mutex must not wait for m_saveMutex.
 */
#include "platform/engine/services/SettingsStore.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/engine/core/JsonText.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/services/Files.h"

namespace Vantor::Engine {

namespace {

using nlohmann::json;

// Loading demands an exact match of both constants, so changing either one sends the files already
// written down the "kept aside" path.
constexpr std::string_view k_format = "vantor-settings";
constexpr int k_version = 1;

// Non-finite floats have no JSON number form; they travel as these texts.
json FloatToJson(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // A double holds every finite float exactly, so the value survives the trip: 0.1f is written
    // as 0.10000000149011612 and narrows back to the same float.
    return static_cast<double>(value);
}

// Takes any JSON number, so a whole number such as 2 reads as 2.0f. Of the texts, only the three
// that FloatToJson writes are accepted, in that exact spelling.
std::optional<float> FloatFromJson(const json& value) {
    if (value.is_number()) return static_cast<float>(value.get<double>());
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    if (text == "NaN") return std::numeric_limits<float>::quiet_NaN();
    if (text == "Infinity") return std::numeric_limits<float>::infinity();
    if (text == "-Infinity") return -std::numeric_limits<float>::infinity();
    return std::nullopt;
}

// Why a settings file cannot be used, for the log line that keeps it aside.
Unexpected<Failure> Corrupt(std::string reason) {
    return Fail("CORRUPT", std::move(reason));
}

// Each value is an object with a single member whose key is the type, as in "volume": {"float":
// 0.5}. The tag keeps the int 1 and the float 1 apart, which a bare JSON number would not do
// reliably.
template <class Map, class Value>
Expected<void> ParseEntry(const std::string& key, const json& entry, Map& out) {
    if (!entry.is_object() || entry.size() != 1)
        return Corrupt("entry \"" + key + "\" is not a typed value");
    const auto it = entry.begin();
    const std::string& type = it.key();
    const json& value = it.value();
    if (type == "int") {
        if (!value.is_number_integer()) return Corrupt("entry \"" + key + "\" is not an integer");
        // Read at 64 bits first so that the range can be tested before narrowing: 3000000000 is
        // refused instead of turning into -1294967296.
        const auto wide = value.get<int64_t>();
        if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) {
            return Corrupt("entry \"" + key + "\" is out of range");
        }
        out.emplace(key, Value(static_cast<int>(wide)));
    } else if (type == "float") {
        const auto f = FloatFromJson(value);
        if (!f) return Corrupt("entry \"" + key + "\" is not a float");
        out.emplace(key, Value(*f));
    } else if (type == "string") {
        if (!value.is_string()) return Corrupt("entry \"" + key + "\" is not a string");
        out.emplace(key, Value(value.get<std::string>()));
    } else {
        return Corrupt("entry \"" + key + "\" has unknown type \"" + type + "\"");
    }
    return {};
}

// Every key is checked for presence and type before it is read: a file written by
// something else must take the "kept aside" path, never abort the loader.
Expected<void> CheckSchema(const json& doc) {
    if (!doc.is_object()) return Corrupt("is not a settings file");
    const auto format = doc.find("format");
    if (format == doc.end() || !format->is_string() ||
        format->get_ref<const std::string&>() != k_format) {
        return Corrupt("is not a settings file");
    }
    // Tested before the version, so that "unsupported version" is reported only for a document
    // that otherwise has the shape of a settings file.
    const auto values = doc.find("values");
    if (values == doc.end() || !values->is_object()) return Corrupt("is not a settings file");
    const auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_integer() ||
        version->get<int64_t>() != k_version) {
        return Corrupt("has an unsupported version");
    }
    return {};
}

}  // namespace

// A missing or unusable file leaves the store empty, and m_loadState tells which case it was.
SettingsStore::SettingsStore(std::filesystem::path file) : m_file(std::move(file)) {
    Load();
}

// Appends to the whole name, so settings.json gives settings.json.tmp in the same folder, where a
// rename stays within one file system. The name is fixed, which is one reason saves must not
// overlap.
std::filesystem::path SettingsStore::TempPathFor(const std::filesystem::path& file) {
    auto temp = file;
    temp += ".tmp";
    return temp;
}

void SettingsStore::Load() {
    std::error_code ec;
    if (!std::filesystem::exists(m_file, ec)) {
        // The normal state of a first start, so nothing is logged and saving is allowed.
        m_loadState = LoadState::Missing;
        return;
    }
    std::ifstream in(m_file, std::ios::binary);
    if (!in) return KeepCorruptFileAside("cannot be read");
    std::stringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return KeepCorruptFileAside("cannot be read");
    in.close();

    const json doc = ParseJsonText(buffer.str());
    if (doc.is_discarded()) return KeepCorruptFileAside("is not valid JSON");
    if (const auto schema = CheckSchema(doc); !schema)
        return KeepCorruptFileAside(schema.error().message);
    // Entries gather in a local map and are published only when all of them parse: a single bad
    // entry leaves the store empty, never half filled. CheckSchema has already ensured that
    // "values" is there and is an object.
    Map values;
    for (const auto& [key, entry] : doc.at("values").items()) {
        if (const auto read = ParseEntry<Map, Value>(key, entry, values); !read)
            return KeepCorruptFileAside(read.error().message);
    }
    const std::lock_guard lock(m_mutex);
    m_values = std::move(values);
    m_loadState = LoadState::Loaded;
}

// The map stays empty on both paths; they differ in whether Save() may write. Once the file has
// been moved, its old name is free and saving works as usual.
void SettingsStore::KeepCorruptFileAside(const std::string& reason) {
    if (auto aside = Files::MoveAside(m_file, ".corrupt")) {
        m_keptAside = *aside;
        m_loadState = LoadState::CorruptKeptAside;
        Log::Error("Settings file " + m_file.string() + " " + reason + "; kept as " +
                   aside->string() + ", starting with empty settings");
        return;
    }
    // The broken file stays where it is, so saving would destroy it: saves are refused.
    m_loadState = LoadState::CorruptNotMoved;
    Log::Error("Settings file " + m_file.string() + " " + reason +
               " and could not be moved aside; settings will not be saved");
}

// True for a value of any type, so GetInt may still return its default for a key that exists.
bool SettingsStore::HasKey(std::string_view key) const {
    return Find(key).has_value();
}

// Removes the key from memory only; the file keeps it until the next Save(). An unknown key is
// ignored.
void SettingsStore::DeleteKey(std::string_view key) {
    const std::lock_guard lock(m_mutex);
    if (const auto it = m_values.find(key); it != m_values.end()) m_values.erase(it);
}

void SettingsStore::DeleteAll() {
    const std::lock_guard lock(m_mutex);
    m_values.clear();
}

// Returns a copy, which stays valid after the lock is released even if another thread changes or
// deletes the key.
std::optional<SettingsStore::Value> SettingsStore::Find(std::string_view key) const {
    const std::lock_guard lock(m_mutex);
    const auto it = m_values.find(key);
    if (it == m_values.end()) return std::nullopt;
    return it->second;
}

// Replaces the old value together with its type: after SetInt and then SetFloat on one key, GetInt
// returns its default.
void SettingsStore::Set(std::string_view key, Value value) {
    const std::lock_guard lock(m_mutex);
    m_values.insert_or_assign(std::string(key), std::move(value));
}

// The getters never convert between types: a key stored as the float 2.0 gives GetInt's default,
// not 2.
int SettingsStore::GetInt(std::string_view key, int defaultValue) const {
    const auto value = Find(key);
    return value && std::holds_alternative<int>(*value) ? std::get<int>(*value) : defaultValue;
}

float SettingsStore::GetFloat(std::string_view key, float defaultValue) const {
    const auto value = Find(key);
    return value && std::holds_alternative<float>(*value) ? std::get<float>(*value) : defaultValue;
}

std::string SettingsStore::GetString(std::string_view key, std::string_view defaultValue) const {
    const auto value = Find(key);
    return value && std::holds_alternative<std::string>(*value) ? std::get<std::string>(*value)
                                                                : std::string(defaultValue);
}

void SettingsStore::SetInt(std::string_view key, int value) {
    Set(key, value);
}
void SettingsStore::SetFloat(std::string_view key, float value) {
    Set(key, value);
}
void SettingsStore::SetString(std::string_view key, std::string_view value) {
    // The store needs its own copy of the text, since the caller's view may not outlive the call.
    Set(key, std::string(value));
}

void SettingsStore::SetCrashPointForTesting(CrashPoint point) {
    // Save() reads m_crashPoint under this same lock, so the setting cannot change in the middle
    // of a save.
    const std::lock_guard lock(m_saveMutex);
    m_crashPoint = point;
}

namespace {

// Writes the form that CheckSchema and ParseEntry read back; a new value type needs a branch both
// here and there.
std::string Serialise(
    const std::map<std::string, std::variant<int, float, std::string>, std::less<>>& values) {
    json doc = {{"format", k_format}, {"version", k_version}, {"values", json::object()}};
    auto& out = doc["values"];
    for (const auto& [key, value] : values) {
        if (const auto* i = std::get_if<int>(&value)) {
            // The double braces make an object, {"int": 5}; single braces would make the array
            // ["int", 5], which ParseEntry refuses.
            out[key] = {{"int", *i}};
        } else if (const auto* f = std::get_if<float>(&value)) {
            out[key] = {{"float", FloatToJson(*f)}};
        } else {
            out[key] = {{"string", std::get<std::string>(value)}};
        }
    }
    try {
        // By default dump() throws on text that is not valid UTF-8; the handler then writes the
        // document again with replacements, so one bad string does not block the save.
        return doc.dump(1, '\t');
    } catch (const json::type_error&) {
        // Text that is not UTF-8 cannot be written as JSON; its bad bytes become U+FFFD.
        Log::Warning("Settings: a key or value is not valid UTF-8; invalid bytes were replaced");
        return doc.dump(1, '\t', false, json::error_handler_t::replace);
    }
}

}  // namespace

bool SettingsStore::Save() {
    const std::lock_guard saveLock(m_saveMutex);
    if (m_loadState == LoadState::CorruptNotMoved) {
        Log::Error("Settings: not saving over the unreadable file " + m_file.string());
        return false;
    }
    Map snapshot;
    {
        // Only the copy is made under m_mutex, so reads and changes need not wait for the disk. A
        // change made after this point goes into the next save.
        const std::lock_guard lock(m_mutex);
        snapshot = m_values;
    }
    const std::string text = Serialise(snapshot);
    const auto written =
        Files::WriteFileAtomic(m_file, text,
                               {.mode = 0600,
                                .folderMode = 0,
                                .tempPath = TempPathFor(m_file),
                                .stopBeforeRename = m_crashPoint == CrashPoint::AfterTempWrite});
    // A stop requested by a test is an expected failure: it is not logged, but Save() still
    // returns false.
    if (!written && m_crashPoint != CrashPoint::AfterTempWrite)
        Log::Error("Settings: " + written.error().message);
    return written.has_value();
}

}  // namespace Vantor::Engine
