/*
 * Turns JSON text into records and records back into JSON text. A public reader hands its text and
 * a build function to Guard, which parses the text, runs the function on the tree and turns a
 * thrown error into a ReadResult. The build functions wrap each JSON object in an ObjectReader,
 * which finds keys, checks types and knows its own path; they pass that path down to nested items
 * so an error can name its place. The writers fill an ordered tree, so keys come out in the order
 * they are assigned. Nothing is shared between calls.
 */
#include "app/liveops/DocumentReaders.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <limits>

namespace Vantor::Dadadez::Messaging {
namespace {

using Json = nlohmann::ordered_json;

// Thrown inside this file only; every public function turns it into a ReadResult error.
struct ReadError {
    // The finished text, which Guard copies to the result as it stands.
    std::string message;
};

// The size check comes first because std::equal is given no end for b. The casts are needed
// because tolower is undefined for negative char values, which UTF-8 bytes can be.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// An empty path is the document root, so "posts" stays "posts", while "translations[1]" and "body"
// give "translations[1].body".
std::string Join(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}

// Being noreturn lets ToInt end in a call to it without a return value. A root that is a list
// where an object is needed gives "document: expected an object, found array".
[[noreturn]] void Fail(const std::string& path, std::string_view expected, const Json& value) {
    throw ReadError{(path.empty() ? std::string("document") : path) + ": expected " +
                    std::string(expected) + ", found " + value.type_name()};
}

// One object being read, with its place in the document for error texts.
class ObjectReader {
  public:
    // Keeps a reference to the object, so the parsed tree must outlive the reader. The check names
    // m_path because path has already been moved from.
    ObjectReader(const Json& object, std::string path, bool strict)
        : m_object(object), m_path(std::move(path)), m_strict(strict) {
        if (!object.is_object()) Fail(m_path, "an object", object);
    }

    // The exact match goes first so that a key with the right case wins over one that differs only
    // in case, wherever they stand. Failing that, the general reader takes the first match in
    // document order. The pointer leads into the tree and lives as long as it does.
    const Json* Find(std::string_view key) const {
        if (const auto it = m_object.find(std::string(key)); it != m_object.end()) return &*it;
        if (m_strict) return nullptr;
        for (auto it = m_object.begin(); it != m_object.end(); ++it)
            if (EqualsIgnoringCase(it.key(), key)) return &*it;
        return nullptr;
    }
    std::string PathOf(std::string_view key) const { return Join(m_path, key); }
    bool Strict() const { return m_strict; }

    // Absent (or, for the general reader, null) leaves the default.
    const Json* Value(std::string_view key) const {
        const Json* value = Find(key);
        if (!value) return nullptr;
        // A strict reader passes the null on, and the typed Read that asked for it then refuses it
        // as the wrong type.
        if (value->is_null() && !m_strict) return nullptr;
        return value;
    }

