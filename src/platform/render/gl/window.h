#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;

namespace platform::render::gl {

struct WindowOptions {
  std::string title = "Block Drift";
  // Portrait, as the game is laid out, and small enough for a laptop screen.
  int width = 540;
  int height = 960;
  // No window on any screen: SDL's offscreen driver over Mesa's EGL.
  bool offscreen = false;
  bool fullscreen = false;
  bool vsync = true;
};

// An SDL window with an OpenGL 3.3 core context current on this thread, or
// the same without a screen. One at a time.
class Window {
 public:
  // Whether a screen can be reached (X11 or Wayland named in the environment).
  static bool HasDisplay();
  // nullptr, with the reason in `error`, when no window or context comes.
  static std::unique_ptr<Window> Open(const WindowOptions& options, std::string& error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool Offscreen() const { return offscreen_; }
  // The size drawn into, in pixels.
  void DrawableSize(int& width, int& height) const;
  // Drawable pixels per window point (2 on a doubled screen), for mouse positions.
  float PixelsPerPoint() const;
  void Resize(int width, int height);
  void ToggleFullscreen();
  // Shows the frame drawn into the window's framebuffer (offscreen: nothing).
  void Present();
  SDL_Window* Handle() const { return window_; }
  std::uint32_t Id() const;

 private:
  Window() = default;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool offscreen_ = false;
  int width_ = 0, height_ = 0;
};

}  // namespace platform::render::gl
