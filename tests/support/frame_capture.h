#pragma once

// A window (a real one under Xvfb, else SDL's offscreen one) with the game's
// renderer, and the pixel probes tests read its frames with.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/color.h"
#include "platform/engine/vector2.h"
#include "platform/render/gl/renderer.h"
#include "platform/render/gl/window.h"

namespace test_support {

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom

  platform::engine::Color32 At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
  // Pixels of the window rectangle [x0, x1) x [y0, y1) within `tolerance` of
  // `c` on every channel, as a share of the rectangle.
  double Share(int x0, int y0, int x1, int y1, platform::engine::Color32 c, int tolerance = 24) const {
    long hit = 0, all = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
        const auto p = At(x, y);
        ++all;
        if (std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance && std::abs(p.b - c.b) <= tolerance)
          ++hit;
      }
    return all ? static_cast<double>(hit) / static_cast<double>(all) : 0.0;
  }
  // How many pixels of the rectangle differ from its most common colour.
  long Ink(int x0, int y0, int x1, int y1) const;
};

inline long Frame::Ink(int x0, int y0, int x1, int y1) const {
  std::vector<std::pair<std::uint32_t, long>> counts;
  auto key = [](platform::engine::Color32 p) {
    return (static_cast<std::uint32_t>(p.r) << 16) | (static_cast<std::uint32_t>(p.g) << 8) | p.b;
  };
  long all = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
      const std::uint32_t k = key(At(x, y));
      ++all;
      auto it = std::find_if(counts.begin(), counts.end(), [k](const auto& e) { return e.first == k; });
      if (it == counts.end()) counts.push_back({k, 1});
      else ++it->second;
    }
  long most = 0;
  for (const auto& e : counts) most = std::max(most, e.second);
  return all - most;
}

// Opens the window and the renderer for a test (the software renderer does
// for CI); a machine without OpenGL 3.3 fails the test with the reason.
class FrameCapture {
 public:
  explicit FrameCapture(int width = 540, int height = 960, bool offscreen = false) {
    platform::render::gl::WindowOptions o;
    o.width = width;
    o.height = height;
    o.offscreen = offscreen || !platform::render::gl::Window::HasDisplay();
    o.vsync = false;
    window_ = platform::render::gl::Window::Open(o, error_);
    if (!window_) return;
    platform::render::gl::RendererOptions r;
    r.samples = 1;
    renderer_ = std::make_unique<platform::render::gl::Renderer>(r);
  }
  bool Ready() const { return window_ && renderer_; }
  const std::string& Error() const { return error_; }
  platform::render::gl::Window& Window() { return *window_; }
  platform::render::gl::Renderer& Renderer() { return *renderer_; }

  // Draws the current engine's frame at the window's size and reads it back.
  Frame Draw() {
    int w = 0, h = 0;
    window_->DrawableSize(w, h);
    renderer_->Draw(w, h);
    renderer_->BlitToWindow();
    window_->Present();
    Frame f;
    renderer_->ReadPixels(f.rgba, f.width, f.height);
    return f;
  }
  // A point in the UI's units as a window pixel of the last frame.
  platform::engine::Vector2 ToWindow(platform::engine::Vector2 canvas) const {
    return renderer_->Scaler().CanvasToWindow(canvas);
  }

 private:
  std::string error_;
  std::unique_ptr<platform::render::gl::Window> window_;
  std::unique_ptr<platform::render::gl::Renderer> renderer_;
};

#define BD_REQUIRE_FRAMES(capture) \
  ASSERT_TRUE((capture).Ready()) << "no window with OpenGL 3.3: " << (capture).Error()

}  // namespace test_support
