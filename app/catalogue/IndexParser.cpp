#include "app/catalogue/IndexParser.h"

#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace Vantor {
namespace {

namespace od = simdjson::ondemand;
using simdjson::error_code;

// Deeper than any catalogue needs; keeps a hostile document from exhausting the stack.
constexpr int kMaxDepth = 64;

// Key names are literals: a fixed-size compare the compiler can inline.
template <size_t N>
bool Is(std::string_view key, const char (&name)[N]) {
    return key.size() == N - 1 && std::memcmp(key.data(), name, N - 1) == 0;
}

// Reads the on-demand stream straight into records. Nothing is built for the path on the way
// down: a refusal records what was expected, and each level adds its own name as it unwinds.
class Reader {
  public:
    bool Fail(error_code code, std::string_view expected) {
        m_code = code;
        m_expected = expected;
        return false;
    }
    bool Within(std::string_view key) {
        m_trail.emplace_back(key);
        return false;
    }
    bool At(size_t position) {
        m_trail.push_back("[" + std::to_string(position) + "]");
        return false;
    }

    std::string Error() const {
        std::string where = "index";
        for (auto it = m_trail.rbegin(); it != m_trail.rend(); ++it) {
            if (it->front() != '[') where += '.';
            where += *it;
        }
        const bool wrongType =
            m_code == simdjson::INCORRECT_TYPE || m_code == simdjson::NUMBER_OUT_OF_RANGE;
        if (wrongType) return where + ": expected " + std::string(m_expected);
        return "the index is not valid JSON at " + where + " (" + simdjson::error_message(m_code) +
               ")";
    }

    // Keys are compared as written (the parser has already found the closing quote); only a key
    // with an escape in it is unescaped first.
    bool Key(od::field& field, std::string_view& key) {
        const char* raw = field.key().raw();
        const char* end = raw;
        while (*end != '"' && *end != '\\') ++end;
        if (*end == '"') {
            key = std::string_view(raw, static_cast<size_t>(end - raw));
            return true;
        }
        if (const auto code = field.unescaped_key().get(key)) return Fail(code, "a key");
        return true;
    }

    bool Read(od::value v, OptString& out) {
        std::string_view text;
        const auto code = v.get_string().get(text);
        if (!code) {
            out.emplace(text);
            return true;
        }
        if (code != simdjson::INCORRECT_TYPE) return Fail(code, "a string");
        bool isNull = false;
        if (!v.is_null().get(isNull) && isNull) {
            out.reset();
            return true;
        }
        return Fail(simdjson::INCORRECT_TYPE, "a string");
    }

    bool Read(od::value v, bool& out) {
        if (const auto code = v.get_bool().get(out)) return Fail(code, "true or false");
        return true;
    }

    bool Read(od::value v, std::int32_t& out) {
        constexpr auto lo = std::numeric_limits<std::int32_t>::min();
        constexpr auto hi = std::numeric_limits<std::int32_t>::max();
        od::number number;
        if (const auto code = v.get_number().get(number)) {
            // A value that is not a number at all, or one too large for any integer.
            const bool typeError =
                code == simdjson::INCORRECT_TYPE || code == simdjson::NUMBER_ERROR;
            return Fail(typeError ? simdjson::INCORRECT_TYPE : code, "a 32-bit integer");
        }
        double value = 0;
        if (number.is_int64())
            value = static_cast<double>(number.get_int64());
        else if (number.is_uint64())
            value = static_cast<double>(number.get_uint64());
        else
            value = number.get_double();
        if (std::trunc(value) != value || value < lo || value > hi)
            return Fail(simdjson::NUMBER_OUT_OF_RANGE, "a 32-bit integer");
        out = static_cast<std::int32_t>(value);
        return true;
    }

    bool Read(od::value v, std::vector<std::string>& out) {
        od::array array;
        if (const auto code = v.get_array().get(array)) return Fail(code, "a list of strings");
        std::vector<std::string> list;
        if (!Reserve(array, list)) return false;
        size_t position = 0;
        for (auto element : array) {
            std::string_view text;
            if (const auto code = element.get_string().get(text))
                return Fail(code, "a string") || At(position);
            list.emplace_back(text);
            ++position;
        }
        out = std::move(list);
        return true;
    }

    template <class R>
    bool Read(od::value v, std::vector<R>& out) {
        od::array array;
        if (const auto code = v.get_array().get(array)) return Fail(code, "a list");
        std::vector<R> list;
        if (!Reserve(array, list)) return false;
        size_t position = 0;
        for (auto element : array) {
            od::value item;
            if (const auto code = element.get(item)) return Fail(code, "an object") || At(position);
            if (!Read(item, list.emplace_back())) return At(position);
            ++position;
        }
        out = std::move(list);
        return true;
    }

