/*
 * Reads the catalogue's JSON into an Index in two stages. The document is first parsed into a
 * tree, and Reader walks that tree, copying strings and lists into a TextStore that the resulting
 * lists share. Only when the tree parser refuses the document is it read again with the on-demand
 * parser, to find the place for the error message. Both walks go through the same Field and
 * ReadTopField templates, so they agree on keys and types. Results gather in a fresh Index and
 * reach the caller's only after the whole document has been read.
 */
#include "app/catalogue/IndexParser.h"

#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace Vantor {
namespace {

namespace od = simdjson::ondemand;
namespace dom = simdjson::dom;
using simdjson::error_code;

// Deeper than any catalogue needs; keeps a hostile document from exhausting the stack.
constexpr int kMaxDepth = 64;

// Key names are literals: a fixed-size compare the compiler can inline.
template <size_t N>
bool Is(std::string_view key, const char (&name)[N]) {
    // The length test comes first, so the comparison stays within the key. For "id", N is 3 with
    // the terminator and two bytes are compared.
    return key.size() == N - 1 && std::memcmp(key.data(), name, N - 1) == 0;
}

// The bytes of the strings a read keeps and its records' own lists, in a few large chunks instead
// of an allocation each. The index's lists hold it for as long as they hold records of this read.
class TextStore;

}  // namespace

// The records' friend: places lists and hands the block to the index's lists.
struct IndexText {
    template <class T>
    static void PlaceIn(List<T>& list, T* storage, size_t capacity) {
        list.PlaceIn(storage, capacity);
    }
    template <class T>
    static void Keep(Records<T>& records, const std::shared_ptr<const void>& text) {
        // Each list shares ownership of the whole block, so the block is freed when the last list
        // holding it lets go, and one surviving list keeps all of its text in memory.
        records.m_text = text;
    }
};

namespace {

// A bump allocator: memory is handed out front to back and given back only when the store is
// destroyed. Growing adds a chunk and leaves earlier ones where they are, so pointers handed out
// before stay valid.
class TextStore {
  public:
    // Chunks follow the document's size within bounds: an empty document gives 256 bytes, one of
    // 300,000 bytes gives 300,000, and one of 5 MB gives 1,048,576.
    explicit TextStore(size_t documentSize)
        : m_chunkSize(std::clamp<size_t>(documentSize, 256, 1024 * 1024)) {}

    // `text` is in the tree's string buffer, which is padded: a short string is copied as a
    // fixed-size block (the chunk keeps that much room at its end).
    Text Keep(std::string_view text) {
        if (text.empty()) return Text::Borrow({});
        // The spare kBlock is asked for even when the text is long, so the fixed-size copy below
        // cannot run past the chunk's end.
        if (text.size() + kBlock > m_left) Grow(text.size() + kBlock);
        char* kept = m_next;
        if (text.size() <= kBlock)
            std::memcpy(kept, text.data(), kBlock);
        else
            std::memcpy(kept, text.data(), text.size());
        // Only the text's own length is used up. A 5-byte string writes 32 bytes but advances by
        // 5, and whatever is placed next overwrites the surplus.
        m_next += text.size();
        m_left -= text.size();
        return Text::Borrow({kept, text.size()});
    }

    // Room for `count` elements of a list.
    template <class T>
    T* Place(size_t count) {
        // Alignments are powers of two, so masking the negated address gives the bytes missing to
        // the next boundary. For an alignment of 8 and an address ending in 5, the skip is 3.
        constexpr size_t mask = alignof(T) - 1;
        const size_t size = count * sizeof(T);
        size_t skip = (0 - reinterpret_cast<std::uintptr_t>(m_next)) & mask;
        if (size + skip > m_left) {
            // `mask` is the largest skip possible, so the elements fit wherever the new chunk
            // happens to start. The skip is worked out again because m_next has moved.
            Grow(size + mask);
            skip = (0 - reinterpret_cast<std::uintptr_t>(m_next)) & mask;
        }
        char* placed = m_next + skip;
        m_next = placed + size;
        m_left -= size + skip;
        // This is raw memory: no element has been constructed in it yet. That is left to the list
        // that receives it.
        return reinterpret_cast<T*>(placed);
    }

