/*
 * Rebuilds the UI's quads each frame from the live object tree. Draw has Walk flatten the tree
 * into items_, carrying alpha, clip and sorting down to children, sorts them back to front, and
 * lets EmitImage and EmitLabel turn them into quads. Quad appends the corners to vertices_ and
 * joins neighbours of equal texture and clip into batches_, which are uploaded together and drawn
 * under a scissor each. One shader covers flat boxes, pictures and glyphs, chosen by a mode in the
 * vertex. Picture textures are cached across frames and deleted here; the glyph texture comes from
 * the atlas.
 */
#include "platform/render/gl/ui_renderer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/engine/file_io.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/transform.h"
#include "platform/render/gl/gl_program.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/rect_transform.h"

namespace platform::render::gl {

namespace {

using engine::Color;
using engine::Color32;
using engine::GameObject;

// Written to each vertex and compared with 0.5 and 1.5 in the fragment shader, halfway between the
// values, so small interpolation errors do not pick the wrong branch. A mode added here needs a
// branch there.
constexpr float kFlat = 0.0f, kPicture = 1.0f, kText = 2.0f;
constexpr Color kPanel{0.16f, 0.23f, 0.38f, 0.94f};
constexpr Color kButton{0.98f, 0.58f, 0.12f, 1.0f};
constexpr Color kButtonOff{0.45f, 0.49f, 0.56f, 1.0f};

// Positions are window pixels from the top left: in a window 800 wide, x 0 maps to -1, 400 to 0
// and 800 to 1, with y turned over as GL's runs upward.
constexpr const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aShape;
layout(location = 3) in vec2 aParams;
layout(location = 4) in vec4 aColor;
uniform vec2 uSize;
out vec2 vUv;
out vec4 vShape;
out vec2 vParams;
out vec4 vColor;
void main() {
  gl_Position = vec4(aPosition.x / uSize.x * 2.0 - 1.0, 1.0 - aPosition.y / uSize.y * 2.0, 0.0, 1.0);
  vUv = aUv;
  vShape = aShape;
  vParams = aParams;
  vColor = aColor;
}
)";

// The flat branch measures the distance to the edge of a rounded box, negative inside, and fades
// over one pixel. With half size 50 by 20 and radius 10, the middle of the right edge (50, 0)
// gives q = (10, -10) and d = 10 + 0 - 10 = 0, so half coverage; the corner (50, 20) gives q =
// (10, 10) and d = 14.1 - 10 = 4.1, so nothing.
constexpr const char* kFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vShape;
in vec2 vParams;
in vec4 vColor;
uniform sampler2D uGlyphs;
uniform sampler2D uPicture;
out vec4 outColor;
void main() {
  vec4 c = vColor;
  if (vParams.x < 0.5) {
    float r = vParams.y;
    vec2 q = abs(vShape.xy) - (vShape.zw - vec2(r));
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    c.a *= clamp(0.5 - d, 0.0, 1.0);
  } else if (vParams.x < 1.5) {
    c *= texture(uPicture, vUv);
  } else {
    c.a *= texture(uGlyphs, vUv).r;
  }
  outColor = c;
}
)";

Color32 ToColor32(Color c) {
  auto b = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

// Decodes one UTF-8 character at `i`; a broken byte reads as U+FFFD.
std::uint32_t NextCodepoint(std::string_view s, std::size_t& i) {
  const auto c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  // Keeps the lead byte's payload bits: C3 A9 gives 3 from the lead, then 3 * 64 + 41 = 233,
  // U+00E9.
  std::uint32_t cp = c & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    // `i` stays on the byte that does not belong, so that byte is read next as the start of
    // another character.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return cp;
}

std::optional<Color> NamedColor(std::string_view name) {
  struct Named {
    std::string_view name;
    Color c;
  };
  static constexpr Named kNames[] = {
      {"white", {1, 1, 1, 1}},        {"black", {0, 0, 0, 1}},     {"red", {1, 0, 0, 1}},
      {"green", {0, 0.5f, 0, 1}},     {"lime", {0, 1, 0, 1}},      {"blue", {0, 0, 1, 1}},
      {"yellow", {1, 0.92f, 0.016f, 1}}, {"cyan", {0, 1, 1, 1}},  {"magenta", {1, 0, 1, 1}},
      {"orange", {1, 0.65f, 0, 1}},   {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}},
  };
  for (const Named& n : kNames)
    if (n.name == name) return n.c;
  if (!name.empty() && name.front() == '#') return Color::FromHtml(name);
  return std::nullopt;
}

}  // namespace

