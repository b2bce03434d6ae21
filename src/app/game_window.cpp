/*
 * Opens the window with its GL renderer and input layer, and turns the current frame into a
 * picture on screen, a pixel buffer or a PNG. Show, Capture and Screenshot share Draw, which
 * renders at the window's present drawable size. Open hands out a window only when all three parts
 * are set, so the other methods use them without a null check.
 */
#include "app/game_window.h"

#include <cstdio>
#include <exception>

#include "platform/ui/canvas.h"

namespace app {

std::unique_ptr<GameWindow> GameWindow::Open(GameWindowOptions options, std::string& error) {
  platform::render::gl::WindowOptions w;
  w.width = options.width;
  w.height = options.height;
  w.offscreen = options.offscreen;
  std::unique_ptr<GameWindow> g(new GameWindow());
  g->window_ = platform::render::gl::Window::Open(w, error);
  if (!g->window_) return nullptr;
  // The renderer reports failure by throwing. Callers of Open expect null and a text, so the
  // exception ends here, and returning drops g with its window.
  try {
    platform::render::gl::RendererOptions r;
    r.pictures = options.pictures;
    r.standIns = true;
    // Smooth edges on a screen; saved pictures and tests draw every pixel once.
    r.samples = options.offscreen ? 1 : 4;
    g->renderer_ = std::make_unique<platform::render::gl::Renderer>(r);
  } catch (const std::exception& e) {
    error = e.what();
    return nullptr;
  }
  platform::input::WindowActions actions;
  actions.quit = options.closed;
  // The lambda keeps a plain pointer to the heap window, which stays put when g is moved. input_
  // is declared after window_ and so is destroyed before it.
  platform::render::gl::Window* window = g->window_.get();
  actions.toggleFullscreen = [window] { window->ToggleFullscreen(); };
  g->input_ = std::make_unique<platform::input::SdlInput>(std::move(actions));
  // Moved last, because pictures, offscreen and closed are read from options above.
  g->options_ = std::move(options);
  return g;
}

platform::input::PointerMapping GameWindow::Mapping() const {
  platform::input::PointerMapping m;
  window_->DrawableSize(m.windowWidth, m.windowHeight);
  m.scaler = platform::render::CanvasScaler(platform::ui::Screen::Size(), m.windowWidth, m.windowHeight);
  m.pixelsPerPoint = window_->PixelsPerPoint();
  return m;
}

void GameWindow::TakeInput() { input_->Poll(Mapping()); }

void GameWindow::Draw() {
  int w = 0, h = 0;
  window_->DrawableSize(w, h);
  renderer_->Draw(w, h);
}

void GameWindow::Show() {
  Draw();
  if (window_->Offscreen()) return;
  renderer_->BlitToWindow();
  window_->Present();
}

void GameWindow::Capture(std::vector<std::uint8_t>& rgba, int& width, int& height) {
  Draw();
  renderer_->ReadPixels(rgba, width, height);
}

bool GameWindow::Screenshot(const std::filesystem::path& file, std::string& error) {
  int w = 0, h = 0;
  Capture(pixels_, w, h);
  return platform::render::gl::WritePng(file, w, h, pixels_, &error);
}

std::string StepPictureName(int number, const std::string& step) {
  std::string name;
  // Blanks and slashes would break up the file name: number 7 with "race finished" gives
  // "07-race-finished.png".
  for (char c : step) name += (c == ' ' || c == '/' || c == '\\') ? '-' : c;
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%02d-", number);
  return prefix + name + ".png";
}

}  // namespace app