    // Any record: each field goes to `Field`, which knows the record's keys.
    template <class R>
    requires std::is_class_v<R>
    bool Read(od::value v, R& record) {
        if (++m_depth > kMaxDepth) return Fail(simdjson::DEPTH_ERROR, "a shallower document");
        od::object object;
        if (const auto code = v.get_object().get(object)) return Fail(code, "an object");
        for (auto member : object) {
            od::field field;
            if (const auto code = std::move(member).get(field)) return Fail(code, "an object");
            std::string_view key;
            if (!Key(field, key)) return false;
            if (!Field(record, key, field.value())) return Within(key);
        }
        --m_depth;
        return true;
    }

    // A value under an unknown key is not kept, but it must still be JSON.
    bool Skip(od::value v) {
        od::json_type type;
        if (const auto code = v.type().get(type)) return Fail(code, "a value");
        switch (type) {
            case od::json_type::object:
                return SkipObject(v);
            case od::json_type::array:
                return SkipArray(v);
            case od::json_type::string: {
                std::string_view text;
                if (const auto code = v.get_string().get(text)) return Fail(code, "a string");
                return true;
            }
            case od::json_type::number: {
                od::number number;
                if (const auto code = v.get_number().get(number)) return Fail(code, "a number");
                return true;
            }
            case od::json_type::boolean: {
                bool flag = false;
                return Read(v, flag);
            }
            case od::json_type::null: {
                bool isNull = false;
                if (const auto code = v.is_null().get(isNull)) return Fail(code, "null");
                return isNull || Fail(simdjson::N_ATOM_ERROR, "null");
            }
        }
        return Fail(simdjson::TAPE_ERROR, "a value");
    }

    // Fields of each record kind; unknown keys are skipped.
    bool Field(TestUser& r, std::string_view key, od::value v) {
        if (Is(key, "id")) return Read(v, r.id);
        if (Is(key, "name")) return Read(v, r.name);
        if (Is(key, "deviceId")) return Read(v, r.deviceId);
        return Skip(v);
    }
    bool Field(GameTranslation& r, std::string_view key, od::value v) {
        if (Is(key, "languageCode")) return Read(v, r.languageCode);
        if (Is(key, "languageName")) return Read(v, r.languageName);
        if (Is(key, "title")) return Read(v, r.title);
        if (Is(key, "description")) return Read(v, r.description);
        if (Is(key, "videoStreamUrl")) return Read(v, r.videoStreamUrl);
        if (Is(key, "videoSplashUrl")) return Read(v, r.videoSplashUrl);
        if (Is(key, "screenshotPaths")) return Read(v, r.screenshotPaths);
        return Skip(v);
    }
    bool Field(GameAvailableLanguages& r, std::string_view key, od::value v) {
        if (Is(key, "id")) return Read(v, r.id);
        if (Is(key, "name")) return Read(v, r.name);
        return Skip(v);
    }
    bool Field(GameCategoryTranslation& r, std::string_view key, od::value v) {
        if (Is(key, "languageCode")) return Read(v, r.languageCode);
        if (Is(key, "languageName")) return Read(v, r.languageName);
        if (Is(key, "title")) return Read(v, r.title);
        return Skip(v);
    }
    bool Field(GameCategory& r, std::string_view key, od::value v) {
        if (Is(key, "id")) return Read(v, r.id);
        if (Is(key, "categoryName")) return Read(v, r.categoryName);
        if (Is(key, "description")) return Read(v, r.description);
        if (Is(key, "gameCategoryTranslation")) return Read(v, r.gameCategoryTranslation);
        return Skip(v);
    }
    bool Field(Game& r, std::string_view key, od::value v) {
        if (Is(key, "id")) return Read(v, r.id);
        if (Is(key, "displayName")) return Read(v, r.displayName);
        if (Is(key, "group")) return Read(v, r.group);
        if (Is(key, "iconPath")) return Read(v, r.iconPath);
        if (Is(key, "iconPathComingSoon")) return Read(v, r.iconPathComingSoon);
        if (Is(key, "portrait")) return Read(v, r.portrait);
        if (Is(key, "rating")) return Read(v, r.rating);
        if (Is(key, "appSize")) return Read(v, r.appSize);
        if (Is(key, "appDeveloper")) return Read(v, r.appDeveloper);
        if (Is(key, "gameCategory")) return Read(v, r.gameCategory);
        if (Is(key, "gameTranslation")) return Read(v, r.gameTranslation);
        if (Is(key, "gameAvailableLanguages")) return Read(v, r.gameAvailableLanguages);
        if (Is(key, "dynamicLink")) return Read(v, r.dynamicLink);
        if (Is(key, "gameNameInternal")) return Read(v, r.gameNameInternal);
        if (Is(key, "appIdIos")) return Read(v, r.appIdIos);
        if (Is(key, "urlScheme")) return Read(v, r.urlScheme);
        if (Is(key, "commingSoon")) return Read(v, r.commingSoon);
        if (Is(key, "preRegistrationAvailable")) return Read(v, r.preRegistrationAvailable);
        return Skip(v);
    }
    bool Field(CarouselTranslation& r, std::string_view key, od::value v) {
        if (Is(key, "languageCode")) return Read(v, r.languageCode);
        if (Is(key, "languageName")) return Read(v, r.languageName);
        if (Is(key, "title")) return Read(v, r.title);
        if (Is(key, "subtitle")) return Read(v, r.subtitle);
        return Skip(v);
    }
    bool Field(Carousel& r, std::string_view key, od::value v) {
        if (Is(key, "id")) return Read(v, r.id);
        if (Is(key, "displayName")) return Read(v, r.displayName);
        if (Is(key, "group")) return Read(v, r.group);
        if (Is(key, "status")) return Read(v, r.status);
        if (Is(key, "iconPath")) return Read(v, r.iconPath);
        if (Is(key, "version")) return Read(v, r.version);
        if (Is(key, "order")) return Read(v, r.order);
        if (Is(key, "carouselTranslation")) return Read(v, r.carouselTranslation);
        if (Is(key, "games")) return Read(v, r.games);
        if (Is(key, "commingSoon")) return Read(v, r.commingSoon);
        return Skip(v);
    }
    bool Field(Featuring& r, std::string_view key, od::value v) {
        if (Is(key, "id")) return Read(v, r.id);
        if (Is(key, "displayName")) return Read(v, r.displayName);
        if (Is(key, "videoUrl")) return Read(v, r.videoUrl);
        if (Is(key, "iconUrl")) return Read(v, r.iconUrl);
        if (Is(key, "gameId")) return Read(v, r.gameId);
        return Skip(v);
    }

