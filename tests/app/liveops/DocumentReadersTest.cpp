// The LiveOps documents: the strict post reader and writer, the general readers of the index,
// placements and counters, and the built-in games table.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "app/liveops/DocumentReaders.h"

namespace Vantor::Dadadez::Messaging {
namespace {

// Feeds JSON text to the document readers and checks either the typed values or the code and
// message of the error. The post tests start from this one complete document, and WithKey and
// WithoutKey edit its text so that a case departs from a good post in one place. A reader returns
// a value or an error, so success is asserted before the result is dereferenced. The index and
// placement tests use documents of their own, and the last ones check the built-in games table and
// the sample content on disk under VANTOR_CONTENT_DIR.
const char* kPost = R"({
  "id": "p1", "sourceUrl": "", "group": "g", "version": 2, "status": "live", "title": "T",
  "isRead": false, "createdOn": 1, "updatedOn": 2, "startDatetime": 10, "endDatetime": 20,
  "sortOrder": 5, "thumbnailUrl": "http://x/t.png", "platforms": ["Android"],
  "categories": ["Feature"], "gameVersion": ">=1.0", "rating": "all",
  "isFilteredByCountries": true, "filteringCountries": ["fr"], "isFilteredByLanguages": false,
  "translations": [{"languageCode": "en", "languageName": "English", "subject": "S",
                    "body": "<p>B</p>", "imageUrls": ["http://x/i.png"]}]
})";

