#pragma once
// What a game page and its screenshot viewer ask of the screen that opens them (the hub): its
// canvas, its input and videos to pause while a page covers it, the viewers it holds, and its
// video cache. The opener names the way to reach it when its components are registered, so the
// pages never include it.
//
// Threading: main thread.

#include <cstdint>
#include <functional>
#include <string>

namespace Vantor::Engine {
class GameObject;
class VideoPlayer;
}  // namespace Vantor::Engine

namespace Vantor {

class screenGameScreenshots;

class GamePageHost {
  public:
    virtual ~GamePageHost() = default;

    virtual Engine::GameObject* GetCanvas() const = 0;
    virtual bool IsPopupEnabled() const = 0;
    virtual void HideElement() = 0;
    virtual void ShowElement() = 0;
    virtual void DisableInput() = 0;
    virtual void EnableInput() = 0;
    virtual void DisableVideos() = 0;
    virtual void RefreshProfileButton() = 0;
    // The screenshot viewer for a portrait or a landscape game; null when the scene has none.
    virtual screenGameScreenshots* ScreenshotsViewer(bool portrait) const = 0;
    // Plays the video at `url` in `player` through the opener's progressive cache.
    virtual void PlayCachedVideo(Engine::VideoPlayer& player, const std::string& url) = 0;
    // Bytes of the cached video behind `path` so far; -1 when unknown.
    virtual int64_t GetBytesReceived(const std::string& path) = 0;

    // No video: the player stops, forgets its file and its picture.
    static void ClearVideo(Engine::VideoPlayer* player);

    using Finder = std::function<GamePageHost*()>;
    static void SetFinder(Finder finder);
    // The live opener, or null.
    static GamePageHost* Find();
};

}  // namespace Vantor
