#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/input/sdl_input.h"
#include "platform/render/gl/renderer.h"
#include "platform/render/gl/screenshot.h"
#include "platform/render/gl/window.h"

namespace app {

struct GameWindowOptions {
  // No window on a screen: frames are drawn only to be saved.
  bool offscreen = false;
  int width = 540;
  int height = 960;
  // The shipped pictures (<package>/pictures).
  std::filesystem::path pictures;
  // Called when the window is closed.
  std::function<void()> closed;
};

// The game as a person sees and plays it: the window, the renderer that
// draws the current engine's frame into it, and the input layer that turns
// the window's events into the engine's pointer and keys.
class GameWindow {
 public:
  // nullptr, with the reason in `error`, when no window can be opened.
  static std::unique_ptr<GameWindow> Open(GameWindowOptions options, std::string& error);

  // The window's events, as input for the coming frame.
  void TakeInput();
  // Draws the frame that just ran and shows it (offscreen: only draws).
  void Show();
  // Draws the current frame and writes it as a PNG.
  bool Screenshot(const std::filesystem::path& file, std::string& error);
  // Draws the current frame and reads it back: rows top to bottom, RGBA.
  void Capture(std::vector<std::uint8_t>& rgba, int& width, int& height);

  platform::render::gl::Window& Window() { return *window_; }
  platform::render::gl::Renderer& Renderer() { return *renderer_; }
  // How window pixels map to the UI's units, as of the last frame drawn.
  platform::input::PointerMapping Mapping() const;

 private:
  GameWindow() = default;
  void Draw();

  GameWindowOptions options_;
  std::unique_ptr<platform::render::gl::Window> window_;
  std::unique_ptr<platform::render::gl::Renderer> renderer_;
  std::unique_ptr<platform::input::SdlInput> input_;
  std::vector<std::uint8_t> pixels_;
};

// The frame's picture name of a journey step: "07-menu.png".
std::string StepPictureName(int number, const std::string& step);

}  // namespace app
