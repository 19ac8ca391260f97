#pragma once
// The catalogue index as plain records. Strings are optional because an absent key is distinct
// from an empty string (pages test for absence); lists own their records by value. Strings read
// from a document borrow its text, which the Index keeps (CatalogueText.h has the rules).

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "app/games/CatalogueText.h"

namespace Vantor {

struct TestUser {
    OptString id, name, deviceId;
};

struct GameTranslation {
    OptString languageCode, languageName, title, description, videoStreamUrl, videoSplashUrl;
    std::vector<Text> screenshotPaths;
};

struct GameAvailableLanguages {
    OptString id, name;
};

struct GameCategoryTranslation {
    OptString languageCode, languageName, title;
};

struct GameCategory {
    OptString id, categoryName, description;
    std::vector<GameCategoryTranslation> gameCategoryTranslation;
};

struct Game {
    OptString id, displayName, group, iconPath, iconPathComingSoon;
    bool portrait = false;
    OptString rating, appSize, appDeveloper;
    GameCategory gameCategory;
    std::vector<GameTranslation> gameTranslation;
    std::vector<GameAvailableLanguages> gameAvailableLanguages;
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
    std::vector<CarouselTranslation> carouselTranslation;
    std::vector<Text> games;
    bool commingSoon = false;
};

struct Featuring {
    OptString id, displayName, videoUrl, iconUrl, gameId;
};

struct Index {
    std::int32_t indexVersion = 0;
    OptString baseUrl;
    std::vector<TestUser> testusers;
    std::vector<Game> games;
    std::vector<Carousel> carousels;
    std::vector<Carousel> carouselsCommingSoon;
    std::vector<Featuring> featurings;

    // The first game whose id equals `id` exactly, or null.
    const Game* FindGame(std::string_view id) const;

  private:
    friend struct IndexText;
    // The text the strings of each list borrow: a list replaced by a later read lets its text
    // go, one still holding strings from an earlier document keeps that one.
    struct Borrowed {
        std::shared_ptr<const void> baseUrl, testusers, games, carousels, carouselsCommingSoon,
            featurings;
    } m_text;

    // Positions of games by id hash, sorted; rebuilt when `games` changes size. Every hit is
    // checked against the game itself, and a miss falls back to a scan.
    mutable std::vector<std::pair<std::size_t, std::uint32_t>> m_gameIds;
    mutable std::size_t m_gameIdsFor = 0;
    mutable const Game* m_gameIdsData = nullptr;
};

}  // namespace Vantor