// The value is inserted as raw JSON, so strings bring their own quotes, and a value may even
// smuggle in further keys after a comma. The key must occur in kPost followed by a colon and one
// space, as the search is purely textual.
std::string WithKey(const std::string& key, const std::string& value) {
    // Replaces the value of `key` in kPost (first occurrence), keeping the rest.
    std::string text = kPost;
    const std::string needle = "\"" + key + "\": ";
    const size_t at = text.find(needle);
    EXPECT_NE(at, std::string::npos) << key;
    const size_t start = at + needle.size();
    // Looks for the end of the old value: the first comma or closing bracket outside strings and
    // nested brackets. For platforms, "[" raises the depth to 1, "]" brings it back to 0, and the
    // comma after it ends the value.
    size_t end = start;
    int depth = 0;
    bool inString = false;
    for (; end < text.size(); ++end) {
        const char c = text[end];
        if (inString) {
            // A quote ends the string without a look at backslashes, which is enough because kPost
            // has no escaped quotes.
            if (c == '"') inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            ++depth;
        else if (c == ']' || c == '}') {
            // A closing bracket at depth 0 belongs to the object around the key, so the value of
            // the last key ends here and not at a comma.
            if (depth == 0) break;
            --depth;
        } else if (c == ',' && depth == 0)
            break;
    }
    return text.substr(0, start) + value + text.substr(end);
}

// First sets the value to 0, so that the text to cut has a known length, then removes it with
// exactly one comma to keep the JSON valid. For "id" that is the comma after it; for
// "translations", the last key, it is the one before.
std::string WithoutKey(const std::string& key) {
    std::string text = WithKey(key, "0");
    const std::string needle = "\"" + key + "\": 0";
    const size_t at = text.find(needle);
    size_t start = at;
    size_t end = at + needle.size();
    if (text[end] == ',')
        ++end;
    else
        start = text.rfind(',', at);  // the last key: drop the comma before it
    return text.substr(0, start) + text.substr(end);
}

// Checks a sample of fields by value, then relies on the written text for the rest.
TEST(PostReader, ReadsEveryFieldAndWritesThemBackInOrder) {
    const auto read = ReadPost(kPost);
    ASSERT_TRUE(read.has_value()) << read.error().message;
    const RichInboxPost& p = *read;
    EXPECT_EQ(p.id, "p1");
    EXPECT_EQ(p.version, 2);
    EXPECT_EQ(p.startDatetime, 10);
    EXPECT_EQ(p.platforms, std::vector<std::string>{"Android"});
    ASSERT_EQ(p.translations.size(), 1u);
    EXPECT_EQ(p.translations[0].body, "<p>B</p>");
    EXPECT_TRUE(p.translations[0].handleOpenUrl);  // a new translation opens its links

    const std::string written = WritePost(p);
    // The key order the writer must keep, which is also the order in kPost.
    const char* order[] = {"id",
                           "sourceUrl",
                           "group",
                           "version",
                           "status",
                           "title",
                           "isRead",
                           "createdOn",
                           "updatedOn",
                           "startDatetime",
                           "endDatetime",
                           "sortOrder",
                           "thumbnailUrl",
                           "platforms",
                           "categories",
                           "gameVersion",
                           "rating",
                           "isFilteredByCountries",
                           "filteringCountries",
                           "isFilteredByLanguages",
                           "translations"};
    size_t last = 0;
    for (const char* key : order) {
        // Searches from the start each time, not from the previous hit, so a key written too early
        // is found at its early place and fails the check below. The quotes and colon keep a value
        // with the same text from matching.
        const size_t at = written.find("\"" + std::string(key) + "\":");
        ASSERT_NE(at, std::string::npos) << key;
        // The added 1 lets the first key pass even at offset 0, as last starts at 0.
        EXPECT_GT(at + 1, last) << key << " out of order";
        last = at;
    }
    const auto again = ReadPost(written);
    ASSERT_TRUE(again.has_value()) << again.error().message;
    // Comparing the text of a second round trip also covers the fields that have no check of their
    // own above.
    EXPECT_EQ(WritePost(*again), written);
}

// A missing key is no error for the post reader: the field keeps its default, and judging whether
// the post is complete is left to others.
TEST(PostReader, EachMissingKeyLeavesItsDefault) {
    struct Case {
        const char* key;
        std::function<bool(const RichInboxPost&)> isDefault;
    };
    const Case cases[] = {
        {"id", [](const RichInboxPost& p) { return p.id.empty(); }},
        {"group", [](const RichInboxPost& p) { return p.group.empty(); }},
        {"version", [](const RichInboxPost& p) { return p.version == 0; }},
        {"status", [](const RichInboxPost& p) { return p.status.empty(); }},
        {"startDatetime", [](const RichInboxPost& p) { return p.startDatetime == 0; }},
        {"endDatetime", [](const RichInboxPost& p) { return p.endDatetime == 0; }},
        {"sortOrder", [](const RichInboxPost& p) { return p.sortOrder == 0; }},
        {"platforms", [](const RichInboxPost& p) { return p.platforms.empty(); }},
        {"isFilteredByCountries", [](const RichInboxPost& p) { return !p.isFilteredByCountries; }},
        {"translations", [](const RichInboxPost& p) { return p.translations.empty(); }},
    };
    for (const auto& c : cases) {
        // Starting from a full post means the other keys hold real values, so just the removed one
        // should show its default.
        const auto read = ReadPost(WithoutKey(c.key));
        ASSERT_TRUE(read.has_value()) << c.key << ": " << read.error().message;
        EXPECT_TRUE(c.isDefault(*read)) << c.key;
    }
}

// The reader does not convert between types, and its message gives the path to the faulty value,
// with array indexes, such as translations[0].body.
TEST(PostReader, WrongTypesAreRefusedNamingThePlace) {
    struct Case {
        const char* key;
        const char* value;
        const char* place;
    };
    // Neither the string "2" nor 2.5 is accepted as an integer, and 1 is not accepted as true.
    // 4294967296 is 2^32, a valid JSON integer that does not fit the field, so it gets a message
    // of its own. A null is refused for a string rather than read as missing.
    const Case cases[] = {
        {"version", "\"2\"", "version: expected an integer"},
        {"version", "2.5", "version: expected an integer"},
        {"version", "4294967296", "version: integer out of range"},
        {"status", "7", "status: expected a string"},
        {"isRead", "1", "isRead: expected a boolean"},
        {"platforms", "\"Android\"", "platforms: expected an array"},
        {"categories", "[1]", "categories[0]: expected a string"},
        {"translations", "[{\"body\": 3}]", "translations[0].body: expected a string"},
        {"translations", "[7]", "translations[0]: expected an object"},
        {"title", "null", "title: expected a string"},
    };
    for (const auto& c : cases) {
        const auto read = ReadPost(WithKey(c.key, c.value));
        ASSERT_FALSE(read.has_value()) << c.key << "=" << c.value;
        EXPECT_EQ(read.error().code, "CORRUPT");
        // Looks for the place within the message, so the reader may add text around it.
        EXPECT_NE(read.error().message.find(c.place), std::string::npos) << read.error().message;
    }
    // The explicit length of 12 keeps the zero byte and what follows it in the last string.
    // Without it the string would end after "{}", an object with no keys, and the trailing data
    // would go untested.
    const std::vector<std::string> notPosts{
        "", "[]", "{", "\"post\"", "{\"id\": \"a\"} trailing", std::string("{}\0{\"id\": 1}", 12)};
    for (const std::string& text : notPosts) {
        const auto read = ReadPost(text);
        ASSERT_FALSE(read.has_value()) << text;
        EXPECT_FALSE(read.error().message.empty()) << text;
    }
}

TEST(PostReader, UnknownKeysAndOtherCapitalsAreIgnored) {
    // The inserted value carries two more keys, so the text reads startDatetime 10, then
    // StartDatetime 99, then extra. The result must stay 10, which shows that post keys match by
    // exact capitals.
    const auto read =
        ReadPost(WithKey("startDatetime", "10, \"StartDatetime\": 99, \"extra\": {}"));
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(read->startDatetime, 10);
    // None of the keys here is known, yet the document is still read and startDatetime stays 0.
    const auto capital = ReadPost(R"({"StartDatetime": 99, "surprise": [1, 2]})");
    ASSERT_TRUE(capital.has_value());
    EXPECT_EQ(capital->startDatetime, 0);  // which makes the post incomplete
}

// The index follows looser rules than a post: keys and enumeration names match in other capitals,
// enumerations may be given as numbers, and a null leaves an optional value empty.
TEST(IndexReader, GeneralRulesForKeysEnumerationsAndNulls) {
    // "IndexVersion" and "baseurl" must fill indexVersion and baseUrl. The three conditions give a
    // type by name, by number and by a number that has no name.
    const auto read = ReadIndex(R"({
      "IndexVersion": 4, "baseurl": "a/", "posts": [{"filename": "p1.json", "version": 3}],
      "posts2": [{"conditionalValues": [{"post": {"filename": "c.json"}, "conditions": [
          {"type": "cooldown", "constant_int": null, "cooldown_type": "GLOBAL"},
          {"type": 1, "value": "random_percentile", "constant_int": 5, "constant1_int": 9},
          {"type": 42}]}]}],
      "unknown": true})");
    ASSERT_TRUE(read.has_value()) << read.error().message;
    const auto& index = *read;
    EXPECT_EQ(index.indexVersion, 4);
    EXPECT_EQ(index.baseUrl, "a/");
    ASSERT_TRUE(index.posts);
    // The id of a post is its file name without the extension: p1.json gives p1.
    EXPECT_EQ(PostIdOf((*index.posts)[0]), "p1");
    const auto& conditions = (*index.posts2)[0].conditionalValues[0].conditions;
    ASSERT_EQ(conditions.size(), 3u);
    EXPECT_EQ(conditions[0].type, Condition::Type::cooldown);
    // Number 1 and the name "cooldown" give the same type.
    EXPECT_EQ(conditions[1].type, Condition::Type::cooldown);
    EXPECT_FALSE(conditions[0].constant_int.has_value());
    EXPECT_EQ(conditions[0].cooldown_type, Condition::CooldownType::global);
    EXPECT_EQ(conditions[1].value, Condition::Value::random_percentile);
    EXPECT_EQ(conditions[1].constant1_int, 9);
    // An unknown number is kept as it is, whereas an unknown name such as "sometimes" below is an
    // error.
    EXPECT_EQ(static_cast<int>(conditions[2].type), 42);  // outside the table: never holds

    struct Bad {
        const char* text;
        const char* place;
    };
    // Loose keys do not mean loose types: "3" is still refused as a version, and the path in the
    // message goes down through nested arrays.
    const Bad bad[] = {
        {R"({"posts": {}})", "posts: expected an array"},
        {R"({"posts": [{"version": "3"}]})", "posts[0].version: expected an integer"},
        {R"({"posts2": [{"conditionalValues": [{"conditions": [{"type": "sometimes"}]}]}]})",
         "posts2[0].conditionalValues[0].conditions[0].type: unknown value"},
        {R"({"baseUrl": 5})", "baseUrl: expected a string"},
    };
    for (const auto& b : bad) {
        const auto r = ReadIndex(b.text);
        ASSERT_FALSE(r.has_value()) << b.text;
        EXPECT_NE(r.error().message.find(b.place), std::string::npos) << r.error().message;
    }
}

