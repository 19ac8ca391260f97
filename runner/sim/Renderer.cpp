#include "runner/sim/Renderer.h"

#include <SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/text/TextLayout.h"
#include "platform/engine/ui/Geometry.h"

namespace Vantor::Runner {

using Engine::GameObject;
using Engine::Runtime;
using Engine::UiFrame;
namespace UiGeometry = Engine::UiGeometry;

namespace {

// Cached pictures unused for this many frames are released.
constexpr int64_t kEvictAfterFrames = 120;
constexpr int kMaxFontPixels = 512;
constexpr float kAxisAligned = 0.01f;  // degrees

// Clamping first keeps the cast in range, and rounding rather than truncating sends 0.5 to 128
// (127.5 rounded away from zero).
uint8_t ToByte(float v) {
    return static_cast<uint8_t>(std::lround(Engine::Clamp01(v) * 255.0f));
}

bool IsEmpty(const Rect& r) {
    return r.width <= 0 || r.height <= 0;
}

using Engine::Intersect;
using Engine::Union;

// Content files named by scenes stay inside the content folder.
bool IsPlainRelativePath(const std::filesystem::path& path) {
    if (path.empty() || path.is_absolute() || path.has_root_name()) return false;
    // Whole path components are compared, so "a..b.png" passes while "a/../b.png" is refused even
    // though it would resolve inside the folder.
    for (const auto& part : path)
        if (part == "..") return false;
    return true;
}

// Every texture the renderer makes gets a serial of its own: a released texture's address can come
// back for other pixels, so commands name textures by serial when frames are compared.
uint64_t NextSerial() {
    static uint64_t serial = 0;
    return ++serial;
}

// Every alpha byte is 0xff. Video frames are checked on every new frame, so the scan runs in
// blocks the compiler can vectorise (an AND of all the words), stopping at the first block that
// fails.
bool IsOpaque(const uint8_t* bytes, size_t size) {
    constexpr uint64_t kAlphas = 0xff000000ff000000ull;  // little-endian RGBA pairs
    constexpr size_t kBlockWords = 512;
    const size_t words = size / 8;
    for (size_t block = 0; block < words; block += kBlockWords) {
        const size_t end = std::min(words, block + kBlockWords);
        uint64_t all = ~uint64_t{0};
        for (size_t i = block; i < end; ++i) {
            uint64_t word;
            std::memcpy(&word, bytes + i * 8, 8);
            all &= word;
        }
        if ((all & kAlphas) != kAlphas) return false;
    }
    for (size_t i = words * 8 + 3; i < size; i += 4)
        if (bytes[i] != 0xff) return false;
    return true;
}

struct TextureEntry {
    std::weak_ptr<Engine::Texture> source;
    SDL_Texture* texture = nullptr;
    uint64_t serial = 0;
    uint64_t version = 0;
    int width = 0;
    int height = 0;
    int64_t lastUsed = 0;
    // Rows of this version on the texture so far: only rows that show are sent (a video shows a
    // band of its frame), and others follow when they come into view.
    int rowsFrom = 0;
    int rowsTo = 0;
    bool opaque = false;       // every pixel of those rows has full alpha: drawn without blending
    int64_t versionFrame = 0;  // the frame this version arrived in
};

// An opaque picture scaled once to the whole pixels it is drawn at, for a target that scales in
// software: a plain copy of it puts the same pixels on the target as scaling on every frame.
// Made the second frame running that the same picture is drawn at the same size (not for every
// step of a zoom); `texture` is null until then.
struct ScaledCopy {
    SDL_Texture* texture = nullptr;
    uint64_t serial = 0;
    int64_t lastUsed = 0;
};
// The picture's serial and version, the part of it shown, and the size it is drawn at.
using ScaledKey = std::array<int64_t, 8>;

// A glyph's coverage, with its place relative to the pen on the baseline.
struct GlyphBitmap {
    std::vector<uint8_t> alpha;
    int width = 0;
    int height = 0;
    int left = 0;  // from the pen to the bitmap's left column
    int top = 0;   // from the baseline up to the bitmap's top row
    int64_t lastUsed = 0;
};

// A run's glyphs drawn into one white texture; left and top place its top-left corner relative to
// the run's start on the baseline (y down).
struct RunTexture {
    SDL_Texture* texture = nullptr;
    uint64_t serial = 0;
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    int64_t lastUsed = 0;
};

struct CachedLayout {
    Engine::Text::TextLayout layout;
    // The key of each run's texture, line by line, made once with the layout.
    std::vector<std::vector<std::string>> runKeys;
    int64_t lastUsed = 0;
};

// One drawing step of a frame. A frame is first recorded, then played onto the target only if it
// differs from the last one played: an unchanged screen costs the walk, not the pixels.
struct Command {
    enum class Kind : uint8_t { Clip, Fill, Copy, CopyRotated };
    Kind kind = Kind::Fill;
    SDL_Rect clip{};
    SDL_Rect src{};
    bool wholeSource = false;
    SDL_FRect dest{};
    SDL_Texture* texture = nullptr;
    uint64_t serial = 0;   // of the texture (see NextSerial)
    uint64_t version = 0;  // of the picture the texture holds, so re-uploads count as changes
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool setBlend = false;
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    double angle = 0;
};

bool operator==(const SDL_Rect& x, const SDL_Rect& y) {
    return x.x == y.x && x.y == y.y && x.w == y.w && x.h == y.h;
}
bool operator==(const SDL_FRect& x, const SDL_FRect& y) {
    return x.x == y.x && x.y == y.y && x.w == y.w && x.h == y.h;
}
bool operator==(const Command& x, const Command& y) {
    return x.kind == y.kind && x.clip == y.clip && x.src == y.src &&
           x.wholeSource == y.wholeSource && x.dest == y.dest && x.texture == y.texture &&
           x.serial == y.serial && x.version == y.version && x.r == y.r && x.g == y.g &&
           x.b == y.b && x.a == y.a && x.setBlend == y.setBlend && x.blend == y.blend &&
           x.angle == y.angle;
}

SDL_Rect IntersectPixels(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect out{};
    if (!SDL_IntersectRect(&a, &b, &out)) return SDL_Rect{0, 0, 0, 0};
    return out;
}

// The pixels a drawing command can touch, before clipping: rotated copies by the box around the
// turned rectangle. A pixel of margin covers the rounding of fractional edges.
SDL_Rect CommandPixels(const Command& c) {
    float x = c.dest.x, y = c.dest.y, w = c.dest.w, h = c.dest.h;
    if (c.kind == Command::Kind::CopyRotated) {
        const double radians = c.angle * 3.14159265358979323846 / 180.0;
        const float cosA = static_cast<float>(std::abs(std::cos(radians)));
        const float sinA = static_cast<float>(std::abs(std::sin(radians)));
        const float cx = x + w / 2, cy = y + h / 2;
        const float halfW = (w * cosA + h * sinA) / 2, halfH = (w * sinA + h * cosA) / 2;
        x = cx - halfW, y = cy - halfH, w = 2 * halfW, h = 2 * halfH;
    }
    const int x0 = static_cast<int>(std::floor(x)) - 1;
    const int y0 = static_cast<int>(std::floor(y)) - 1;
    const int x1 = static_cast<int>(std::ceil(x + w)) + 1;
    const int y1 = static_cast<int>(std::ceil(y + h)) + 1;
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// A drawing command with the clip in force when it runs: two frames' steps are compared in this
// form, so a step that moved to another clip counts as changed.
struct Step {
    const Command* command = nullptr;
    SDL_Rect clip{};
    SDL_Rect pixels{};  // what it touches inside its clip
};

std::vector<Step> Steps(const std::vector<Command>& commands, const SDL_Rect& screen) {
    std::vector<Step> steps;
    steps.reserve(commands.size());
    SDL_Rect clip = screen;
    for (const Command& c : commands) {
        if (c.kind == Command::Kind::Clip) {
            clip = c.clip;
            continue;
        }
        steps.push_back(
            {&c, clip, IntersectPixels(IntersectPixels(CommandPixels(c), clip), screen)});
    }
    return steps;
}

bool SameStep(const Step& a, const Step& b) {
    return a.clip == b.clip && *a.command == *b.command;
}

// The smallest rectangle outside which two frames put the same pixels: steps the frames share
// at their start and at their end draw the same, so only the steps between can differ.
SDL_Rect Damage(const std::vector<Command>& before, const std::vector<Command>& after,
                const SDL_Rect& screen) {
    const auto a = Steps(before, screen);
    const auto b = Steps(after, screen);
    size_t head = 0;
    while (head < a.size() && head < b.size() && SameStep(a[head], b[head])) ++head;
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           SameStep(a[a.size() - 1 - tail], b[b.size() - 1 - tail]))
        ++tail;
    SDL_Rect damage{0, 0, 0, 0};
    const auto add = [&](const std::vector<Step>& steps) {
        for (size_t i = head; i + tail < steps.size(); ++i) {
            const SDL_Rect& r = steps[i].pixels;
            if (r.w <= 0 || r.h <= 0) continue;
            if (damage.w <= 0 || damage.h <= 0)
                damage = r;
            else
                SDL_UnionRect(&damage, &r, &damage);
        }
    };
    add(a);
    add(b);
    return damage;
}

// Whether drawing a step under a smaller clip leaves the pixels it does draw as they were:
// fills and unscaled copies. A scaled or turned copy that is clipped samples its picture afresh
// from where the clip cuts it.
bool CutsExactly(const Command& c) {
    if (c.kind == Command::Kind::Fill) return true;
    if (c.kind != Command::Kind::Copy) return false;
    return c.wholeSource ||
           (static_cast<int>(c.dest.w) == c.src.w && static_cast<int>(c.dest.h) == c.src.h);
}

// Grows `damage` over the whole of every scaled or turned step it cuts, so that such a step is
// drawn under its own clip alone and lands as in a full redraw.
SDL_Rect WholeScaledSteps(SDL_Rect damage, const std::vector<Command>& commands,
                          const SDL_Rect& screen) {
    if (damage.w <= 0 || damage.h <= 0) return damage;
    const auto steps = Steps(commands, screen);
    for (bool grown = true; grown;) {
        grown = false;
        for (const Step& step : steps) {
            const SDL_Rect& r = step.pixels;
            if (r.w <= 0 || r.h <= 0 || CutsExactly(*step.command)) continue;
            const SDL_Rect inside = IntersectPixels(r, damage);
            if (inside.w <= 0 || inside.h <= 0 || inside == r) continue;
            SDL_UnionRect(&damage, &r, &damage);
            grown = true;
        }
    }
    return damage;
}

}  // namespace

struct Renderer::Impl {
    SDL_Renderer* target = nullptr;
    const VisualRegistry& visuals;
    FontFiles fontFiles;
    std::string error;
    Engine::Text::FontCollection fontCollection;
    FT_Library freetype = nullptr;
    std::map<const Engine::Text::FontFace*, FT_Face> ftFaces;
    std::map<std::tuple<const Engine::Text::FontFace*, int, uint32_t>, GlyphBitmap> glyphs;
    std::unordered_map<std::string, CachedLayout> layouts;
    std::unordered_map<const Engine::Texture*, TextureEntry> textures;
    std::unordered_map<std::string, RunTexture> runs;
    std::map<ScaledKey, ScaledCopy> scaledCopies;
    bool softwareTarget = false;  // scales pictures itself, pixel for pixel as SDL_BlitScaled
    bool plain = false;           // every step played as recorded (see SetPlainPlayback)
    std::unordered_map<std::string, Engine::TexturePtr> files;  // content path -> decoded
    std::unordered_set<std::string> badFiles;
    std::filesystem::path contentDir;
    SDL_Texture* white = nullptr;
    std::vector<DrawnText> drawn;
    std::vector<DrawnImage> drawnImages;
    int order = 0;
    const GameObject* drawing = nullptr;  // the object whose picture is being drawn
    int64_t frame = 0;
    float screenHeight = 0;
    Rect screenRect;
    int masks = 0;  // masks above the node being drawn
    std::optional<Rect> appliedClip;
    SDL_Rect appliedPixels{};       // the same in target pixels
    std::vector<Command> commands;  // this frame's
    std::vector<Command> played;    // the last frame put on the target
    Engine::Vector2 playedSize{};
    bool playedValid = false;
    bool partial = false;  // the target keeps its pixels between frames
    SDL_Rect lastDamage{};

