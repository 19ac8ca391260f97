/*
 * Shows the app's web pages in the simulator: fetches HTML, has litehtml lay it out in CSS pixels
 * and paints it through SDL in device pixels. Draw() drives this: it finds the topmost open view,
 * loads its page when the view or its requested address changes, and repeats the layout when the
 * size changes. During parsing, layout and drawing litehtml calls back into the page container for
 * fonts, pictures and style sheets. A click goes the other way, from device to CSS pixels, and
 * ends as a message to the app or as a new page. Until Draw() has loaded a page, pointer calls and
 * queries find no document.
 */
#include "runner/sim/HtmlWebView.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <curl/curl.h>
#include <litehtml/litehtml.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "platform/engine/core/Log.h"
#include "platform/engine/text/TextLayout.h"

namespace Vantor::Runner {

namespace {

// The user-agent style sheet: what an element looks like before the page's own CSS.
constexpr const char* kMasterCss = R"(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset, h1, h2, h3,
h4, h5, h6, noframes, ol, p, ul, center, dir, hr, menu, pre, header, footer, nav, section,
article, main, aside, figure, figcaption { display: block; }
head, script, style, title, meta, link, template { display: none; }
html { font-family: "DejaVu Sans"; font-size: 16px; color: black; }
body { margin: 8px; }
li { display: list-item; }
table { display: table; border-spacing: 2px; }
tr { display: table-row; }
thead { display: table-header-group; }
tbody { display: table-row-group; }
td, th { display: table-cell; padding: 1px; }
th { font-weight: bold; }
img { display: inline-block; }
span, a, b, strong, i, em, u, s, small, big, sub, sup, font, label { display: inline; }
h1 { font-size: 2em; margin: 0.67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: 0.75em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: 0.83em 0; font-weight: bold; }
h4, h5, h6 { font-weight: bold; margin: 1em 0; }
p, ul, ol, dl, blockquote { margin: 1em 0; }
ul, ol { padding-left: 40px; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
b, strong { font-weight: bold; }
i, em { font-style: italic; }
u { text-decoration: underline; }
s { text-decoration: line-through; }
a { color: #0000ee; text-decoration: underline; cursor: pointer; }
center { text-align: center; }
br { display: block; }
hr { border: 1px inset gray; margin: 0.5em 0; }
pre { white-space: pre; font-family: monospace; }
)";

// Pages are laid out at least a phone's CSS width across and, upright, a phone's CSS height
// down; device pixels are that many times larger.
constexpr double kCssPhoneWidth = 420;
constexpr double kCssPhoneHeight = 640;
// Layout recurses once per nesting level: a page beyond these bounds is refused, not drawn.
constexpr size_t kMaxPageBytes = 2 * 1024 * 1024;
constexpr size_t kMaxPageTags = 5000;

// libcurl hands over the response in successive pieces, so this appends. It must return the number
// of bytes it was offered; libcurl treats another number as a write error and ends the transfer.
size_t AppendBody(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Gives the lower-cased text before the first colon, or an empty string if that is no scheme. The
// character test stops a later colon in a relative address from counting: "page?t=1:2" is rejected
// at its question mark.
std::string SchemeOf(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos) return {};
    std::string scheme = url.substr(0, colon);
    for (char c : scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return {};
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

// The font is opened at device size, while its metrics are kept in CSS pixels for litehtml. The
// decoration bits are kept because draw_text paints underline and line-through itself.
struct Font {
    TTF_Font* font = nullptr;
    unsigned decoration = 0;
    litehtml::font_metrics metrics;
};

}  // namespace

// litehtml's drawing and loading callbacks. Layout runs in CSS pixels; drawing multiplies by
// `scale` so text is rasterised at the device's resolution.
class PageContainer final : public litehtml::document_container {
  public:
    PageContainer(FontFiles fonts, HtmlWebView::Fetcher fetch)
        : m_fonts(std::move(fonts)), m_fetch(std::move(fetch)) {}
    ~PageContainer() {
        ReleaseTextures();
        for (auto& [url, surface] : m_images) SDL_FreeSurface(surface);
        for (auto& font : m_fontList)
            if (font.font) TTF_CloseFont(font.font);
    }

    void SetTarget(SDL_Renderer* renderer) {
        if (renderer != m_renderer) ReleaseTextures();
        m_renderer = renderer;
    }
    // Device pixels per CSS pixel, at least 1.
    double scale = 1;
    int cssWidth = 0;
    int cssHeight = 0;
    std::string baseUrl;
    std::string clickedUrl;
    std::string title;
    // One entry for each non-empty draw_text call of the latest Draw(), list numbers included;
    // IsTextDrawn searches these.
    std::vector<std::string> drawnTexts;

    // The requested family is ignored; weight picks one of two files, with 600 and up counting as
    // bold. The handle returned is the list index plus one, because 0 reports a font that did not
    // open.
    litehtml::uint_ptr create_font(const litehtml::tchar_t*, int size, int weight,
                                   litehtml::font_style italic, unsigned int decoration,
                                   litehtml::font_metrics* fm) override {
        const bool bold = weight >= 600;
        const auto& file = bold ? m_fonts.bold : m_fonts.regular;
        Font font;
        font.font =
            TTF_OpenFont(file.c_str(), std::max(1, static_cast<int>(std::lround(size * scale))));
        if (!font.font) return 0;
        if (italic == litehtml::fontStyleItalic) TTF_SetFontStyle(font.font, TTF_STYLE_ITALIC);
        font.decoration = decoration;
        // SDL_ttf measures in device pixels, so the values are divided back to CSS pixels. Its
        // descent is negative below the baseline, whereas litehtml expects a positive distance.
        font.metrics.ascent = static_cast<int>(std::lround(TTF_FontAscent(font.font) / scale));
        font.metrics.descent = static_cast<int>(std::lround(-TTF_FontDescent(font.font) / scale));
        font.metrics.height = static_cast<int>(std::lround(TTF_FontHeight(font.font) / scale));
        font.metrics.x_height = static_cast<int>(std::lround(size * 0.53));
        if (fm) *fm = font.metrics;
        m_fontList.push_back(font);
        return m_fontList.size();
    }
    void delete_font(litehtml::uint_ptr) override {}  // closed with the container
    // litehtml hands over one word at a time: a right-to-left word is shaped right to left (its
    // letters joined); the page's own layout places the words.
    static void ShapeWordFor(TTF_Font* font, const char* text) {
        const bool rtl =
            Engine::Text::FirstStrongDirection(text) == Engine::Text::Direction::RightToLeft;
        TTF_SetFontDirection(font, rtl ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
        TTF_SetFontScriptName(font, rtl ? "Arab" : "Latn");
    }
    // Measured with the same font and shaping as draw_text, then converted to CSS pixels, so the
    // layout reserves the room the drawn word takes. An unknown font handle gives 0.
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) override {
        const Font* font = FontOf(hFont);
        int w = 0, h = 0;
        if (font && text) ShapeWordFor(font->font, text);
        if (!font || TTF_SizeUTF8(font->font, text, &w, &h) != 0) return 0;
        return static_cast<int>(std::lround(w / scale));
    }
    void draw_text(litehtml::uint_ptr, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                   litehtml::web_color color, const litehtml::position& pos) override {
        const Font* font = FontOf(hFont);
        if (!font || !m_renderer || !text || !*text) return;
        drawnTexts.emplace_back(text);
        const SDL_Color c{color.red, color.green, color.blue, color.alpha};
        // Direction and script are state on the shared TTF_Font, and the previous word may have
        // left the other direction set.
        ShapeWordFor(font->font, text);
        SDL_Surface* surface = TTF_RenderUTF8_Blended(font->font, text, c);
        if (!surface) return;
        SDL_Texture* texture = SDL_CreateTextureFromSurface(m_renderer, surface);
        // Only the position is scaled: the surface was rasterised at device size already.
        const SDL_Rect at{Px(pos.x), Px(pos.y), surface->w, surface->h};
        if (texture) {
            SDL_RenderCopy(m_renderer, texture, nullptr, &at);
            SDL_DestroyTexture(texture);
        }
        SDL_FreeSurface(surface);
        const int thickness = std::max(1, Px(1));
        // The underline sits one line thickness below the baseline, which is the ascent down from
        // the top of the word.
        if (font->decoration & litehtml::font_decoration_underline)
            FillRect({at.x, at.y + Px(font->metrics.ascent) + thickness, at.w, thickness}, color);
        if (font->decoration & litehtml::font_decoration_linethrough)
            FillRect({at.x, at.y + at.h / 2, at.w, thickness}, color);
    }
    // Multiplying first keeps the precision in integer arithmetic: 12 pt gives 16 px, and 10 pt
    // gives 960 / 72 = 13.
    int pt_to_px(int pt) const override { return pt * 96 / 72; }
    int get_default_font_size() const override { return 16; }
    const litehtml::tchar_t* get_default_font_name() const override { return "DejaVu Sans"; }
    void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker& marker) override {
        if (marker.marker_type == litehtml::list_style_type_none) return;
        if (marker.marker_type == litehtml::list_style_type_decimal) {
            litehtml::position at = marker.pos;
            const std::string number = std::to_string(marker.index) + ".";
            // Aligns the number's right edge with that of the marker box, so longer numbers grow
            // to the left. With a box at x 30, 8 wide, and a number 20 wide, x becomes 30 - (20 -
            // 8) = 18, and both end at 38.
            at.x -= text_width(number.c_str(), marker.font) - marker.pos.width;
            at.y -= marker.pos.height / 2;
            draw_text(0, number.c_str(), marker.font, marker.color, at);
            return;
        }
        FillRect({Px(marker.pos.x), Px(marker.pos.y), Px(marker.pos.width), Px(marker.pos.height)},
                 marker.color);
    }
    // Fetches and decodes a picture at once, on the calling thread, and keeps it under its
    // resolved address. get_image_size and draw_background must resolve the address the same way
    // to find it.
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) override {
        const std::string url =
            HtmlWebView::ResolveUrl(baseurl && *baseurl ? baseurl : baseUrl, src);
        if (m_images.count(url)) return;
        std::string body, error;
        SDL_Surface* surface = nullptr;
        if (m_fetch(url, body, error)) {
            // SDL reads straight from body without copying, so body has to outlive the decoding.
            // The 1 passed to IMG_Load_RW makes it close the stream.
            SDL_RWops* bytes = SDL_RWFromConstMem(body.data(), static_cast<int>(body.size()));
            surface = bytes ? IMG_Load_RW(bytes, 1) : nullptr;
        }
        if (!surface) Engine::Log::Warning("WebView: picture not shown: " + url + " " + error);
        // A failure is stored too, as null, so the same picture is not fetched again while this
        // page is loaded.
        m_images[url] = surface;
    }
    // One picture pixel counts as one CSS pixel, so the picture is enlarged by the scale when
    // drawn. A missing picture takes no room.
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                        litehtml::size& sz) override {
        const auto it =
            m_images.find(HtmlWebView::ResolveUrl(baseurl && *baseurl ? baseurl : baseUrl, src));
        if (it == m_images.end() || !it->second) {
            sz.width = sz.height = 0;
            return;
        }
        sz.width = it->second->w;
        sz.height = it->second->h;
    }
    // Paints either a colour or a picture. The top-left radius serves for all four corners, and a
    // picture is stretched to bg.image_size. Ordinary page pictures arrive here as well, since
    // litehtml draws them as backgrounds.
    void draw_background(litehtml::uint_ptr, const litehtml::background_paint& bg) override {
        if (bg.image.empty()) {
            if (bg.color.alpha > 0)
                FillRect({Px(bg.clip_box.x), Px(bg.clip_box.y), Px(bg.clip_box.width),
                          Px(bg.clip_box.height)},
                         bg.color, Px(bg.border_radius.top_left_x));
            return;
        }
        SDL_Texture* texture =
            TextureOf(HtmlWebView::ResolveUrl(bg.baseurl.empty() ? baseUrl : bg.baseurl, bg.image));
        if (!texture) return;
        const SDL_Rect at{Px(bg.position_x), Px(bg.position_y), Px(bg.image_size.width),
                          Px(bg.image_size.height)};
        SDL_RenderCopy(m_renderer, texture, nullptr, &at);
    }
    void draw_borders(litehtml::uint_ptr, const litehtml::borders& b, const litehtml::position& p,
                      bool) override {
        // Visible border styles are all painted as solid bars. Left and right come last and span
        // the full height, so the corners take their colour.
        auto side = [&](const litehtml::border& border, SDL_Rect rect) {
            if (border.width <= 0 || border.style == litehtml::border_style_none ||
                border.style == litehtml::border_style_hidden)
                return;
            FillRect(rect, border.color);
        };
        side(b.top, {Px(p.x), Px(p.y), Px(p.width), Px(b.top.width)});
        side(b.bottom, {Px(p.x), Px(p.bottom() - b.bottom.width), Px(p.width), Px(b.bottom.width)});
        side(b.left, {Px(p.x), Px(p.y), Px(b.left.width), Px(p.height)});
        side(b.right, {Px(p.right() - b.right.width), Px(p.y), Px(b.right.width), Px(p.height)});
    }
    void set_caption(const litehtml::tchar_t* caption) override { title = caption ? caption : ""; }
    // Resolved against the current base, so a page may declare a relative one. An empty value
    // keeps the page's own address.
    void set_base_url(const litehtml::tchar_t* base) override {
        if (base && *base) baseUrl = HtmlWebView::ResolveUrl(baseUrl, base);
    }
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&) override {
        clickedUrl = url ? url : "";
    }
    void set_cursor(const litehtml::tchar_t*) override {}
    // The cast to unsigned char is needed because bytes of non-ASCII UTF-8 text can be negative as
    // char, which toupper and tolower do not accept.
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
        if (tt == litehtml::text_transform_uppercase)
            for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (tt == litehtml::text_transform_lowercase)
            for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    void import_css(litehtml::tstring& text, const litehtml::tstring& url,
                    litehtml::tstring& baseurl) override {
        const std::string resolved =
            HtmlWebView::ResolveUrl(baseurl.empty() ? baseUrl : baseurl, url);
        std::string body, error;
        if (!m_fetch(resolved, body, error)) {
            Engine::Log::Warning("WebView: style sheet not loaded: " + resolved + " " + error);
            return;
        }
        text = body;
        // Addresses inside a style sheet are relative to the sheet, not to the page, so litehtml
        // must continue with the sheet's address as base.
        baseurl = resolved;
    }
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool,
                  bool) override {
        if (!m_renderer) return;
        const SDL_Rect clip{Px(pos.x), Px(pos.y), Px(pos.width), Px(pos.height)};
        SDL_RenderSetClipRect(m_renderer, &clip);
    }
    void del_clip() override {
        if (m_renderer) SDL_RenderSetClipRect(m_renderer, nullptr);
    }
    void get_client_rect(litehtml::position& client) const override {
        client = litehtml::position(0, 0, cssWidth, cssHeight);
    }
    // Null tells litehtml to build its own standard element for the tag.
    std::shared_ptr<litehtml::element> create_element(
        const litehtml::tchar_t*, const litehtml::string_map&,
        const std::shared_ptr<litehtml::document>&) override {
        return nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override {
        media.type = litehtml::media_type_screen;
        media.width = media.device_width = cssWidth;
        media.height = media.device_height = cssHeight;
        media.color = 8;
        media.monochrome = 0;
        media.color_index = 256;
        // CSS defines 96 dots per inch at scale 1; a scale of 1.875 reports 180.
        media.resolution = static_cast<int>(96 * scale);
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
        language = "en";
        culture.clear();
    }

  private:
    int Px(int cssPixels) const { return static_cast<int>(std::lround(cssPixels * scale)); }
    // Handles start at 1, see create_font. The pointer goes into m_fontList and is invalid once
    // another font is added, so it must not be stored.
    const Font* FontOf(litehtml::uint_ptr handle) const {
        if (handle == 0 || handle > m_fontList.size()) return nullptr;
        const Font& font = m_fontList[handle - 1];
        return font.font ? &font : nullptr;
    }
    void FillRect(SDL_Rect rect, litehtml::web_color color, int radius = 0) {
        if (!m_renderer || rect.w <= 0 || rect.h <= 0) return;
        SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(m_renderer, color.red, color.green, color.blue, color.alpha);
        // A radius above half the shorter side would make opposite corners overlap.
        radius = std::min({radius, rect.w / 2, rect.h / 2});
        if (radius <= 1) {
            SDL_RenderFillRect(m_renderer, &rect);
            return;
        }
        // Rounded corners, one scan line at a time.
        for (int row = 0; row < rect.h; ++row) {
            // Distance to the nearer of the top and bottom edges, so one formula serves both pairs
            // of corners.
            const int fromEdge = std::min(row, rect.h - 1 - row);
            int inset = 0;
            if (fromEdge < radius) {
                const double dy = radius - fromEdge - 0.5;
                // The circle equation gives how far the row starts inside the rectangle, measured
                // at the row's middle. With radius 8, row 0 has dy 7.5 and is inset by 8 - 2.78,
                // rounded to 5; row 7 has dy 0.5 and is inset by 0.
                inset = static_cast<int>(
                    std::lround(radius - std::sqrt(std::max(0.0, radius * radius - dy * dy))));
            }
            // SDL draws both end points of a line, hence the - 1 on the right.
            SDL_RenderDrawLine(m_renderer, rect.x + inset, rect.y + row,
                               rect.x + rect.w - 1 - inset, rect.y + row);
        }
    }
    // Textures are made on first use from the decoded picture and cached by address. Null means no
    // picture, no renderer, or an upload that failed.
    SDL_Texture* TextureOf(const std::string& url) {
        if (const auto it = m_textures.find(url); it != m_textures.end()) return it->second;
        const auto image = m_images.find(url);
        if (image == m_images.end() || !image->second || !m_renderer) return nullptr;
        SDL_Texture* texture = SDL_CreateTextureFromSurface(m_renderer, image->second);
        m_textures[url] = texture;
        return texture;
    }
    void ReleaseTextures() {
        for (auto& [url, texture] : m_textures)
            if (texture) SDL_DestroyTexture(texture);
        m_textures.clear();
    }

    FontFiles m_fonts;
    HtmlWebView::Fetcher m_fetch;
    SDL_Renderer* m_renderer = nullptr;
    std::vector<Font> m_fontList;
    // Decoded pictures in main memory, owned here. They do not depend on a renderer, so textures
    // can be made from them again for a new one.
    std::map<std::string, SDL_Surface*> m_images;
    // An SDL texture works just with the renderer that created it, so SetTarget empties this map
    // when the renderer changes.
    std::map<std::string, SDL_Texture*> m_textures;
};

