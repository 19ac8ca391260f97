#include "app/catalogue/IndexParser.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <utility>

namespace Vantor {
namespace {

using json = nlohmann::json;

// Parsing stops at the first type error; `path` names where it happened.
struct Context {
    std::string error;
    std::string path;
    bool Fail(std::string_view what) {
        if (error.empty()) error = path + ": expected " + std::string(what);
        return false;
    }
};

class PathScope {
  public:
    PathScope(Context& c, std::string_view part) : m_c(c), m_size(c.path.size()) {
        if (!m_c.path.empty() && part.front() != '[') m_c.path += '.';
        m_c.path += part;
    }
    ~PathScope() { m_c.path.resize(m_size); }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;

  private:
    Context& m_c;
    size_t m_size;
};

bool Read(const json& j, OptString& out, Context& c) {
    if (j.is_null()) {
        out.reset();
        return true;
    }
    if (!j.is_string()) return c.Fail("a string");
    out = j.get<std::string>();
    return true;
}

bool Read(const json& j, bool& out, Context& c) {
    if (!j.is_boolean()) return c.Fail("true or false");
    out = j.get<bool>();
    return true;
}

bool Read(const json& j, std::int32_t& out, Context& c) {
    constexpr auto lo = std::numeric_limits<std::int32_t>::min();
    constexpr auto hi = std::numeric_limits<std::int32_t>::max();
    if (j.is_number_unsigned()) {
        const auto v = j.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(hi)) return c.Fail("a 32-bit integer");
        out = static_cast<std::int32_t>(v);
        return true;
    }
    if (j.is_number_integer()) {
        const auto v = j.get<std::int64_t>();
        if (v < lo || v > hi) return c.Fail("a 32-bit integer");
        out = static_cast<std::int32_t>(v);
        return true;
    }
    if (j.is_number_float()) {
        const double v = j.get<double>();
        if (std::trunc(v) != v || v < lo || v > hi) return c.Fail("a 32-bit integer");
        out = static_cast<std::int32_t>(v);
        return true;
    }
    return c.Fail("a 32-bit integer");
}

bool Read(const json& j, std::vector<std::string>& out, Context& c) {
    if (!j.is_array()) return c.Fail("a list of strings");
    std::vector<std::string> list;
    list.reserve(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_string()) {
            PathScope scope(c, "[" + std::to_string(i) + "]");
            return c.Fail("a string");
        }
        list.push_back(j[i].get<std::string>());
    }
    out = std::move(list);
    return true;
}

template <class R>
using FieldTable =
    std::unordered_map<std::string_view, std::function<bool(const json&, R&, Context&)>>;

template <class R>
const FieldTable<R>& Table();

template <class R>
bool ReadRecord(const json& j, R& record, Context& c) {
    if (!j.is_object()) return c.Fail("an object");
    const auto& table = Table<R>();
    for (const auto& [key, value] : j.items()) {
        const auto it = table.find(key);
        if (it == table.end()) continue;
        PathScope scope(c, key);
        if (!it->second(value, record, c)) return false;
    }
    return true;
}

template <class R>
bool Read(const json& j, R& record, Context& c) requires std::is_class_v<R> {
    return ReadRecord(j, record, c);
}

template <class R>
bool Read(const json& j, std::vector<R>& out, Context& c) {
    if (!j.is_array()) return c.Fail("a list");
    std::vector<R> list(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
        PathScope scope(c, "[" + std::to_string(i) + "]");
        if (!ReadRecord(j[i], list[i], c)) return false;
    }
    out = std::move(list);
    return true;
}

template <class R, class V>
std::pair<std::string_view, std::function<bool(const json&, R&, Context&)>> F(std::string_view name,
                                                                              V R::*member) {
    return {name, [member](const json& j, R& r, Context& c) { return Read(j, r.*member, c); }};
}

template <>
const FieldTable<TestUser>& Table() {
    static const FieldTable<TestUser> t{F("id", &TestUser::id), F("name", &TestUser::name),
                                        F("deviceId", &TestUser::deviceId)};
    return t;
}