    // The field is assigned only after ToInt has accepted the value, so a failure leaves it as it
    // was.
    void Read(std::string_view key, int& out) const {
        if (const Json* v = Value(key)) out = ToInt(*v, PathOf(key));
    }
    // Goes to Find and not Value because null means something here: it clears the field, where an
    // absent key leaves it alone. Only the strict reader refuses null.
    void Read(std::string_view key, std::optional<int>& out) const {
        const Json* v = Find(key);
        if (!v) return;
        if (v->is_null()) {
            if (m_strict) Fail(PathOf(key), "an integer", *v);
            out.reset();
            return;
        }
        out = ToInt(*v, PathOf(key));
    }
    void Read(std::string_view key, bool& out) const {
        if (const Json* v = Value(key)) {
            if (!v->is_boolean()) Fail(PathOf(key), "a boolean", *v);
            out = v->get<bool>();
        }
    }
    void Read(std::string_view key, std::string& out) const {
        if (const Json* v = Value(key)) {
            if (!v->is_string()) Fail(PathOf(key), "a string", *v);
            out = v->get<std::string>();
        }
    }
    // The leniency for null covers the list itself, not its items: a null list keeps the default,
    // but ["a", null] fails at item [1] in both modes.
    void Read(std::string_view key, std::vector<std::string>& out) const {
        ReadArray(key, out, [](const Json& item, const std::string& path) {
            if (!item.is_string()) Fail(path, "a string", item);
            return item.get<std::string>();
        });
    }
    // Items gather in a local list that replaces out only once the last one has been read, so a
    // bad item leaves out unchanged. An empty array does replace it, with an empty list. Each item
    // gets its index in its path, such as "posts[2]".
    template <class T, class ReadItem>
    void ReadArray(std::string_view key, std::vector<T>& out, ReadItem readItem) const {
        const Json* v = Value(key);
        if (!v) return;
        if (!v->is_array()) Fail(PathOf(key), "an array", *v);
        std::vector<T> items;
        items.reserve(v->size());
        for (size_t i = 0; i < v->size(); ++i)
            items.push_back(readItem((*v)[i], PathOf(key) + "[" + std::to_string(i) + "]"));
        out = std::move(items);
    }
    // The position of a name in the list becomes the enum value, so names must follow the enum's
    // numbering from 0 without gaps. With {"none", "local", "global"}, "Global" gives 2, and so
    // does the number 2.
    template <class E>
    void ReadEnum(std::string_view key, E& out, std::initializer_list<const char*> names) const {
        const Json* v = Value(key);
        if (!v) return;
        if (v->is_string()) {
            const auto text = v->get<std::string>();
            int index = 0;
            for (const char* name : names) {
                if (EqualsIgnoringCase(text, name)) {
                    out = static_cast<E>(index);
                    return;
                }
                ++index;
            }
            // An unknown name fails the whole document; it does not fall back to the default.
            throw ReadError{PathOf(key) + ": unknown value \"" + text + "\""};
        }
        out = static_cast<E>(ToInt(*v, PathOf(key)));
    }

  private:
    // Accepts integers only: 5.0 is stored as a floating-point number and is refused, as is the
    // string "5".
    static int ToInt(const Json& v, const std::string& path) {
        // This test is true for signed and unsigned values alike. The parser stores non-negative
        // integers as unsigned, so the two kinds need separate range checks.
        if (v.is_number_integer()) {
            if (v.is_number_unsigned()) {
                const auto n = v.get<uint64_t>();
                // Compared as 64-bit unsigned before narrowing, so 2147483648 is refused and does
                // not wrap to a negative int.
                if (n > static_cast<uint64_t>(std::numeric_limits<int>::max()))
                    throw ReadError{path + ": integer out of range"};
                return static_cast<int>(n);
            }
            // Negative integers from parsed text arrive here, and the lower limit matters for
            // them: -2147483649 is refused.
            const auto n = v.get<int64_t>();
            if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
                throw ReadError{path + ": integer out of range"};
            return static_cast<int>(n);
        }
        Fail(path, "an integer", v);
    }