struct HtmlWebView::Impl {
    std::shared_ptr<Engine::DesktopOsActions> os;
    FontFiles fonts;
    Fetcher fetch;
    litehtml::context context;
    // The page on screen.
    uint64_t viewId = 0;
    std::string requestedUrl;  // what the app loaded into the view
    std::string pageUrl;       // what is shown (differs after a navigation inside the page)
    bool failed = false;
    // Must be declared before the document: members are destroyed in reverse order, and the
    // document still calls its container while being destroyed. Clear() keeps the same order.
    std::unique_ptr<PageContainer> container;
    litehtml::document::ptr document;
    int layoutWidth = 0;
    int layoutHeight = 0;

    void Clear() {
        document.reset();
        container.reset();
        pageUrl.clear();
    }

    // Replaces the page and reports the outcome for view id. The url argument must not refer to
    // pageUrl, which Clear() empties before url is read.
    void Load(uint64_t id, const std::string& url, int width, int height) {
        Clear();
        viewId = id;
        pageUrl = url;
        failed = false;
        std::string body, error;
        if (!fetch(url, body, error)) {
            failed = true;
            Engine::Log::Warning("WebView: " + url + " did not load: " + error);
            os->FailWebViewLoad(id, error);
            return;
        }
        // Counts opening angle brackets as a cheap upper estimate of nesting before the parser
        // runs. Closing tags count too, so 2500 paragraphs with their closing tags reach 5000 and
        // are still accepted.
        if (body.size() > kMaxPageBytes ||
            static_cast<size_t>(std::count(body.begin(), body.end(), '<')) > kMaxPageTags) {
            failed = true;
            os->FailWebViewLoad(id, "the page is too large to show");
            return;
        }
        container = std::make_unique<PageContainer>(fonts, fetch);
        container->baseUrl = url;
        // Has to come before the document is created: while parsing, litehtml already opens fonts
        // at the container's scale and asks for the viewport size. The base address above is
        // needed then too, for pictures and style sheets.
        Layout(width, height);
        document = litehtml::document::createFromUTF8(body.c_str(), container.get(), &context);
        if (!document) {
            failed = true;
            os->FailWebViewLoad(id, "the page could not be read");
            Clear();
            return;
        }
        document->render(container->cssWidth);
        layoutWidth = width;
        layoutHeight = height;
        os->FinishWebViewLoad(id);
    }