    Impl(SDL_Renderer* t, const VisualRegistry& v, FontFiles f)
        : target(t), visuals(v), fontFiles(std::move(f)), fontCollection(EngineFonts(fontFiles)) {
        if (!fontCollection.error().empty()) error = fontCollection.error();
        if (FT_Init_FreeType(&freetype) != 0) {
            freetype = nullptr;
            if (error.empty()) error = "fonts unavailable: FreeType did not start";
        }
        NoteTarget();
    }

    void NoteTarget() {
        SDL_RendererInfo info{};
        softwareTarget = target && SDL_GetRendererInfo(target, &info) == 0 &&
                         (info.flags & SDL_RENDERER_SOFTWARE);
    }

    ~Impl() {
        ReleaseTextures();
        for (auto& [face, ft] : ftFaces)
            if (ft) FT_Done_Face(ft);
        if (freetype) FT_Done_FreeType(freetype);
    }

    // The simulator's two files stand for every style of the Latin face when they are not the
    // system's own.
    static Engine::Text::FontFiles EngineFonts(const FontFiles& files) {
        Engine::Text::FontFiles out;
        if (files.regular != FontFiles{}.regular || files.bold != FontFiles{}.bold) {
            out.regular = files.regular;
            out.bold = files.bold;
            out.italic = files.regular;
            out.boldItalic = files.bold;
        }
        return out;
    }