  private:
    // Counting first walks only the array's tokens, and saves a reallocation per growth step; the
    // index's own lists (the whole document) are cheaper grown than walked twice.
    template <class T>
    bool Reserve(od::array& array, std::vector<T>& list) {
        if (m_depth == 0) return true;
        size_t count = 0;
        if (const auto code = array.count_elements().get(count)) return Fail(code, "a list");
        list.reserve(count);
        return true;
    }

    bool SkipObject(od::value v) {
        if (++m_depth > kMaxDepth) return Fail(simdjson::DEPTH_ERROR, "a shallower document");
        od::object object;
        if (const auto code = v.get_object().get(object)) return Fail(code, "an object");
        for (auto member : object) {
            od::field field;
            if (const auto code = std::move(member).get(field)) return Fail(code, "an object");
            std::string_view key;
            if (!Key(field, key)) return false;
            if (!Skip(field.value())) return Within(key);
        }
        --m_depth;
        return true;
    }
    bool SkipArray(od::value v) {
        if (++m_depth > kMaxDepth) return Fail(simdjson::DEPTH_ERROR, "a shallower document");
        od::array array;
        if (const auto code = v.get_array().get(array)) return Fail(code, "a list");
        size_t position = 0;
        for (auto element : array) {
            od::value item;
            if (const auto code = element.get(item)) return Fail(code, "a value") || At(position);
            if (!Skip(item)) return At(position);
            ++position;
        }
        --m_depth;
        return true;
    }

