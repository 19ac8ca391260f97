/*
 * Provides the drawing targets of the simulator through SDL: an off-screen surface with a software
 * renderer, and a desktop window. Both report a size in device pixels, which drawing code uses
 * whatever the window's real size. Reading pixels back gives RGBA bytes, and PNG saving builds on
 * that for either kind. Failures leave a message in the error member instead of throwing, so a
 * constructed display may still lack a renderer.
 */
#include "runner/sim/Display.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>

namespace Vantor::Runner {

namespace {

// Bounds each side before any surface or window is created with it.
constexpr int kMaxSide = 8192;

bool ValidSize(int width, int height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
}

}  // namespace

// Rows are tightly packed at four bytes a pixel, so a 100 by 50 frame gives 20,000 bytes with a
// pitch of 400. An empty result means failure, even though the sizes may already be set.
std::vector<uint8_t> Display::ReadPixels(int& w, int& h) const {
    w = width();
    h = height();
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    if (pixels.empty() || !renderer()) return {};
    if (SDL_RenderReadPixels(renderer(), nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), w * 4) !=
        0)
        return {};
    return pixels;
}

bool Display::SavePng(const std::filesystem::path& file) {
    int w = 0;
    int h = 0;
    auto pixels = ReadPixels(w, h);
    if (pixels.empty()) {
        m_error = std::string("cannot read the frame: ") + SDL_GetError();
        return false;
    }
    // The surface borrows the pixel buffer without copying it, so the vector must outlive the
    // surface; freeing the surface leaves the buffer alone.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        m_error = SDL_GetError();
        return false;
    }
    const bool saved = IMG_SavePNG(surface, file.string().c_str()) == 0;
    SDL_FreeSurface(surface);
    if (!saved) m_error = "cannot write " + file.string() + ": " + IMG_GetError();
    return saved;
}

// ---------------------------------------------------------------- headless

HeadlessDisplay::HeadlessDisplay(int width, int height) {
    Resize(width, height);
}

HeadlessDisplay::~HeadlessDisplay() {
    Release();
}

// The renderer draws into the surface and so is destroyed first. Clearing both pointers makes a
// repeated call harmless.
void HeadlessDisplay::Release() {
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
    if (m_surface) SDL_FreeSurface(m_surface);
    m_renderer = nullptr;
    m_surface = nullptr;
}

bool HeadlessDisplay::Resize(int width, int height) {
    // Refused before the release, so a bad size keeps the current surface and renderer.
    if (!ValidSize(width, height)) {
        m_error = "bad display size";
        return false;
    }
    Release();
    m_surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (m_surface) m_renderer = SDL_CreateSoftwareRenderer(m_surface);
    // One check covers both steps: the release cleared the renderer, so it is still null if the
    // surface could not be made.
    if (!m_renderer) {
        m_error = std::string("cannot create the off-screen surface: ") + SDL_GetError();
        Release();
        return false;
    }
    m_width = width;
    m_height = height;
    return true;
}

// ---------------------------------------------------------------- window

WindowDisplay::WindowDisplay(std::string title, int width, int height)
    : m_width(width), m_height(height) {
    if (!ValidSize(width, height)) {
        m_error = "bad display size";
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        m_error = std::string("cannot start video: ") + SDL_GetError();
        return;
    }
    // Half size is only a starting point; the fit below sets the final size once the window's
    // display is known.
    m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                width / 2, height / 2, SDL_WINDOW_RESIZABLE);
    if (m_window) m_renderer = SDL_CreateRenderer(m_window, -1, 0);
    if (!m_renderer) {
        m_error = std::string("cannot open the window: ") + SDL_GetError();
        return;
    }
    // SDL reads this hint when a texture is created, so it has to be set before textures are made.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    FitWindow();
}

WindowDisplay::~WindowDisplay() {
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
    if (m_window) SDL_DestroyWindow(m_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Keeps the phone's proportions and fits it into 90% of the usable desktop.
void WindowDisplay::FitWindow() {
    // These bounds stand in if the query fails, as its result is not checked.
    SDL_Rect usable{0, 0, 1280, 800};
    SDL_GetDisplayUsableBounds(std::max(0, SDL_GetWindowDisplayIndex(m_window)), &usable);
    // The tighter side decides, and 1.0 prevents enlarging: a 1000 by 1440 phone on 1280 by 800
    // gets min(1.152, 0.5, 1.0), a window of 500 by 720.
    const double scale = std::min({0.9 * usable.w / m_width, 0.9 * usable.h / m_height, 1.0});
    SDL_SetWindowSize(m_window, std::max(1, static_cast<int>(m_width * scale)),
                      std::max(1, static_cast<int>(m_height * scale)));
    SDL_SetWindowPosition(m_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    // Logical size scales drawing and mouse coordinates between the window and device pixels.
    SDL_RenderSetLogicalSize(m_renderer, m_width, m_height);
}

bool WindowDisplay::Resize(int width, int height) {
    if (!ValidSize(width, height) || !m_renderer) {
        m_error = "bad display size";
        return false;
    }
    m_width = width;
    m_height = height;
    FitWindow();
    return true;
}

// Unlike the base version, this reports the renderer's real output size, so a screenshot can
// differ in size from the phone's device pixels.
std::vector<uint8_t> WindowDisplay::ReadPixels(int& w, int& h) const {
    w = h = 0;
    if (!m_renderer || SDL_GetRendererOutputSize(m_renderer, &w, &h) != 0) return {};
    // Without a logical size the read covers the whole output at its own resolution.
    SDL_RenderSetLogicalSize(m_renderer, 0, 0);
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    const bool ok =
        !pixels.empty() && SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_RGBA32,
                                                pixels.data(), w * 4) == 0;
    // Restored before the result is checked, so a failed read does not leave later frames
    // unscaled.
    SDL_RenderSetLogicalSize(m_renderer, m_width, m_height);
    if (!ok) return {};
    return pixels;
}

void WindowDisplay::Present() {
    if (m_renderer) SDL_RenderPresent(m_renderer);
}

}  // namespace Vantor::Runner
