#include "runner/sim/Renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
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

uint8_t ToByte(float v) {
    return static_cast<uint8_t>(std::lround(Engine::Clamp01(v) * 255.0f));
}

bool IsEmpty(const Rect& r) {
    return r.width <= 0 || r.height <= 0;
}

Rect Intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.x, b.x);
    const float y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width);
    const float y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

Rect Union(const Rect& a, const Rect& b) {
    const float x0 = std::min(a.x, b.x);
    const float y0 = std::min(a.y, b.y);
    const float x1 = std::max(a.x + a.width, b.x + b.width);
    const float y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

// Content files named by scenes stay inside the content folder.
bool IsPlainRelativePath(const std::filesystem::path& path) {
    if (path.empty() || path.is_absolute() || path.has_root_name()) return false;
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
    bool opaque = false;  // every pixel of those rows has full alpha: drawn without blending
};

struct RunEntry {
    SDL_Texture* texture = nullptr;
    uint64_t serial = 0;
    int width = 0;
    int height = 0;
    int64_t lastUsed = 0;
};

// A piece of one line in one style.
struct Fragment {
    std::string text;
    const TextSpan* span = nullptr;
    TTF_Font* font = nullptr;
    int pixels = 0;
    int width = 0;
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

struct LaidLine {
    std::vector<Fragment> fragments;
    int width = 0;
    int height = 0;  // the tallest font's line skip
    int ascent = 0;
    HorizontalAlign align = HorizontalAlign::Left;
};

}  // namespace

struct Renderer::Impl {
    SDL_Renderer* target = nullptr;
    const VisualRegistry& visuals;
    FontFiles fontFiles;
    std::string error;
    std::map<std::tuple<int, bool, int>, TTF_Font*> fonts;  // pixels, bold, TTF style
    std::unordered_map<const Engine::Texture*, TextureEntry> textures;
    std::unordered_map<std::string, RunEntry> runs;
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
    bool ttfStarted = false;
    std::vector<Command> commands;  // this frame's
    std::vector<Command> played;    // the last frame put on the target
    Engine::Vector2 playedSize{};
    bool playedValid = false;
    bool partial = false;  // the target keeps its pixels between frames
    SDL_Rect lastDamage{};

    Impl(SDL_Renderer* t, const VisualRegistry& v, FontFiles f)
        : target(t), visuals(v), fontFiles(std::move(f)) {
        ttfStarted = TTF_Init() == 0;  // reference-counted, matched by TTF_Quit
        if (!ttfStarted) error = std::string("fonts unavailable: ") + TTF_GetError();
    }

    ~Impl() {
        ReleaseTextures();
        for (auto& [key, font] : fonts)
            if (font) TTF_CloseFont(font);
        if (ttfStarted) TTF_Quit();
    }

    void ReleaseTextures() {
        playedValid = false;
        played.clear();
        for (auto& [key, entry] : textures) SDL_DestroyTexture(entry.texture);
        for (auto& [key, entry] : runs) SDL_DestroyTexture(entry.texture);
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
        if (partial && comparable && !force) lastDamage = Damage(played, commands, whole);
        // Past most of the screen, clipping every step costs more than it saves.
        const int64_t damaged = int64_t{lastDamage.w} * lastDamage.h;
        if (damaged * 10 < int64_t{whole.w} * whole.h * 7)
            PlayWithin(lastDamage);
        else
            Play();
        std::swap(played, commands);
        playedSize = runtime.screenSize();
        playedValid = true;
        return true;
    }

    void Play() {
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
        SDL_RenderSetClipRect(target, &damage);
        if (!coveredLater(0, damage)) {
            SDL_SetRenderDrawBlendMode(target, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(target, 0, 0, 0, 255);
            SDL_RenderFillRect(target, &damage);
        }
        SDL_Rect applied = damage;
        for (size_t i = 0; i < steps.size(); ++i) {
            if (coveredLater(i + 1, steps[i].touched)) continue;
            if (!(applied == steps[i].clip)) {
                SDL_RenderSetClipRect(target, &steps[i].clip);
                applied = steps[i].clip;
            }
            PlayOne(*steps[i].command);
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
        commands.push_back(c);
        // A texture of a pixel or two (a player's blank frame before its first) is a fill with
        // no shape of its own to keep.
        const bool picture = source && src.w > 2 && src.h > 2;
        const float aspect = picture ? static_cast<float>(src.w) / static_cast<float>(src.h) : 0;
        drawnImages.push_back(
            {dest, Intersect(dest, clip), image.color.a * alpha, aspect, order++, drawing});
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

    static SDL_Rect SourceRect(const Rect& wanted, int width, int height) {
        if (IsEmpty(wanted)) return {0, 0, width, height};
        const Rect whole{0, 0, static_cast<float>(width), static_cast<float>(height)};
        const Rect r = Intersect(wanted, whole);
        if (IsEmpty(r)) return {0, 0, width, height};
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

    TTF_Font* Font(int pixels, const TextSpan& span) {
        pixels = std::clamp(pixels, 1, kMaxFontPixels);
        const int style = (span.italic ? TTF_STYLE_ITALIC : 0) |
                          (span.underline ? TTF_STYLE_UNDERLINE : 0) |
                          (span.strikethrough ? TTF_STYLE_STRIKETHROUGH : 0);
        const auto key = std::make_tuple(pixels, span.bold, style);
        if (auto found = fonts.find(key); found != fonts.end()) return found->second;
        if (!ttfStarted) return nullptr;
        const auto& file = span.bold ? fontFiles.bold : fontFiles.regular;
        TTF_Font* font = TTF_OpenFont(file.string().c_str(), pixels);
        if (!font && error.empty())
            error = "cannot load font " + file.string() + ": " + TTF_GetError();
        if (font) TTF_SetFontStyle(font, style);
        fonts.emplace(key, font);
        return font;
    }

    static int Measure(TTF_Font* font, const std::string& text) {
        int w = 0;
        int h = 0;
        if (text.empty() || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
        return w;
    }

    // Greedy word wrap over styled spans; breaks at spaces and "\n"; a word wider than the box
    // stays whole on its own line.
    std::vector<LaidLine> Layout(const TextVisual& text, float scale, float maxWidth) {
        std::vector<LaidLine> lines(1);
        struct Word {
            std::vector<Fragment> parts;
            int width = 0;
        };
        Word word;
        Fragment pendingSpace;
        bool hasPendingSpace = false;
        const auto startLine = [&](const TextSpan& span, TTF_Font* font) {
            auto& line = lines.back();
            if (line.fragments.empty() && line.height == 0) {
                line.align = span.align;
                line.height = TTF_FontLineSkip(font);
                line.ascent = TTF_FontAscent(font);
            }
        };
        const auto append = [&](const Fragment& f) {
            auto& line = lines.back();
            if (!line.fragments.empty() && line.fragments.back().span == f.span &&
                line.fragments.back().font == f.font) {
                // Summed rather than measured again: long unwrapped lines stay linear.
                line.fragments.back().text += f.text;
                line.fragments.back().width += f.width;
            } else {
                line.fragments.push_back(f);
            }
            line.height = std::max(line.height, TTF_FontLineSkip(f.font));
            line.ascent = std::max(line.ascent, TTF_FontAscent(f.font));
            line.width += f.width;
        };
        const auto flushWord = [&] {
            if (word.parts.empty()) return;
            auto& line = lines.back();
            const int spaceWidth = hasPendingSpace ? pendingSpace.width : 0;
            if (text.wrap && !line.fragments.empty() &&
                static_cast<float>(line.width + spaceWidth + word.width) > maxWidth) {
                lines.emplace_back();
                startLine(*word.parts.front().span, word.parts.front().font);
            } else if (hasPendingSpace && !line.fragments.empty()) {
                append(pendingSpace);
            }
            for (const auto& part : word.parts) append(part);
            word = {};
            hasPendingSpace = false;
        };
        for (const auto& span : text.spans) {
            const int pixels = static_cast<int>(std::lround(span.size * scale));
            TTF_Font* font = Font(pixels, span);
            if (!font) continue;
            startLine(span, font);
            size_t pos = 0;
            while (pos < span.text.size()) {
                const size_t next = span.text.find_first_of(" \n", pos);
                const size_t end = next == std::string::npos ? span.text.size() : next;
                if (end > pos) {
                    Fragment f{span.text.substr(pos, end - pos), &span, font, pixels};
                    f.width = Measure(font, f.text);
                    word.width += f.width;
                    word.parts.push_back(std::move(f));
                }
                if (next == std::string::npos) break;
                flushWord();
                if (span.text[next] == '\n') {
                    lines.emplace_back();
                    startLine(span, font);
                    hasPendingSpace = false;
                } else {
                    pendingSpace = Fragment{" ", &span, font, pixels, Measure(font, " ")};
                    hasPendingSpace = true;
                }
                pos = next + 1;
            }
        }
        flushWord();
        return lines;
    }

    RunEntry* RunTexture(const Fragment& f) {
        const std::string key = std::to_string(f.pixels) + (f.span->bold ? "b" : "r") +
                                std::to_string(TTF_GetFontStyle(f.font)) + "|" + f.text;
        auto& entry = runs[key];
        if (!entry.texture) {
            SDL_Surface* surface =
                TTF_RenderUTF8_Blended(f.font, f.text.c_str(), {255, 255, 255, 255});
            if (surface) {
                entry.texture = SDL_CreateTextureFromSurface(target, surface);
                entry.serial = NextSerial();
                entry.width = surface->w;
                entry.height = surface->h;
                SDL_FreeSurface(surface);
            }
            if (!entry.texture) {
                runs.erase(key);
                return nullptr;
            }
            SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
        }
        entry.lastUsed = frame;
        return &entry;
    }

    void DrawText(const GameObject& object, const TextVisual& text, const UiFrame& frame,
                  float alpha, const Rect& clip) {
        std::string plain;
        for (const auto& span : text.spans) plain += span.text;
        const Rect box = frame.Bounds();
        if (plain.empty() || IsEmpty(box)) return;
        const auto lines = Layout(text, frame.Scale().y, box.width);
        float total = 0;
        for (const auto& line : lines) total += static_cast<float>(line.height);
        float top = box.y + box.height;  // y up: the first line hangs from the top edge
        if (text.vertical == VerticalAlign::Middle) top -= (box.height - total) / 2;
        if (text.vertical == VerticalAlign::Bottom) top = box.y + total;

        Rect inked{};
        bool any = false;
        bool visible = false;
        for (const auto& line : lines) {
            const float lineTop = top;
            top -= static_cast<float>(line.height);
            if (line.fragments.empty()) continue;
            float x = box.x;
            if (line.align == HorizontalAlign::Center) x += (box.width - line.width) / 2;
            if (line.align == HorizontalAlign::Right) x += box.width - line.width;
            const Rect lineRect{x, top, static_cast<float>(line.width),
                                static_cast<float>(line.height)};
            if (IsEmpty(Intersect(lineRect, clip)) || !ApplyClip(clip)) continue;
            for (const auto& f : line.fragments) {
                RunEntry* entry = RunTexture(f);
                if (!entry) continue;
                const Color& c = f.span->color;
                if (c.a * alpha > 0.0f) visible = true;
                Command copy;
                copy.kind = Command::Kind::Copy;
                copy.texture = entry->texture;
                copy.serial = entry->serial;
                copy.wholeSource = true;
                copy.r = ToByte(c.r);
                copy.g = ToByte(c.g);
                copy.b = ToByte(c.b);
                copy.a = ToByte(c.a * alpha);
                // Baselines line up: each font hangs from the line's tallest ascent.
                const float fragmentTop =
                    lineTop - static_cast<float>(line.ascent - TTF_FontAscent(f.font));
                const Rect dest{x, fragmentTop - static_cast<float>(entry->height),
                                static_cast<float>(entry->width),
                                static_cast<float>(entry->height)};
                copy.dest = ToSdl(dest);
                if (copy.a != 0) commands.push_back(copy);
                x += static_cast<float>(f.width);
            }
            inked = any ? Union(inked, lineRect) : lineRect;
            any = true;
        }
        if (any && visible) {
            float lineHeight = 0;
            for (const auto& line : lines)
                lineHeight = std::max(lineHeight, static_cast<float>(line.height));
            drawn.push_back({plain, Intersect(inked, clip), object.Path(), inked, masks > 0, box,
                             lineHeight, order++, &object});
        }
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

bool Renderer::Draw(const Runtime& runtime) {
    return m_impl->Draw(runtime, false);
}

void Renderer::Redraw(const Runtime& runtime) {
    m_impl->Draw(runtime, true);
}

void Renderer::SetPartialRedraw(bool enabled) {
    m_impl->partial = enabled;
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
    TTF_Font* font = impl.Font(pixels, TextSpan{});
    if (!font) return;
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text.c_str(), {255, 255, 255, 255});
    if (!surface) return;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(impl.target, surface);
    const int margin = pixels;
    const int band = surface->h + 2 * margin;
    const SDL_Rect back{0, height - band, width, band};
    const SDL_Rect dest{margin, height - band + margin, std::min(surface->w, width - 2 * margin),
                        surface->h};
    const SDL_Rect source{0, 0, dest.w, surface->h};
    SDL_FreeSurface(surface);
    SDL_RenderSetClipRect(impl.target, nullptr);
    SDL_SetRenderDrawBlendMode(impl.target, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(impl.target, 20, 22, 34, 235);
    SDL_RenderFillRect(impl.target, &back);
    if (texture) {
        SDL_RenderCopy(impl.target, texture, &source, &dest);
        SDL_DestroyTexture(texture);
    }
    impl.playedValid = false;  // the target no longer holds the frame alone
}

const std::vector<DrawnText>& Renderer::drawnTexts() const {
    return m_impl->drawn;
}

const std::vector<DrawnImage>& Renderer::drawnImages() const {
    return m_impl->drawnImages;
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