    void ReleaseTextures() {
        playedValid = false;
        played.clear();
        for (auto& [key, entry] : textures) SDL_DestroyTexture(entry.texture);
        for (auto& [key, entry] : runs) SDL_DestroyTexture(entry.texture);
        for (auto& [key, copy] : scaledCopies)
            if (copy.texture) SDL_DestroyTexture(copy.texture);
        scaledCopies.clear();
        if (white) SDL_DestroyTexture(white);
        textures.clear();
        runs.clear();
        white = nullptr;
    }

    // --- frame

    bool Draw(const Runtime& runtime, bool force) {
        ++frame;
        drawn.clear();
        drawnImages.clear();
        order = 0;
        if (!target) return false;
        contentDir = runtime.contentDir();
        screenHeight = runtime.screenSize().y;
        appliedClip.reset();
        commands.clear();
        masks = 0;
        const UiFrame screen = UiGeometry::ScreenFrame(runtime);
        screenRect = Rect{0, 0, runtime.screenSize().x, runtime.screenSize().y};
        for (const GameObject* root : UiGeometry::RootsInDrawOrder(runtime))
            DrawNode(*root, screen, 1.0f, screenRect);
        Evict();
        const bool comparable = playedValid && playedSize == runtime.screenSize();
        const bool same = comparable && commands == played;
        if (same && !force) {
            lastDamage = {};
            return false;
        }
        const SDL_Rect whole{0, 0, static_cast<int>(screenRect.width),
                             static_cast<int>(screenRect.height)};
        lastDamage = whole;
        if (partial && comparable && !force)
            lastDamage = WholeScaledSteps(Damage(played, commands, whole), commands, whole);
        // Past most of the screen, clipping every step to the damage costs more than it saves.
        // Which steps cover which pixels follows the software renderer's rounding, so a window's
        // renderer gets every step of a full frame.
        const int64_t damaged = int64_t{lastDamage.w} * lastDamage.h;
        const bool small = damaged * 10 < int64_t{whole.w} * whole.h * 7;
        if (!plain && small)
            PlayWithin(lastDamage);
        else if (!plain && softwareTarget)
            PlayWithin(whole);
        else
            PlayPlainly();
        std::swap(played, commands);
        playedSize = runtime.screenSize();
        playedValid = true;
        return true;
    }

    void PlayPlainly() {
        SDL_RenderSetClipRect(target, nullptr);
        SDL_SetRenderDrawColor(target, 0, 0, 0, 255);
        SDL_RenderClear(target);
        for (const Command& c : commands) PlayOne(c);
    }

    // Draws only what falls in `damage`, over the pixels the target kept from the last frame.
    void PlayWithin(const SDL_Rect& damage) {
        if (damage.w <= 0 || damage.h <= 0) return;
        const SDL_Rect screen{0, 0, static_cast<int>(screenRect.width),
                              static_cast<int>(screenRect.height)};
        // The steps that touch the damage, with their clip inside it.
        struct Touching {
            const Command* command;
            SDL_Rect clip;
            SDL_Rect touched;
            SDL_Rect covers;  // what it paints over completely (empty unless opaque)
        };
        std::vector<Touching> steps;
        SDL_Rect clip = IntersectPixels(screen, damage);
        for (const Command& c : commands) {
            if (c.kind == Command::Kind::Clip) {
                clip = IntersectPixels(c.clip, damage);
                continue;
            }
            const SDL_Rect touched = IntersectPixels(CommandPixels(c), clip);
            if (touched.w <= 0 || touched.h <= 0) continue;
            steps.push_back({&c, clip, touched, IntersectPixels(OpaqueCover(c), clip)});
        }
        // A step that a later opaque one paints over completely is not drawn (the background
        // under a playing video), nor is the clearing when one step covers the whole damage.
        const auto coveredLater = [&](size_t i, const SDL_Rect& area) {
            for (size_t j = i; j < steps.size(); ++j) {
                const SDL_Rect& cover = steps[j].covers;
                if (cover.w > 0 && cover.h > 0 && IntersectPixels(cover, area) == area) return true;
            }
            return false;
        };
        // A fill or an unscaled copy is drawn only in the rows that later opaque steps across its
        // whole width leave showing (the page's background under its bars and video): clipping
        // such a step cuts its pixels and changes none.
        const auto uncoveredRows = [&](size_t i, const SDL_Rect& area) {
            std::vector<std::pair<int, int>> covered;
            for (size_t j = i; j < steps.size(); ++j) {
                const SDL_Rect& cover = steps[j].covers;
                if (cover.w <= 0 || cover.h <= 0 || cover.x > area.x ||
                    cover.x + cover.w < area.x + area.w)
                    continue;
                const int from = std::max(cover.y, area.y);
                const int to = std::min(cover.y + cover.h, area.y + area.h);
                if (from < to) covered.emplace_back(from, to);
            }
            std::sort(covered.begin(), covered.end());
            std::vector<std::pair<int, int>> rows;
            int y = area.y;
            for (const auto& [from, to] : covered) {
                if (from > y) rows.emplace_back(y, from);
                y = std::max(y, to);
            }
            if (y < area.y + area.h) rows.emplace_back(y, area.y + area.h);
            return rows;
        };
        SDL_Rect applied{};
        const auto clipTo = [&](const SDL_Rect& clipRect) {
            if (applied == clipRect) return;
            SDL_RenderSetClipRect(target, &clipRect);
            applied = clipRect;
        };
        SDL_SetRenderDrawBlendMode(target, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(target, 0, 0, 0, 255);
        for (const auto& [from, to] : uncoveredRows(0, damage)) {
            const SDL_Rect band{damage.x, from, damage.w, to - from};
            clipTo(band);
            SDL_RenderFillRect(target, &band);
        }
        for (size_t i = 0; i < steps.size(); ++i) {
            if (coveredLater(i + 1, steps[i].touched)) continue;
            if (!CutsExactly(*steps[i].command)) {
                clipTo(steps[i].clip);
                PlayOne(*steps[i].command);
                continue;
            }
            for (const auto& [from, to] : uncoveredRows(i + 1, steps[i].touched)) {
                clipTo(IntersectPixels(steps[i].clip,
                                       {steps[i].clip.x, from, steps[i].clip.w, to - from}));
                PlayOne(*steps[i].command);
            }
        }
    }

    // The whole pixels a step paints without blending (an opaque fill or picture, not turned),
    // before clipping; empty for every other step.
    static SDL_Rect OpaqueCover(const Command& c) {
        const bool opaque = c.kind != Command::Kind::CopyRotated &&
                            c.setBlend == (c.kind != Command::Kind::Fill) &&
                            c.blend == SDL_BLENDMODE_NONE && c.a == 0xff;
        if (!opaque) return SDL_Rect{0, 0, 0, 0};
        // The software renderer places a rectangle at its whole-pixel corner with its size cut
        // to whole pixels: only what both that and the exact rectangle hold counts.
        const auto edges = [](float at, float size, int& first, int& end) {
            first = static_cast<int>(std::ceil(at));
            end = std::min(static_cast<int>(std::floor(at + size)),
                           static_cast<int>(std::floor(at)) + static_cast<int>(size));
        };
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        edges(c.dest.x, c.dest.w, x0, x1);
        edges(c.dest.y, c.dest.h, y0, y1);
        return SDL_Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    }

    void PlayOne(const Command& c) {
        switch (c.kind) {
            case Command::Kind::Clip:
                SDL_RenderSetClipRect(target, &c.clip);
                break;
            case Command::Kind::Fill:
                SDL_SetRenderDrawBlendMode(target, c.blend);
                SDL_SetRenderDrawColor(target, c.r, c.g, c.b, c.a);
                SDL_RenderFillRectF(target, &c.dest);
                break;
            case Command::Kind::Copy:
            case Command::Kind::CopyRotated:
                SDL_SetTextureColorMod(c.texture, c.r, c.g, c.b);
                SDL_SetTextureAlphaMod(c.texture, c.a);
                if (c.setBlend) SDL_SetTextureBlendMode(c.texture, c.blend);
                if (c.kind == Command::Kind::Copy)
                    SDL_RenderCopyF(target, c.texture, c.wholeSource ? nullptr : &c.src, &c.dest);
                else
                    SDL_RenderCopyExF(target, c.texture, &c.src, &c.dest, c.angle, nullptr,
                                      SDL_FLIP_NONE);
                break;
        }
    }

    void DrawNode(const GameObject& object, const UiFrame& parent, float parentAlpha,
                  const Rect& clip) {
        if (!object.activeSelf() || object.IsDestroyed()) return;
        const UiFrame frame = UiGeometry::ChildFrame(parent, object);
        NodeVisual visual;
        visuals.Describe(object, visual);
        const float alpha =
            (visual.ignoreParentAlpha ? 1.0f : parentAlpha) * Engine::Clamp01(visual.alpha);
        if (alpha <= 0.0f) return;  // a hidden group draws nothing, children included
        // Off-screen and masked-out objects cost no drawing (their children may still show).
        const bool visible = !IsEmpty(Intersect(frame.Bounds(), clip));
        drawing = &object;
        if (visible && visual.image) DrawImage(*visual.image, frame, alpha, clip);
        if (visible && visual.text) DrawText(object, *visual.text, frame, alpha, clip);
        const Rect childClip = visual.clipChildren ? Intersect(clip, frame.Bounds()) : clip;
        if (IsEmpty(childClip)) return;
        masks += visual.clipChildren ? 1 : 0;
        for (size_t i = 0; i < object.childCount(); ++i)
            DrawNode(*object.GetChild(i), frame, alpha, childClip);
        masks -= visual.clipChildren ? 1 : 0;
    }

    // --- clipping and coordinates

    SDL_FRect ToSdl(const Rect& r) const {
        // SDL measures y downwards to the top edge: on a screen 600 high, a rectangle at y = 100
        // with height 50 gets SDL y = 600 - 150 = 450.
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
        Command c;
        c.kind = Command::Kind::Clip;
        c.clip = SDL_Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
        commands.push_back(c);
        appliedClip = clip;
        appliedPixels = c.clip;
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
            entry.serial = NextSerial();
            entry.texture = SDL_CreateTexture(target, SDL_PIXELFORMAT_RGBA32,
                                              SDL_TEXTUREACCESS_STREAMING, t.width, t.height);
            if (!entry.texture) return nullptr;
            SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
            entry.width = t.width;
            entry.height = t.height;
            entry.version = t.version + 1;  // forces the first upload
        }
        if (entry.version != t.version) {
            entry.version = t.version;
            entry.versionFrame = frame;
            entry.rowsFrom = entry.rowsTo = 0;  // nothing of this version sent yet
        }
        entry.lastUsed = frame;
        return &entry;
    }

