#pragma once
// The LiveOps documents as records: the inbox index, posts, placements, placement counters and the
// built-in games table. Plain values; readers and writers live in DocumentReaders.h.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Vantor::Dadadez::Messaging {

struct Condition {
    enum class Type {
        none = 0,
        cooldown = 1,
        cooldown_times_triggered = 2,
        cooldown_times_triggered_boot = 3,
        cooldown_boot = 4,
        cooldown_first_trigger = 5,
        compare_greater_equal = 6,
        compare_range = 7,
        compare_any = 8,
        compare_none = 9,
    };
    enum class CooldownType { none = 0, local = 1, global = 2 };
    enum class Value { none = 0, played_day = 1, game = 2, random_percentile = 3 };

    std::optional<int> constant_int;
    std::optional<int> constant1_int;
    std::string constant_string;
    Type type = Type::none;
    Value value = Value::none;
    CooldownType cooldown_type = CooldownType::none;
};

enum class AppVersionFilterMode { GreaterOrEqual = 0, Less = 1 };

struct RichInboxIndexEntry {
    std::string group;
    int version = 0;
    std::string status;
    std::string filename;
    std::string fullUri;  // derived when the index is parsed for a fetch; never read
};

struct ConditionalValue {
    RichInboxIndexEntry post;
    std::vector<Condition> conditions;
};

struct ConditionalPosts {
    std::vector<ConditionalValue> conditionalValues;
};

struct RichInboxIndex {
    int indexVersion = 0;
    std::string baseUrl;
    std::optional<std::vector<RichInboxIndexEntry>> posts;
    std::optional<std::vector<ConditionalPosts>> posts2;
};

class IRichInboxPostBlock;
struct RichInboxPost;

struct PostTranslation {
    std::string languageCode;
    std::string languageName;
    std::string subject;
    std::string body;
    std::vector<std::string> imageUrls;
    bool handleOpenUrl = true;

    // The body's blocks, cut on first use and then kept.
    const std::vector<std::shared_ptr<IRichInboxPostBlock>>& Blocks() const;
    const std::function<void(const std::string& url)>& OnButtonClick() const {
        return m_onButtonClick;
    }
    void SetOnButtonClick(std::function<void(const std::string& url)> callback) {
        m_onButtonClick = std::move(callback);
    }

  private:
    std::function<void(const std::string& url)> m_onButtonClick;
    mutable std::optional<std::vector<std::shared_ptr<IRichInboxPostBlock>>> m_parsedBlocks;
};

struct RichInboxPost {
    static constexpr const char* TagFeaturePost = "Feature";
    // The studio's titles: short id, Android package and iOS scheme of each.
    static const char* const gamesJson;

    std::string id;
    std::string sourceUrl;
    std::string group;
    int version = 0;
    std::string status;
    std::string title;
    bool isRead = false;
    int createdOn = 0;
    int updatedOn = 0;
    int startDatetime = 0;
    int endDatetime = 0;
    int sortOrder = 0;
    std::string thumbnailUrl;
    std::vector<std::string> platforms;
    std::vector<std::string> categories;
    std::string gameVersion;
    std::string rating;
    bool isFilteredByCountries = false;
    std::vector<std::string> filteringCountries;
    bool isFilteredByLanguages = false;
    std::vector<PostTranslation> translations;

    // The exact match, else the last "en", else the first; null without translations.
    const PostTranslation* GetTranslation(const std::string& languageCode) const;
    PostTranslation* GetTranslation(const std::string& languageCode);
};

struct Content {
    std::string url;
    std::string click_url;
    std::string type;
};

struct Placement {
    std::string id;
    std::vector<Condition> conditions;
    std::vector<Content> content;
};

struct ZADPlacement {
    int version = 0;
    std::vector<Placement> placements;
};

struct PlacementInstance {
    std::vector<Placement> placements;
    int timesShownDaily = 0;
    int timeStampLastShown = 0;
    int timeStampFirstTriggered = 0;
    int timesTriggeredDaily = 0;
    int timesTriggeredCooldown = 0;
};

struct GameInfo {
    std::string id;
    std::string android;
    std::string ios;
};

// The read-mark id of an entry: its file name with every ".json" removed.
std::string PostIdOf(const RichInboxIndexEntry& entry);

}  // namespace Vantor::Dadadez::Messaging