UiRenderer::UiRenderer(GlyphAtlas& atlas, std::filesystem::path pictures, bool standIns)
    : atlas_(atlas), pictures_(std::move(pictures)), standIns_(standIns) {
  program_ = BuildProgram(kVertex, kFragment);
  projection_ = glGetUniformLocation(program_, "uSize");
  glyphs_ = glGetUniformLocation(program_, "uGlyphs");
  picture_ = glGetUniformLocation(program_, "uPicture");
  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glGenBuffers(1, &vbo_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  auto attrib = [](GLuint index, GLint n, GLenum type, GLboolean norm, std::size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, n, type, norm, sizeof(Vertex), reinterpret_cast<void*>(offset));
  };
  attrib(0, 2, GL_FLOAT, GL_FALSE, offsetof(Vertex, x));
  attrib(1, 2, GL_FLOAT, GL_FALSE, offsetof(Vertex, u));
  // Four floats from localX on: the corner's offset from the quad's centre and the half size, both
  // in pixels, for the shader's distance.
  attrib(2, 4, GL_FLOAT, GL_FALSE, offsetof(Vertex, localX));
  attrib(3, 2, GL_FLOAT, GL_FALSE, offsetof(Vertex, mode));
  attrib(4, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(Vertex, color));
  glBindVertexArray(0);
  items_.reserve(512);
  clips_.reserve(32);
  vertices_.reserve(6 * 2048);
  batches_.reserve(64);
  chars_.reserve(256);
  lines_.reserve(16);
}

UiRenderer::~UiRenderer() {
  for (auto& [key, entry] : textures_) glDeleteTextures(1, &entry.id);
  for (auto& [name, id] : pictureFiles_)
    if (id) glDeleteTextures(1, &id);
  glDeleteBuffers(1, &vbo_);
  glDeleteVertexArrays(1, &vao_);
  glDeleteProgram(program_);
}

GLuint UiRenderer::Upload(const engine::Texture& texture) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture.Width(), texture.Height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
               texture.Pixels().data());
  // GL's default minifying filter wants mipmaps, and without them the texture would count as
  // incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return id;
}

// Looks for the sprite's own texture first, then for a file named by the sprite id, and returns 0
// when neither gives a picture; EmitImage takes 0 as untextured.
GLuint UiRenderer::PictureFor(const ui::Image& image) {
  if (const auto& sprite = image.Sprite(); sprite && sprite->GetTexture()) {
    const engine::TexturePtr& tex = sprite->GetTexture();
    auto it = textures_.find(tex.get());
    // A freed texture's address may come back for another picture.
    if (it != textures_.end() && it->second.texture.expired()) {
      glDeleteTextures(1, &it->second.id);
      textures_.erase(it);
      it = textures_.end();
    }
    if (it == textures_.end()) it = textures_.emplace(tex.get(), Cached{tex, Upload(*tex)}).first;
    return it->second.id;
  }
  const std::string& name = image.SpriteId();
  if (name.empty()) return 0;
  if (auto it = pictureFiles_.find(name); it != pictureFiles_.end()) return it->second;
  GLuint id = 0;
  // Only plain names: a sprite name never walks out of the picture folder.
  if (name.find("..") == std::string::npos && name.find('/') == std::string::npos && name.find('\\') == std::string::npos) {
    if (auto bytes = engine::ReadFileBytes(pictures_ / (name + ".png"), std::size_t{16} << 20)) {
      std::string error;
      if (auto tex = engine::Texture::Decode(*bytes, &error)) id = Upload(*tex);
      else engine::Log::Warning("picture " + name + ".png: " + error);
    }
  }
  // Failures are stored too, as 0, so a missing or broken file is tried once and not each frame.
  pictureFiles_.emplace(name, id);
  return id;
}

