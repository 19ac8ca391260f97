/*
 * Turns JSON text into records and back, driven by compile-time tables that pair each stored key
 * with a member pointer. The text is parsed first, then a Reader walks the parsed tree and the
 * tables together, recursing through records, lists and fields while it builds the path used in
 * error messages. Errors travel as exceptions inside and become failures at the boundary, in
 * Guard. Writer walks the same tables the other way. A new stored field needs one table line,
 * provided its type has a Read and a ToJson overload.
 */
#include "app/liveops/DocumentReaders.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <tuple>

namespace Vantor::Dadadez::Messaging {
namespace {

using Json = nlohmann::ordered_json;

// Thrown inside this file only; every public function turns it into a failure.
struct ReadError {
    std::string message;
};

// The length test comes first because std::equal with three iterators reads as many characters
// from b as a has. Characters go through unsigned char since tolower is undefined for most
// negative values.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Builds the dotted place shown in errors: an empty path and "posts" give "posts", while
// "translations[1]" and "body" give "translations[1].body".
std::string Join(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}

// An empty path stands for the top-level value, so a list where a record is due reads "document:
// expected an object, found array". Being noreturn lets ToInt end with this call and return
// nothing after it.
[[noreturn]] void Fail(const std::string& path, std::string_view expected, const Json& value) {
    throw ReadError{(path.empty() ? std::string("document") : path) + ": expected " +
                    std::string(expected) + ", found " + value.type_name()};
}

Json ParseText(std::string_view text) {
    // The JSON reader would take a NUL byte for the end of the text and accept what came
    // before it; a raw NUL is never valid JSON, so it refuses the document.
    if (const size_t at = text.find('\0'); at != std::string_view::npos)
        throw ReadError{"a NUL byte at offset " + std::to_string(at)};
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        throw ReadError{e.what()};
    }
}

// Parsing and reading both run inside the try, so a syntax error and a wrong type yield the same
// code with different messages. Other exceptions, such as running out of memory, are not caught
// here.
template <class T, class Read>
Engine::Expected<T> Guard(std::string_view text, Read read) {
    try {
        return read(ParseText(text));
    } catch (const ReadError& e) {
        return Engine::Fail(kCorruptDocument, e.message);
    } catch (const Json::exception& e) {
        return Engine::Fail(kCorruptDocument, e.what());
    }
}

// --- one key table per record: the JSON key of each field, in the record's order. The readers
// and the writers both walk it, so a field is named once.

template <class Record, class Member>
struct Field {
    std::string_view key;
    Member Record::*member;
};
// Spelled out for compilers without deduction for aggregates.
template <class Record, class Member>
Field(std::string_view, Member Record::*) -> Field<Record, Member>;

// Declared but not defined, so a type without a specialisation simply fails the KeyedRecord test.
// A new record needs its specialisation ahead of the code that reads or writes it.
template <class Record>
struct Fields;  // `table`: a tuple of Field, one per stored field

// The position in `names` is the member's number, so entries may be added, dropped or moved only
// together with the enumeration.
template <class Enum>
struct EnumNames;  // `names`: the members' names, in the order of their numbers

// Selects the overloads that treat a type as a JSON object; NamedEnum below does the same for
// enumerations.
template <class T>
concept KeyedRecord = requires {
    Fields<T>::table;
};
template <class T>
concept NamedEnum = requires {
    EnumNames<T>::names;
};

template <>
struct Fields<Condition> {
    static constexpr std::tuple table{
        Field{"constant_int", &Condition::constant_int},
        Field{"constant1_int", &Condition::constant1_int},
        Field{"constant_string", &Condition::constant_string},
        Field{"type", &Condition::type},
        Field{"value", &Condition::value},
        Field{"cooldown_type", &Condition::cooldown_type},
    };
};
template <>
struct EnumNames<Condition::Type> {
    // Counted from zero, "compare_range" is entry 7, so that text in a document gives the member
    // numbered 7.
    static constexpr std::array<std::string_view, 10> names{"none",
                                                            "cooldown",
                                                            "cooldown_times_triggered",
                                                            "cooldown_times_triggered_boot",
                                                            "cooldown_boot",
                                                            "cooldown_first_trigger",
                                                            "compare_greater_equal",
                                                            "compare_range",
                                                            "compare_any",
                                                            "compare_none"};
};
template <>
struct EnumNames<Condition::Value> {
    static constexpr std::array<std::string_view, 4> names{"none", "played_day", "game",
                                                           "random_percentile"};
};
template <>
struct EnumNames<Condition::CooldownType> {
    static constexpr std::array<std::string_view, 3> names{"none", "local", "global"};
};

template <>
struct Fields<RichInboxIndexEntry> {
    // fullUri is derived when a fetch reads the index, never stored.
    static constexpr std::tuple table{
        Field{"group", &RichInboxIndexEntry::group},
        Field{"version", &RichInboxIndexEntry::version},
        Field{"status", &RichInboxIndexEntry::status},
        Field{"filename", &RichInboxIndexEntry::filename},
    };
};
template <>
struct Fields<ConditionalValue> {
    static constexpr std::tuple table{
        Field{"post", &ConditionalValue::post},
        Field{"conditions", &ConditionalValue::conditions},
    };
};
template <>
struct Fields<ConditionalPosts> {
    static constexpr std::tuple table{
        Field{"conditionalValues", &ConditionalPosts::conditionalValues},
    };
};
template <>
struct Fields<RichInboxIndex> {
    static constexpr std::tuple table{
        Field{"indexVersion", &RichInboxIndex::indexVersion},
        Field{"baseUrl", &RichInboxIndex::baseUrl},
        Field{"posts", &RichInboxIndex::posts},
        Field{"posts2", &RichInboxIndex::posts2},
    };
};

template <>
struct Fields<PostTranslation> {
    static constexpr std::tuple table{
        Field{"languageCode", &PostTranslation::languageCode},
        Field{"languageName", &PostTranslation::languageName},
        Field{"subject", &PostTranslation::subject},
        Field{"body", &PostTranslation::body},
        Field{"imageUrls", &PostTranslation::imageUrls},
        Field{"handleOpenUrl", &PostTranslation::handleOpenUrl},
    };
};
template <>
struct Fields<RichInboxPost> {
    // ReadPost looks these keys up exactly, so after renaming one here, post files cached under
    // the old key still load but the field silently keeps its default.
    static constexpr std::tuple table{
        Field{"id", &RichInboxPost::id},
        Field{"sourceUrl", &RichInboxPost::sourceUrl},
        Field{"group", &RichInboxPost::group},
        Field{"version", &RichInboxPost::version},
        Field{"status", &RichInboxPost::status},
        Field{"title", &RichInboxPost::title},
        Field{"isRead", &RichInboxPost::isRead},
        Field{"createdOn", &RichInboxPost::createdOn},
        Field{"updatedOn", &RichInboxPost::updatedOn},
        Field{"startDatetime", &RichInboxPost::startDatetime},
        Field{"endDatetime", &RichInboxPost::endDatetime},
        Field{"sortOrder", &RichInboxPost::sortOrder},
        Field{"thumbnailUrl", &RichInboxPost::thumbnailUrl},
        Field{"platforms", &RichInboxPost::platforms},
        Field{"categories", &RichInboxPost::categories},
        Field{"gameVersion", &RichInboxPost::gameVersion},
        Field{"rating", &RichInboxPost::rating},
        Field{"isFilteredByCountries", &RichInboxPost::isFilteredByCountries},
        Field{"filteringCountries", &RichInboxPost::filteringCountries},
        Field{"isFilteredByLanguages", &RichInboxPost::isFilteredByLanguages},
        Field{"translations", &RichInboxPost::translations},
    };
};

template <>
struct Fields<Content> {
    static constexpr std::tuple table{
        Field{"url", &Content::url},
        Field{"click_url", &Content::click_url},
        Field{"type", &Content::type},
    };
};
template <>
struct Fields<Placement> {
    static constexpr std::tuple table{
        Field{"id", &Placement::id},
        Field{"conditions", &Placement::conditions},
        Field{"content", &Placement::content},
    };
};
template <>
struct Fields<ZADPlacement> {
    static constexpr std::tuple table{
        Field{"version", &ZADPlacement::version},
        Field{"placements", &ZADPlacement::placements},
    };
};
template <>
struct Fields<PlacementInstance> {
    // The counters only: the stored placements are written for reference but never read back,
    // the placements document is the truth.
    static constexpr std::tuple table{
        Field{"timesShownDaily", &PlacementInstance::timesShownDaily},
        Field{"timeStampLastShown", &PlacementInstance::timeStampLastShown},
        Field{"timeStampFirstTriggered", &PlacementInstance::timeStampFirstTriggered},
        Field{"timesTriggeredDaily", &PlacementInstance::timesTriggeredDaily},
        Field{"timesTriggeredCooldown", &PlacementInstance::timesTriggeredCooldown},
    };
};

template <>
struct Fields<GameInfo> {
    static constexpr std::tuple table{
        Field{"id", &GameInfo::id},
        Field{"android", &GameInfo::android},
        Field{"ios", &GameInfo::ios},
    };
};

// --- reading

int ToInt(const Json& v, const std::string& path) {
    // A number written as 1.0 is a different JSON number type and falls through to Fail.
    if (v.is_number_integer()) {
        // The parser stores integers without a minus sign as unsigned, so each kind is tested
        // against int in its own type. 2147483648 is refused here, while -2147483648 takes the
        // signed path below and is accepted.
        if (v.is_number_unsigned()) {
            const auto n = v.get<uint64_t>();
            if (n > static_cast<uint64_t>(std::numeric_limits<int>::max()))
                throw ReadError{path + ": integer out of range"};
            return static_cast<int>(n);
        }
        const auto n = v.get<int64_t>();
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            throw ReadError{path + ": integer out of range"};
        return static_cast<int>(n);
    }
    Fail(path, "an integer", v);
}

// Reads values into fields. `strict`: keys match exactly, null is a wrong type; otherwise a key
// also matches ignoring case, null leaves the default and an enumeration may be named.
class Reader {
  public:
    explicit Reader(bool strict) : m_strict(strict) {}