    // Sends rows [from, to) of the picture (with those already sent) when they are not there.
    void UploadRows(TextureEntry& entry, const Engine::Texture& t, int from, int to) {
        from = std::clamp(from, 0, t.height);
        to = std::clamp(to, 0, t.height);
        if (from >= to) return;
        const bool some = entry.rowsFrom < entry.rowsTo;
        if (some && from >= entry.rowsFrom && to <= entry.rowsTo) return;
        if (some) {
            from = std::min(from, entry.rowsFrom);
            to = std::max(to, entry.rowsTo);
        }
        const size_t rowBytes = static_cast<size_t>(t.width) * 4;
        const uint8_t* first = t.rgba.data() + static_cast<size_t>(from) * rowBytes;
        const SDL_Rect rows{0, from, t.width, to - from};
        SDL_UpdateTexture(entry.texture, &rows, first, t.width * 4);
        entry.opaque = IsOpaque(first, static_cast<size_t>(to - from) * rowBytes);
        entry.rowsFrom = from;
        entry.rowsTo = to;
    }

    // The source rows a copy shows inside `clip` (all of its source when it is turned).
    static std::pair<int, int> ShownRows(const Command& c, const SDL_FRect& clip) {
        if (c.kind != Command::Kind::Copy || c.dest.h <= 0) return {c.src.y, c.src.y + c.src.h};
        const float top = std::max(c.dest.y, clip.y);
        const float bottom = std::min(c.dest.y + c.dest.h, clip.y + clip.h);
        if (bottom <= top) return {0, 0};
        const float perRow = c.dest.h / static_cast<float>(c.src.h);
        const int from = c.src.y + static_cast<int>(std::floor((top - c.dest.y) / perRow)) - 1;
        const int to = c.src.y + static_cast<int>(std::ceil((bottom - c.dest.y) / perRow)) + 1;
        return {std::max(from, c.src.y), std::min(to, c.src.y + c.src.h)};
    }

