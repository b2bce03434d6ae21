/*
 * Runs a frame in two stages: Draw paints into an off-screen framebuffer of the requested size,
 * and BlitToWindow or ReadPixels then takes the result from resolveFbo_. Draw sizes the targets,
 * fits the UI's rectangle with the scaler, lets the scene clear and fill that rectangle and lays
 * the UI over it, both adding to the same stats. With multisampling the picture is then resolved
 * into a second framebuffer; without it both names are one. Draw must come first, since the other
 * two use the size and target it left.
 */
#include "platform/render/gl/renderer.h"

#include <algorithm>
#include <cstring>

#include "platform/ui/canvas.h"

namespace platform::render::gl {

// Members are built in the order of their declaration, so options_ and atlas_ exist before ui_
// takes them; keep that order in the header.
Renderer::Renderer(RendererOptions options)
    : options_(std::move(options)), ui_(atlas_, options_.pictures, options_.standIns), scaler_(ui::Screen::Size(), 1, 1) {
  GLint maxSamples = 1;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  // Asking for more samples than the driver allows would make the storage calls in Resize fail, so
  // 8 on a limit of 4 becomes 4.
  options_.samples = std::clamp(options_.samples, 1, std::max(maxSamples, 1));
}

Renderer::~Renderer() {
  // With one sample both names are the same framebuffer, deleted once below. GL ignores names of
  // 0, so a renderer that never drew passes here too.
  if (resolveFbo_ != drawFbo_) glDeleteFramebuffers(1, &resolveFbo_);
  glDeleteFramebuffers(1, &drawFbo_);
  glDeleteRenderbuffers(1, &colorRb_);
  glDeleteRenderbuffers(1, &depthRb_);
  glDeleteRenderbuffers(1, &resolveRb_);
}

void Renderer::Resize(int width, int height) {
  if (width == width_ && height == height_ && drawFbo_) return;
  width_ = width;
  height_ = height;
  const bool multisampled = options_.samples > 1;
  if (!drawFbo_) {
    glGenFramebuffers(1, &drawFbo_);
    glGenRenderbuffers(1, &colorRb_);
    glGenRenderbuffers(1, &depthRb_);
    // One sample a pixel is drawn where it is read: no resolving copy.
    resolveFbo_ = drawFbo_;
    if (multisampled) {
      glGenFramebuffers(1, &resolveFbo_);
      glGenRenderbuffers(1, &resolveRb_);
    }
  }
  // Zero samples makes the multisample call give plain storage, so one path serves both cases.
  const GLsizei samples = multisampled ? options_.samples : 0;
  glBindRenderbuffer(GL_RENDERBUFFER, colorRb_);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, depthRb_);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRb_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb_);
  if (multisampled) {
    glBindRenderbuffer(GL_RENDERBUFFER, resolveRb_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveRb_);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Renderer::Draw(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  Resize(width, height);
  stats_ = FrameStats{};
  scaler_ = CanvasScaler(ui::Screen::Size(), width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, width, height);
  const PixelRect view = scaler_.Viewport();
  // The scene clears the colour of its own rectangle only, so the bars are painted first.
  if (view.width != width || view.height != height) {
    glClearColor(options_.bars.r, options_.bars.g, options_.bars.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  scene_.Draw(view, width, height, options_.background, stats_);
  ui_.Draw(scaler_, width, height, stats_);
  if (resolveFbo_ != drawFbo_) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, drawFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
    // Resolving a multisampled source needs rectangles of equal size on both sides.
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Renderer::BlitToWindow() {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Renderer::ReadPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) {
  width = width_;
  height = height_;
  const std::size_t row = static_cast<std::size_t>(width_) * 4;
  rgba.resize(row * static_cast<std::size_t>(height_));
  rows_.resize(rgba.size());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFbo_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rows_.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // GL's rows run bottom to top.
  for (int y = 0; y < height_; ++y)
    std::memcpy(rgba.data() + static_cast<std::size_t>(y) * row,
                rows_.data() + static_cast<std::size_t>(height_ - 1 - y) * row, row);
}

}  // namespace platform::render::gl
