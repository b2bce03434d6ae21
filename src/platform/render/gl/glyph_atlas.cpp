/*
 * Rasterises glyphs on demand with SDL_ttf and packs them into one single-channel texture. Get
 * looks a glyph up in a hash table and, on a miss, renders it, uploads its coverage at the pen
 * position and records its texture coordinates. Glyphs fill shelves from left to right, and when
 * the texture or the table runs full, Clear discards everything and packing starts again.
 * Construction, destruction and Get all need the GL context current.
 */
#include "platform/render/gl/glyph_atlas.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <system_error>

namespace platform::render::gl {

GlyphAtlas::GlyphAtlas(std::filesystem::path regular, std::filesystem::path bold)
    : regular_(std::move(regular)), bold_(std::move(bold)) {
  std::error_code ec;
  // Font files and SDL_ttf are checked before the texture is created, because the destructor does
  // not run when a constructor throws.
  for (const auto& f : {regular_, bold_})
    if (!std::filesystem::is_regular_file(f, ec))
      throw std::runtime_error("font missing: " + f.string() + " (the fonts-dejavu-core package)");
  if (!TTF_WasInit() && TTF_Init() != 0) throw std::runtime_error(std::string("SDL_ttf: ") + TTF_GetError());
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  std::vector<std::uint8_t> zero(static_cast<std::size_t>(kSize) * kSize, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kSize, kSize, 0, GL_RED, GL_UNSIGNED_BYTE, zero.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  slots_.resize(kSlots);
  // The largest glyph of the largest size fits without growing.
  staging_.reserve(256 * 256);
}

GlyphAtlas::~GlyphAtlas() {
  for (auto& [key, font] : fonts_) TTF_CloseFont(font);
  glDeleteTextures(1, &texture_);
}

// Larger sizes are rounded down to coarser steps, so that slightly different sizes share fonts and
// glyphs: 51 becomes 50 and 99 becomes 96, while sizes up to 32 stay exact.
int GlyphAtlas::RasterSize(float pixels) {
  int px = static_cast<int>(std::lround(pixels));
  px = std::clamp(px, 6, 200);
  if (px > 64) return px / 4 * 4;
  if (px > 32) return px / 2 * 2;
  return px;
}

_TTF_Font* GlyphAtlas::Font(int size, bool bold) {
  // The low bit holds the weight, so size 16 gives 32 for regular and 33 for bold. Opened fonts
  // stay in fonts_ until the destructor closes them, even across Clear.
  const int key = size * 2 + (bold ? 1 : 0);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  TTF_Font* font = TTF_OpenFont((bold ? bold_ : regular_).c_str(), size);
  if (!font) throw std::runtime_error(std::string("SDL_ttf cannot open the font: ") + TTF_GetError());
  TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
  fonts_.emplace(key, font);
  return font;
}

int GlyphAtlas::Ascent(int size, bool bold) { return TTF_FontAscent(Font(size, bold)); }
int GlyphAtlas::LineHeight(int size, bool bold) { return TTF_FontHeight(Font(size, bold)); }
bool GlyphAtlas::Provides(std::uint32_t codepoint) { return TTF_GlyphIsProvided32(Font(16, false), codepoint) != 0; }

// Resets the table and the pen but not the pixels, which later uploads overwrite. Coordinates
// handed out earlier no longer hold afterwards, which reset_ records.
void GlyphAtlas::Clear() {
  std::fill(slots_.begin(), slots_.end(), Slot{});
  used_ = 0;
  penX_ = penY_ = shelf_ = 0;
  reset_ = true;
}

GlyphAtlas::Slot& GlyphAtlas::SlotFor(std::uint64_t key) {
  // Multiplying spreads the key and the shift keeps the top 12 bits as the start index; the mask
  // needs kSlots to be a power of two. Key 0 marks an empty slot. Probing ends because Get keeps
  // at least half of the table empty.
  std::size_t i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 52) & (kSlots - 1);
  while (slots_[i].key != 0 && slots_[i].key != key) i = (i + 1) & (kSlots - 1);
  return slots_[i];
}

// The reference points into slots_, so a later call that clears the atlas overwrites what it
// refers to. Copy the glyph to keep it longer.
const Glyph& GlyphAtlas::Get(std::uint32_t codepoint, int size, bool bold) {
  const std::uint64_t key = (static_cast<std::uint64_t>(codepoint) << 16) | (static_cast<std::uint64_t>(size) << 1) |
                            (bold ? 1u : 0u);
  if (Slot& slot = SlotFor(key); slot.key == key) return slot.glyph;
  if (used_ >= kSlots / 2) {
    Clear();
    return Get(codepoint, size, bold);
  }
  TTF_Font* font = Font(size, bold);
  Glyph g;
  int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
  if (TTF_GlyphMetrics32(font, codepoint, &minx, &maxx, &miny, &maxy, &advance) == 0) g.advance = advance;
  SDL_Surface* surface = nullptr;
  // Spaces and controls have no picture, only an advance.
  if (codepoint > 32 && codepoint != 0xA0) surface = TTF_RenderGlyph32_Blended(font, codepoint, SDL_Color{255, 255, 255, 255});
  if (surface) {
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(surface);
    if (argb) {
      const int w = argb->w, h = argb->h;
      // The extra pixel leaves a gap between neighbours, so linear filtering at a glyph's edge
      // does not sample the next one. A glyph that does not fit the row opens a new shelf below
      // the tallest glyph so far.
      if (penX_ + w + 1 > kSize) {
        penX_ = 0;
        penY_ += shelf_ + 1;
        shelf_ = 0;
      }
      if (penY_ + h + 1 > kSize) {
        // The repeated call renders its own surface, so this one is released first.
        SDL_FreeSurface(argb);
        Clear();
        return Get(codepoint, size, bold);
      }
      staging_.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
      SDL_LockSurface(argb);
      for (int y = 0; y < h; ++y) {
        // Rows are stepped by pitch, which may exceed the width, and copied tightly packed. The
        // top byte of ARGB8888 is alpha, the glyph's coverage.
        const auto* row = static_cast<const std::uint32_t*>(argb->pixels) + static_cast<std::ptrdiff_t>(y) * (argb->pitch / 4);
        for (int x = 0; x < w; ++x) staging_[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>(row[x] >> 24);
      }
      SDL_UnlockSurface(argb);
      SDL_FreeSurface(argb);
      glBindTexture(GL_TEXTURE_2D, texture_);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexSubImage2D(GL_TEXTURE_2D, 0, penX_, penY_, w, h, GL_RED, GL_UNSIGNED_BYTE, staging_.data());
      g.width = w;
      g.height = h;
      g.u0 = static_cast<float>(penX_) / kSize;
      g.v0 = static_cast<float>(penY_) / kSize;
      g.u1 = static_cast<float>(penX_ + w) / kSize;
      g.v1 = static_cast<float>(penY_ + h) / kSize;
      penX_ += w + 1;
      shelf_ = std::max(shelf_, h);
    }
  }
  // Reached also when nothing was drawn; the entry then keeps just the advance, and later calls do
  // not try to render it again.
  Slot& slot = SlotFor(key);
  slot.key = key;
  slot.glyph = g;
  ++used_;
  return slot.glyph;
}

}  // namespace platform::render::gl
