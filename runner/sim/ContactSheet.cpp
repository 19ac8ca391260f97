/*
 * Lays picture files out as a grid of captioned cells and saves the grid as one PNG. The grid is
 * sized from the picture count, then filled row by row: each file is loaded as RGBA, scaled into
 * its cell and captioned with its file name without extension. An unreadable picture leaves a grey
 * cell and an unusable font leaves out the captions, while failing to create or save the sheet is
 * returned as an error.
 */
#include "runner/sim/ContactSheet.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <memory>

namespace Vantor::Runner {

namespace {

constexpr int kGap = 8;
constexpr int kFontPixels = 18;

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

struct FontClose {
    void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};

Surface LoadRgba(const std::filesystem::path& file) {
    // Through a file stream, the form the lazily opened image library provides.
    SDL_RWops* stream = SDL_RWFromFile(file.string().c_str(), "rb");
    // The 1 makes IMG_Load_RW close the stream, even when decoding fails.
    Surface loaded(stream ? IMG_Load_RW(stream, 1) : nullptr);
    if (!loaded) return nullptr;
    return Surface(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
}

// The picture scaled to fit `cell` by `cell`, centred in the cell at (x, y).
void Place(SDL_Surface* picture, SDL_Surface* sheet, int x, int y, int cell) {
    // The tighter side decides: 1024x2048 in a 256 cell gives 0.125, so 128x256, placed 64 pixels
    // in from the left.
    const float fit = std::min(static_cast<float>(cell) / static_cast<float>(picture->w),
                               static_cast<float>(cell) / static_cast<float>(picture->h));
    // At least one pixel, since a very elongated picture would otherwise truncate to zero.
    const int w = std::max(1, static_cast<int>(static_cast<float>(picture->w) * fit));
    const int h = std::max(1, static_cast<int>(static_cast<float>(picture->h) * fit));
    SDL_Rect dest{x + (cell - w) / 2, y + (cell - h) / 2, w, h};
    // Copies pixels, alpha included, instead of blending them with the sheet's background.
    SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
    SDL_BlitScaled(picture, nullptr, sheet, &dest);
}

void Label(TTF_Font* font, const std::string& text, SDL_Surface* sheet, int x, int y, int width) {
    if (!font) return;
    Surface run(TTF_RenderUTF8_Blended(font, text.c_str(), {230, 230, 230, 255}));
    if (!run) return;
    // A caption wider than the cell keeps its start and loses its end; a narrower one is centred.
    SDL_Rect source{0, 0, std::min(run->w, width), run->h};
    SDL_Rect dest{x + std::max(0, (width - run->w) / 2), y, source.w, source.h};
    SDL_BlitSurface(run.get(), &source, sheet, &dest);
}

}  // namespace

Engine::Expected<void> WriteContactSheet(const std::vector<std::filesystem::path>& pictures,
                                         const std::filesystem::path& out,
                                         const ContactSheetLayout& layout, const FontFiles& fonts) {
    if (pictures.empty())
        return Engine::Fail("INVALID_ARGUMENT", "no screenshots to put on a contact sheet");
    const int count = static_cast<int>(pictures.size());
    // No more columns than pictures; the inner max keeps the upper bound valid for a layout of
    // zero columns.
    const int columns = std::clamp(count, 1, std::max(1, layout.columns));
    // Rounds up: 7 pictures in 3 columns need 3 rows.
    const int rows = (count + columns - 1) / columns;
    const int cellWidth = layout.cell + kGap;
    const int cellHeight = layout.cell + layout.label + kGap;
    // Each cell carries the gap after it, so one extra gap makes the left and top margins.
    Surface sheet(SDL_CreateRGBSurfaceWithFormat(
        0, columns * cellWidth + kGap, rows * cellHeight + kGap, 32, SDL_PIXELFORMAT_RGBA32));
    if (!sheet)
        return Engine::Fail("IO_ERROR",
                            std::string("cannot make the contact sheet: ") + SDL_GetError());
    SDL_FillRect(sheet.get(), nullptr, SDL_MapRGBA(sheet->format, 24, 24, 28, 255));
    const bool ttf = TTF_Init() == 0;
    std::unique_ptr<TTF_Font, FontClose> font(
        ttf ? TTF_OpenFont(fonts.regular.string().c_str(), kFontPixels) : nullptr);
    for (int i = 0; i < count; ++i) {
        const int x = kGap + (i % columns) * cellWidth;
        const int y = kGap + (i / columns) * cellHeight;
        if (const auto picture = LoadRgba(pictures[static_cast<size_t>(i)])) {
            Place(picture.get(), sheet.get(), x, y, layout.cell);
        } else {
            SDL_Rect blank{x, y, layout.cell, layout.cell};
            SDL_FillRect(sheet.get(), &blank, SDL_MapRGBA(sheet->format, 90, 90, 90, 255));
        }
        Label(font.get(), pictures[static_cast<size_t>(i)].stem().string(), sheet.get(), x,
              y + layout.cell + 2, layout.cell);
    }
    // The font must be closed while SDL_ttf is still initialised, so it cannot wait for the end of
    // the scope.
    font.reset();
    if (ttf) TTF_Quit();
    // A folder that cannot be created is not reported here; the save below then fails and returns
    // the error.
    std::error_code ec;
    if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), ec);
    if (IMG_SavePNG(sheet.get(), out.string().c_str()) != 0)
        return Engine::Fail("IO_ERROR", "cannot write " + out.string() + ": " + IMG_GetError());
    return {};
}

}  // namespace Vantor::Runner
