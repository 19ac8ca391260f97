// Catalogue records: translation look-ups, rating text and the index parser's rules.

#include <gtest/gtest.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/catalogue/IndexParser.h"
#include "app/games/CatalogueExtensions.h"

namespace Vantor {
namespace {

// Checks the catalogue's data without a scene: choosing a translation, the rating text, reading
// index JSON into an Index, and how the records own their text. ParseIndex fills an existing Index
// and returns a result that is either true or carries an error message. A read that succeeds
// replaces the keys the document has, and one that fails leaves the Index as it was, so many tests
// read twice into the same one. The IndexRecords tests then copy, move and edit what was read, and
// the last test looks up games while the list changes.
Game GameWith(std::vector<std::string> codes) {
    Game game;
    for (size_t i = 0; i < codes.size(); ++i) {
        GameTranslation t;
        t.languageCode = codes[i];
        // The numbered description tells entries with the same language code apart when a failure
        // is examined.
        t.description = "entry" + std::to_string(i);
        game.gameTranslation.push_back(t);
    }
    return game;
}

// One row of the table below: the device language, the codes in list order, and the entry that
// must be chosen.
struct TranslationCase {
    std::string language;
    std::vector<std::string> codes;
    int expected;  // index of the chosen entry, -1 for none
};

class TranslationRule : public ::testing::TestWithParam<TranslationCase> {};

TEST_P(TranslationRule, PicksDeviceLanguageThenEnglishThenFirst) {
    const auto& c = GetParam();
    const auto game = GameWith(c.codes);
    const auto* chosen = GameExtensions::GetTranslation(game, c.language);
    if (c.expected < 0) {
        EXPECT_EQ(chosen, nullptr);
        return;
    }
    ASSERT_NE(chosen, nullptr);
    // Compares addresses, not contents, so that the right one of two entries with the same code is
    // required and a returned copy would fail.
    EXPECT_EQ(chosen, &game.gameTranslation[static_cast<size_t>(c.expected)]);
}

// The first four rows show each stage for "fr": a match, English at 1, the first entry at 0, and
// none for an empty list. Codes must match exactly: "es" does not match "es-es" and "fr" does not
// match "FR", so both fall back to English. Of two equal codes the first wins.
INSTANTIATE_TEST_SUITE_P(Cases, TranslationRule,
                         ::testing::Values(TranslationCase{"fr", {"en", "fr"}, 1},
                                           TranslationCase{"fr", {"de", "en"}, 1},
                                           TranslationCase{"fr", {"de", "it"}, 0},
                                           TranslationCase{"fr", {}, -1},
                                           TranslationCase{"es", {"es-es", "en"}, 1},
                                           TranslationCase{"zh_cn", {"zh-hans", "zh_cn"}, 1},
                                           TranslationCase{"fr", {"FR", "en"}, 1},
                                           TranslationCase{"fr", {"fr", "en", "fr"}, 0},
                                           TranslationCase{"de", {"it", "en", "en"}, 1}));

TEST(TranslationRule, CarouselsAndCategoriesFollowTheSameRule) {
    Carousel carousel;
    // For "fr" there is no entry, so English is chosen although German comes first. "de" finds its
    // own entry.
    carousel.carouselTranslation = {{"de", {}, "Titel", {}}, {"en", {}, "Title", {}}};
    EXPECT_EQ(CarouselExtensions::GetTranslation(carousel, "fr")->title, "Title");
    EXPECT_EQ(CarouselExtensions::GetTranslation(carousel, "de")->title, "Titel");
    GameCategory category;
    EXPECT_EQ(GameCategoryExtensions::GetTranslation(category, "en"), nullptr);
    // The single Italian entry serves a French device: without a match or an English entry, the
    // first one is used.
    category.gameCategoryTranslation = {{"it", {}, "Azione"}};
    EXPECT_EQ(GameCategoryExtensions::GetTranslation(category, "fr")->title, "Azione");
}

TEST(TranslationRule, EnglishTranslationIsTheFirstEnglishEntryOrNone) {
    const auto game = GameWith({"fr", "en", "en"});
    EXPECT_EQ(GameExtensions::GetEnglishTranslation(game), &game.gameTranslation[1]);
    // Unlike GetTranslation, this look-up does not fall back to the first entry; without an
    // English one the answer is null.
    EXPECT_EQ(GameExtensions::GetEnglishTranslation(GameWith({"fr", "de"})), nullptr);
}

TEST(Rating, KnownCodesAndEverythingElse) {
    // Four codes have a text of their own. An unknown code, one in capitals, an empty one and an
    // absent one all give "17+", the highest of the four ages.
    const std::pair<OptString, std::string> cases[] = {
        {"plus_4", "4+"},    {"plus_9", "9+"},   {"plus_12", "12+"}, {"plus_17", "17+"},
        {"everyone", "17+"}, {"PLUS_12", "17+"}, {"", "17+"},        {std::nullopt, "17+"}};
    for (const auto& [code, text] : cases)
        EXPECT_EQ(getRating(code), text) << code.value_or("(absent)");
}

TEST(IndexParser, ReadsEveryRecordKind) {
    Index index;
    // One document with each kind of record filled in, so that a list or nested object that is no
    // longer read shows up below.
    const auto result = ParseIndex(R"({
        "indexVersion": 7, "baseUrl": "https://cdn.example/",
        "testusers": [{"id": "u1", "name": "Tess", "deviceId": "d1"}],
        "games": [{"id": "g1", "displayName": "One", "portrait": true, "rating": "plus_9",
                   "gameCategory": {"categoryName": "action",
                                    "gameCategoryTranslation": [{"languageCode": "en", "title": "Action"}]},
                   "gameTranslation": [{"languageCode": "en", "screenshotPaths": ["a", "b"]}],
                   "gameAvailableLanguages": [{"id": "fr", "name": "French"}],
                   "commingSoon": true, "preRegistrationAvailable": true}],
        "carousels": [{"id": "c1", "order": -3, "version": 2, "games": ["g1", "nope"],
                       "carouselTranslation": [{"languageCode": "en", "title": "T", "subtitle": "S"}]}],
        "carouselsCommingSoon": [{"id": "c2", "commingSoon": true}],
        "featurings": [{"gameId": "g1", "videoUrl": "v", "iconUrl": "i"}]
    })",
                                   index);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(index.indexVersion, 7);
    ASSERT_EQ(index.games.size(), 1u);
    const auto& g = index.games[0];
    EXPECT_TRUE(g.portrait && g.commingSoon && g.preRegistrationAvailable);
    EXPECT_EQ(g.gameCategory.gameCategoryTranslation.at(0).title, "Action");
    EXPECT_EQ(g.gameTranslation.at(0).screenshotPaths, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(g.gameAvailableLanguages.at(0).name, "French");
    EXPECT_EQ(index.testusers.at(0).deviceId, "d1");
    // Orders may be negative, which puts a carousel ahead of those with order 0.
    EXPECT_EQ(index.carousels.at(0).order, -3);
    // The parser keeps ids that name no game, here "nope". Leaving them out is left to the code
    // that builds the tiles.
    EXPECT_EQ(index.carousels.at(0).games, (std::vector<std::string>{"g1", "nope"}));
    EXPECT_TRUE(index.carouselsCommingSoon.at(0).commingSoon);
    EXPECT_EQ(index.featurings.at(0).gameId, "g1");
    // FindGame returns a pointer into the games list itself, and ids are compared with case: "G1"
    // is not "g1".
    EXPECT_EQ(index.FindGame("g1"), &index.games[0]);
    EXPECT_EQ(index.FindGame("G1"), nullptr);
}

TEST(IndexParser, OverwritesPresentKeysAndKeepsAbsentOnes) {
    Index index;
    ASSERT_TRUE(ParseIndex(R"({"indexVersion": 1, "baseUrl": "old",
                               "games": [{"id": "a"}], "carousels": [{"id": "c"}]})",
                           index));
    // The second document has no baseUrl and no carousels, so both stay from the first. Its games
    // list replaces the old one as a whole: a is gone, and b and c are the two that remain.
    ASSERT_TRUE(ParseIndex(R"({"indexVersion": 2, "games": [{"id": "b"}, {"id": "c"}]})", index));
    EXPECT_EQ(index.indexVersion, 2);
    EXPECT_EQ(index.baseUrl, "old");
    ASSERT_EQ(index.games.size(), 2u);
    EXPECT_EQ(index.games[0].id, "b");
    ASSERT_EQ(index.carousels.size(), 1u) << "an absent list keeps the old carousels";
}