    // Picks the largest scale that still leaves the minimum CSS size in both directions, but not
    // below 1. For 1080 x 1200, across is 1080 / 420 = 2.57 and down is 1200 / 640 = 1.875, so the
    // scale is 1.875 and the page is 576 x 640. On its side, the height is held to the phone's
    // width instead.
    void Layout(int width, int height) {
        const double across = std::min(width, height) / kCssPhoneWidth;
        const double down = height / (width < height ? kCssPhoneHeight : kCssPhoneWidth);
        container->scale = std::max(1.0, std::min(across, down));
        container->cssWidth = static_cast<int>(width / container->scale);
        container->cssHeight = static_cast<int>(height / container->scale);
    }

    // Later entries lie above earlier ones, so the search runs from the back. The result points
    // into views and is valid just as long as that list.
    const Engine::DesktopOsActions::WebViewInfo* Topmost(
        const std::vector<Engine::DesktopOsActions::WebViewInfo>& views) const {
        for (auto it = views.rbegin(); it != views.rend(); ++it)
            if (it->visible && !it->url.empty()) return &*it;
        return nullptr;
    }

    void FollowLink(const std::string& href, int width, int height) {
        // href may belong to the container that Load() destroys, so it is resolved into a string
        // of its own first. The scheme comes back in lower case, so its spelling in the link does
        // not matter.
        const std::string url = ResolveUrl(pageUrl, href);
        if (SchemeOf(url) == kMessageScheme) {
            os->SendWebViewMessage(viewId, url);
            return;
        }
        Load(viewId, url, width, height);
    }
};

