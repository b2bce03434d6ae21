#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include <epoxy/gl.h>

#include "platform/engine/color.h"
#include "platform/render/canvas_scaler.h"
#include "platform/render/gl/glyph_atlas.h"
#include "platform/render/gl/scene_renderer.h"
#include "platform/render/gl/ui_renderer.h"

namespace platform::render::gl {

struct RendererOptions {
  // The shipped pictures, <sprite name>.png.
  std::filesystem::path pictures;
  // Multisampling of the frame (1: none).
  int samples = 4;
  // Beside the game's rectangle when the window is not of its shape.
  engine::Color bars = {0.04f, 0.05f, 0.08f, 1.0f};
  // Images with neither a picture nor a tint of their own drawn as panels,
  // or buttons where they are one, so screens read before their pictures come.
  bool standIns = false;
  // Behind the UI when no camera draws.
  engine::Color background = {0.10f, 0.13f, 0.20f, 1.0f};
};

// Draws a whole frame of the current engine into a target of its own: the
// scene as its camera sees it, every canvas over it, in the largest
// rectangle of the UI's shape (bars beside it). The frame can then be shown
// in the window and read back as pixels. Needs a current GL 3.3 context.
class Renderer {
 public:
  explicit Renderer(RendererOptions options);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  void Draw(int width, int height);
  // Copies the last frame into the window's own framebuffer.
  void BlitToWindow();
  // The last frame, rows top to bottom, four bytes a pixel.
  void ReadPixels(std::vector<std::uint8_t>& rgba, int& width, int& height);

  const FrameStats& Stats() const { return stats_; }
  // The mapping of the last frame between the UI's units and window pixels.
  const CanvasScaler& Scaler() const { return scaler_; }

 private:
  void Resize(int width, int height);

  RendererOptions options_;
  GlyphAtlas atlas_;
  SceneRenderer scene_;
  UiRenderer ui_;
  FrameStats stats_;
  CanvasScaler scaler_;
  GLuint drawFbo_ = 0, colorRb_ = 0, depthRb_ = 0;
  GLuint resolveFbo_ = 0, resolveRb_ = 0;
  int width_ = 0, height_ = 0;
  std::vector<std::uint8_t> rows_;
};

}  // namespace platform::render::gl
