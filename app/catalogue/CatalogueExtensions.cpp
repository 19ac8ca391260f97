/*
 * Looks up games by id and picks the translation to show for games, carousels and categories. The
 * overloads without a language ask zirivaDadoSystem for the system language and pass it on, and
 * all three kinds share one fallback rule. Results are pointers into the records passed in, so
 * they last only as long as those records stay in place.
 */
#include "app/catalogue/CatalogueExtensions.h"

#include <vector>

#include "app/core/zirivaDadoSystem.h"

namespace Vantor {
namespace {

template <class T>
const T* PickTranslation(const std::vector<T>& entries, std::string_view language) {
    // Tries the exact language, then "en", then the first entry; null only when there are none.
    // Asked for "de", a list of fr and en gives en, and a list of fr and it gives fr. Codes must
    // match in full: "pt-BR" does not find "pt".
    if (entries.empty()) return nullptr;
    for (const auto& e : entries)
        if (e.languageCode && *e.languageCode == language) return &e;
    for (const auto& e : entries)
        if (e.languageCode && *e.languageCode == "en") return &e;
    return &entries.front();
}

}  // namespace

const Game* Index::FindGame(std::string_view id) const {
    // A linear search in which the first match wins; games without an id are passed over.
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
// No fallback here, unlike GetTranslation: without an "en" entry the result is null.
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
    // An unset or unknown rating gets the highest age.
    return "17+";
}

}  // namespace Vantor
