#pragma once
// The catalogue index as plain records. Strings are optional because an absent key is distinct
// from an empty string (pages test for absence); lists hold their records by value. What the
// index reader made lives in a block the Index's lists keep (CatalogueText.h, CatalogueList.h).

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "app/games/CatalogueList.h"
#include "app/games/CatalogueText.h"

namespace Vantor {

struct TestUser {
    OptString id, name, deviceId;
};

struct GameTranslation {
    OptString languageCode, languageName, title, description, videoStreamUrl, videoSplashUrl;
    List<Text> screenshotPaths;
};

struct GameAvailableLanguages {
    OptString id, name;
};

struct GameCategoryTranslation {
    OptString languageCode, languageName, title;
};

struct GameCategory {
    OptString id, categoryName, description;
    List<GameCategoryTranslation> gameCategoryTranslation;
};

struct Game {
    OptString id, displayName, group, iconPath, iconPathComingSoon;
    bool portrait = false;
    OptString rating, appSize, appDeveloper;
    GameCategory gameCategory;
    List<GameTranslation> gameTranslation;
    List<GameAvailableLanguages> gameAvailableLanguages;
    OptString dynamicLink, gameNameInternal, appIdIos, urlScheme;
    bool commingSoon = false;
    bool preRegistrationAvailable = false;
};

struct CarouselTranslation {
    OptString languageCode, languageName, title, subtitle;
};

struct Carousel {
    OptString id, displayName, group, status, iconPath;
    std::int32_t version = 0;
    std::int32_t order = 0;
    List<CarouselTranslation> carouselTranslation;
    List<Text> games;
    bool commingSoon = false;
};

struct Featuring {
    OptString id, displayName, videoUrl, iconUrl, gameId;
};

struct Index {
    std::int32_t indexVersion = 0;
    OptString baseUrl;
    Records<TestUser> testusers;
    Records<Game> games;
    Records<Carousel> carousels;
    Records<Carousel> carouselsCommingSoon;
    Records<Featuring> featurings;

    // The first game whose id equals `id` exactly, or null.
    const Game* FindGame(std::string_view id) const;

  private:
    // Positions of games by id hash, sorted; rebuilt when `games` changes size. Every hit is
    // checked against the game itself, and a miss falls back to a scan.
    mutable std::vector<std::pair<std::size_t, std::uint32_t>> m_gameIds;
    mutable std::size_t m_gameIdsFor = 0;
    mutable const Game* m_gameIdsData = nullptr;
};

}  // namespace Vantor