HtmlWebView::HtmlWebView(std::shared_ptr<Engine::DesktopOsActions> os, FontFiles fonts,
                         Fetcher fetch)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->os = std::move(os);
    m_impl->fonts = std::move(fonts);
    // An empty fetcher selects real HTTP; passing one lets pages come from elsewhere.
    m_impl->fetch = fetch ? std::move(fetch) : Fetcher(&HtmlWebView::HttpGet);
    m_impl->context.load_master_stylesheet(kMasterCss);
    // Fonts cannot be opened before SDL_ttf is started, and another user may have started it
    // already.
    if (!TTF_WasInit()) TTF_Init();
}

HtmlWebView::~HtmlWebView() = default;

// Returns true when a page was painted, false when no view is showing or its page has no document.
bool HtmlWebView::Draw(SDL_Renderer* target, int width, int height) {
    Impl& d = *m_impl;
    if (!d.os) return false;
    // Keeps the list alive for as long as top points into it.
    const auto views = d.os->WebViews();
    const auto* top = d.Topmost(views);
    if (!top) {
        // Forgetting the view as well as the page means that it is loaded afresh when it is shown
        // again.
        d.Clear();
        d.viewId = 0;
        d.requestedUrl.clear();
        return false;
    }
    // Compares with the address the app asked for, not with pageUrl; otherwise following a link
    // would be undone by the next frame. It is recorded before loading, so a failed page is not
    // fetched again on each frame.
    if (top->id != d.viewId || top->url != d.requestedUrl) {
        d.requestedUrl = top->url;
        d.Load(top->id, top->url, width, height);
    }
    if (!d.document || !d.container) return false;
    d.container->SetTarget(target);
    if (width != d.layoutWidth || height != d.layoutHeight) {
        d.Layout(width, height);
        d.document->render(d.container->cssWidth);
        d.layoutWidth = width;
        d.layoutHeight = height;
    }
    // The page is opaque: what is behind a full-screen web view does not show through.
    SDL_SetRenderDrawColor(target, 255, 255, 255, 255);
    const SDL_Rect all{0, 0, width, height};
    SDL_RenderFillRect(target, &all);
    d.container->drawnTexts.clear();
    const litehtml::position clip(0, 0, d.container->cssWidth, d.container->cssHeight);
    d.document->draw(0, 0, 0, &clip);
    // Leaves the renderer without a clip, so drawing that follows is not cut to a page element.
    SDL_RenderSetClipRect(target, nullptr);
    return true;
}