  private:
    void Grow(size_t atLeast) {
        // A request larger than the usual chunk gets a chunk of its own size. What was left of the
        // previous chunk stays unused, and the new bytes are not zeroed, since they are written
        // before they are read.
        const size_t size = std::max(m_chunkSize, atLeast);
        m_chunks.push_back(std::make_unique_for_overwrite<char[]>(size));
        m_next = m_chunks.back().get();
        m_left = size;
    }

    static constexpr size_t kBlock = 32;
    // A short string at the very end of the parser's buffer is still read 32 bytes at a time, so
    // the parser's padding has to cover at least that much.
    static_assert(kBlock <= simdjson::SIMDJSON_PADDING);
    size_t m_chunkSize;
    std::vector<std::unique_ptr<char[]>> m_chunks;
    char* m_next = nullptr;
    size_t m_left = 0;
};

// Reads a parsed tree into records; and, for a document the tree refused, the on-demand stream,
// to tell where it went wrong. Nothing is built for the path on the way down: a refusal records
// what was expected, and each level adds its own name as it unwinds.
class Reader {
  public:
    explicit Reader(TextStore& text) : m_text(&text) {}

    // Returns false so that callers can write `return Fail(...)`. Only a view of `expected` is
    // stored, so it must outlive the Reader; the callers here pass literals.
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

    // The trail was filled from the inside out, so it is walked backwards. A number as the rating
    // of the fourth game leaves "rating", "[3]", "games" and reads "index.games[3].rating:
    // expected a string". Positions count from 0 and get no dot before them.
    std::string Error() const {
        std::string where = "index";
        for (auto it = m_trail.rbegin(); it != m_trail.rend(); ++it) {
            if (it->front() != '[') where += '.';
            where += *it;
        }
        // Well-formed JSON of the wrong kind is told apart from broken JSON: only the first names
        // what was expected, the second gives the parser's own message.
        const bool wrongType =
            m_code == simdjson::INCORRECT_TYPE || m_code == simdjson::NUMBER_OUT_OF_RANGE;
        if (wrongType) return where + ": expected " + std::string(m_expected);
        return "the index is not valid JSON at " + where + " (" + simdjson::error_message(m_code) +
               ")";
    }