void UiRenderer::Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, Color32 c,
                      float mode, float radius, GLuint texture, int clip) {
  const float hw = (x1 - x0) * 0.5f, hh = (y1 - y0) * 0.5f;
  auto v = [&](float x, float y, float u, float vv, float lx, float ly) {
    vertices_.push_back(Vertex{x, y, u, vv, lx, ly, hw, hh, mode, radius, {c.r, c.g, c.b, c.a}});
  };
  // Neighbours with equal texture and clip share a draw. Flat boxes and glyphs both carry texture
  // 0, so a panel and its text can be one batch; quads are not reordered to gain more, as later
  // ones must cover earlier ones.
  if (batches_.empty() || batches_.back().texture != texture || batches_.back().clip != clip)
    batches_.push_back(Batch{texture, clip, static_cast<int>(vertices_.size()), 0});
  v(x0, y0, u0, v0, -hw, -hh);
  v(x1, y0, u1, v0, hw, -hh);
  v(x1, y1, u1, v1, hw, hh);
  v(x0, y0, u0, v0, -hw, -hh);
  v(x1, y1, u1, v1, hw, hh);
  v(x0, y1, u0, v1, -hw, hh);
  batches_.back().count += 6;
}

// Parents are listed before their children, so at equal sorting they are painted under them. The
// state comes by value, so what one child changes does not reach its siblings. An inactive object,
// one without a RectTransform or one faded to nothing ends the walk for its whole subtree.
void UiRenderer::Walk(const GameObject* go, float alpha, int clip, int sorting, bool fromOverride, bool hasCanvas) {
  if (!go->ActiveInHierarchy()) return;
  auto* rect = go->GetComponent<ui::RectTransform>();
  if (!rect) return;
  // Nested groups multiply: 0.5 inside 0.5 shows at 0.25.
  if (const auto* group = go->GetComponent<ui::CanvasGroup>(); group && group->Enabled()) alpha *= group->alpha;
  if (alpha <= 0.0f) return;
  if (const auto* canvas = go->GetComponent<ui::Canvas>()) {
    // As the hit test orders them: the nearest overriding canvas, else the topmost one.
    if (canvas->overrideSorting && canvas->Enabled()) {
      sorting = canvas->sortingOrder;
      fromOverride = true;
    } else if (!hasCanvas && !fromOverride) {
      sorting = canvas->sortingOrder;
    }
    hasCanvas = true;
  }
  if (const auto* mask = go->GetComponent<ui::RectMask2D>(); mask && mask->Enabled()) {
    const engine::Rect r = rect->WorldRect();
    Clip c{r.x, r.y, r.x + r.width, r.y + r.height};
    // A nested mask narrows its parent's. Masks that do not meet leave x1 below x0 or y1 below y0,
    // and Draw then skips the batch.
    if (clip >= 0) {
      const Clip& p = clips_[static_cast<std::size_t>(clip)];
      c = {std::max(c.x0, p.x0), std::max(c.y0, p.y0), std::min(c.x1, p.x1), std::min(c.y1, p.y1)};
    }
    clip = static_cast<int>(clips_.size());
    clips_.push_back(c);
  }
  if (const auto* g = go->GetComponent<ui::Graphic>(); g && g->IsActiveAndEnabled())
    items_.push_back(Item{g, alpha, clip, sorting, sequence_++});
  for (const engine::Transform* child : go->GetTransform()->Children())
    Walk(child->GetGameObject(), alpha, clip, sorting, fromOverride, hasCanvas);
}