TEST(IndexParser, AbsentStringsDifferFromEmptyOnesAndNewRecordsStartEmpty) {
    Index index;
    ASSERT_TRUE(ParseIndex(
        R"({"games": [{"id": "a", "iconPathComingSoon": "", "dynamicLink": null}, {}]})", index));
    const auto& a = index.games[0];
    // An empty text in the document is a value, while null and a missing key both leave the string
    // absent. Tile icons depend on this, since an empty coming-soon icon falls back to the normal
    // one.
    EXPECT_EQ(a.iconPathComingSoon, std::optional<std::string>(""));
    EXPECT_FALSE(a.dynamicLink.has_value());
    EXPECT_FALSE(a.displayName.has_value());
    // An empty object still becomes a record, with absent strings, false flags and empty lists.
    const auto& empty = index.games[1];
    EXPECT_FALSE(empty.id.has_value());
    EXPECT_FALSE(empty.portrait);
    EXPECT_TRUE(empty.gameTranslation.empty());
}

TEST(IndexParser, IgnoresUnknownKeysAndMatchesCaseExactly) {
    Index index;
    ASSERT_TRUE(ParseIndex(R"({"testUsers": [{"id": "x"}], "Games": [{"id": "y"}],
                               "games": [{"id": "g", "status": "live", "version": 4,
                                          "comingSoon": true, "Portrait": true}]})",
                           index));
    // "testUsers" differs from the known key by one capital letter, so it counts as unknown and is
    // skipped. "Games" does not disturb the real "games" list for the same reason.
    EXPECT_TRUE(index.testusers.empty());
    ASSERT_EQ(index.games.size(), 1u);
    // The key the parser knows is "commingSoon", with a double m, so "comingSoon" has no effect
    // here.
    EXPECT_FALSE(index.games[0].commingSoon);
    EXPECT_FALSE(index.games[0].portrait);
}