// The placements document is only read here, while the counters are written and read back.
TEST(PlacementReaders, DocumentAndCountersRoundTrip) {
    const auto read = ReadPlacements(R"({"version": 2, "placements": [{"id": "hub",
        "conditions": [{"type": "cooldown_times_triggered", "constant_int": 3}],
        "content": [{"url": "http://x/a.html", "click_url": "http://x/c", "type": "inter"}]}]})");
    ASSERT_TRUE(read.has_value()) << read.error().message;
    ASSERT_EQ(read->placements.size(), 1u);
    EXPECT_EQ(read->placements[0].content[0].click_url, "http://x/c");

    // The counters all differ, so two fields swapped between writer and reader would show.
    PlacementInstance instance;
    instance.placements = read->placements;
    instance.timesShownDaily = 3;
    instance.timeStampLastShown = 1000;
    instance.timeStampFirstTriggered = 900;
    instance.timesTriggeredDaily = 7;
    instance.timesTriggeredCooldown = 2;
    const auto back = ReadPlacementInstance(WritePlacementInstance(instance));
    ASSERT_TRUE(back.has_value()) << back.error().message;
    EXPECT_EQ(back->timesShownDaily, 3);
    EXPECT_EQ(back->timeStampLastShown, 1000);
    EXPECT_EQ(back->timeStampFirstTriggered, 900);
    EXPECT_EQ(back->timesTriggeredDaily, 7);
    EXPECT_EQ(back->timesTriggeredCooldown, 2);
    EXPECT_TRUE(back->placements.empty());  // written, ignored when read back
    // A counter of the wrong type fails the whole read instead of falling back to 0.
    EXPECT_FALSE(ReadPlacementInstance("{\"timesShownDaily\": \"x\"}").has_value());
}

