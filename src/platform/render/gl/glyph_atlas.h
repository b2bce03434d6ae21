#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include <epoxy/gl.h>

struct _TTF_Font;

namespace platform::render::gl {

// One rasterised glyph: where it is in the atlas and how far it moves the pen.
// Its cell is the font's full line height, the baseline at the ascent.
struct Glyph {
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  int width = 0;
  int height = 0;
  int advance = 0;
};

// Glyphs drawn by SDL_ttf from the DejaVu fonts, once per size, into one
// alpha texture. When the texture or its table is full it starts again
// empty. Its table is allocated once: a frame that meets a new glyph does
// not allocate for it.
class GlyphAtlas {
 public:
  static constexpr int kSize = 2048;
  // Debian's place for the fonts of fonts-dejavu-core.
  static constexpr const char* kRegularFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  static constexpr const char* kBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

  // Throws std::runtime_error naming the font file when one is missing.
  GlyphAtlas(std::filesystem::path regular = kRegularFont, std::filesystem::path bold = kBoldFont);
  ~GlyphAtlas();
  GlyphAtlas(const GlyphAtlas&) = delete;
  GlyphAtlas& operator=(const GlyphAtlas&) = delete;

  // The sizes glyphs are drawn at: a few steps, so a scale tween does not
  // fill the atlas with every size on its way.
  static int RasterSize(float pixels);

  const Glyph& Get(std::uint32_t codepoint, int size, bool bold);
  int Ascent(int size, bool bold);
  int LineHeight(int size, bool bold);
  // Whether the font has a glyph of its own for the character.
  bool Provides(std::uint32_t codepoint);
  GLuint Texture() const { return texture_; }
  // True once after the atlas was emptied: glyphs fetched before are gone.
  bool TakeReset() {
    const bool r = reset_;
    reset_ = false;
    return r;
  }

 private:
  // Open addressing on the key; key 0 marks a free slot (no glyph has size 0).
  struct Slot {
    std::uint64_t key = 0;
    Glyph glyph;
  };
  static constexpr std::size_t kSlots = 4096;  // a power of two, kept at most half full

  _TTF_Font* Font(int size, bool bold);
  void Clear();
  Slot& SlotFor(std::uint64_t key);

  std::filesystem::path regular_, bold_;
  std::map<int, _TTF_Font*> fonts_;  // size * 2 + bold
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  std::vector<std::uint8_t> staging_;
  GLuint texture_ = 0;
  int penX_ = 0, penY_ = 0, shelf_ = 0;
  bool reset_ = false;
};

}  // namespace platform::render::gl