    // Keys are compared as written (the parser has already found the closing quote); only a key
    // with an escape in it is unescaped first.
    bool Key(od::field& field, std::string_view& key) {
        // The view points into the document itself, so the usual key costs no copy. The loop has
        // no length check and relies on the closing quote being there.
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

    // The on-demand reads only look for where a refused document went wrong: what they read is
    // thrown away, so strings borrow the parser's buffer.
    bool Read(od::value v, OptString& out) {
        std::string_view text;
        const auto code = v.get_string().get(text);
        if (!code) {
            out = Text::Borrow(text);
            return true;
        }
        // Null is tried only after a type mismatch, so a broken string keeps its own error code.
        // Null unsets the field, while other types are refused.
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
        // A double holds every 32-bit integer exactly, so one comparison serves all number kinds.
        // 3.0 is accepted as 3; 2.5 and 2147483648 are refused.
        if (std::trunc(value) != value || value < lo || value > hi)
            return Fail(simdjson::NUMBER_OUT_OF_RANGE, "a 32-bit integer");
        out = static_cast<std::int32_t>(value);
        return true;
    }

    bool Read(od::value v, List<Text>& out) {
        od::array array;
        if (const auto code = v.get_array().get(array)) return Fail(code, "a list of strings");
        List<Text> list;
        size_t position = 0;
        for (auto element : array) {
            std::string_view text;
            if (const auto code = element.get_string().get(text))
                return Fail(code, "a string") || At(position);
            list.push_back(Text::Borrow(text));
            ++position;
        }
        out = std::move(list);
        return true;
    }

    template <class R>
    bool Read(od::value v, std::vector<R>& out) {
        od::array array;
        if (const auto code = v.get_array().get(array)) return Fail(code, "a list");
        // Built aside and moved in at the end, so a list that fails halfway leaves `out` as it
        // was, and a repeated key replaces the earlier list instead of adding to it.
        std::vector<R> list;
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

    template <class R>
    bool Read(od::value v, List<R>& out) {
        od::array array;
        if (const auto code = v.get_array().get(array)) return Fail(code, "a list");
        List<R> list;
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
        // Counts nested records together with skipped objects and lists. The count is not taken
        // back on failure, because a failure ends the whole read and the Reader with it.
        if (++m_depth > kMaxDepth) return Fail(simdjson::DEPTH_ERROR, "a shallower document");
        od::object object;
        if (const auto code = v.get_object().get(object)) return Fail(code, "an object");
        for (auto member : object) {
            od::field field;
            if (const auto code = std::move(member).get(field)) return Fail(code, "an object");
            std::string_view key;
            // Without a readable key there is no name to add, so the reported path ends at the
            // enclosing object.
            if (!Key(field, key)) return false;
            if (!Field(record, key, field.value())) return Within(key);
        }
        --m_depth;
        return true;
    }

    // The tree's reads: strings and lists go to the read's block.
    bool Read(dom::element e, OptString& out) {
        std::string_view text;
        // Strings are copied out of the tree because its buffer belongs to a parser that the next
        // read on this thread uses again.
        if (!e.get_string().get(text)) {
            out = m_text->Keep(text);
            return true;
        }
        if (e.is_null()) {
            out.reset();
            return true;
        }
        return Fail(simdjson::INCORRECT_TYPE, "a string");
    }

    bool Read(dom::element e, bool& out) {
        // Null is no substitute for false: of the field kinds read here, only the optional strings
        // accept it. Numbers, lists and records refuse it too.
        if (const auto code = e.get_bool().get(out)) return Fail(code, "true or false");
        return true;
    }

    bool Read(dom::element e, std::int32_t& out) {
        constexpr auto lo = std::numeric_limits<std::int32_t>::min();
        constexpr auto hi = std::numeric_limits<std::int32_t>::max();
        double value = 0;
        // The tree has already sorted numbers by kind; the three kinds meet in a double and then
        // pass the same whole-number and range test as the on-demand read.
        switch (e.type()) {
            case dom::element_type::INT64:
                value = static_cast<double>(std::int64_t(e));
                break;
            case dom::element_type::UINT64:
                value = static_cast<double>(std::uint64_t(e));
                break;
            case dom::element_type::DOUBLE:
                value = double(e);
                break;
            default:
                return Fail(simdjson::INCORRECT_TYPE, "a 32-bit integer");
        }
        if (std::trunc(value) != value || value < lo || value > hi)
            return Fail(simdjson::NUMBER_OUT_OF_RANGE, "a 32-bit integer");
        out = static_cast<std::int32_t>(value);
        return true;
    }

    bool Read(dom::element e, List<Text>& out) {
        dom::array array;
        if (const auto code = e.get_array().get(array)) return Fail(code, "a list of strings");
        // The tree knows the element count in advance, so room for the list is taken once and the
        // elements are then added in document order.
        Place(array, out);
        size_t position = 0;
        for (const auto item : array) {
            std::string_view text;
            if (const auto code = item.get_string().get(text))
                return Fail(code, "a string") || At(position);
            out.emplace_back(m_text->Keep(text));
            ++position;
        }
        return true;
    }

    template <class R>
    bool Read(dom::element e, List<R>& out) {
        dom::array array;
        if (const auto code = e.get_array().get(array)) return Fail(code, "a list");
        Place(array, out);
        size_t position = 0;
        for (const auto item : array) {
            // The element is added first and filled in place. When it fails, the half-filled list
            // goes away with the fresh index it belongs to.
            if (!Read(item, out.emplace_back())) return At(position);
            ++position;
        }
        return true;
    }

    template <class R>
    bool Read(dom::element e, std::vector<R>& out) {
        dom::array array;
        if (const auto code = e.get_array().get(array)) return Fail(code, "a list");
        std::vector<R> list;
        list.reserve(array.size());
        size_t position = 0;
        for (const auto item : array) {
            if (!Read(item, list.emplace_back())) return At(position);
            ++position;
        }
        out = std::move(list);
        return true;
    }

    template <class R>
    requires std::is_class_v<R>
    bool Read(dom::element e, R& record) {
        dom::object object;
        if (const auto code = e.get_object().get(object)) return Fail(code, "an object");
        // Keys arrive already unescaped, and fields are taken in document order, so the last of
        // several equal keys wins. Depth is not counted here because the tree parser was given
        // kMaxDepth as its own limit.
        for (const auto field : object)
            if (!Field(record, field.key, field.value)) return Within(field.key);
        return true;
    }

    template <class R>
    bool Read(dom::element e, Records<R>& out) {
        // The cast picks the std::vector overload, which replaces only the elements. The hold on
        // the text block, set before reading starts, stays in place.
        return Read(e, static_cast<std::vector<R>&>(out));
    }
    template <class R>
    bool Read(od::value v, Records<R>& out) {
        return Read(v, static_cast<std::vector<R>&>(out));
    }

    // The tree holds only valid JSON: a value under an unknown key needs no look.
    static bool Skip(dom::element) { return true; }

    // A list read again (a repeated key) starts over.
    template <class R>
    void Place(const dom::array& array, List<R>& out) {
        // An empty list takes nothing from the block and is given null storage with capacity 0.
        const size_t count = array.size();
        IndexText::PlaceIn(out, count ? m_text->Place<R>(count) : nullptr, count);
    }

    // On demand, a value under an unknown key is not kept, but it must still be JSON.
    bool Skip(od::value v) {
        // Walks the value fully, since on-demand parsing checks a value only when it is read; an
        // error inside an unknown key would otherwise go unnoticed.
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
                // The type is judged by the first character alone, so a misspelt word starting
                // with n gets this far and is refused here.
                return isNull || Fail(simdjson::N_ATOM_ERROR, "null");
            }
        }
        return Fail(simdjson::TAPE_ERROR, "a value");
    }

