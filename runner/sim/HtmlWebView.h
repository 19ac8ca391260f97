#pragma once
// The simulator's web view: the page of the topmost visible web view of the desktop OS actions,
// fetched over HTTP and laid out and drawn by litehtml (HTML and CSS, no scripts) over the app's
// frame. A tap on a link navigates like a phone web view: a link to the web view's own scheme
// ("vantorweb:") is handed to the app as the page's message, any other link loads that page.
// A page that cannot be fetched is reported to the app as a load failure.
//
// Threading: main thread only, during the simulator's frame. Fetches are synchronous (loopback
// emulator, a few milliseconds) and bounded by a short time limit.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/engine/services/DesktopOsActions.h"
#include "runner/sim/Renderer.h"

struct SDL_Renderer;

namespace Vantor::Runner {

class HtmlWebView {
  public:
    // The scheme of messages from a page to the app.
    static constexpr const char* kMessageScheme = "vantorweb";
    // Fetches a resource; false with `error` set when it cannot.
    using Fetcher =
        std::function<bool(const std::string& url, std::string& body, std::string& error)>;

    explicit HtmlWebView(std::shared_ptr<Engine::DesktopOsActions> os, FontFiles fonts = {},
                         Fetcher fetch = {});
    ~HtmlWebView();
    HtmlWebView(const HtmlWebView&) = delete;
    HtmlWebView& operator=(const HtmlWebView&) = delete;

    // Loads what changed and draws the page over the frame; false when no web view is showing.
    bool Draw(SDL_Renderer* target, int width, int height);
    // Taps in device pixels from the top left; true when a page took them.
    bool PointerDown(int x, int y);
    bool PointerUp(int x, int y);
    bool IsShowing() const;
    // The address of the page on screen (empty when none), and its title.
    std::string PageUrl() const;
    std::string PageTitle() const;
    // The centre of the first element the CSS selector finds, in device pixels from the top left.
    std::optional<std::pair<int, int>> CenterOf(const std::string& cssSelector) const;
    // Whether a text run drawn on the page in the last frame contains `fragment`.
    bool IsTextDrawn(std::string_view fragment) const;

    // Joins a relative link to the page's address ("../a.png", "/x", "b.css").
    static std::string ResolveUrl(const std::string& base, const std::string& relative);
    // HTTP GET with libcurl, 5 seconds at most.
    static bool HttpGet(const std::string& url, std::string& body, std::string& error);

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Vantor::Runner
