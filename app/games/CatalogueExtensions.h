#pragma once
// Translation look-ups over catalogue records: the entry for the device language, else the first
// "en" entry, else the first entry; null only for an empty list. Codes are compared exactly.

#include <string>
#include <string_view>

#include "app/games/CatalogueRecords.h"

namespace Vantor {

struct GameExtensions {
    // Asks the app system for the device language on every call.
    static const GameTranslation* GetTranslation(const Game& game);
    static const GameTranslation* GetTranslation(const Game& game, std::string_view language);
    static const GameTranslation* GetEnglishTranslation(const Game& game);
};

struct CarouselExtensions {
    static const CarouselTranslation* GetTranslation(const Carousel& carousel);
    static const CarouselTranslation* GetTranslation(const Carousel& carousel,
                                                     std::string_view language);
};

struct GameCategoryExtensions {
    static const GameCategoryTranslation* GetTranslation(const GameCategory& category);
    static const GameCategoryTranslation* GetTranslation(const GameCategory& category,
                                                         std::string_view language);
};

// The age-rating text for a rating code; anything unknown (or absent) reads "17+".
std::string getRating(const OptString& rating);

}  // namespace Vantor