bool HtmlWebView::PointerDown(int x, int y) {
    Impl& d = *m_impl;
    // Without a document, for example after a failed load, the press still counts as handled while
    // a view covers the screen.
    if (!d.document || !d.container) return IsShowing();
    litehtml::position::vector redraw;
    const int cx = static_cast<int>(x / d.container->scale);
    const int cy = static_cast<int>(y / d.container->scale);
    // Page and window coordinates are the same because the page is drawn at 0, 0. The redraw list
    // is ignored, since Draw() repaints the whole page.
    d.document->on_lbutton_down(cx, cy, cx, cy, redraw);
    return true;
}

bool HtmlWebView::PointerUp(int x, int y) {
    Impl& d = *m_impl;
    if (!d.document || !d.container) return IsShowing();
    litehtml::position::vector redraw;
    const int cx = static_cast<int>(x / d.container->scale);
    const int cy = static_cast<int>(y / d.container->scale);
    // Clears an earlier click, so that a release away from a link follows nothing.
    d.container->clickedUrl.clear();
    d.document->on_lbutton_up(cx, cy, cx, cy, redraw);
    // The link is followed after litehtml has returned, not inside on_anchor_click: loading
    // destroys the document whose method would still be running.
    if (!d.container->clickedUrl.empty())
        d.FollowLink(d.container->clickedUrl, d.layoutWidth, d.layoutHeight);
    return true;
}

