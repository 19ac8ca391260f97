/*
 * Finds catalogue records: a game by its id, and the translation of a game, carousel or category
 * that best fits a language. The id search goes through a lazily built table of hashes, while the
 * translation look-ups share one template and scan their short lists directly. Results point into
 * the records, so they last only as long as the list elements they came from.
 */
#include "app/games/CatalogueExtensions.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "app/core/zirivaDadoSystem.h"

namespace Vantor {
namespace {

// Two separate passes, so an "en" entry early in the list cannot win over a later exact match.
// With "de", "en", "fr", asking for "it" gives "en"; with "de", "fr" it gives "de". Entries
// without a code match neither pass but can still be the final fallback.
template <class T>
const T* PickTranslation(const List<T>& entries, std::string_view language) {
    if (entries.empty()) return nullptr;
    for (const auto& e : entries)
        if (e.languageCode && *e.languageCode == language) return &e;
    for (const auto& e : entries)
        if (e.languageCode && *e.languageCode == "en") return &e;
    return &entries.front();
}

}  // namespace

// Although const, this may rebuild the mutable table, so threads sharing one Index need their own
// locking.
const Game* Index::FindGame(std::string_view id) const {
    // The address is compared as well as the size, so a copied Index, whose table came along from
    // the source, builds its own.
    if (m_gameIdsFor != games.size() || m_gameIdsData != games.data()) {
        m_gameIds.clear();
        m_gameIds.reserve(games.size());
        for (std::uint32_t i = 0; i < games.size(); ++i)
            if (games[i].id) m_gameIds.emplace_back(std::hash<std::string_view>{}(*games[i].id), i);
        // Stable, so that among equal ids the first game comes first.
        std::stable_sort(m_gameIds.begin(), m_gameIds.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        m_gameIdsFor = games.size();
        m_gameIdsData = games.data();
    }
    const auto hash = std::hash<std::string_view>{}(id);
    auto it = std::lower_bound(m_gameIds.begin(), m_gameIds.end(), hash,
                               [](const auto& entry, std::size_t h) { return entry.first < h; });
    // Different ids can share a hash, so each candidate's id is compared too.
    for (; it != m_gameIds.end() && it->first == hash; ++it) {
        const auto& game = games[it->second];
        if (game.id && *game.id == id) return &game;
    }
    // A game renamed in place since the table was made is still found.
    for (const auto& g : games)
        if (g.id && *g.id == id) return &g;
    return nullptr;
}

const GameTranslation* GameExtensions::GetTranslation(const Game& game) {
    return GetTranslation(game, zirivaDadoSystem::GetSystemLanguage());
}
const GameTranslation* GameExtensions::GetTranslation(const Game& game, std::string_view language) {
    return PickTranslation(game.gameTranslation, language);
}
// Unlike GetTranslation, there is no fallback to the first entry: null means that no "en" entry
// exists.
const GameTranslation* GameExtensions::GetEnglishTranslation(const Game& game) {
    for (const auto& e : game.gameTranslation)
        if (e.languageCode && *e.languageCode == "en") return &e;
    return nullptr;
}

const CarouselTranslation* CarouselExtensions::GetTranslation(const Carousel& carousel) {
    return GetTranslation(carousel, zirivaDadoSystem::GetSystemLanguage());
}
const CarouselTranslation* CarouselExtensions::GetTranslation(const Carousel& carousel,
                                                              std::string_view language) {
    return PickTranslation(carousel.carouselTranslation, language);
}

const GameCategoryTranslation* GameCategoryExtensions::GetTranslation(
    const GameCategory& category) {
    return GetTranslation(category, zirivaDadoSystem::GetSystemLanguage());
}
const GameCategoryTranslation* GameCategoryExtensions::GetTranslation(const GameCategory& category,
                                                                      std::string_view language) {
    return PickTranslation(category.gameCategoryTranslation, language);
}

std::string getRating(const OptString& rating) {
    if (rating == "plus_4") return "4+";
    if (rating == "plus_9") return "9+";
    if (rating == "plus_12") return "12+";
    return "17+";
}

}  // namespace Vantor