TEST(GamesTable, HoldsTheStudiosTwentyFourTitles) {
    // Reads the table from the text built into RichInboxPost, so no file is needed.
    const auto games = ReadGames(RichInboxPost::gamesJson);
    ASSERT_TRUE(games.has_value()) << games.error().message;
    ASSERT_EQ(games->size(), 24u);
    std::set<std::string> ids;
    for (const auto& g : *games) {
        // Collected in a set, where a duplicate id would vanish and leave fewer than 24 at the
        // check below.
        ids.insert(g.id);
        // The Android entry is a package name, and the iOS entry is a URL scheme that includes its
        // "://".
        EXPECT_TRUE(g.android.starts_with("com.vantor.")) << g.id;
        EXPECT_TRUE(g.ios.ends_with("://")) << g.id;
    }
    EXPECT_EQ(ids.size(), 24u);
    for (const char* id :
         {"vnplus", "skyfarm", "harbor", "snowpeak", "legacyquest", "beachball", "oldtown"})
        EXPECT_TRUE(ids.contains(id)) << id;
}

// The lookup tries the requested language, then English, then the first translation in the list.
TEST(Translations, LookUpFallsBackToTheLastEnglishThenTheFirst) {
    auto translation = [](const char* code) {
        PostTranslation t;
        t.languageCode = code;
        return t;
    };
    RichInboxPost post;
    // French stands first so that an answer of "en" for Spanish can come from the English rule and
    // not from the position.
    for (const char* code : {"fr", "en", "de"}) post.translations.push_back(translation(code));
    EXPECT_EQ(post.GetTranslation("de")->languageCode, "de");
    EXPECT_EQ(post.GetTranslation("es")->languageCode, "en");
    EXPECT_EQ(post.GetTranslation("en")->languageCode, "en");
    post.translations = {translation("fr"), translation("de")};
    // With no English entry, the first translation is used even though nobody asked for French.
    EXPECT_EQ(post.GetTranslation("es")->languageCode, "fr");
    post.translations.clear();
    // Without translations the result is null, so callers must check it before use.
    EXPECT_EQ(post.GetTranslation("es"), nullptr);
}

TEST(SampleContent, EveryPostReadsAndIsCompleteInFourLanguages) {
    const std::filesystem::path dir = std::filesystem::path(VANTOR_CONTENT_DIR) / "liveops";
    std::ifstream indexFile(dir / "index.json");
    std::stringstream indexText;
    indexText << indexFile.rdbuf();
    const auto index = ReadIndex(indexText.str());
    ASSERT_TRUE(index.has_value()) << index.error().message;
    // Gathers the plain posts and those that depend on conditions into one list, so both kinds go
    // through the same checks.
    std::vector<RichInboxIndexEntry> entries = *index->posts;
    for (const auto& group : *index->posts2)
        for (const auto& value : group.conditionalValues) entries.push_back(value.post);
    // Keeps the loop below from passing on an almost empty index.
    ASSERT_GE(entries.size(), 6u);
    for (const auto& entry : entries) {
        // A file that cannot be opened leaves the text empty, which ReadPost refuses, so a missing
        // post fails the assertion below under its file name.
        std::ifstream file(dir / "posts" / entry.filename);
        std::stringstream text;
        text << file.rdbuf();
        const auto post = ReadPost(text.str());
        ASSERT_TRUE(post.has_value()) << entry.filename << ": " << post.error().message;
        // The post and its index entry must agree: the id comes from the file name, and the
        // version is stated in both places.
        EXPECT_EQ(post->id, PostIdOf(entry));
        EXPECT_EQ(post->version, entry.version) << entry.filename;
        // Compared as a whole set, so a missing language fails, and so does an extra one.
        std::set<std::string> languages;
        for (const auto& t : post->translations) languages.insert(t.languageCode);
        // In the codes the app asks for (Spanish for Spain and for Latin America).
        EXPECT_EQ(languages, (std::set<std::string>{"ar", "en", "es-419", "es-es", "fr"}))
            << entry.filename;
    }
    std::ifstream placementsFile(dir / "placements.json");
    std::stringstream placementsText;
    placementsText << placementsFile.rdbuf();
    const auto placements = ReadPlacements(placementsText.str());
    ASSERT_TRUE(placements.has_value()) << placements.error().message;
    // The exact count means that adding or removing a sample placement requires a change here too.
    EXPECT_EQ(placements->placements.size(), 2u);
}

}  // namespace
}  // namespace Vantor::Dadadez::Messaging