    error_code m_code = simdjson::SUCCESS;
    std::string_view m_expected;
    std::vector<std::string> m_trail;  // innermost first
    int m_depth = 0;
};

// The top-level keys a document carried; only those replace the previous index's fields.
struct Present {
    bool indexVersion = false, baseUrl = false, testusers = false, games = false, carousels = false,
         carouselsCommingSoon = false, featurings = false;
};

bool ReadTop(Reader& reader, od::object root, Index& fresh, Present& present) {
    for (auto member : root) {
        od::field field;
        if (const auto code = std::move(member).get(field)) return reader.Fail(code, "an object");
        std::string_view key;
        if (!reader.Key(field, key)) return false;
        od::value v = field.value();
        bool ok = true;
        if (Is(key, "indexVersion"))
            ok = reader.Read(v, fresh.indexVersion), present.indexVersion = true;
        else if (Is(key, "baseUrl"))
            ok = reader.Read(v, fresh.baseUrl), present.baseUrl = true;
        else if (Is(key, "testusers"))
            ok = reader.Read(v, fresh.testusers), present.testusers = true;
        else if (Is(key, "games"))
            ok = reader.Read(v, fresh.games), present.games = true;
        else if (Is(key, "carousels"))
            ok = reader.Read(v, fresh.carousels), present.carousels = true;
        else if (Is(key, "carouselsCommingSoon"))
            ok = reader.Read(v, fresh.carouselsCommingSoon), present.carouselsCommingSoon = true;
        else if (Is(key, "featurings"))
            ok = reader.Read(v, fresh.featurings), present.featurings = true;
        else
            ok = reader.Skip(v);
        if (!ok) return reader.Within(key);
    }
    return true;
}

void Adopt(Index& index, Index&& fresh, const Present& present) {
    if (present.indexVersion) index.indexVersion = fresh.indexVersion;
    if (present.baseUrl) index.baseUrl = std::move(fresh.baseUrl);
    if (present.testusers) index.testusers = std::move(fresh.testusers);
    if (present.games) index.games = std::move(fresh.games);
    if (present.carousels) index.carousels = std::move(fresh.carousels);
    if (present.carouselsCommingSoon)
        index.carouselsCommingSoon = std::move(fresh.carouselsCommingSoon);
    if (present.featurings) index.featurings = std::move(fresh.featurings);
}

// The parser and a padded copy of the document are kept between reads: the index is read again
// on every refresh, and fresh multi-megabyte buffers each time cost more than the reading. Past
// kKeepBuffersUpTo they are let go after each read: a catalogue of thousands of games would
// otherwise hold several times its size for as long as the thread lives.
constexpr size_t kKeepBuffersUpTo = 4 * 1024 * 1024;

struct Buffers {
    od::parser parser;
    std::vector<char> padded;
};

// Releases the buffers a large document made grow, whatever way the read ends.
class ReleaseAfterLargeRead {
  public:
    ReleaseAfterLargeRead(Buffers& buffers, size_t size)
        : m_buffers(buffers), m_large(size > kKeepBuffersUpTo) {}
    ~ReleaseAfterLargeRead() {
        if (!m_large) return;
        m_buffers.parser = od::parser{};
        std::vector<char>().swap(m_buffers.padded);
    }
    ReleaseAfterLargeRead(const ReleaseAfterLargeRead&) = delete;
    ReleaseAfterLargeRead& operator=(const ReleaseAfterLargeRead&) = delete;

  private:
    Buffers& m_buffers;
    bool m_large;
};

}  // namespace

IndexParseResult ParseIndex(std::string_view document, Index& index) {
    return ParseIndex(document, 0, index);
}

IndexParseResult ParseIndex(std::string_view document, size_t readableAfter, Index& index) {
    thread_local Buffers buffers;
    const ReleaseAfterLargeRead release(buffers, document.size());
    const char* data = document.data();
    size_t capacity = document.size() + readableAfter;
    if (readableAfter < simdjson::SIMDJSON_PADDING) {
        auto& padded = buffers.padded;
        if (padded.size() < document.size() + simdjson::SIMDJSON_PADDING)
            padded.resize(document.size() + simdjson::SIMDJSON_PADDING);
        std::copy(document.begin(), document.end(), padded.begin());
        data = padded.data();
        capacity = padded.size();
    }
    od::document root;
    if (buffers.parser.iterate(data, document.size(), capacity).get(root))
        return {false, "the index is not valid JSON"};
    od::json_type type;
    if (root.type().get(type)) return {false, "the index is not valid JSON"};
    if (type != od::json_type::object) return {false, "the index is not a JSON object"};
    od::object object;
    if (root.get_object().get(object)) return {false, "the index is not valid JSON"};

    // Read into a fresh index so that a refused document leaves the caller's untouched.
    Index fresh;
    Present present;
    Reader reader;
    if (!ReadTop(reader, object, fresh, present)) return {false, reader.Error()};
    const char* rest = nullptr;
    if (!root.current_location().get(rest))
        return {false, "the index is not valid JSON (content after the object)"};
    Adopt(index, std::move(fresh), present);
    return {true, {}};
}

}  // namespace Vantor