void UiRenderer::EmitImage(const ui::Image& image, const Item& item) {
  Color col = image.color;
  col.a *= item.alpha;
  if (col.a <= 0.002f) return;
  const engine::Rect r = image.Rect()->WorldRect();
  if (r.width <= 0.0f || r.height <= 0.0f) return;
  float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
  const GLuint texture = PictureFor(image);
  if (standIns_ && !texture && col.r >= 0.999f && col.g >= 0.999f && col.b >= 0.999f) {
    const auto* selectable = image.GetGameObject()->GetComponent<ui::Selectable>();
    const float a = col.a;
    if (!selectable) col = kPanel;
    // Its own switch only: a screen fading in holds its buttons back a
    // moment, and they should not flash grey meanwhile.
    else col = selectable->Interactable() ? kButton : kButtonOff;
    col.a *= a;
  }
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  if (texture) {
    if (const auto& sprite = image.Sprite(); sprite && sprite->GetTexture()) {
      const auto& tex = *sprite->GetTexture();
      const engine::Rect s = sprite->GetRect();
      const float w = static_cast<float>(std::max(tex.Width(), 1)), h = static_cast<float>(std::max(tex.Height(), 1));
      if (s.width > 0.0f && s.height > 0.0f) {
        u0 = s.x / w;
        u1 = (s.x + s.width) / w;
        // Sprite rectangles count from the texture's bottom, its rows from the top: in a height of
        // 100, y 10 and height 30 give v0 = 0.6 at the top edge and v1 = 0.9.
        v0 = (h - s.y - s.height) / h;
        v1 = (h - s.y) / h;
      }
      if (image.preserveAspect && s.width > 0.0f && s.height > 0.0f) {
        const float aspect = s.width / s.height, boxW = x1 - x0, boxH = y1 - y0;
        // A box wider than the picture keeps its height and is narrowed about its middle: a square
        // sprite in 200 by 100 is 100 wide and starts 50 in. A taller box is cut the same way in
        // height.
        if (boxW / boxH > aspect) {
          const float w2 = boxH * aspect;
          x0 += (boxW - w2) * 0.5f;
          x1 = x0 + w2;
        } else {
          const float h2 = boxW / aspect;
          y0 += (boxH - h2) * 0.5f;
          y1 = y0 + h2;
        }
      }
    }
  }
  if (image.ImageType() == ui::Image::Type::Filled) {
    const float f = image.FillAmount();
    if (f <= 0.0f) return;
    // Cutting u by the same share uncovers the picture from the left without squeezing it: a fill
    // of 0.25 over x 100 to 300 ends at 150. It follows the aspect fit, so the share is of the
    // picture as shown.
    x1 = x0 + (x1 - x0) * f;
    u1 = u0 + (u1 - u0) * f;
  }
  // Canvas units (y up) to window pixels (y down).
  const engine::Vector2 a = scaler_->CanvasToWindow({x0, y1}), b = scaler_->CanvasToWindow({x1, y0});
  float radius = 0.0f;
  if (!texture) {
    const engine::Vector2 ref = scaler_->Reference();
    const bool spans = r.width >= ref.x * 0.98f || r.height >= ref.y * 0.98f;
    // Boxes reaching 98% of the reference width or height keep square corners. Others round by 18%
    // of the shorter side up to a cap: at scale 1, 200 by 50 pixels gives 9, and 300 by 200 gives
    // 22 rather than 36.
    if (!spans) radius = std::min(std::min(b.x - a.x, b.y - a.y) * 0.18f, 22.0f * scaler_->Scale());
  }
  Quad(a.x, a.y, b.x, b.y, u0, v0, u1, v1, ToColor32(col), texture ? kPicture : kFlat, radius, texture, item.clip);
}