bool HtmlWebView::IsShowing() const {
    // The temporary list lives until the end of the expression, long enough for the comparison
    // with null.
    return m_impl->os && m_impl->Topmost(m_impl->os->WebViews()) != nullptr;
}

std::string HtmlWebView::PageUrl() const {
    return m_impl->document ? m_impl->pageUrl : std::string();
}

std::string HtmlWebView::PageTitle() const {
    return m_impl->container ? m_impl->container->title : std::string();
}

// Gives the centre in device pixels, ready for PointerDown and PointerUp, which divide by the
// scale again. A box at x 100, 41 wide, at scale 1.875 gives 120.5 * 1.875, cut to 225, which maps
// back to 120.
std::optional<std::pair<int, int>> HtmlWebView::CenterOf(const std::string& cssSelector) const {
    const Impl& d = *m_impl;
    if (!d.document || !d.container || !d.document->root()) return std::nullopt;
    const auto element = d.document->root()->select_one(cssSelector);
    if (!element) return std::nullopt;
    const litehtml::position box = element->get_placement();
    const double scale = d.container->scale;
    return std::pair<int, int>{static_cast<int>((box.x + box.width / 2.0) * scale),
                               static_cast<int>((box.y + box.height / 2.0) * scale)};
}

// Looks inside single draw_text entries, so a fragment that spans two separately drawn words is
// not found.
bool HtmlWebView::IsTextDrawn(std::string_view fragment) const {
    if (!m_impl->container) return false;
    for (const auto& text : m_impl->container->drawnTexts)
        if (text.find(fragment) != std::string::npos) return true;
    return false;
}