    // Decodes each file at most once. Failures are remembered too, so a missing picture logs a
    // single warning instead of one every frame, and is not tried again even if the file appears
    // later.
    Engine::TexturePtr FileTexture(const std::string& file) {
        if (auto found = files.find(file); found != files.end()) return found->second;
        if (badFiles.contains(file)) return nullptr;
        const std::filesystem::path relative(file);
        std::vector<uint8_t> bytes;
        if (IsPlainRelativePath(relative)) {
            std::ifstream in(contentDir / relative, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        auto texture = Engine::MakeTexture(file);
        // A refused path leaves the bytes empty and so fails in the same way as a missing or empty
        // file.
        if (bytes.empty() || !Engine::LoadImage(*texture, bytes)) {
            Engine::Log::Warning("renderer: cannot load image '" + file + "'");
            badFiles.insert(file);
            return nullptr;
        }
        files.emplace(file, texture);
        return texture;
    }

    void DrawImage(const ImageVisual& image, const UiFrame& frame, float alpha, const Rect& clip) {
        Engine::TexturePtr source = image.texture;
        if (!source && !image.file.empty()) source = FileTexture(image.file);
        const float rotation = frame.Rotation();
        const bool axisAligned = std::abs(std::remainder(rotation, 360.0f)) < kAxisAligned;
        if (!source && axisAligned) {
            FillRect(frame.Bounds(), image.color, alpha, clip);
            return;
        }
        SDL_Texture* texture = nullptr;
        SDL_Rect src{0, 0, 1, 1};
        uint64_t version = 0;
        uint64_t serial = 0;
        TextureEntry* entry = nullptr;
        if (source) {
            entry = Upload(source);
            if (!entry) return;
            texture = entry->texture;
            version = entry->version;
            serial = entry->serial;
            src = SourceRect(image.source, entry->width, entry->height);
        } else {
            texture = WhiteTexture();
        }
        if (!texture || !ApplyClip(clip)) return;
        // The picture's own rectangle, centred where the frame's centre lands on the screen.
        const Vector2 scale = frame.Scale();
        Vector2 size{frame.size.x * scale.x, frame.size.y * scale.y};
        if (image.preserveAspect && src.w > 0 && src.h > 0) {
            const float fit =
                std::min(size.x / static_cast<float>(src.w), size.y / static_cast<float>(src.h));
            size = {src.w * fit, src.h * fit};
        }
        if (size.x <= 0 || size.y <= 0) return;
        const Vector2 center = frame.Center();
        const Rect dest{center.x - size.x / 2, center.y - size.y / 2, size.x, size.y};
        const auto alphaByte = ToByte(image.color.a * alpha);
        if (alphaByte == 0) return;  // blending nothing in leaves every pixel as it was
        Command c;
        c.kind = axisAligned ? Command::Kind::Copy : Command::Kind::CopyRotated;
        c.texture = texture;
        c.serial = serial;
        c.version = version;
        c.src = src;
        c.dest = ToSdl(dest);
        if (axisAligned) CropToScreen(c);
        c.r = ToByte(image.color.r);
        c.g = ToByte(image.color.g);
        c.b = ToByte(image.color.b);
        c.a = alphaByte;
        if (entry) {
            const auto [from, to] = ShownRows(c, ToSdl(clip));
            UploadRows(*entry, *source, from, to);
        }
        // Blending is the software renderer's dearest step; opaque pictures do without it.
        const bool opaque = entry && alphaByte == 0xff && entry->opaque;
        c.setBlend = true;
        c.blend = opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
        c.angle = -rotation;  // SDL turns clockwise, the engine counter-clockwise
        if (opaque && axisAligned && (c.r & c.g & c.b) == 0xff) UseScaledCopy(c, *entry, *source);
        commands.push_back(c);
        // A texture of a pixel or two (a player's blank frame before its first) is a fill with
        // no shape of its own to keep.
        const bool picture = source && src.w > 2 && src.h > 2;
        const float aspect = picture ? static_cast<float>(src.w) / static_cast<float>(src.h) : 0;
        drawnImages.push_back(
            {dest, Intersect(dest, clip), image.color.a * alpha, aspect, order++, drawing});
    }

    // Pictures whose pixels change this often (a playing video) are scaled as they are drawn.
    static constexpr int64_t kSteadyFrames = 8;

    // Draws an opaque picture scaled to the whole pixels it lands on from a copy scaled once,
    // when it lies inside its clip and the screen: a clipped scaled copy samples its picture
    // from where the clip cuts it, which a plain copy would not repeat.
    void UseScaledCopy(Command& c, const TextureEntry& entry, const Engine::Texture& source) {
        if (plain || !softwareTarget || frame - entry.versionFrame < kSteadyFrames) return;
        const SDL_Rect placed{static_cast<int>(c.dest.x), static_cast<int>(c.dest.y),
                              static_cast<int>(c.dest.w), static_cast<int>(c.dest.h)};
        if (placed.w <= 0 || placed.h <= 0 || c.dest.x < 0 || c.dest.y < 0) return;
        if (placed.w == c.src.w && placed.h == c.src.h) return;  // not scaled
        const SDL_Rect screen{0, 0, static_cast<int>(screenRect.width),
                              static_cast<int>(screenRect.height)};
        if (!(IntersectPixels(placed, appliedPixels) == placed) ||
            !(IntersectPixels(placed, screen) == placed))
            return;
        SDL_ScaleMode mode = SDL_ScaleModeLinear;
        if (SDL_GetTextureScaleMode(entry.texture, &mode) != 0 || mode != SDL_ScaleModeNearest)
            return;
        const ScaledKey key{static_cast<int64_t>(entry.serial),
                            static_cast<int64_t>(entry.version),
                            c.src.x,
                            c.src.y,
                            c.src.w,
                            c.src.h,
                            placed.w,
                            placed.h};
        ScaledCopy& copy = scaledCopies[key];
        const bool seenLastFrame = copy.lastUsed == frame - 1;
        copy.lastUsed = frame;
        if (!copy.texture && seenLastFrame) MakeScaledCopy(copy, source, c.src, placed.w, placed.h);
        if (!copy.texture) return;
        c.texture = copy.texture;
        c.serial = copy.serial;
        c.src = SDL_Rect{0, 0, placed.w, placed.h};
        c.wholeSource = false;
    }

    // Scales as the software renderer does for an unclipped copy (SDL_BlitScaled, nearest).
    void MakeScaledCopy(ScaledCopy& copy, const Engine::Texture& source, SDL_Rect src, int width,
                        int height) {
        SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint8_t*>(source.rgba.data()), source.width, source.height, 32,
            source.width * 4, SDL_PIXELFORMAT_RGBA32);
        SDL_Surface* to =
            SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_Rect whole{0, 0, width, height};
        const bool scaled = from && to && SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE) == 0 &&
                            SDL_BlitScaled(from, &src, to, &whole) == 0;
        if (scaled) {
            copy.texture = SDL_CreateTexture(target, SDL_PIXELFORMAT_RGBA32,
                                             SDL_TEXTUREACCESS_STATIC, width, height);
            if (copy.texture) {
                SDL_UpdateTexture(copy.texture, nullptr, to->pixels, to->pitch);
                SDL_SetTextureBlendMode(copy.texture, SDL_BLENDMODE_NONE);
                copy.serial = NextSerial();
            }
        }
        if (from) SDL_FreeSurface(from);
        if (to) SDL_FreeSurface(to);
    }