    // The field's type picks the overload. As members of one class they can call each other
    // regardless of their order here, which lists of records and records holding lists need.
    void Read(const Json& v, const std::string& path, int& out) const { out = ToInt(v, path); }
    void Read(const Json& v, const std::string& path, bool& out) const {
        if (!v.is_boolean()) Fail(path, "a boolean", v);
        out = v.get<bool>();
    }
    void Read(const Json& v, const std::string& path, std::string& out) const {
        if (!v.is_string()) Fail(path, "a string", v);
        out = v.get<std::string>();
    }
    template <class T>
    void Read(const Json& v, const std::string& path, std::optional<T>& out) const {
        // emplace makes the optional hold a value to read into. In the general mode a null field
        // never gets this far, since ReadField skips it and leaves the optional as it was.
        Read(v, path, out.emplace());
    }
    template <class T>
    void Read(const Json& v, const std::string& path, std::vector<T>& out) const {
        if (!v.is_array()) Fail(path, "an array", v);
        // Filled aside and moved over at the end, so out changes only once every item was read. A
        // null item is refused in both modes, because only ReadField skips nulls. The second item
        // of "posts" gets the path "posts[1]".
        std::vector<T> items(v.size());
        for (size_t i = 0; i < v.size(); ++i)
            Read(v[i], path + "[" + std::to_string(i) + "]", items[i]);
        out = std::move(items);
    }
    template <NamedEnum E>
    void Read(const Json& v, const std::string& path, E& out) const {
        if (!v.is_string()) {
            out = static_cast<E>(ToInt(v, path));
            return;
        }
        const auto text = v.get<std::string>();
        const auto& names = EnumNames<E>::names;
        // The index of the matching name is the number: "Game" matches entry 2 of the
        // Condition::Value names.
        for (size_t i = 0; i < names.size(); ++i) {
            if (EqualsIgnoringCase(text, names[i])) {
                out = static_cast<E>(i);
                return;
            }
        }
        throw ReadError{path + ": unknown value \"" + text + "\""};
    }
    template <KeyedRecord R>
    void Read(const Json& v, const std::string& path, R& out) const {
        if (!v.is_object()) Fail(path, "an object", v);
        // The comma fold reads the fields in table order, so with several bad values the error
        // names the one that stands first in the table. Keys missing from the table are never
        // looked up, which is how unknown keys are ignored.
        std::apply([&](const auto&... field) { (ReadField(v, path, field, out), ...); },
                   Fields<R>::table);
    }