    // Fields of each record kind, found by the key's length first; unknown keys are skipped.
    template <class V>
    bool Field(TestUser& r, std::string_view key, V v) {
        // The case number must equal the key's length. A key filed under the wrong length is not
        // reported: it drops to Skip and the field stays unset. The same holds for each Field
        // below, and a key of matching length but different spelling also ends in Skip.
        switch (key.size()) {
            case 2:
                if (Is(key, "id")) return Read(v, r.id);
                break;
            case 4:
                if (Is(key, "name")) return Read(v, r.name);
                break;
            case 8:
                if (Is(key, "deviceId")) return Read(v, r.deviceId);
                break;
        }
        return Skip(v);
    }
    template <class V>
    bool Field(GameTranslation& r, std::string_view key, V v) {
        switch (key.size()) {
            case 5:
                if (Is(key, "title")) return Read(v, r.title);
                break;
            case 11:
                if (Is(key, "description")) return Read(v, r.description);
                break;
            case 12:
                // Both names have 12 letters and so share a case; the full comparison tells them
                // apart.
                if (Is(key, "languageCode")) return Read(v, r.languageCode);
                if (Is(key, "languageName")) return Read(v, r.languageName);
                break;
            case 14:
                if (Is(key, "videoStreamUrl")) return Read(v, r.videoStreamUrl);
                if (Is(key, "videoSplashUrl")) return Read(v, r.videoSplashUrl);
                break;
            case 15:
                if (Is(key, "screenshotPaths")) return Read(v, r.screenshotPaths);
                break;
        }
        return Skip(v);
    }
    template <class V>
    bool Field(GameAvailableLanguages& r, std::string_view key, V v) {
        switch (key.size()) {
            case 2:
                if (Is(key, "id")) return Read(v, r.id);
                break;
            case 4:
                if (Is(key, "name")) return Read(v, r.name);
                break;
        }
        return Skip(v);
    }
    template <class V>
    bool Field(GameCategoryTranslation& r, std::string_view key, V v) {
        switch (key.size()) {
            case 5:
                if (Is(key, "title")) return Read(v, r.title);
                break;
            case 12:
                if (Is(key, "languageCode")) return Read(v, r.languageCode);
                if (Is(key, "languageName")) return Read(v, r.languageName);
                break;
        }
        return Skip(v);
    }
    template <class V>
    bool Field(GameCategory& r, std::string_view key, V v) {
        switch (key.size()) {
            case 2:
                if (Is(key, "id")) return Read(v, r.id);
                break;
            case 11:
                if (Is(key, "description")) return Read(v, r.description);
                break;
            case 12:
                if (Is(key, "categoryName")) return Read(v, r.categoryName);
                break;
            case 23:
                // Lists of records lead back into Read, which calls Field for each element, so the
                // nesting of the records alone drives the recursion.
                if (Is(key, "gameCategoryTranslation")) return Read(v, r.gameCategoryTranslation);
                break;
        }
        return Skip(v);
    }
    template <class V>
    bool Field(Game& r, std::string_view key, V v) {
        // No field is required: a game without an id is still read and kept, and it is FindGame
        // that passes it over later.
        switch (key.size()) {
            case 2:
                if (Is(key, "id")) return Read(v, r.id);
                break;
            case 5:
                if (Is(key, "group")) return Read(v, r.group);
                break;
            case 6:
                if (Is(key, "rating")) return Read(v, r.rating);
                break;
            case 7:
                if (Is(key, "appSize")) return Read(v, r.appSize);
                break;
            case 8:
                if (Is(key, "iconPath")) return Read(v, r.iconPath);
                if (Is(key, "portrait")) return Read(v, r.portrait);
                if (Is(key, "appIdIos")) return Read(v, r.appIdIos);
                break;
            case 9:
                if (Is(key, "urlScheme")) return Read(v, r.urlScheme);
                break;
            case 11:
                if (Is(key, "displayName")) return Read(v, r.displayName);
                if (Is(key, "dynamicLink")) return Read(v, r.dynamicLink);
                if (Is(key, "commingSoon")) return Read(v, r.commingSoon);
                break;
            case 12:
                if (Is(key, "appDeveloper")) return Read(v, r.appDeveloper);
                if (Is(key, "gameCategory")) return Read(v, r.gameCategory);
                break;
            case 15:
                if (Is(key, "gameTranslation")) return Read(v, r.gameTranslation);
                break;
            case 16:
                if (Is(key, "gameNameInternal")) return Read(v, r.gameNameInternal);
                break;
            case 18:
                if (Is(key, "iconPathComingSoon")) return Read(v, r.iconPathComingSoon);
                break;
            case 22:
                if (Is(key, "gameAvailableLanguages")) return Read(v, r.gameAvailableLanguages);
                break;
            case 24:
                if (Is(key, "preRegistrationAvailable")) return Read(v, r.preRegistrationAvailable);
                break;
        }
        return Skip(v);
    }
    template <class V>
    bool Field(CarouselTranslation& r, std::string_view key, V v) {
        switch (key.size()) {
            case 5:
                if (Is(key, "title")) return Read(v, r.title);
                break;
            case 8:
                if (Is(key, "subtitle")) return Read(v, r.subtitle);
                break;
            case 12:
                if (Is(key, "languageCode")) return Read(v, r.languageCode);
                if (Is(key, "languageName")) return Read(v, r.languageName);
                break;
        }
        return Skip(v);
    }
    template <class V>
    bool Field(Carousel& r, std::string_view key, V v) {
        switch (key.size()) {
            case 2:
                if (Is(key, "id")) return Read(v, r.id);
                break;
            case 5:
                if (Is(key, "group")) return Read(v, r.group);
                if (Is(key, "order")) return Read(v, r.order);
                // The ids are kept as written, without checking that such a game exists;
                // CarouselRow::AddGame drops the unknown ones when the row is filled.
                if (Is(key, "games")) return Read(v, r.games);
                break;
            case 6:
                if (Is(key, "status")) return Read(v, r.status);
                break;
            case 7:
                if (Is(key, "version")) return Read(v, r.version);
                break;
            case 8:
                if (Is(key, "iconPath")) return Read(v, r.iconPath);
                break;
            case 11:
                if (Is(key, "displayName")) return Read(v, r.displayName);
                if (Is(key, "commingSoon")) return Read(v, r.commingSoon);
                break;
            case 19:
                if (Is(key, "carouselTranslation")) return Read(v, r.carouselTranslation);
                break;
        }
        return Skip(v);
    }
    template <class V>
    bool Field(Featuring& r, std::string_view key, V v) {
        switch (key.size()) {
            case 2:
                if (Is(key, "id")) return Read(v, r.id);
                break;
            case 6:
                if (Is(key, "gameId")) return Read(v, r.gameId);
                break;
            case 7:
                if (Is(key, "iconUrl")) return Read(v, r.iconUrl);
                break;
            case 8:
                if (Is(key, "videoUrl")) return Read(v, r.videoUrl);
                break;
            case 11:
                if (Is(key, "displayName")) return Read(v, r.displayName);
                break;
        }
        return Skip(v);
    }