TEST(IndexParser, RefusesBadDocumentsAndKeepsThePreviousIndex) {
    // The documents cover text that is no JSON object, values of the wrong type, numbers that do
    // not fit, syntax errors inside values that are otherwise ignored, and text cut short or
    // continued after the end. 2147483648 is one more than the largest 32-bit integer. A null list
    // is refused, although a null string is accepted.
    const char* bad[] = {
        "",
        "{not json",
        "[]",
        "\"text\"",
        R"({"indexVersion": "7"})",
        R"({"indexVersion": 1.5})",
        R"({"indexVersion": 2147483648})",
        R"({"games": {"id": "a"}})",
        R"({"games": [{"portrait": "yes"}]})",
        R"({"games": [{"id": 12}]})",
        R"({"games": ["a"]})",
        R"({"games": [{"gameTranslation": [{"screenshotPaths": ["a", 3]}]}]})",
        R"({"games": [{"gameCategory": []}]})",
        R"({"carousels": [{"games": null}]})",
        R"({"featurings": [{"gameId": true}]})",
        R"({"unknown": tru, "games": []})",
        R"({"unknown": [1, {"a": nul}]})",
        R"({"unknown": "\q"})",
        R"({"games": []} trailing)",
        R"({"games": [{"id": "a"},]})",
        R"({"games": [{"id": "a"})",
    };
    for (const char* document : bad) {
        Index index;
        // Each bad document meets a fresh index that already holds a good read. Some fail only
        // after a valid start, as in {"games": []} trailing, and even then nothing of the new
        // document may show in the index.
        ASSERT_TRUE(ParseIndex(R"({"indexVersion": 3, "games": [{"id": "kept"}]})", index));
        const auto result = ParseIndex(document, index);
        EXPECT_FALSE(result) << document;
        EXPECT_FALSE(result.error().message.empty()) << document;
        EXPECT_EQ(index.indexVersion, 3) << document;
        ASSERT_EQ(index.games.size(), 1u) << document;
        EXPECT_EQ(index.games[0].id, "kept") << document;
    }
}

