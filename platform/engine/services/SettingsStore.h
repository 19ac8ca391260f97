#pragma once
// The settings store: small typed key-value state (integers, floats, strings) kept in one file.
//
// Threading: every method may be called from any thread; one lock guards the values and another
// serialises saves, so a Save() never interleaves with another Save() of the same store.
// Ordering: changes live in memory until Save(). Save() writes a temporary file beside the real
// one, flushes and syncs it, then renames it over the real file, so a crash at any moment leaves
// either the old file or the new one on disk, never a broken one.
// Lifetime: a file that cannot be read or parsed at load is reported with Log::Error, moved aside
// under a ".corrupt" name (never overwritten) and the store starts empty.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace Vantor::Engine {

class SettingsStore {
  public:
    enum class LoadState { Missing, Loaded, CorruptKeptAside, CorruptNotMoved };
    // Where a save may be cut short in tests, as if the process died at that point.
    enum class CrashPoint { None, AfterTempWrite };

    // Loads `file` at once; a missing file gives an empty store.
    explicit SettingsStore(std::filesystem::path file);
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // A key stored with another type answers the default, as the platform stores do.
    int GetInt(std::string_view key, int defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;

    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);

    // Writes every value to disk atomically; false (with Log::Error) when the file was not
    // replaced.
    bool Save();

    const std::filesystem::path& File() const { return m_file; }
    LoadState LastLoadState() const { return m_loadState; }
    // Where a corrupt file was moved at load; empty when none was.
    const std::filesystem::path& KeptAsidePath() const { return m_keptAside; }

    void SetCrashPointForTesting(CrashPoint point);

    static std::filesystem::path TempPathFor(const std::filesystem::path& file);

  private:
    using Value = std::variant<int, float, std::string>;
    using Map = std::map<std::string, Value, std::less<>>;

    void Load();
    void KeepCorruptFileAside(const std::string& reason);
    std::optional<Value> Find(std::string_view key) const;
    void Set(std::string_view key, Value value);

    std::filesystem::path m_file;
    mutable std::mutex m_mutex;
    Map m_values;
    std::mutex m_saveMutex;
    LoadState m_loadState = LoadState::Missing;
    std::filesystem::path m_keptAside;
    CrashPoint m_crashPoint = CrashPoint::None;
};

}  // namespace Vantor::Engine
