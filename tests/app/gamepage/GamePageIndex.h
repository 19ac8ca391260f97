/*
 * Builds the JSON catalogue that the game-page fixtures load, and puts a local clip into the cache
 * for the videos it names. Screenshots writes the list that GamePageIndex splices into its
 * literal. CacheGamePageVideos must cover the same video paths as the catalogue, so a path changed
 * in one has to change in the other.
 */
#pragma once
// The catalogue of the game-page tests: cached sample clips stand in for downloaded videos.

#include <string>

#include "tests/app/carousels/HubSceneWorld.h"

namespace Vantor::Testing {

// Numbering starts at 1: a count of 2 gives two quoted addresses joined by a comma, and 0 gives an
// empty list.
inline std::string Screenshots(int count) {
    std::string list;
    for (int i = 1; i <= count; ++i)
        list += (i > 1 ? "," : "") + std::string("\"http://127.0.0.1:9/s/") + std::to_string(i) +
                ".png\"";
    return list;
}

// alpha has the media and texts; soon and later have none, and differ in pre-registration, which
// decides their buttons.
inline std::string GamePageIndex(int screenshots = 3) {
    return R"({"indexVersion": 2, "games": [
      {"id": "alpha", "displayName": "Alpha Quest", "gameNameInternal": "com.vantor.alpha",
       "dynamicLink": "https://play.vantor.example/alpha?gamePromoted=alpha&utm_campaign=spring",
       "iconPath": "http://127.0.0.1:9/i/alpha.png",
       "gameTranslation": [{"languageCode": "en", "description": "Match three.",
         "videoSplashUrl": "http://127.0.0.1:9/v/splash.mp4", "videoStreamUrl": "http://127.0.0.1:9/v/stream.mp4",
         "screenshotPaths": [)" +
           Screenshots(screenshots) + R"(]}]},
      {"id": "soon", "displayName": "Soon", "commingSoon": true, "preRegistrationAvailable": true,
       "gameNameInternal": "soon", "dynamicLink": "https://other.example/soon"},
      {"id": "later", "displayName": "Later", "commingSoon": true, "gameNameInternal": "later"}],
     "carousels": [{"id": "c", "order": 1, "games": ["alpha", "soon", "later"]}],
     "featurings": [{"gameId": "alpha", "videoUrl": "http://127.0.0.1:9/v/feature.mp4"}]})";
}

inline void CacheGamePageVideos(HubSceneWorld& world) {
    const auto clip =
        std::filesystem::path(VANTOR_CONTENT_DIR) / "media/video/landscape-960x540.mp4";
    for (const char* path : {"/v/splash.mp4", "/v/stream.mp4", "/v/feature.mp4"})
        world.CacheCompleteVideo(path, clip);
}

}  // namespace Vantor::Testing
