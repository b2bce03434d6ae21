#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <epoxy/gl.h>

#include "platform/engine/color.h"
#include "platform/engine/texture.h"
#include "platform/render/canvas_scaler.h"
#include "platform/render/gl/glyph_atlas.h"
#include "platform/render/gl/scene_renderer.h"

namespace platform::engine {
class GameObject;
}
namespace platform::ui {
class Graphic;
class Image;
class Label;
}  // namespace platform::ui

namespace platform::render::gl {

// Draws every UI canvas of the current engine over the scene, in the order
// the hit test reads them (sorting order, then the tree): images as their
// sprite's picture or a flat colour, labels through the glyph atlas with
// their size, colour, alignment and rich-text colours; masks clip, canvas
// groups fade. Quads go in as few draws as the pictures and clips allow.
class UiRenderer {
 public:
  // `pictures`: the shipped pictures (<sprite name>.png), for sprites named
  // without a picture in memory.
  // `standIns`: untinted images without a picture look like panels and buttons.
  UiRenderer(GlyphAtlas& atlas, std::filesystem::path pictures, bool standIns = false);
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;

  void Draw(const CanvasScaler& scaler, int framebufferWidth, int framebufferHeight, FrameStats& stats);

  struct Vertex {
    float x, y, u, v;
    float localX, localY, halfW, halfH;
    float mode, radius;
    std::uint8_t color[4];
  };

 private:
  struct Item {
    const ui::Graphic* graphic;
    float alpha;
    int clip;     // index into clips_, -1 none
    int sorting;  // the sorting canvas's order
    int sequence; // place in the tree walk
  };
  struct Clip {
    float x0, y0, x1, y1;  // canvas units
  };
  struct Batch {
    GLuint texture;
    int clip;
    int first;
    int count;
  };
  struct Char {
    std::uint32_t codepoint;
    engine::Color32 color;
    bool bold;
    float size;  // times the label's size
  };
  struct Line {
    int first, last;  // chars [first, last)
    float width;
  };

  void Walk(const engine::GameObject* go, float alpha, int clip, int sorting, bool sortingFromOverride, bool hasCanvas);
  void EmitImage(const ui::Image& image, const Item& item);
  void EmitLabel(const ui::Label& label, const Item& item);
  void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, engine::Color32 c,
            float mode, float radius, GLuint texture, int clip);
  GLuint PictureFor(const ui::Image& image);
  GLuint Upload(const engine::Texture& texture);

  GlyphAtlas& atlas_;
  std::filesystem::path pictures_;
  bool standIns_ = false;
  GLuint program_ = 0, vao_ = 0, vbo_ = 0;
  GLint projection_ = -1, glyphs_ = -1, picture_ = -1;
  std::size_t capacity_ = 0;

  const CanvasScaler* scaler_ = nullptr;
  int sequence_ = 0;
  std::vector<Item> items_;
  std::vector<Clip> clips_;
  std::vector<Vertex> vertices_;
  std::vector<Batch> batches_;
  std::vector<Char> chars_;
  std::vector<Line> lines_;

  struct Cached {
    std::weak_ptr<const engine::Texture> texture;
    GLuint id = 0;
  };
  std::unordered_map<const engine::Texture*, Cached> textures_;
  std::map<std::string, GLuint, std::less<>> pictureFiles_;  // 0: no such picture
  int frames_ = 0;
};

}  // namespace platform::render::gl
