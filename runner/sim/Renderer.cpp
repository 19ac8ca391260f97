#include "runner/sim/Renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "platform/engine/core/Runtime.h"
#include "runner/sim/Geometry.h"

namespace Vantor::Runner {

using Engine::GameObject;
using Engine::Runtime;

namespace {

// Cached pictures unused for this many frames are released.
constexpr int64_t kEvictAfterFrames = 120;
constexpr int kMaxFontPixels = 512;

uint8_t ToByte(float v) {
    return static_cast<uint8_t>(std::lround(Engine::Clamp01(v) * 255.0f));
}

bool IsEmpty(const Rect& r) {
    return r.width <= 0 || r.height <= 0;
}

struct TextureEntry {
    std::weak_ptr<Engine::Texture> source;
    SDL_Texture* texture = nullptr;
    uint64_t version = 0;
    int width = 0;
    int height = 0;
    int64_t lastUsed = 0;
};

struct LineEntry {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    int64_t lastUsed = 0;
};

struct Line {
    std::string text;
    int width = 0;
};

}  // namespace

std::string StripMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<') {
            const size_t close = text.find('>', i);
            const size_t nameStart = (i + 1 < text.size() && text[i + 1] == '/') ? i + 2 : i + 1;
            const bool isTag = close != std::string_view::npos && nameStart < close &&
                               std::isalpha(static_cast<unsigned char>(text[nameStart])) &&
                               text.substr(i + 1, close - i - 1).find('<') == std::string::npos;
            if (isTag) {
                std::string name(text.substr(nameStart, close - nameStart));
                for (auto& c : name)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (name.rfind("br", 0) == 0 &&
                    (name.size() == 2 || !std::isalpha(static_cast<unsigned char>(name[2]))))
                    out += '\n';
                i = close;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

struct Renderer::Impl {
    SDL_Renderer* target = nullptr;
    const VisualRegistry& visuals;
    FontFiles fontFiles;
    std::string error;
    std::map<std::pair<int, bool>, TTF_Font*> fonts;
    std::unordered_map<const Engine::Texture*, TextureEntry> textures;
    std::unordered_map<std::string, LineEntry> lines;
    SDL_Texture* white = nullptr;
    std::vector<DrawnText> drawn;
    int64_t frame = 0;
    float screenHeight = 0;
    std::optional<Rect> appliedClip;
    bool ttfStarted = false;

    Impl(SDL_Renderer* t, const VisualRegistry& v, FontFiles f)
        : target(t), visuals(v), fontFiles(std::move(f)) {
        ttfStarted = TTF_Init() == 0;  // reference-counted, matched by TTF_Quit
        if (!ttfStarted) error = std::string("fonts unavailable: ") + TTF_GetError();
    }

    ~Impl() {
        ReleaseTextures();
        for (auto& [key, font] : fonts) TTF_CloseFont(font);
        if (ttfStarted) TTF_Quit();
    }

    void ReleaseTextures() {
        for (auto& [key, entry] : textures) SDL_DestroyTexture(entry.texture);
        for (auto& [key, entry] : lines) SDL_DestroyTexture(entry.texture);
        if (white) SDL_DestroyTexture(white);
        textures.clear();
        lines.clear();
        white = nullptr;
    }

    // --- frame

    void Draw(const Runtime& runtime) {
        ++frame;
        drawn.clear();
        if (!target) return;
        const Vector2 screen = runtime.screenSize();
        screenHeight = screen.y;
        appliedClip.reset();
        SDL_RenderSetClipRect(target, nullptr);
        SDL_SetRenderDrawColor(target, 0, 0, 0, 255);
        SDL_RenderClear(target);

        struct Root {
            const GameObject* object;
            int sortOrder;
        };
        std::vector<Root> roots;
        for (const auto* scene : runtime.LoadedScenes())
            for (const auto& root : scene->roots()) {
                NodeVisual visual;
                visuals.Describe(*root, visual);
                roots.push_back({root.get(), visual.sortOrder.value_or(0)});
            }
        std::stable_sort(roots.begin(), roots.end(),
                         [](const Root& a, const Root& b) { return a.sortOrder < b.sortOrder; });
        const Placement screenPlacement = ScreenPlacement(screen);
        for (const auto& root : roots)
            DrawNode(*root.object, screenPlacement, 1.0f, screenPlacement.rect);
        Evict();
    }

    void DrawNode(const GameObject& object, const Placement& parent, float parentAlpha,
                  const Rect& clip) {
        if (!object.activeSelf() || object.IsDestroyed()) return;
        const Placement placement = PlaceChild(parent, object.rect());
        NodeVisual visual;
        visuals.Describe(object, visual);
        const float alpha = parentAlpha * Engine::Clamp01(visual.alpha);
        if (alpha <= 0.0f) return;  // a hidden group draws nothing, children included
        if (visual.image) DrawImage(*visual.image, placement, alpha, clip);
        if (visual.text) DrawText(object, *visual.text, placement, alpha, clip);
        const Rect childClip = visual.clipChildren ? Intersect(clip, placement.rect) : clip;
        if (IsEmpty(childClip)) return;
        for (size_t i = 0; i < object.childCount(); ++i)
            DrawNode(*object.GetChild(i), placement, alpha, childClip);
    }

    // --- clipping and coordinates

    SDL_FRect ToSdl(const Rect& r) const {
        return {r.x, screenHeight - (r.y + r.height), r.width, r.height};
    }

    bool ApplyClip(const Rect& clip) {
        if (IsEmpty(clip)) return false;
        if (appliedClip && *appliedClip == clip) return true;
        const SDL_FRect f = ToSdl(clip);
        const int x0 = static_cast<int>(std::floor(f.x + 0.5f));
        const int y0 = static_cast<int>(std::floor(f.y + 0.5f));
        const int x1 = static_cast<int>(std::floor(f.x + f.w + 0.5f));
        const int y1 = static_cast<int>(std::floor(f.y + f.h + 0.5f));
        const SDL_Rect r{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
        SDL_RenderSetClipRect(target, &r);
        appliedClip = clip;
        return true;
    }

    // --- images

    SDL_Texture* WhiteTexture() {
        if (!white) {
            white =
                SDL_CreateTexture(target, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 1, 1);
            const uint32_t pixel = 0xffffffff;
            if (white) {
                SDL_UpdateTexture(white, nullptr, &pixel, 4);
                SDL_SetTextureBlendMode(white, SDL_BLENDMODE_BLEND);
            }
        }
        return white;
    }

    TextureEntry* Upload(const Engine::TexturePtr& source) {
        const auto& t = *source;
        if (t.width <= 0 || t.height <= 0 ||
            t.rgba.size() < static_cast<size_t>(t.width) * static_cast<size_t>(t.height) * 4)
            return nullptr;  // inconsistent pixels: draw nothing rather than read past the end
        auto& entry = textures[source.get()];
        const bool stale = entry.source.lock() != source;  // a new texture at a reused address
        if (stale || entry.width != t.width || entry.height != t.height) {
            if (entry.texture) SDL_DestroyTexture(entry.texture);
            entry = TextureEntry{source};
            entry.texture = SDL_CreateTexture(target, SDL_PIXELFORMAT_RGBA32,
                                              SDL_TEXTUREACCESS_STREAMING, t.width, t.height);
            if (!entry.texture) return nullptr;
            SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
            entry.width = t.width;
            entry.height = t.height;
            entry.version = t.version + 1;  // forces the first upload
        }
        if (entry.version != t.version) {
            SDL_UpdateTexture(entry.texture, nullptr, t.rgba.data(), t.width * 4);
            entry.version = t.version;
        }
        entry.lastUsed = frame;
        return &entry;
    }

    void DrawImage(const ImageVisual& image, const Placement& placement, float alpha,
                   const Rect& clip) {
        SDL_Texture* texture = nullptr;
        Rect dest = placement.rect;
        if (image.texture) {
            const TextureEntry* entry = Upload(image.texture);
            if (!entry) return;
            texture = entry->texture;
            if (image.preserveAspect) dest = FitInside(dest, entry->width, entry->height);
        } else if (placement.rotation == 0.0f) {
            // A fill, not a stretched pixel: scaled blits lose tiny sources when clipped.
            if (IsEmpty(dest) || !ApplyClip(clip)) return;
            SDL_SetRenderDrawBlendMode(target, SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColor(target, ToByte(image.color.r), ToByte(image.color.g),
                                   ToByte(image.color.b), ToByte(image.color.a * alpha));
            const SDL_FRect d = ToSdl(dest);
            SDL_RenderFillRectF(target, &d);
            return;
        } else {
            texture = WhiteTexture();
        }
        if (!texture || IsEmpty(dest) || !ApplyClip(clip)) return;
        SDL_SetTextureColorMod(texture, ToByte(image.color.r), ToByte(image.color.g),
                               ToByte(image.color.b));
        SDL_SetTextureAlphaMod(texture, ToByte(image.color.a * alpha));
        const SDL_FRect d = ToSdl(dest);
        if (placement.rotation == 0.0f) {
            SDL_RenderCopyF(target, texture, nullptr, &d);
            return;
        }
        // SDL turns clockwise about a point measured from the top-left corner.
        const SDL_FPoint center{d.w * placement.pivot.x, d.h * (1.0f - placement.pivot.y)};
        SDL_RenderCopyExF(target, texture, nullptr, &d, -placement.rotation, &center,
                          SDL_FLIP_NONE);
    }

    static Rect FitInside(const Rect& r, int width, int height) {
        const float scale =
            std::min(r.width / static_cast<float>(width), r.height / static_cast<float>(height));
        const float w = width * scale;
        const float h = height * scale;
        return {r.x + (r.width - w) / 2, r.y + (r.height - h) / 2, w, h};
    }

    // --- text

    TTF_Font* Font(int pixels, bool bold) {
        pixels = std::clamp(pixels, 1, kMaxFontPixels);
        const auto key = std::make_pair(pixels, bold);
        if (auto found = fonts.find(key); found != fonts.end()) return found->second;
        if (!ttfStarted) return nullptr;
        const auto& file = bold ? fontFiles.bold : fontFiles.regular;
        TTF_Font* font = TTF_OpenFont(file.string().c_str(), pixels);
        if (!font && error.empty())
            error = "cannot load font " + file.string() + ": " + TTF_GetError();
        fonts.emplace(key, font);
        return font;
    }

    static int Measure(TTF_Font* font, const std::string& text) {
        int w = 0;
        int h = 0;
        if (text.empty() || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
        return w;
    }

    // Greedy word wrap; a word wider than the box stays whole on its own line.
    static std::vector<Line> Wrap(TTF_Font* font, const std::string& text, float maxWidth,
                                  bool wrap) {
        std::vector<Line> out;
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string paragraph = text.substr(start, end - start);
            if (!wrap) {
                out.push_back({paragraph, Measure(font, paragraph)});
            } else {
                WrapParagraph(font, paragraph, maxWidth, out);
            }
            start = end + 1;
        }
        return out;
    }

    static void WrapParagraph(TTF_Font* font, const std::string& paragraph, float maxWidth,
                              std::vector<Line>& out) {
        std::string current;
        size_t pos = 0;
        while (pos <= paragraph.size()) {
            size_t space = paragraph.find(' ', pos);
            if (space == std::string::npos) space = paragraph.size();
            const std::string word = paragraph.substr(pos, space - pos);
            const std::string candidate = current.empty() ? word : current + " " + word;
            const int width = Measure(font, candidate);
            if (!current.empty() && width > maxWidth) {
                out.push_back({current, Measure(font, current)});
                current = word;
            } else {
                current = candidate;
            }
            pos = space + 1;
        }
        out.push_back({current, Measure(font, current)});
    }

    LineEntry* LineTexture(TTF_Font* font, int pixels, bool bold, const std::string& text) {
        const std::string key = std::to_string(pixels) + (bold ? "b|" : "r|") + text;
        auto& entry = lines[key];
        if (!entry.texture) {
            SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text.c_str(), {255, 255, 255, 255});
            if (!surface) {
                lines.erase(key);
                return nullptr;
            }
            entry.texture = SDL_CreateTextureFromSurface(target, surface);
            entry.width = surface->w;
            entry.height = surface->h;
            SDL_FreeSurface(surface);
            if (!entry.texture) {
                lines.erase(key);
                return nullptr;
            }
            SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
        }
        entry.lastUsed = frame;
        return &entry;
    }

    void DrawText(const GameObject& object, const TextVisual& label, const Placement& placement,
                  float alpha, const Rect& clip) {
        const std::string text = label.richText ? StripMarkup(label.text) : label.text;
        if (text.empty() || IsEmpty(placement.rect)) return;
        const int pixels = static_cast<int>(std::lround(label.fontSize * placement.scale.y));
        TTF_Font* font = Font(pixels, label.bold);
        if (!font) return;
        const Rect box = placement.rect;
        const auto wrapped = Wrap(font, text, box.width, label.wrap);
        const int lineSkip = TTF_FontLineSkip(font);
        const float total = static_cast<float>(lineSkip) * static_cast<float>(wrapped.size());
        float top = box.y + box.height;  // y up: the first line hangs from the top edge
        if (label.vertical == VerticalAlign::Middle) top -= (box.height - total) / 2;
        if (label.vertical == VerticalAlign::Bottom) top = box.y + total;

        Rect inked{};
        bool any = false;
        for (size_t i = 0; i < wrapped.size(); ++i) {
            const Line& line = wrapped[i];
            if (line.text.empty()) continue;
            float x = box.x;
            if (label.horizontal == HorizontalAlign::Center) x += (box.width - line.width) / 2;
            if (label.horizontal == HorizontalAlign::Right) x += box.width - line.width;
            const float y = top - static_cast<float>(lineSkip) * static_cast<float>(i + 1);
            const Rect lineRect{x, y, static_cast<float>(line.width), static_cast<float>(lineSkip)};
            if (IsEmpty(Intersect(lineRect, clip))) continue;
            LineEntry* entry = LineTexture(font, pixels, label.bold, line.text);
            if (!entry || !ApplyClip(clip)) continue;
            SDL_SetTextureColorMod(entry->texture, ToByte(label.color.r), ToByte(label.color.g),
                                   ToByte(label.color.b));
            SDL_SetTextureAlphaMod(entry->texture, ToByte(label.color.a * alpha));
            const Rect dest{x,
                            top - static_cast<float>(lineSkip) * static_cast<float>(i) -
                                static_cast<float>(entry->height),
                            static_cast<float>(entry->width), static_cast<float>(entry->height)};
            const SDL_FRect d = ToSdl(dest);
            SDL_RenderCopyF(target, entry->texture, nullptr, &d);
            inked = any ? Union(inked, lineRect) : lineRect;
            any = true;
        }
        if (any && label.color.a * alpha > 0.0f)
            drawn.push_back({text, Intersect(inked, clip), label.color, object.Path()});
    }

    static Rect Union(const Rect& a, const Rect& b) {
        const float x0 = std::min(a.x, b.x);
        const float y0 = std::min(a.y, b.y);
        const float x1 = std::max(a.x + a.width, b.x + b.width);
        const float y1 = std::max(a.y + a.height, b.y + b.height);
        return {x0, y0, x1 - x0, y1 - y0};
    }

    void Evict() {
        for (auto it = textures.begin(); it != textures.end();) {
            if (it->second.source.expired() || frame - it->second.lastUsed > kEvictAfterFrames) {
                SDL_DestroyTexture(it->second.texture);
                it = textures.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = lines.begin(); it != lines.end();) {
            if (frame - it->second.lastUsed > kEvictAfterFrames) {
                SDL_DestroyTexture(it->second.texture);
                it = lines.erase(it);
            } else {
                ++it;
            }
        }
    }
};

Renderer::Renderer(SDL_Renderer* target, const VisualRegistry& visuals, FontFiles fonts)
    : m_impl(std::make_unique<Impl>(target, visuals, std::move(fonts))) {}

Renderer::~Renderer() = default;

void Renderer::SetTarget(SDL_Renderer* target) {
    if (target == m_impl->target) return;
    m_impl->ReleaseTextures();
    m_impl->target = target;
}

void Renderer::Draw(const Runtime& runtime) {
    m_impl->Draw(runtime);
}

const std::vector<DrawnText>& Renderer::drawnTexts() const {
    return m_impl->drawn;
}

bool Renderer::IsTextDrawn(std::string_view fragment) const {
    return std::any_of(m_impl->drawn.begin(), m_impl->drawn.end(), [&](const DrawnText& t) {
        return t.text.find(fragment) != std::string::npos;
    });
}

const std::string& Renderer::error() const {
    return m_impl->error;
}

}  // namespace Vantor::Runner