// Works in three steps: the text becomes chars_ with a style each, chars_ is broken into lines_
// while the size shrinks to fit, and the glyphs are placed. Sizes and widths are in window pixels
// from the second step on.
void UiRenderer::EmitLabel(const ui::Label& label, const Item& item) {
  const std::string& text = label.Text();
  if (text.empty()) return;
  Color base = label.color;
  base.a *= item.alpha;
  if (base.a <= 0.002f) return;

  // Characters with their styles; tags the renderer knows are taken out.
  chars_.clear();
  struct Style {
    Color color;
    bool bold;
    float size;
  };
  Style style{base, false, 1.0f};
  Color colorStack[8];
  int colorDepth = 0;
  const std::string_view s(text);
  for (std::size_t i = 0; i < s.size();) {
    if (label.RichText() && s[i] == '<') {
      const std::size_t end = s.find('>', i);
      if (end != std::string_view::npos) {
        const std::string_view tag = s.substr(i + 1, end - i - 1);
        bool known = true;
        if (tag.starts_with("color=")) {
          std::string_view v = tag.substr(6);
          if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'')) v = v.substr(1, v.size() - 2);
          if (auto c = NamedColor(v)) {
            if (colorDepth < 8) colorStack[colorDepth++] = style.color;
            style.color = *c;
            style.color.a *= base.a;
          } else {
            known = false;
          }
        } else if (tag == "/color") {
          // A closing tag with nothing open falls back to the label's colour.
          style.color = colorDepth > 0 ? colorStack[--colorDepth] : base;
        } else if (tag == "b") {
          style.bold = true;
        } else if (tag == "/b") {
          style.bold = false;
        } else if (tag == "i" || tag == "/i") {
        } else if (tag.starts_with("size=")) {
          float v = 0.0f;
          const std::string_view num = tag.substr(5);
          const auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), v);
          // Kept as a ratio to the label's size, so it shrinks along with the text: size=30 in a
          // label of 20 is 1.5.
          if (ec == std::errc() && v > 0.0f) style.size = v / std::max(label.FontSize(), 1.0f);
          else known = false;
        } else if (tag == "/size") {
          style.size = 1.0f;
        } else {
          known = false;
        }
        if (known) {
          i = end + 1;
          continue;
        }
      }
    }
    // Also reached by a '<' without an end or with an unknown tag, which is then drawn as written.
    const std::uint32_t cp = NextCodepoint(s, i);
    if (cp == '\r') continue;
    chars_.push_back(Char{cp, ToColor32(style.color), style.bold, style.size});
  }
  if (chars_.empty()) return;

  const ui::RectTransform* rect = label.Rect();
  const engine::Rect r = rect->WorldRect();
  const engine::Vector2 topLeft = scaler_->CanvasToWindow({r.x, r.y + r.height});
  const engine::Vector2 bottomRight = scaler_->CanvasToWindow({r.x + r.width, r.y});
  const float boxW = bottomRight.x - topLeft.x, boxH = bottomRight.y - topLeft.y;
  const float worldScale = std::fabs(rect->GetTransform()->LossyScale().y);
  float size = label.FontSize() * scaler_->Scale() * (worldScale > 0.0f ? worldScale : 1.0f);
  if (size < 1.0f) return;
  // A box under a pixel gives no width to wrap at, so the text runs on from it without wrapping or
  // shrinking.
  const bool bounded = boxW >= 1.0f && boxH >= 1.0f;

  auto advance = [&](const Char& c, float px) {
    // The atlas holds stepped sizes, so the advance is scaled from the step to the wanted size: 16
    // at a step of 32 is 15 at 30.
    const int raster = GlyphAtlas::RasterSize(px * c.size);
    return static_cast<float>(atlas_.Get(c.codepoint, raster, c.bold).advance) * (px * c.size / static_cast<float>(raster));
  };
  float lineH = 0.0f;
  // Wrap at spaces; shrink until it fits or is half its size. A word is cut
  // only when even the smallest size cannot hold it on one line.
  for (int attempt = 0; attempt < 8; ++attempt) {
    bool cutWord = false;
    lines_.clear();
    const int raster = GlyphAtlas::RasterSize(size);
    lineH = static_cast<float>(atlas_.LineHeight(raster, false)) * size / static_cast<float>(raster);
    int start = 0, lastSpace = -1;
    float pen = 0.0f, widthAtSpace = 0.0f, widest = 0.0f;
    for (int i = 0; i < static_cast<int>(chars_.size()); ++i) {
      const Char& c = chars_[static_cast<std::size_t>(i)];
      if (c.codepoint == '\n') {
        lines_.push_back({start, i, pen});
        start = i + 1;
        pen = 0.0f;
        lastSpace = -1;
        continue;
      }
      const float adv = advance(c, size);
      // At least one character stays on a line, so a box narrower than a glyph still moves on. A
      // space does not start a new line; it may hang past the edge.
      if (bounded && pen + adv > boxW && i > start && c.codepoint != ' ') {
        // With characters 10 wide in a box of 45, "AB CD" overflows at D: the line ends before the
        // space with width 20, C is measured again, and D follows it at pen 10.
        if (lastSpace > start) {
          lines_.push_back({start, lastSpace, widthAtSpace});
          start = lastSpace + 1;
          pen = 0.0f;
          for (int k = start; k < i; ++k) pen += advance(chars_[static_cast<std::size_t>(k)], size);
        } else {
          lines_.push_back({start, i, pen});
          start = i;
          pen = 0.0f;
          cutWord = true;
        }
        // That space belongs to the finished line and must not be broken at again.
        lastSpace = -1;
      }
      if (c.codepoint == ' ') {
        lastSpace = i;
        widthAtSpace = pen;
      }
      pen += adv;
    }
    lines_.push_back({start, static_cast<int>(chars_.size()), pen});
    for (const Line& l : lines_) widest = std::max(widest, l.width);
    const bool fits = !bounded || (!cutWord && widest <= boxW + 0.5f &&
                                   lineH * static_cast<float>(lines_.size()) <= boxH + 0.5f);
    if (fits || attempt == 7) break;
    // Seven shrinks at most, from 40 pixels to about 16; the eighth layout is kept even if it
    // overflows.
    size *= 0.88f;
  }

  const int anchor = static_cast<int>(label.Alignment());
  // Alignment counts in rows of three: 5 gives 5 % 3 = 2, the right edge, and 5 / 3 = 1, the
  // middle.
  const float hx = static_cast<float>(anchor % 3) * 0.5f, vy = static_cast<float>(anchor / 3) * 0.5f;
  const float total = lineH * static_cast<float>(lines_.size());
  // Text taller than the box makes this difference negative, so it overflows at the side away from
  // its anchor, or on both when centred.
  float y = topLeft.y + (boxH - total) * vy;
  const int baseRaster = GlyphAtlas::RasterSize(size);
  const float baseAscent = static_cast<float>(atlas_.Ascent(baseRaster, false)) * size / static_cast<float>(baseRaster);
  // Light text gets a soft shadow, so it reads over the road and the sky.
  const float lum = 0.3f * base.r + 0.59f * base.g + 0.11f * base.b;
  // White text at 40 pixels gets a shadow 2.4 away, at 10 pixels the least of 1; black text gets
  // none.
  const float shadow = lum > 0.55f ? std::max(1.0f, size * 0.06f) : 0.0f;
  for (const Line& line : lines_) {
    float x = topLeft.x + (boxW - line.width) * hx;
    for (int i = line.first; i < line.last; ++i) {
      const Char& c = chars_[static_cast<std::size_t>(i)];
      const float px = size * c.size;
      const int raster = GlyphAtlas::RasterSize(px);
      const float k = px / static_cast<float>(raster);
      const Glyph& g = atlas_.Get(c.codepoint, raster, c.bold);
      if (g.width > 0) {
        const float ascent = static_cast<float>(atlas_.Ascent(raster, c.bold)) * k;
        // Pieces of other sizes sit on the line's one baseline: with a base ascent of 20, a piece
        // of 30 starts 10 higher. Rounding is for the quad only; x keeps its fraction, so errors
        // do not add up along the line.
        const float gx = std::round(x), gy = std::round(y + baseAscent - ascent);
        const float gw = static_cast<float>(g.width) * k, gh = static_cast<float>(g.height) * k;
        // Drawn before its glyph so it lies beneath, with a share of the glyph's alpha, so both
        // fade together.
        if (shadow > 0.0f)
          Quad(gx + shadow, gy + shadow, gx + shadow + gw, gy + shadow + gh, g.u0, g.v0, g.u1, g.v1,
               Color32(0, 0, 0, static_cast<std::uint8_t>(c.color.a * 0.45f)), kText, 0.0f, 0, item.clip);
        Quad(gx, gy, gx + gw, gy + gh, g.u0, g.v0, g.u1, g.v1, c.color, kText, 0.0f, 0, item.clip);
      }
      x += static_cast<float>(g.advance) * k;
    }
    y += lineH;
  }
}