    // A scaled copy reaching past the target's edges is scaled whole into a scratch picture by
    // the software renderer before it is clipped: a picture mostly off screen (a tile scrolled
    // away, a video wider than the screen) then costs its full size. Only the part on screen is
    // kept here, in whole source pixels; the destination follows them, held inside the screen.
    void CropToScreen(Command& c) const {
        const float screenW = screenRect.width;
        const float screenH = screenRect.height;
        SDL_FRect& d = c.dest;
        if (d.x >= 0 && d.y >= 0 && d.x + d.w <= screenW && d.y + d.h <= screenH) return;
        if (d.w <= 0 || d.h <= 0 || c.src.w <= 0 || c.src.h <= 0) return;
        const float x0 = std::max(d.x, 0.0f), y0 = std::max(d.y, 0.0f);
        const float x1 = std::min(d.x + d.w, screenW), y1 = std::min(d.y + d.h, screenH);
        if (x1 <= x0 || y1 <= y0) return;  // off screen: the clip drops it
        const float perPixelX = d.w / static_cast<float>(c.src.w);
        const float perPixelY = d.h / static_cast<float>(c.src.h);
        const int sx0 = static_cast<int>(std::floor((x0 - d.x) / perPixelX));
        const int sy0 = static_cast<int>(std::floor((y0 - d.y) / perPixelY));
        const int sx1 = std::min(c.src.w, static_cast<int>(std::ceil((x1 - d.x) / perPixelX)));
        const int sy1 = std::min(c.src.h, static_cast<int>(std::ceil((y1 - d.y) / perPixelY)));
        if (sx1 <= sx0 || sy1 <= sy0) return;
        const SDL_FRect cropped{std::max(0.0f, d.x + sx0 * perPixelX),
                                std::max(0.0f, d.y + sy0 * perPixelY), 0, 0};
        const float right = std::min(screenW, d.x + sx1 * perPixelX);
        const float bottom = std::min(screenH, d.y + sy1 * perPixelY);
        c.src = SDL_Rect{c.src.x + sx0, c.src.y + sy0, sx1 - sx0, sy1 - sy0};
        c.wholeSource = false;
        d = SDL_FRect{cropped.x, cropped.y, right - cropped.x, bottom - cropped.y};
    }

    // An empty request, or one wholly outside the picture, selects the entire picture. The
    // rectangle is not flipped, so its y counts from the first row of pixels.
    static SDL_Rect SourceRect(const Rect& wanted, int width, int height) {
        if (IsEmpty(wanted)) return {0, 0, width, height};
        const Rect whole{0, 0, static_cast<float>(width), static_cast<float>(height)};
        const Rect r = Intersect(wanted, whole);
        if (IsEmpty(r)) return {0, 0, width, height};
        // Truncating could turn a thin slice into nothing, so at least one pixel is kept: a width
        // of 0.4 becomes 1.
        return {static_cast<int>(r.x), static_cast<int>(r.y),
                std::max(1, static_cast<int>(r.width)), std::max(1, static_cast<int>(r.height))};
    }

    // A fill, not a stretched pixel: scaled blits lose tiny sources when clipped.
    void FillRect(const Rect& rect, const Color& color, float alpha, const Rect& clip) {
        const auto alphaByte = ToByte(color.a * alpha);
        if (alphaByte == 0 || IsEmpty(rect) || !ApplyClip(clip)) return;
        Command c;
        c.kind = Command::Kind::Fill;
        c.blend = alphaByte == 0xff ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
        c.r = ToByte(color.r);
        c.g = ToByte(color.g);
        c.b = ToByte(color.b);
        c.a = alphaByte;
        c.dest = ToSdl(rect);
        commands.push_back(c);
        drawnImages.push_back({rect, Intersect(rect, clip), color.a * alpha, 0, order++, drawing});
    }

    // --- text

    FT_Face FreeTypeFace(const Engine::Text::FontFace* face) {
        if (auto found = ftFaces.find(face); found != ftFaces.end()) return found->second;
        FT_Face ft = nullptr;
        if (freetype && FT_New_Face(freetype, face->file().string().c_str(), 0, &ft) != 0) {
            ft = nullptr;
            if (error.empty()) error = "cannot load font " + face->file().string();
        }
        ftFaces.emplace(face, ft);
        return ft;
    }