    const Json& m_object;
    std::string m_path;
    bool m_strict;
};

Json ParseText(std::string_view text) {
    // The JSON reader would take a NUL byte for the end of the text and accept what came
    // before it; a raw NUL is never valid JSON, so it refuses the document.
    if (const size_t at = text.find('\0'); at != std::string_view::npos)
        throw ReadError{"a NUL byte at offset " + std::to_string(at)};
    try {
        // Takes the text up to its end, so anything but white space after the first value is an
        // error. So is empty text.
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        throw ReadError{e.what()};
    }
}

// T is named by the caller and Read is deduced. The tree is a temporary that lives only until read
// returns, so a record must copy what it needs and keep no pointer into it. The value is set only
// when read has finished, which is why one bad field yields no record at all. Exceptions of other
// types, such as a failed allocation, pass through to the caller.
template <class T, class Read>
ReadResult<T> Guard(std::string_view text, Read read) {
    ReadResult<T> result;
    try {
        result.value = read(ParseText(text));
    } catch (const ReadError& e) {
        result.value.reset();
        result.error = e.message;
    } catch (const Json::exception& e) {
        result.value.reset();
        result.error = e.what();
    }
    return result;
}

// Used for the conditions of placements and of conditional posts alike. The order of each name
// list is part of the format, since ConditionToJson writes the same values as numbers; a name
// added in the middle would shift the ones after it.
Condition ReadCondition(const Json& json, const std::string& path) {
    const ObjectReader r(json, path, false);
    Condition c;
    r.Read("constant_int", c.constant_int);
    r.Read("constant1_int", c.constant1_int);
    r.Read("constant_string", c.constant_string);
    r.ReadEnum("type", c.type,
               {"none", "cooldown", "cooldown_times_triggered", "cooldown_times_triggered_boot",
                "cooldown_boot", "cooldown_first_trigger", "compare_greater_equal", "compare_range",
                "compare_any", "compare_none"});
    r.ReadEnum("value", c.value, {"none", "played_day", "game", "random_percentile"});
    r.ReadEnum("cooldown_type", c.cooldown_type, {"none", "local", "global"});
    return c;
}

// Takes the owner's reader and not its JSON, so that paths continue from the owner, as in
// "placements[0].conditions[1].type". An absent or null list gives an empty one.
std::vector<Condition> ReadConditions(const ObjectReader& r) {
    std::vector<Condition> conditions;
    r.ReadArray("conditions", conditions, ReadCondition);
    return conditions;
}

// Serves both the items of "posts" and the single "post" inside a conditional value.
RichInboxIndexEntry ReadEntry(const Json& json, const std::string& path) {
    const ObjectReader r(json, path, false);
    RichInboxIndexEntry e;
    r.Read("group", e.group);
    r.Read("version", e.version);
    r.Read("status", e.status);
    r.Read("filename", e.filename);
    return e;
}

RichInboxIndex ReadIndexObject(const Json& json) {
    const ObjectReader r(json, "", false);
    RichInboxIndex index;
    r.Read("indexVersion", index.indexVersion);
    r.Read("baseUrl", index.baseUrl);
    // Creates the list only when the key holds something, so a caller can tell an empty "posts"
    // array from an absent or null one. The same goes for "posts2" below.
    if (r.Value("posts")) {
        index.posts.emplace();
        r.ReadArray("posts", *index.posts, ReadEntry);
    }
    if (r.Value("posts2")) {
        index.posts2.emplace();
        // Three levels are read here: groups, their conditional values, and the post and
        // conditions of each value. An error deep inside reads like
        // "posts2[0].conditionalValues[1].post.version: expected ...".
        r.ReadArray("posts2", *index.posts2, [](const Json& group, const std::string& path) {
            const ObjectReader g(group, path, false);
            ConditionalPosts posts;
            g.ReadArray("conditionalValues", posts.conditionalValues,
                        [](const Json& value, const std::string& valuePath) {
                            const ObjectReader v(value, valuePath, false);
                            ConditionalValue cv;
                            // Without a "post" the entry keeps its default and the conditions are
                            // still read.
                            if (const Json* post = v.Value("post"))
                                cv.post = ReadEntry(*post, v.PathOf("post"));
                            cv.conditions = ReadConditions(v);
                            return cv;
                        });
            return posts;
        });
    }
    return index;
}

// Conditions and content are independent lists, and either may be missing.
Placement ReadPlacement(const Json& json, const std::string& path) {
    const ObjectReader r(json, path, false);
    Placement p;
    r.Read("id", p.id);
    p.conditions = ReadConditions(r);
    r.ReadArray("content", p.content, [](const Json& item, const std::string& itemPath) {
        const ObjectReader c(item, itemPath, false);
        Content content;
        c.Read("url", content.url);
        c.Read("click_url", content.click_url);
        c.Read("type", content.type);
        return content;
    });
    return p;
}

// Strict like the post that holds it, so a null "subject" fails the post instead of leaving the
// default.
PostTranslation ReadTranslation(const Json& json, const std::string& path) {
    const ObjectReader r(json, path, true);
    PostTranslation t;
    r.Read("languageCode", t.languageCode);
    r.Read("languageName", t.languageName);
    r.Read("subject", t.subject);
    r.Read("body", t.body);
    r.Read("imageUrls", t.imageUrls);
    r.Read("handleOpenUrl", t.handleOpenUrl);
    return t;
}

// The empty path makes errors start at the field name, such as "version: expected an integer".
// Keys must be spelled here exactly as WritePost spells them, because strict matching treats a key
// in another case as absent and the field would silently keep its default.
RichInboxPost ReadPostObject(const Json& json) {
    const ObjectReader r(json, "", true);
    RichInboxPost p;
    r.Read("id", p.id);
    r.Read("sourceUrl", p.sourceUrl);
    r.Read("group", p.group);
    r.Read("version", p.version);
    r.Read("status", p.status);
    r.Read("title", p.title);
    r.Read("isRead", p.isRead);
    r.Read("createdOn", p.createdOn);
    r.Read("updatedOn", p.updatedOn);
    r.Read("startDatetime", p.startDatetime);
    r.Read("endDatetime", p.endDatetime);
    r.Read("sortOrder", p.sortOrder);
    r.Read("thumbnailUrl", p.thumbnailUrl);
    r.Read("platforms", p.platforms);
    r.Read("categories", p.categories);
    r.Read("gameVersion", p.gameVersion);
    r.Read("rating", p.rating);
    r.Read("isFilteredByCountries", p.isFilteredByCountries);
    r.Read("filteringCountries", p.filteringCountries);
    r.Read("isFilteredByLanguages", p.isFilteredByLanguages);
    r.ReadArray("translations", p.translations, ReadTranslation);
    return p;
}

// Unset integers are written as null, which ReadCondition turns back into unset ones.
Json ConditionToJson(const Condition& c) {
    Json j;
    j["constant_int"] = c.constant_int ? Json(*c.constant_int) : Json(nullptr);
    j["constant1_int"] = c.constant1_int ? Json(*c.constant1_int) : Json(nullptr);
    j["constant_string"] = c.constant_string;
    // Enums go out as numbers, which ReadEnum accepts just as it does names.
    j["type"] = static_cast<int>(c.type);
    j["value"] = static_cast<int>(c.value);
    j["cooldown_type"] = static_cast<int>(c.cooldown_type);
    return j;
}

}  // namespace

ReadResult<RichInboxIndex> ReadIndex(std::string_view json) {
    return Guard<RichInboxIndex>(json, ReadIndexObject);
}

// One malformed placement fails the whole document, so the caller gets either the full list or
// none.
ReadResult<ZADPlacement> ReadPlacements(std::string_view json) {
    return Guard<ZADPlacement>(json, [](const Json& j) {
        const ObjectReader r(j, "", false);
        ZADPlacement z;
        r.Read("version", z.version);
        r.ReadArray("placements", z.placements, ReadPlacement);
        return z;
    });
}

// Restores the counters alone. An absent counter keeps its default, so a document without some of
// them still loads.
ReadResult<PlacementInstance> ReadPlacementInstance(std::string_view json) {
    return Guard<PlacementInstance>(json, [](const Json& j) {
        const ObjectReader r(j, "", false);
        PlacementInstance p;  // the stored placements are ignored: the document is the truth
        r.Read("timesShownDaily", p.timesShownDaily);
        r.Read("timeStampLastShown", p.timeStampLastShown);
        r.Read("timeStampFirstTriggered", p.timeStampFirstTriggered);
        r.Read("timesTriggeredDaily", p.timesTriggeredDaily);
        r.Read("timesTriggeredCooldown", p.timesTriggeredCooldown);
        return p;
    });
}

ReadResult<std::vector<GameInfo>> ReadGames(std::string_view json) {
    return Guard<std::vector<GameInfo>>(json, [](const Json& j) {
        // The root is a list here, so no ObjectReader can check it.
        if (!j.is_array()) Fail("", "an array", j);
        std::vector<GameInfo> games;
        for (size_t i = 0; i < j.size(); ++i) {
            // Paths start with the index, as in "[3].ios". An item that is not an object ends the
            // read.
            const ObjectReader r(j[i], "[" + std::to_string(i) + "]", false);
            GameInfo g;
            r.Read("id", g.id);
            r.Read("android", g.android);
            r.Read("ios", g.ios);
            games.push_back(std::move(g));
        }
        return games;
    });
}

ReadResult<RichInboxPost> ReadPost(std::string_view json) {
    return Guard<RichInboxPost>(json, ReadPostObject);
}

// The counterpart of ReadPostObject and ReadTranslation: a field added to one side must be added
// to the other under the same key, or it is lost when a post is written and read again.
std::string WritePost(const RichInboxPost& p) {
    Json j;
    j["id"] = p.id;
    j["sourceUrl"] = p.sourceUrl;
    j["group"] = p.group;
    j["version"] = p.version;
    j["status"] = p.status;
    j["title"] = p.title;
    j["isRead"] = p.isRead;
    j["createdOn"] = p.createdOn;
    j["updatedOn"] = p.updatedOn;
    j["startDatetime"] = p.startDatetime;
    j["endDatetime"] = p.endDatetime;
    j["sortOrder"] = p.sortOrder;
    j["thumbnailUrl"] = p.thumbnailUrl;
    j["platforms"] = p.platforms;
    j["categories"] = p.categories;
    j["gameVersion"] = p.gameVersion;
    j["rating"] = p.rating;
    j["isFilteredByCountries"] = p.isFilteredByCountries;
    j["filteringCountries"] = p.filteringCountries;
    j["isFilteredByLanguages"] = p.isFilteredByLanguages;
    // Set to an array up front so that a post without translations writes []. A null would be
    // refused by the strict reader.
    j["translations"] = Json::array();
    for (const auto& t : p.translations) {
        Json tj;
        tj["languageCode"] = t.languageCode;
        tj["languageName"] = t.languageName;
        tj["subject"] = t.subject;
        tj["body"] = t.body;
        tj["imageUrls"] = t.imageUrls;
        tj["handleOpenUrl"] = t.handleOpenUrl;
        j["translations"].push_back(std::move(tj));
    }
    // Invalid UTF-8 from a document is replaced rather than refused, so a post always caches.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Writes the placements in full along with the counters, although ReadPlacementInstance takes back
// only the counters.
std::string WritePlacementInstance(const PlacementInstance& p) {
    Json j;
    j["placements"] = Json::array();
    for (const auto& placement : p.placements) {
        Json pj;
        pj["id"] = placement.id;
        // An array from the start, so that a placement without conditions writes [] and not null.
        pj["conditions"] = Json::array();
        for (const auto& c : placement.conditions) pj["conditions"].push_back(ConditionToJson(c));
        pj["content"] = Json::array();
        // A braced list of pairs that each begin with a string becomes a JSON object, so each
        // content item is written with its three keys.
        for (const auto& c : placement.content)
            pj["content"].push_back({{"url", c.url}, {"click_url", c.click_url}, {"type", c.type}});
        j["placements"].push_back(std::move(pj));
    }
    j["timesShownDaily"] = p.timesShownDaily;
    j["timeStampLastShown"] = p.timeStampLastShown;
    j["timeStampFirstTriggered"] = p.timeStampFirstTriggered;
    j["timesTriggeredDaily"] = p.timesTriggeredDaily;
    j["timesTriggeredCooldown"] = p.timesTriggeredCooldown;
    // An indent of -1 puts everything on one line. By default dump throws on invalid UTF-8; with
    // replace, the bad bytes become replacement characters and the counters are still written.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace Vantor::Dadadez::Messaging