  private:
    template <class R, class M>
    void ReadField(const Json& object, const std::string& path, const Field<R, M>& field,
                   R& out) const {
        const Json* v = Find(object, field.key);
        // In the strict mode a null passes this test and is then refused by the Read for the
        // field's type.
        if (!v || (v->is_null() && !m_strict)) return;  // absent: the default stays
        Read(*v, Join(path, field.key), out.*field.member);
    }

    const Json* Find(const Json& object, std::string_view key) const {
        // An exact match wins wherever it stands in the object. Only without one does the general
        // mode take the first key, in document order, that differs just in case: with "BASEURL"
        // before "baseurl", the former fills baseUrl.
        if (const auto it = object.find(std::string(key)); it != object.end()) return &*it;
        if (m_strict) return nullptr;
        for (auto it = object.begin(); it != object.end(); ++it)
            if (EqualsIgnoringCase(it.key(), key)) return &*it;
        return nullptr;
    }

    bool m_strict;
};

// --- writing

// Fields as JSON: enumerations as their numbers, an absent optional as null.
struct Writer {
    static Json ToJson(int v) { return v; }
    // Needed beside the int overload, or a bool would be promoted and written as 0 or 1.
    static Json ToJson(bool v) { return v; }
    static Json ToJson(const std::string& v) { return v; }
    template <NamedEnum E>
    static Json ToJson(E v) {
        return static_cast<int>(v);
    }
    template <class T>
    static Json ToJson(const std::optional<T>& v) {
        return v ? ToJson(*v) : Json(nullptr);
    }
    template <class T>
    static Json ToJson(const std::vector<T>& items) {
        // Started as an array, so an empty list is written as [] and not as null.
        Json out = Json::array();
        for (const auto& item : items) out.push_back(ToJson(item));
        return out;
    }
    template <KeyedRecord R>
    static Json ToJson(const R& record) {
        Json out = Json::object();
        // Each assignment appends a key, and the ordered JSON type keeps that order, so the text
        // follows the table.
        std::apply(
            [&](const auto&... field) {
                ((out[std::string(field.key)] = ToJson(record.*field.member)), ...);
            },
            Fields<R>::table);
        return out;
    }
};

// The value is local and starts from the record's defaults; if a read throws it is discarded, so
// the caller gets a complete record or a failure.
template <class T>
Engine::Expected<T> ReadDocument(std::string_view text, bool strict) {
    return Guard<T>(text, [strict](const Json& json) {
        T value{};
        Reader(strict).Read(json, "", value);
        return value;
    });
}

}  // namespace