void UiRenderer::Draw(const CanvasScaler& scaler, int fbWidth, int fbHeight, FrameStats& stats) {
  scaler_ = &scaler;
  items_.clear();
  clips_.clear();
  sequence_ = 0;
  // Roots in creation order, as the hit test breaks ties.
  for (const GameObject* go : engine::detail::AllGameObjects())
    if (go && go->IsAlive() && !go->GetTransform()->Parent() && go->ActiveInHierarchy())
      Walk(go, 1.0f, -1, 0, false, false);
  // The sequence differs for each item, so no two compare equal and the order is fixed though
  // std::sort is not stable.
  std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
    return a.sorting != b.sorting ? a.sorting < b.sorting : a.sequence < b.sequence;
  });

  for (int pass = 0; pass < 2; ++pass) {
    vertices_.clear();
    batches_.clear();
    // Drops a reset left from before, so the check after the loop tells of this pass alone.
    atlas_.TakeReset();
    for (const Item& item : items_) {
      if (const auto* image = dynamic_cast<const ui::Image*>(item.graphic)) EmitImage(*image, item);
      else if (const auto* label = dynamic_cast<const ui::Label*>(item.graphic)) EmitLabel(*label, item);
    }
    // Glyphs fetched before the atlas emptied point at nothing: once more.
    if (!atlas_.TakeReset()) break;
  }
  if (vertices_.empty()) return;

  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  if (vertices_.size() > capacity_) {
    capacity_ = std::max(vertices_.size(), capacity_ * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_ * sizeof(Vertex)), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)), vertices_.data());
  glUseProgram(program_);
  glUniform2f(projection_, static_cast<float>(fbWidth), static_cast<float>(fbHeight));
  glUniform1i(glyphs_, 0);
  glUniform1i(picture_, 1);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, atlas_.Texture());
  glViewport(0, 0, fbWidth, fbHeight);
  glEnable(GL_BLEND);
  // Alpha is added with a factor of one, so an opaque target stays opaque: 0.5 over 1 gives 0.5 +
  // 0.5 = 1, where the colour's factors would leave 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_SCISSOR_TEST);
  const PixelRect view = scaler.Viewport();
  for (const Batch& b : batches_) {
    // Nothing of a canvas reaches past the game's rectangle into the bars.
    float x0 = static_cast<float>(view.x), y0 = static_cast<float>(view.y);
    float x1 = x0 + static_cast<float>(view.width), y1 = y0 + static_cast<float>(view.height);
    if (b.clip >= 0) {
      const Clip& c = clips_[static_cast<std::size_t>(b.clip)];
      const engine::Vector2 tl = scaler.CanvasToWindow({c.x0, c.y1}), br = scaler.CanvasToWindow({c.x1, c.y0});
      x0 = std::max(x0, tl.x), y0 = std::max(y0, tl.y), x1 = std::min(x1, br.x), y1 = std::min(y1, br.y);
    }
    if (x1 <= x0 || y1 <= y0) continue;
    // Rounded outward so a partly covered pixel is kept: 10.4 to 20.2 starts at 10 and is 21 - 10
    // = 11 wide.
    const int sx = static_cast<int>(std::floor(x0)), sy = static_cast<int>(std::floor(y0));
    const int sw = static_cast<int>(std::ceil(x1)) - sx, sh = static_cast<int>(std::ceil(y1)) - sy;
    glScissor(sx, fbHeight - sy - sh, sw, sh);
    if (b.texture) {
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, b.texture);
      glActiveTexture(GL_TEXTURE0);
    }
    glDrawArrays(GL_TRIANGLES, b.first, b.count);
    ++stats.drawCalls;
  }
  stats.quads += static_cast<int>(vertices_.size() / 6);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
  // Forget pictures whose textures are gone, now and then.
  if (++frames_ % 600 == 0)
    for (auto it = textures_.begin(); it != textures_.end();) {
      if (it->second.texture.expired()) {
        glDeleteTextures(1, &it->second.id);
        it = textures_.erase(it);
      } else {
        ++it;
      }
    }
}

}  // namespace platform::render::gl
