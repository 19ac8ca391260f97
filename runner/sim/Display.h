#pragma once
// Where frames go: an off-screen software surface (headless, pixel-exact, no display needed) or a
// desktop window showing one phone scaled to fit. Both draw in device pixels.
//
// Lifetime: the SDL renderer a display hands out changes when the display is resized; callers ask
// again after Resize(). Main thread only.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Window;

namespace Vantor::Runner {

class Display {
  public:
    virtual ~Display() = default;
    virtual SDL_Renderer* renderer() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Changes the device size (rotation); false with error() set on failure.
    virtual bool Resize(int width, int height) = 0;
    virtual void Present() = 0;
    const std::string& error() const { return m_error; }

    // The last drawn frame as RGBA rows, top row first, and its size in pixels.
    virtual std::vector<uint8_t> ReadPixels(int& width, int& height) const;
    // Writes the last drawn frame as PNG; false with error() set on failure.
    bool SavePng(const std::filesystem::path& file);

  protected:
    std::string m_error;
};

class HeadlessDisplay final : public Display {
  public:
    HeadlessDisplay(int width, int height);
    ~HeadlessDisplay() override;
    SDL_Renderer* renderer() const override { return m_renderer; }
    int width() const override { return m_width; }
    int height() const override { return m_height; }
    bool Resize(int width, int height) override;
    void Present() override {}

  private:
    void Release();
    SDL_Surface* m_surface = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    int m_width = 0;
    int m_height = 0;
};

class WindowDisplay final : public Display {
  public:
    // Opens a window titled `title` at the device's proportions, scaled to fit the desktop.
    WindowDisplay(std::string title, int width, int height);
    ~WindowDisplay() override;
    bool ok() const { return m_renderer != nullptr; }
    SDL_Renderer* renderer() const override { return m_renderer; }
    int width() const override { return m_width; }
    int height() const override { return m_height; }
    bool Resize(int width, int height) override;
    void Present() override;
    // The window's own pixels (the phone as shown), not device pixels.
    std::vector<uint8_t> ReadPixels(int& width, int& height) const override;

  private:
    void FitWindow();
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    int m_width = 0;
    int m_height = 0;
};

}  // namespace Vantor::Runner