    const GlyphBitmap* Glyph(const Engine::Text::FontFace* face, int pixels, uint32_t glyph) {
        const auto key = std::make_tuple(face, pixels, glyph);
        if (auto found = glyphs.find(key); found != glyphs.end()) {
            found->second.lastUsed = frame;
            return &found->second;
        }
        GlyphBitmap bitmap;
        bitmap.lastUsed = frame;
        FT_Face ft = FreeTypeFace(face);
        if (ft && FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(pixels)) == 0 &&
            FT_Load_Glyph(ft, glyph, FT_LOAD_TARGET_LIGHT) == 0 &&
            FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_LIGHT) == 0) {
            const FT_Bitmap& b = ft->glyph->bitmap;
            bitmap.width = static_cast<int>(b.width);
            bitmap.height = static_cast<int>(b.rows);
            bitmap.left = ft->glyph->bitmap_left;
            bitmap.top = ft->glyph->bitmap_top;
            bitmap.alpha.resize(static_cast<size_t>(bitmap.width) *
                                static_cast<size_t>(bitmap.height));
            for (int row = 0; row < bitmap.height; ++row) {
                const unsigned char* src = b.buffer + static_cast<ptrdiff_t>(row) * b.pitch;
                std::copy(src, src + bitmap.width,
                          bitmap.alpha.begin() + static_cast<ptrdiff_t>(row) * bitmap.width);
            }
        }
        return &glyphs.emplace(key, std::move(bitmap)).first->second;
    }

    static std::string RunKey(const Engine::Text::GlyphRun& run, int pixels) {
        std::string key = run.face->file().string() + "|" + std::to_string(pixels);
        for (const auto& g : run.glyphs)
            key += "|" + std::to_string(g.glyph) + "@" + std::to_string(std::lround(g.x)) + "," +
                   std::to_string(std::lround(g.y));
        return key;
    }

    static int RunPixels(const Engine::Text::GlyphRun& run) {
        return std::clamp(static_cast<int>(std::lround(run.pixels)), 1, kMaxFontPixels);
    }

    RunTexture* RunTextureOf(const Engine::Text::GlyphRun& run) {
        return RunTextureOf(run, RunKey(run, RunPixels(run)));
    }

    RunTexture* RunTextureOf(const Engine::Text::GlyphRun& run, const std::string& key) {
        const int pixels = RunPixels(run);
        if (auto found = runs.find(key); found != runs.end()) {
            found->second.lastUsed = frame;
            return &found->second;
        }
        // The bounding box of the run's glyph bitmaps, relative to the run's start on the baseline.
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // y down from the baseline
        bool any = false;
        std::vector<std::pair<const GlyphBitmap*, std::pair<int, int>>> placed;
        for (const auto& g : run.glyphs) {
            const GlyphBitmap* bitmap = Glyph(run.face, pixels, g.glyph);
            if (!bitmap || bitmap->width == 0 || bitmap->height == 0) continue;
            const int left = static_cast<int>(std::lround(g.x)) + bitmap->left;
            const int top = -static_cast<int>(std::lround(g.y)) - bitmap->top;
            placed.push_back({bitmap, {left, top}});
            x0 = any ? std::min(x0, left) : left;
            y0 = any ? std::min(y0, top) : top;
            x1 = any ? std::max(x1, left + bitmap->width) : left + bitmap->width;
            y1 = any ? std::max(y1, top + bitmap->height) : top + bitmap->height;
            any = true;
        }
        if (!any) return nullptr;
        RunTexture entry;
        entry.width = x1 - x0;
        entry.height = y1 - y0;
        entry.left = x0;
        entry.top = y0;
        std::vector<uint32_t> pixelsRgba(
            static_cast<size_t>(entry.width) * static_cast<size_t>(entry.height), 0);
        for (const auto& [bitmap, at] : placed) {
            for (int row = 0; row < bitmap->height; ++row) {
                for (int col = 0; col < bitmap->width; ++col) {
                    const uint8_t a = bitmap->alpha[static_cast<size_t>(row * bitmap->width + col)];
                    if (a == 0) continue;
                    auto& px = pixelsRgba[static_cast<size_t>((at.second - y0 + row) * entry.width +
                                                              (at.first - x0 + col))];
                    const uint8_t old = static_cast<uint8_t>(px >> 24);
                    px = 0x00ffffffu | (static_cast<uint32_t>(std::max(old, a)) << 24);
                }
            }
        }
        entry.texture = SDL_CreateTexture(target, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STATIC, entry.width, entry.height);
        if (!entry.texture) return nullptr;
        entry.serial = NextSerial();
        SDL_UpdateTexture(entry.texture, nullptr, pixelsRgba.data(), entry.width * 4);
        SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
        entry.lastUsed = frame;
        return &runs.emplace(key, entry).first->second;
    }

    // Floats go into keys as their bits: exact, and far cheaper than formatting them each frame.
    static void AppendBits(std::string& key, float value) {
        char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        key.append(bytes, sizeof value);
    }

    const CachedLayout& LayoutOf(const std::vector<Engine::Text::LayoutSpan>& spans,
                                 const Engine::Text::LayoutOptions& options) {
        std::string key;
        AppendBits(key, options.wrap ? options.maxWidth : -1.0f);
        key += static_cast<char>('0' + static_cast<int>(options.direction));
        key += options.fallbackRightToLeft ? 'r' : 'l';
        key += options.language;
        for (const auto& span : spans) {
            key += '|';
            AppendBits(key, span.pixels);
            key += span.style.bold ? 'b' : '-';
            key += span.style.italic ? 'i' : '-';
            key += std::to_string(span.text.size());
            key += ':';
            key += span.text;
        }
        auto& entry = layouts[key];
        if (entry.lastUsed == 0) {
            entry.layout = Engine::Text::LayOut(spans, options, fontCollection);
            entry.runKeys.clear();
            for (const auto& line : entry.layout.lines) {
                auto& keys = entry.runKeys.emplace_back();
                for (const auto& run : line.runs) keys.push_back(RunKey(run, RunPixels(run)));
            }
        }
        entry.lastUsed = frame;
        return entry;
    }

    void PushCopy(const RunTexture& run, const Rect& dest, const Color& c, float alpha) {
        Command copy;
        copy.kind = Command::Kind::Copy;
        copy.texture = run.texture;
        copy.serial = run.serial;
        copy.wholeSource = true;
        copy.r = ToByte(c.r);
        copy.g = ToByte(c.g);
        copy.b = ToByte(c.b);
        copy.a = ToByte(c.a * alpha);
        copy.dest = ToSdl(dest);
        if (copy.a != 0) commands.push_back(copy);
    }

    static float AlignedX(HorizontalAlign align, float boxWidth, float lineWidth) {
        switch (align) {
            case HorizontalAlign::Center:
                return (boxWidth - lineWidth) / 2;
            case HorizontalAlign::Right:
                return boxWidth - lineWidth;
            default:
                return 0;
        }
    }

    void DrawText(const GameObject& object, const TextVisual& text, const UiFrame& frame,
                  float alpha, Rect clip) {
        std::string plain;
        for (const auto& span : text.spans) plain += span.text;
        const Rect box = frame.Bounds();
        if ((plain.empty() && !text.caret) || IsEmpty(box)) return;
        if (text.clip) clip = Intersect(clip, box);
        if (IsEmpty(clip)) return;
        const float scale = frame.Scale().y;
        std::vector<Engine::Text::LayoutSpan> spans;
        spans.reserve(text.spans.size());
        for (const auto& span : text.spans)
            spans.push_back(
                {span.text,
                 static_cast<float>(std::clamp(static_cast<int>(std::lround(span.size * scale)), 1,
                                               kMaxFontPixels)),
                 {span.bold, span.italic}});
        if (spans.empty())
            spans.push_back({"", static_cast<float>(std::max(1L, std::lround(36 * scale))), {}});
        Engine::Text::LayoutOptions options;
        options.maxWidth = box.width;
        options.wrap = text.wrap;
        options.direction = text.direction;
        options.fallbackRightToLeft = text.fallbackRightToLeft;
        options.language = text.language;
        const CachedLayout& cached = LayoutOf(spans, options);
        const auto& layout = cached.layout;

        float top = box.y + box.height;  // y up: the first line hangs from the top edge
        if (text.vertical == VerticalAlign::Middle) top -= (box.height - layout.height) / 2;
        if (text.vertical == VerticalAlign::Bottom) top = box.y + layout.height;
        const float scroll = text.scrollX * frame.Scale().x;

        std::vector<float> lineLeft;
        std::vector<float> lineTop;
        Rect inked{};
        bool any = false;
        bool visible = false;
        for (size_t lineIndex = 0; lineIndex < layout.lines.size(); ++lineIndex) {
            const auto& line = layout.lines[lineIndex];
            const auto& lineSpan = text.spans.empty()
                                       ? TextSpan{}
                                       : text.spans[std::min(line.span, text.spans.size() - 1)];
            const float x = box.x + AlignedX(lineSpan.align, box.width, line.width) - scroll;
            lineLeft.push_back(x);
            lineTop.push_back(top);
            const float baseline = top - line.ascent;
            top -= line.height;
            if (line.runs.empty()) continue;
            const Rect lineRect{x, top, line.width, line.height};
            if (IsEmpty(Intersect(lineRect, clip)) || !ApplyClip(clip)) continue;
            if (text.caret)
                DrawSelection(layout, text, lineLeft.size() - 1, x, top, line.height, alpha);
            for (size_t runIndex = 0; runIndex < line.runs.size(); ++runIndex) {
                const auto& run = line.runs[runIndex];
                const TextSpan& span = text.spans[std::min(run.span, text.spans.size() - 1)];
                if (span.color.a * alpha > 0.0f) visible = true;
                const float runX = std::round(x + run.x);
                if (RunTexture* entry = RunTextureOf(run, cached.runKeys[lineIndex][runIndex])) {
                    const Rect dest{
                        runX + static_cast<float>(entry->left),
                        std::round(baseline) - static_cast<float>(entry->top + entry->height),
                        static_cast<float>(entry->width), static_cast<float>(entry->height)};
                    PushCopy(*entry, dest, span.color, alpha);
                }
                const float thickness = std::max(1.0f, run.pixels / 16.0f);
                if (span.underline)
                    FillRect(
                        {runX, baseline - run.pixels * 0.12f - thickness, run.width, thickness},
                        span.color, alpha, clip);
                if (span.strikethrough)
                    FillRect({runX, baseline + run.pixels * 0.28f, run.width, thickness},
                             span.color, alpha, clip);
            }
            inked = any ? Union(inked, lineRect) : lineRect;
            any = true;
        }
        if (text.caret && text.caret->visible && !layout.lines.empty() && ApplyClip(clip)) {
            const auto place = layout.CaretAt(text.caret->caret);
            const auto& line = layout.lines[place.line];
            const float width = std::max(1.0f, std::round(2.0f * scale));
            const float x =
                std::clamp(lineLeft[place.line] + place.x, box.x, box.x + box.width - width);
            FillRect({x, lineTop[place.line] - line.height, width, line.height}, text.caret->color,
                     alpha, clip);
        }
        // A clipped text (a field's) has no ink beyond its box: what lies outside is not drawn.
        if (any && visible && text.clip) inked = Intersect(inked, box);
        if (any && visible) {
            float lineHeight = 0;
            for (const auto& line : layout.lines) lineHeight = std::max(lineHeight, line.height);
            drawn.push_back({plain, Intersect(inked, clip), object.Path(), inked, masks > 0, box,
                             lineHeight, order++, &object});
        }
    }

    void DrawSelection(const Engine::Text::TextLayout& layout, const TextVisual& text, size_t line,
                       float x, float bottom, float height, float alpha) {
        const size_t from = std::min(text.caret->caret, text.caret->anchor);
        const size_t to = std::max(text.caret->caret, text.caret->anchor);
        if (from == to) return;
        for (const auto& [left, right] : layout.Extents(line, from, to))
            FillRect({x + left, bottom, right - left, height}, text.caret->selection, alpha,
                     *appliedClip);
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
        for (auto it = runs.begin(); it != runs.end();) {
            if (frame - it->second.lastUsed > kEvictAfterFrames) {
                SDL_DestroyTexture(it->second.texture);
                it = runs.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = scaledCopies.begin(); it != scaledCopies.end();) {
            if (frame - it->second.lastUsed > kEvictAfterFrames) {
                if (it->second.texture) SDL_DestroyTexture(it->second.texture);
                it = scaledCopies.erase(it);
            } else {
                ++it;
            }
        }
        // Texts that change size every frame (a zoom) leave nothing behind for long.
        std::erase_if(layouts, [&](const auto& entry) {
            return frame - entry.second.lastUsed > kEvictAfterFrames;
        });
        std::erase_if(glyphs, [&](const auto& entry) {
            return frame - entry.second.lastUsed > kEvictAfterFrames;
        });
    }
};