TEST(IndexParser, ErrorNamesWhereTheDocumentWentWrong) {
    // The message gives the path to the value, counting from 0: games[1] is the second game, after
    // the valid empty one. The last case shows that a syntax error inside an unknown key is
    // located too.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"games": [{}, {"portrait": 1}]})", "index.games[1].portrait: expected true or false"},
        {R"({"carousels": [{"games": ["a", 3]}]})",
         "index.carousels[0].games[1]: expected a string"},
        {R"({"games": [{"gameCategory": {"gameCategoryTranslation": [{"title": 1}]}}]})",
         "index.games[0].gameCategory.gameCategoryTranslation[0].title: expected a string"},
        {R"({"games": [{"id": "a", "extra": [0, tru]}]})", "index.games[0].extra[1]"},
    };
    for (const auto& [document, where] : cases) {
        Index index;
        const auto result = ParseIndex(document, index);
        ASSERT_FALSE(result);
        EXPECT_NE(result.error().message.find(where), std::string::npos) << result.error().message;
    }
}

TEST(IndexParser, EscapedKeysMatchAndDeepUnknownValuesAreRefusedSafely) {
    Index index;
    ASSERT_TRUE(ParseIndex(R"({"g\u0061mes": [{"\u0069d": "a\"b"}]})", index));
    ASSERT_EQ(index.games.size(), 1u);
    EXPECT_EQ(index.games[0].id, "a\"b");

    // Read in place from a string with room to spare: what lies past its end is not read.
    std::string roomy = R"({"games": [{"id": "in place"}]})";
    // The spare room lets the next two lines append and cut text without moving the string to
    // another buffer.
    roomy.reserve(roomy.size() + 200);
    roomy += R"(, "carousels": {})";
    // Takes off the 17 characters just added. What they leave behind the string's end would make
    // carousels an object, which is refused, so a parser that ran past the size could not succeed
    // here.
    roomy.resize(roomy.size() - 17);
    Index inPlace;
    ASSERT_TRUE(ParseIndex(roomy, inPlace));
    EXPECT_EQ(inPlace.games.at(0).id, "in place");

    // A raw NUL is never JSON text, inside a string or after the document; nor a raw tab.
    for (const std::string& bad : {std::string("{\"games\": [{\"id\": \"a\0b\"}]}", 26),
                                   std::string("{\"games\": []}\0{}", 16),
                                   std::string("{\"games\": [{\"id\": \"a\tb\"}]}")}) {
        // The first two texts are built with explicit lengths, 26 and 16, because a string made
        // from the pointer alone would end at the NUL and the parser would never see it.
        EXPECT_FALSE(ParseIndex(bad, index)) << bad;
        EXPECT_EQ(index.games.at(0).id, "a\"b");
    }

    // The brackets are balanced, but 100000 levels would exhaust the stack of a reader that calls
    // itself for each one. The document must end in an ordinary error, with the index unchanged.
    const std::string deep =
        R"({"unknown": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_FALSE(ParseIndex(deep, index));
    EXPECT_EQ(index.games.size(), 1u);
}

TEST(IndexParser, NumbersMustBe32BitIntegers) {
    constexpr auto lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    // What counts is the value, not the spelling: "3.0" is 3, while "0.5" is refused. Both ends of
    // the int range are accepted and one step beyond either is not. 18446744073709551616 is 2^64,
    // which would wrap to 0 in 64-bit arithmetic, and 1e400 is too large even for a double.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"0", 0},
        {"-2147483648", lo},
        {"2147483647", hi},
        {"3.0", 3},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"0.5", std::nullopt},
        {"1e400", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& [number, expected] : cases) {
        Index index;
        const auto result = ParseIndex(std::string(R"({"indexVersion": )") + number + "}", index);
        ASSERT_EQ(bool(result), expected.has_value()) << number;
        if (expected)
            EXPECT_EQ(index.indexVersion, *expected) << number;
        else
            EXPECT_NE(result.error().message.find("indexVersion"), std::string::npos)
                << number << ": " << result.error().message;
    }
}