// Turns an address found in a page into a full one. An address with its own scheme is returned as
// it is, and so is a relative one when the base has no "://" part.
std::string HtmlWebView::ResolveUrl(const std::string& base, const std::string& relative) {
    if (relative.empty()) return base;
    if (!SchemeOf(relative).empty()) return relative;
    const size_t schemeEnd = base.find("://");
    if (schemeEnd == std::string::npos) return relative;
    const size_t pathStart = base.find('/', schemeEnd + 3);
    const std::string origin = base.substr(0, pathStart);
    // Such an address names its own host and takes just the scheme, with its colon, from the base.
    if (relative.starts_with("//")) return base.substr(0, schemeEnd + 1) + relative;
    std::string path;
    if (relative.front() == '/') {
        path = relative;
    } else {
        std::string basePath = pathStart == std::string::npos ? "/" : base.substr(pathStart);
        // The base's query must go before the last slash is sought, as it may contain slashes
        // itself. From "/a/b/page.html?x=1" the folder "/a/b/" remains, and "../img/p.png" then
        // becomes "/a/img/p.png".
        basePath = basePath.substr(0, basePath.find_first_of("?#"));
        path = basePath.substr(0, basePath.rfind('/') + 1) + relative;
    }
    // Collapse "." and ".." segments; the query and fragment stay as written.
    const size_t tail = path.find_first_of("?#");
    const std::string suffix = tail == std::string::npos ? "" : path.substr(tail);
    std::vector<std::string> segments;
    std::string segment;
    const std::string plain = path.substr(0, tail);
    // Starts after the leading slash and runs one step past the end, so the last segment is
    // handled like the others. A ".." at the top has nothing to remove and is dropped.
    for (size_t i = 1; i <= plain.size(); ++i) {
        if (i == plain.size() || plain[i] == '/') {
            if (segment == "..") {
                if (!segments.empty()) segments.pop_back();
            } else if (segment != ".") {
                segments.push_back(segment);
            }
            segment.clear();
        } else {
            segment += plain[i];
        }
    }
    std::string joined;
    for (const auto& s : segments) joined += "/" + s;
    if (joined.empty() || plain.ends_with("/")) joined += joined.ends_with("/") ? "" : "/";
    return origin + joined + suffix;
}

// Blocks until the transfer ends. On failure error says why, and body may hold part of a response.
bool HtmlWebView::HttpGet(const std::string& url, std::string& body, std::string& error) {
    const std::string scheme = SchemeOf(url);
    if (scheme != "http" && scheme != "https") {
        error = "unsupported address " + url;
        return false;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        error = "no HTTP client";
        return false;
    }
    body.clear();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    // Five seconds cover the whole transfer, which bounds the wait for one page, style sheet or
    // picture.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 5L);
    // Makes a status of 400 or above a failure; otherwise the server's error page would be shown
    // as the content.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    // Larger than kMaxPageBytes because pictures and style sheets come through here too.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE, 16L * 1024 * 1024);
    // Keeps libcurl from using process-wide signals for its timeouts.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) {
        error = curl_easy_strerror(code);
        return false;
    }
    return true;
}

}  // namespace Vantor::Runner