Renderer::Renderer(SDL_Renderer* target, const VisualRegistry& visuals, FontFiles fonts)
    : m_impl(std::make_unique<Impl>(target, visuals, std::move(fonts))) {}

Renderer::~Renderer() = default;

void Renderer::SetTarget(SDL_Renderer* target) {
    if (target == m_impl->target) return;
    m_impl->ReleaseTextures();
    m_impl->target = target;
    m_impl->NoteTarget();
}

bool Renderer::Draw(const Runtime& runtime) {
    return m_impl->Draw(runtime, false);
}

void Renderer::Redraw(const Runtime& runtime) {
    m_impl->Draw(runtime, true);
}

void Renderer::SetPartialRedraw(bool enabled) {
    m_impl->partial = enabled;
}

void Renderer::SetPlainPlayback(bool enabled) {
    m_impl->plain = enabled;
}

Renderer::PixelRect Renderer::lastDrawnArea() const {
    const SDL_Rect& r = m_impl->lastDamage;
    return {r.x, r.y, r.w, r.h};
}

void Renderer::DrawNote(const std::string& text) {
    auto& impl = *m_impl;
    if (!impl.target || text.empty()) return;
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(impl.target, &width, &height) != 0 || width <= 0) return;
    const int pixels = std::max(14, std::min(width, height) / 32);
    Engine::Text::LayoutOptions options;
    options.wrap = false;
    const auto layout = Engine::Text::LayOut({{text, static_cast<float>(pixels), {}}}, options,
                                             impl.fontCollection);
    if (layout.lines.empty() || layout.lines.front().runs.empty()) return;
    const auto& line = layout.lines.front();
    const int margin = pixels;
    const int band = static_cast<int>(std::ceil(line.height)) + 2 * margin;
    const SDL_Rect back{0, height - band, width, band};
    SDL_RenderSetClipRect(impl.target, nullptr);
    SDL_SetRenderDrawBlendMode(impl.target, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(impl.target, 20, 22, 34, 235);
    SDL_RenderFillRect(impl.target, &back);
    const SDL_Rect inside{margin, height - band, std::max(0, width - 2 * margin), band};
    SDL_RenderSetClipRect(impl.target, &inside);
    const int baseline = height - band + margin + static_cast<int>(std::lround(line.ascent));
    for (const auto& run : line.runs) {
        const RunTexture* entry = impl.RunTextureOf(run);
        if (!entry) continue;
        SDL_SetTextureColorMod(entry->texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(entry->texture, 255);
        const SDL_Rect dest{margin + static_cast<int>(std::lround(run.x)) + entry->left,
                            baseline + entry->top, entry->width, entry->height};
        SDL_RenderCopy(impl.target, entry->texture, nullptr, &dest);
    }
    SDL_RenderSetClipRect(impl.target, nullptr);
    impl.playedValid = false;  // the target no longer holds the frame alone
}

// The reference stays usable, but the next Draw replaces its contents.
const std::vector<DrawnText>& Renderer::drawnTexts() const {
    return m_impl->drawn;
}

const std::vector<DrawnImage>& Renderer::drawnImages() const {
    return m_impl->drawnImages;
}

// Searches the joined text of each object, so a match may cross style changes but not two objects.
// Case matters, and an empty fragment matches whenever anything was drawn.
bool Renderer::IsTextDrawn(std::string_view fragment) const {
    return std::any_of(m_impl->drawn.begin(), m_impl->drawn.end(), [&](const DrawnText& t) {
        return t.text.find(fragment) != std::string::npos;
    });
}

const std::string& Renderer::error() const {
    return m_impl->error;
}

}  // namespace Vantor::Runner