  private:
    bool SkipObject(od::value v) {
        // Shares its counter with the record reads, so 64 is the limit for both together along one
        // path.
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
            // Both failures add their position, so the path also leads into values whose content
            // is thrown away.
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
    TextStore* m_text;
};

// The top-level keys a document carried; only those replace the previous index's fields.
struct Present {
    // Needed because an absent list and an empty one look alike in the fresh index: `"games": []`
    // clears the games, while a missing key leaves them alone.
    bool indexVersion = false, baseUrl = false, testusers = false, games = false, carousels = false,
         carouselsCommingSoon = false, featurings = false;
};

template <class V>
bool ReadTopField(Reader& reader, std::string_view key, V v, Index& fresh, Present& present) {
    // In each branch the comma operator sets the flag whether or not the read succeeded. That does
    // no harm, as a failed read returns before Adopt looks at the flags.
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
    // The top-level key is the outermost name in the error path, added after those of the levels
    // below it.
    return ok || reader.Within(key);
}

bool ReadTop(Reader& reader, dom::object root, Index& fresh, Present& present) {
    for (const auto field : root)
        if (!ReadTopField(reader, field.key, field.value, fresh, present)) return false;
    return true;
}

// The same walk as for the tree, except that each step can fail, because this parser finds errors
// only as it reaches them.
bool ReadTop(Reader& reader, od::object root, Index& fresh, Present& present) {
    for (auto member : root) {
        od::field field;
        if (const auto code = std::move(member).get(field)) return reader.Fail(code, "an object");
        std::string_view key;
        if (!reader.Key(field, key)) return false;
        if (!ReadTopField(reader, key, field.value(), fresh, present)) return false;
    }
    return true;
}

Engine::Expected<void> Refused(std::string why) {
    return Engine::Fail({}, std::move(why));  // no code: the message says it all
}

// Says where a document the tree parser refused goes wrong, reading it again on demand (its
// errors come with their place). `data` has the reader's padding after the document.
Engine::Expected<void> WhyRefused(const char* data, size_t size, size_t capacity,
                                  error_code treeError) {
    od::parser parser;
    od::document root;
    if (parser.iterate(data, size, capacity).get(root))
        return Refused("the index is not valid JSON");
    od::json_type type;
    if (root.type().get(type)) return Refused("the index is not valid JSON");
    // Covers valid JSON of another shape, such as a list, before any field is looked at.
    if (type != od::json_type::object) return Refused("the index is not a JSON object");
    od::object object;
    if (root.get_object().get(object)) return Refused("the index is not valid JSON");
    // Only the tree's reads put anything into the store, so here it merely satisfies the
    // constructor and stays empty.
    TextStore unused(0);
    Index fresh;
    Present present;
    Reader reader(unused);
    if (!ReadTop(reader, object, fresh, present)) return Refused(reader.Error());
    const char* rest = nullptr;
    // A location can still be had only when something follows the closing brace; at the end of the
    // document the call reports an error instead.
    if (!root.current_location().get(rest))
        return Refused("the index is not valid JSON (content after the object)");
    // The second reading found nothing wrong, so the tree parser's own error is passed on without
    // a place.
    return Refused(std::string("the index is not valid JSON (") +
                   simdjson::error_message(treeError) + ")");
}

// The parser and a padded copy of the document are kept between reads: the index is read again
// on every refresh, and fresh multi-megabyte buffers each time cost more than the reading. Past
// kKeepBuffersUpTo they are let go after each read: a catalogue of thousands of games would
// otherwise hold several times its size for as long as the thread lives.
constexpr size_t kKeepBuffersUpTo = 4 * 1024 * 1024;

struct Buffers {
    dom::parser parser;
    std::vector<char> padded;
};

// Releases the buffers a large document made grow, whatever way the read ends.
class ReleaseAfterLargeRead {
  public:
    // Exactly 4,194,304 bytes still counts as small; one byte more and the buffers are released.
    ReleaseAfterLargeRead(Buffers& buffers, size_t size)
        : m_buffers(buffers), m_large(size > kKeepBuffersUpTo) {}
    ~ReleaseAfterLargeRead() {
        if (!m_large) return;
        // Assigning a new parser frees the old one's memory, and the next read allocates again.
        // The swap is needed because clear() would keep the vector's capacity.
        m_buffers.parser = dom::parser{};
        std::vector<char>().swap(m_buffers.padded);
    }
    // A copy would empty the same buffers at the end of its own life, perhaps in the middle of a
    // read.
    ReleaseAfterLargeRead(const ReleaseAfterLargeRead&) = delete;
    ReleaseAfterLargeRead& operator=(const ReleaseAfterLargeRead&) = delete;