TEST(IndexParser, ARepeatedKeyReplacesTheListItRead) {
    Index index;
    ASSERT_TRUE(ParseIndex(R"({"games": [{"gameTranslation": [{"title": "a"}],
                                          "gameTranslation": [{"title": "b"}, {"title": "c"}],
                                          "id": "first", "id": "second"}]})",
                           index));
    const auto& game = index.games.at(0);
    // The second list takes the place of the first: two entries, b and c, not three. For the
    // repeated id too, the last value stands.
    ASSERT_EQ(game.gameTranslation.size(), 2u);
    EXPECT_EQ(game.gameTranslation[0].title, "b");
    EXPECT_EQ(game.gameTranslation[1].title, "c");
    EXPECT_EQ(game.id, "second");
}

// Strings and lists read from a document live in a block the index's lists keep: copies must own
// theirs, and moving a list between indexes must take the block along.
TEST(IndexRecords, CopiesAndMovedListsOutliveTheIndexTheyCameFrom) {
    // The name is longer than strings usually hold inside themselves, so reading it after its
    // storage was freed has a good chance of showing up.
    const std::string document = R"({"baseUrl": "https://cdn.example/",
        "games": [{"id": "g1", "displayName": "A game with a name longer than a small string",
                   "gameTranslation": [{"languageCode": "en",
                                        "screenshotPaths": ["https://cdn.example/shots/1.png"]}]}],
        "carousels": [{"id": "c1", "games": ["g1", "g2"]}]})";
    Game copied;
    // These outlive the index, which is destroyed at the end of the inner block. The checks after
    // it read them when the index is gone.
    Index copy, moved;
    Records<Carousel> carousels;
    {
        Index index;
        ASSERT_TRUE(ParseIndex(document, index));
        // Straight after the read the text is borrowed: it points into the shared block and has no
        // storage of its own. The copy made on the next line must not be borrowed, as checked
        // after the block.
        EXPECT_TRUE(index.games[0].displayName->borrowed());
        copied = index.games[0];
        copy = index;
        // The carousels go to a separate list before the rest of the index is moved, so two owners
        // depend on the same block, and each must keep it alive for itself.
        carousels = std::move(index.carousels);
        moved = std::move(index);
    }
    EXPECT_FALSE(copied.displayName->borrowed());
    for (const Game* game : {&copied, &copy.games.at(0), &moved.games.at(0)}) {
        EXPECT_EQ(game->displayName, "A game with a name longer than a small string");
        EXPECT_EQ(game->gameTranslation.at(0).screenshotPaths,
                  (std::vector<std::string>{"https://cdn.example/shots/1.png"}));
    }
    EXPECT_EQ(copy.baseUrl, "https://cdn.example/");
    // The look-up must answer with an element of the moved index's own list, not with one of the
    // index it came from.
    EXPECT_EQ(moved.FindGame("g1"), &moved.games[0]);
    EXPECT_EQ(carousels.at(0).games, (std::vector<std::string>{"g1", "g2"}));

    // Records grown or edited after the read keep what they held.
    moved.games.resize(40);
    // Adds a second translation to a list that came from the document. The first must keep its
    // screenshot path when the list grows.
    moved.games[0].gameTranslation.emplace_back().title = "added";
    moved.games[0].displayName = "renamed";
    EXPECT_EQ(moved.games[0].gameTranslation.at(0).screenshotPaths.at(0),
              "https://cdn.example/shots/1.png");
    EXPECT_EQ(moved.games[0].gameTranslation.at(1).title, "added");
    EXPECT_EQ(moved.games[0].displayName, "renamed");
    // Starts with the one path from the document and ends with six, each equal to the first. The
    // argument refers to an element of the same list, so its value has to survive when push_back
    // needs new storage.
    auto& shots = moved.games[0].gameTranslation[0].screenshotPaths;
    for (int i = 0; i < 5; ++i) shots.push_back(shots[0]);  // an element of the list it grows
    EXPECT_EQ(shots.size(), 6u);
    EXPECT_EQ(shots.back(), "https://cdn.example/shots/1.png");
}