Engine::Expected<RichInboxIndex> ReadIndex(std::string_view json) {
    return ReadDocument<RichInboxIndex>(json, false);
}

Engine::Expected<ZADPlacement> ReadPlacements(std::string_view json) {
    return ReadDocument<ZADPlacement>(json, false);
}

// The stored "placements" key has no entry in the table, so it is passed over as an unknown key.
Engine::Expected<PlacementInstance> ReadPlacementInstance(std::string_view json) {
    return ReadDocument<PlacementInstance>(json, false);
}

// The top level is a list here, so error paths start with an index, as in "[2].id".
Engine::Expected<std::vector<GameInfo>> ReadGames(std::string_view json) {
    return ReadDocument<std::vector<GameInfo>>(json, false);
}

Engine::Expected<RichInboxPost> ReadPost(std::string_view json) {
    return ReadDocument<RichInboxPost>(json, true);
}

std::string WritePost(const RichInboxPost& post) {
    // Invalid UTF-8 from a document is replaced rather than refused, so a post always caches.
    return Writer::ToJson(post).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string WritePlacementInstance(const PlacementInstance& instance) {
    Json j = Json::object();
    // Added by hand because the table holds only the counters. It stays first in the text, as
    // update adds the counter keys after it.
    j["placements"] = Writer::ToJson(instance.placements);
    j.update(Writer::ToJson(instance));
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace Vantor::Dadadez::Messaging