template <>
const FieldTable<GameTranslation>& Table() {
    using T = GameTranslation;
    static const FieldTable<T> t{F("languageCode", &T::languageCode),
                                 F("languageName", &T::languageName),
                                 F("title", &T::title),
                                 F("description", &T::description),
                                 F("videoStreamUrl", &T::videoStreamUrl),
                                 F("videoSplashUrl", &T::videoSplashUrl),
                                 F("screenshotPaths", &T::screenshotPaths)};
    return t;
}

template <>
const FieldTable<GameAvailableLanguages>& Table() {
    using T = GameAvailableLanguages;
    static const FieldTable<T> t{F("id", &T::id), F("name", &T::name)};
    return t;
}

template <>
const FieldTable<GameCategoryTranslation>& Table() {
    using T = GameCategoryTranslation;
    static const FieldTable<T> t{F("languageCode", &T::languageCode),
                                 F("languageName", &T::languageName), F("title", &T::title)};
    return t;
}

template <>
const FieldTable<GameCategory>& Table() {
    using T = GameCategory;
    static const FieldTable<T> t{F("id", &T::id), F("categoryName", &T::categoryName),
                                 F("description", &T::description),
                                 F("gameCategoryTranslation", &T::gameCategoryTranslation)};
    return t;
}

template <>
const FieldTable<Game>& Table() {
    using T = Game;
    static const FieldTable<T> t{F("id", &T::id),
                                 F("displayName", &T::displayName),
                                 F("group", &T::group),
                                 F("iconPath", &T::iconPath),
                                 F("iconPathComingSoon", &T::iconPathComingSoon),
                                 F("portrait", &T::portrait),
                                 F("rating", &T::rating),
                                 F("appSize", &T::appSize),
                                 F("appDeveloper", &T::appDeveloper),
                                 F("gameCategory", &T::gameCategory),
                                 F("gameTranslation", &T::gameTranslation),
                                 F("gameAvailableLanguages", &T::gameAvailableLanguages),
                                 F("dynamicLink", &T::dynamicLink),
                                 F("gameNameInternal", &T::gameNameInternal),
                                 F("appIdIos", &T::appIdIos),
                                 F("urlScheme", &T::urlScheme),
                                 F("commingSoon", &T::commingSoon),
                                 F("preRegistrationAvailable", &T::preRegistrationAvailable)};
    return t;
}

template <>
const FieldTable<CarouselTranslation>& Table() {
    using T = CarouselTranslation;
    static const FieldTable<T> t{F("languageCode", &T::languageCode),
                                 F("languageName", &T::languageName), F("title", &T::title),
                                 F("subtitle", &T::subtitle)};
    return t;
}

template <>
const FieldTable<Carousel>& Table() {
    using T = Carousel;
    static const FieldTable<T> t{F("id", &T::id),
                                 F("displayName", &T::displayName),
                                 F("group", &T::group),
                                 F("status", &T::status),
                                 F("iconPath", &T::iconPath),
                                 F("version", &T::version),
                                 F("order", &T::order),
                                 F("carouselTranslation", &T::carouselTranslation),
                                 F("games", &T::games),
                                 F("commingSoon", &T::commingSoon)};
    return t;
}

template <>
const FieldTable<Featuring>& Table() {
    using T = Featuring;
    static const FieldTable<T> t{F("id", &T::id), F("displayName", &T::displayName),
                                 F("videoUrl", &T::videoUrl), F("iconUrl", &T::iconUrl),
                                 F("gameId", &T::gameId)};
    return t;
}

template <>
const FieldTable<Index>& Table() {
    using T = Index;
    static const FieldTable<T> t{
        F("indexVersion", &T::indexVersion), F("baseUrl", &T::baseUrl),
        F("testusers", &T::testusers),       F("games", &T::games),
        F("carousels", &T::carousels),       F("carouselsCommingSoon", &T::carouselsCommingSoon),
        F("featurings", &T::featurings)};
    return t;
}

}  // namespace

IndexParseResult ParseIndex(std::string_view document, Index& index) {
    json root = json::parse(document, nullptr, false);
    if (root.is_discarded()) return {false, "the index is not valid JSON"};
    if (!root.is_object()) return {false, "the index is not a JSON object"};
    // Parse into a copy so that a refused document leaves the caller's index untouched.
    Index updated = index;
    Context context;
    context.path = "index";
    if (!ReadRecord(root, updated, context)) return {false, context.error};
    index = std::move(updated);
    return {true, {}};
}

}  // namespace Vantor
