#pragma once

#include <array>
#include <vector>

#include <epoxy/gl.h>

#include "platform/engine/color.h"
#include "platform/render/canvas_scaler.h"
#include "platform/render/shape_mesh.h"

namespace platform::render::gl {

struct FrameStats {
  int drawCalls = 0;
  int meshes = 0;  // mesh instances drawn
  int quads = 0;   // UI quads drawn (images and glyphs)
};

// Draws the current engine's scene as its main camera sees it: every enabled
// mesh renderer, one instanced draw per shape, lit by the scene's light and
// ambient colour, fogged as the render settings say. Needs a current GL 3.3
// context; owns its GL objects.
class SceneRenderer {
 public:
  SceneRenderer();
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Clears `viewport` (window pixels from the top left, in a framebuffer of
  // that size) to the camera's background and the whole depth buffer, and
  // draws the scene there. Without a camera only the clear is done, in
  // `fallback`.
  void Draw(const PixelRect& viewport, int framebufferWidth, int framebufferHeight, engine::Color fallback,
            FrameStats& stats);

  // One mesh as the shader takes it.
  struct Instance {
    float position[4];
    float rotation[4];
    float scale[4];
    float color[4];
  };

 private:
  struct Shape {
    GLuint vao = 0;
    GLuint vertices = 0;
    GLuint instances = 0;
    GLsizei vertexCount = 0;
    std::size_t capacity = 0;  // instances the buffer holds
  };

  void Collect();

  GLuint program_ = 0;
  GLint viewProj_ = -1, cameraPos_ = -1, forward_ = -1, lightDir_ = -1, lightColor_ = -1, ambient_ = -1,
        fogColor_ = -1, fog_ = -1;
  std::array<Shape, kShapeCount> shapes_{};
  std::array<std::vector<Instance>, kShapeCount> batches_;
  std::array<bool, kShapeCount> mirrored_{};
};

}  // namespace platform::render::gl