  private:
    Buffers& m_buffers;
    bool m_large;
};

}  // namespace

namespace {

// Moves what a document carried into the index; the lists bring their block along.
void Adopt(Index& index, Index&& fresh, const Present& present) {
    // Lists are replaced whole, not merged. A document with only "games" leaves the carousels of
    // the previous read in place, and these go on holding that read's block.
    if (present.indexVersion) index.indexVersion = fresh.indexVersion;
    if (present.baseUrl) index.baseUrl = fresh.baseUrl;  // a copy of its own, not in the block
    if (present.testusers) index.testusers = std::move(fresh.testusers);
    if (present.games) index.games = std::move(fresh.games);
    if (present.carousels) index.carousels = std::move(fresh.carousels);
    if (present.carouselsCommingSoon)
        index.carouselsCommingSoon = std::move(fresh.carouselsCommingSoon);
    if (present.featurings) index.featurings = std::move(fresh.featurings);
}

}  // namespace

// Promises no readable bytes after the document, so this form makes the padded copy.
Engine::Expected<void> ParseIndex(std::string_view document, Index& index) {
    return ParseIndex(document, 0, index);
}

// `readableAfter` is the number of bytes the caller guarantees can be read past the document's
// end. With at least the parser's padding there, the document is parsed where it lies; with less
// it is copied first.
Engine::Expected<void> ParseIndex(std::string_view document, size_t readableAfter, Index& index) {
    // One set per thread, so reads on different threads share no parser and need no lock.
    thread_local Buffers buffers;
    const ReleaseAfterLargeRead release(buffers, document.size());
    const char* data = document.data();
    size_t capacity = document.size() + readableAfter;
    if (readableAfter < simdjson::SIMDJSON_PADDING) {
        auto& padded = buffers.padded;
        // Only ever grown here, so a smaller document reuses the room of a larger one; `capacity`
        // below is then the whole buffer, not just this document and its padding.
        if (padded.size() < document.size() + simdjson::SIMDJSON_PADDING)
            padded.resize(document.size() + simdjson::SIMDJSON_PADDING);
        std::copy(document.begin(), document.end(), padded.begin());
        data = padded.data();
        capacity = padded.size();
    }
    auto& parser = buffers.parser;
    // Allocates for a new or just released parser, or a document larger than those before. Setting
    // the depth here makes the tree parser itself refuse what nests too deeply.
    if (parser.max_depth() != kMaxDepth || parser.capacity() < document.size()) {
        if (const auto code = parser.allocate(document.size(), kMaxDepth))
            return Refused(std::string("the index could not be read (") +
                           simdjson::error_message(code) + ")");
    }
    dom::element root;
    // `false` tells the parser not to make a padded copy of its own; the padding was arranged
    // above. `data` is still whole at this point, so WhyRefused can read it again.
    if (const auto code = parser.parse(data, document.size(), false).get(root))
        return WhyRefused(data, document.size(), capacity, code);
    dom::object object;
    if (root.get_object().get(object)) return Refused("the index is not a JSON object");

    // Read into a fresh index so that a refused document leaves the caller's untouched.
    const auto text = std::make_shared<TextStore>(document.size());
    Index fresh;
    // The hold is set on every list that can carry borrowed text, since the local `text` is gone
    // once this returns. A new top-level list of records needs the same, along with a flag in
    // Present and a line in Adopt.
    for (auto* list : {&fresh.carousels, &fresh.carouselsCommingSoon}) IndexText::Keep(*list, text);
    IndexText::Keep(fresh.testusers, text);
    IndexText::Keep(fresh.games, text);
    IndexText::Keep(fresh.featurings, text);
    Present present;
    Reader reader(*text);
    // Reached with valid JSON whose values have the wrong type or range, so the error names the
    // field and what it should hold.
    if (!ReadTop(reader, object, fresh, present)) return Refused(reader.Error());
    // The first change to the caller's index; nothing after it can refuse the document.
    Adopt(index, std::move(fresh), present);
    return {};
}

}  // namespace Vantor