TEST(IndexRecords, StringsReadLikeOptionalStrings) {
    OptString absent, empty(""), text("text");
    EXPECT_FALSE(absent.has_value());
    EXPECT_EQ(absent, std::nullopt);
    EXPECT_EQ(absent.value_or("fallback"), "fallback");
    EXPECT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    // Absent and empty are different values; code that treats them alike would lose the
    // distinction that the parser keeps.
    EXPECT_NE(absent, empty);
    EXPECT_EQ(empty, std::optional<std::string>(""));
    EXPECT_EQ(text, std::string("text"));
    EXPECT_EQ(text, "text");
    EXPECT_EQ(*text + "!", "text!");
    const std::string converted = *text;
    EXPECT_EQ(converted, "text");
    text = converted + " again";
    EXPECT_EQ(text, "text again");
    // The source is the string's own text, so releasing the old storage before copying would
    // destroy what is being assigned.
    text = *text;  // assigned from its own bytes
    EXPECT_EQ(text, "text again");
    text.reset();
    EXPECT_FALSE(text);
}

#ifdef __GLIBC__
// Compiled for glibc alone, because it reads the number of heap bytes in use through mallinfo2. It
// guards against keeping the text block of each earlier read alive.
TEST(IndexParser, ReadingAgainKeepsNoMoreThanTheListsHold) {
    std::string games = R"({"games": [)";
    for (int i = 0; i < 200; ++i)
        games += std::string(i ? "," : "") + R"({"id": "game)" + std::to_string(i) +
                 R"(", "iconPath": "https://cdn.example/media/a-long-icon-path.png"})";
    games += "]}";
    Index index;
    // The carousel comes from the first document and is absent from the later ones, so its text
    // must stay valid while the games are replaced again and again.
    ASSERT_TRUE(ParseIndex(R"({"carousels": [{"id": "kept from the first read"}]})", index));
    // A few reads come first, so that memory which is allocated once and then kept is already part
    // of the starting figure.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(ParseIndex(games, index));
    const auto before = mallinfo2().uordblks;
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(ParseIndex(games, index));
    // Fifty more reads may add less than the size of one document. Keeping a block for each would
    // add about fifty times as much.
    EXPECT_LT(mallinfo2().uordblks, before + games.size());
    EXPECT_EQ(index.carousels.at(0).id, "kept from the first read");
    EXPECT_EQ(index.games.at(199).id, "game199");
}
#endif

TEST(IndexFindGame, FirstMatchAndFollowsChangesToTheList) {
    Index index;
    ASSERT_TRUE(ParseIndex(R"({"games": [{"id": "a", "displayName": "first"}, {"id": "b"},
                                         {"id": "a", "displayName": "second"}, {}]})",
                           index));
    // Two games have the id "a", and the earlier one is found.
    EXPECT_EQ(index.FindGame("a")->displayName, "first");
    EXPECT_EQ(index.FindGame("b"), &index.games[1]);
    // The last game has no id at all, and an empty id must not match it.
    EXPECT_EQ(index.FindGame(""), nullptr);
    // The id changes after "b" has been looked up once, so an answer remembered from before the
    // change would be wrong: "renamed" must be found and "b" must not.
    index.games[1].id = "renamed";
    EXPECT_EQ(index.FindGame("renamed"), &index.games[1]);
    EXPECT_EQ(index.FindGame("b"), nullptr);
    index.games.emplace_back().id = "c";
    // Adding a game may move the whole list in memory, so the result is compared with the list's
    // present last element, not with an address taken earlier.
    EXPECT_EQ(index.FindGame("c"), &index.games.back());
    const Index copy = index;
    // A copied index must search its own games. A pointer into the original's list would compare
    // unequal here.
    EXPECT_EQ(copy.FindGame("c"), &copy.games.back());
}

}  // namespace
}  // namespace Vantor
