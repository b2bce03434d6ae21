// picture_gen: draws the game's built-in pictures, one PNG per sprite name,
// into a folder (the project keeps them in data/pictures):
//   picture_gen <folder>
// Simple flat pictures: a shape that tells what the thing is, a colour that
// tells one from another, and a number or a word where a player reads one.
// The same program always writes the same bytes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#include <stb/stb_easy_font.h>

namespace {

// Builds each picture as layers of flat shapes painted over one another on an oversized sample
// grid, then averages that grid down to bytes and encodes them as PNG. PictureList pairs a name
// and size with a drawing callback; main runs the callbacks one at a time, each on a fresh Canvas,
// so no paint carries over between pictures. The drawing functions reach the grid through the
// Canvas shape methods, which end in Fill. Later calls cover earlier ones, so the order of calls
// inside a drawing function is part of the picture. Sizes are mostly fractions of the canvas
// width.
struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;
};

// Takes 0xRRGGBB and scales each byte to 0..1: 0x3f8fd8 has bytes 63, 143 and 216, giving about
// 0.247, 0.561 and 0.847. Bits above the low 24 are ignored.
Rgba Hex(std::uint32_t rgb, float a = 1.0f) {
  return {((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f, (rgb & 0xff) / 255.0f, a};
}
// Moves from c (t = 0) to d (t = 1) and keeps the alpha of c; the alpha of d plays no part.
Rgba Mix(Rgba c, Rgba d, float t) { return {c.r + (d.r - c.r) * t, c.g + (d.g - c.g) * t, c.b + (d.b - c.b) * t, c.a}; }

const Rgba kWhite = Hex(0xffffff);
const Rgba kInk = Hex(0x202428);

struct Point {
  float x, y;
};

// A picture drawn four times larger than it is written, so edges come out smooth.
class Canvas {
 public:
  // Samples per output pixel along each axis, so 16 per pixel. A 128 by 128 picture holds 512 by
  // 512 samples, and raising this number raises memory and painting time with its square.
  static constexpr int kSamples = 4;

  // Clear to start with: whatever a picture leaves unpainted shows what is behind it.
  Canvas(int width, int height)
      : w_(width), h_(height), px_(static_cast<std::size_t>(width * kSamples * height * kSamples), Rgba{0, 0, 0, 0}) {}

  int Width() const { return w_; }
  int Height() const { return h_; }

  // Paints every sample whose centre the test puts inside (output pixel units, y down).
  void Fill(const std::function<bool(float, float)>& inside, Rgba c) {
    const int W = w_ * kSamples, H = h_ * kSamples;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        // The half step moves from a sample's corner to its centre: samples 0 to 3 sit at 0.125,
        // 0.375, 0.625 and 0.875, all within output pixel 0.
        const float fx = (x + 0.5f) / kSamples, fy = (y + 0.5f) / kSamples;
        if (inside(fx, fy)) Over(px_[static_cast<std::size_t>(y * W + x)], c);
      }
  }
  void Circle(float cx, float cy, float r, Rgba c) {
    Fill([=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }, c);
  }
  // Both radii belong to the ring. Distances stay squared, which spares a square root per sample.
  void Ring(float cx, float cy, float r0, float r1, Rgba c) {
    Fill(
        [=](float x, float y) {
          const float d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
          return d >= r0 * r0 && d <= r1 * r1;
        },
        c);
  }
  // Dividing by the radii turns the ellipse into a unit circle, so rx and ry must not be zero.
  void Ellipse(float cx, float cy, float rx, float ry, Rgba c) {
    Fill([=](float x, float y) { return ((x - cx) / rx) * ((x - cx) / rx) + ((y - cy) / ry) * ((y - cy) / ry) <= 1; }, c);
  }
  // The radius may be at most half the shorter side; beyond that the clamp limits would cross,
  // which std::clamp does not allow.
  void Rect(float x0, float y0, float w, float h, Rgba c, float radius = 0) {
    Fill(
        [=](float x, float y) {
          if (x < x0 || y < y0 || x > x0 + w || y > y0 + h) return false;
          // The nearest point of the rectangle shrunk by the radius. For a 10 by 10 rectangle at
          // the origin with radius 2, the sample (0.125, 0.125) clamps to (2, 2), about 2.65 away,
          // so the corner is rounded off. With radius 0 a sample inside clamps to itself and
          // passes at distance 0.
          const float cx = std::clamp(x, x0 + radius, x0 + w - radius), cy = std::clamp(y, y0 + radius, y0 + h - radius);
          return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
        },
        c);
  }
  // Even-odd rule: a sample is inside when a ray to its right crosses the outline an odd number of
  // times. The points may run in either direction and the last joins the first, but areas the
  // outline covers twice come out as holes.
  void Polygon(const std::vector<Point>& p, Rgba c) {
    Fill(
        [&p](float x, float y) {
          bool in = false;
          // j trails i by one, starting at the last point to close the outline. The y test counts
          // an edge only when its ends lie on different sides of the ray, so a horizontal edge
          // never reaches the division and a corner touched by the ray is not counted twice. An
          // empty list skips the loop.
          for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
            if ((p[i].y > y) != (p[j].y > y) && x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
              in = !in;
          return in;
        },
        c);
  }
  // A thick line from a to b with round ends.
  void Line(Point a, Point b, float width, Rgba c) {
    Fill(
        [=](float x, float y) {
          const float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
          // How far along the line the sample's nearest point lies, 0 at a and 1 at b. When a
          // equals b the length is zero, so t stays 0 and the line becomes a dot.
          float t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0;
          // Clamping makes the round ends. On a line from (0, 0) to (10, 0) of width 2, the sample
          // (12, 0) gives t = 1.2, is measured from b at distance 2, and falls outside the half
          // width of 1.
          t = std::clamp(t, 0.0f, 1.0f);
          const float px = a.x + t * dx - x, py = a.y + t * dy - y;
          return px * px + py * py <= width * width / 4;
        },
        c);
  }
  // Text in the built-in block font, centred on (cx, cy), `height` pixels tall.
  void Text(const std::string& text, float cx, float cy, float height, Rgba c) {
    // The font functions take a non-const, zero-terminated char pointer, so they get a copy of the
    // text.
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    // Shared by all calls and overwritten by each, which works because the quads are painted
    // before Text returns. At 64 bytes a quad it holds 1024 quads.
    static char vertices[64 * 1024];
    const int quads = stb_easy_font_print(0, 0, buf.data(), nullptr, vertices, sizeof vertices);
    // Font units to pixels, counting a letter as 7 units tall: a height of 14 doubles the font.
    const float scale = height / 7.0f;
    const float w = static_cast<float>(stb_easy_font_width(buf.data())) * scale;
    const float x0 = cx - w / 2, y0 = cy - height / 2;
    // Must match the 16-byte vertex that stb_easy_font writes: three floats and four colour bytes.
    // The colour bytes are not used; the paint comes from c.
    struct Vertex {
      float x, y, z;
      unsigned char color[4];
    };
    const auto* v = reinterpret_cast<const Vertex*>(vertices);
    for (int q = 0; q < quads; ++q) {
      const Vertex* k = v + q * 4;
      // The smallest and largest corner values give the quad's box, so the order of its corners
      // does not matter.
      float ax = k[0].x, ay = k[0].y, bx = k[0].x, by = k[0].y;
      for (int i = 1; i < 4; ++i) {
        ax = std::min(ax, k[i].x);
        ay = std::min(ay, k[i].y);
        bx = std::max(bx, k[i].x);
        by = std::max(by, k[i].y);
      }
      Rect(x0 + ax * scale, y0 + ay * scale, (bx - ax) * scale, (by - ay) * scale, c);
    }
  }

  // Averages the samples down to the written size, straight (not premultiplied) alpha.
  std::vector<std::uint8_t> Pixels() const {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w_ * h_ * 4));
    const int W = w_ * kSamples;
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        float r = 0, g = 0, b = 0, a = 0;
        for (int sy = 0; sy < kSamples; ++sy)
          for (int sx = 0; sx < kSamples; ++sx) {
            const Rgba& s = px_[static_cast<std::size_t>((y * kSamples + sy) * W + x * kSamples + sx)];
            // Colours are weighted by alpha so clear samples add no black. If 8 of 16 samples are
            // opaque red and 8 clear, r and a both sum to 8: r / a gives 255 while a / n gives
            // 128, a half-clear edge that is still pure red.
            r += s.r * s.a;
            g += s.g * s.a;
            b += s.b * s.a;
            a += s.a;
          }
        const float n = kSamples * kSamples;
        auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        std::uint8_t* o = &out[static_cast<std::size_t>((y * w_ + x) * 4)];
        // A fully clear pixel has no colour to recover, and the check keeps the division away from
        // zero.
        o[0] = a > 0 ? byte(r / a) : 0;
        o[1] = a > 0 ? byte(g / a) : 0;
        o[2] = a > 0 ? byte(b / a) : 0;
        o[3] = byte(a / n);
      }
    return out;
  }

 private:
  // Source-over blending on straight alpha: each colour is weighted by what it contributes, then
  // divided by the combined alpha. An opaque src replaces dst outright; white at alpha 0.5 over a
  // clear sample stays white at alpha 0.5.
  static void Over(Rgba& dst, Rgba src) {
    const float a = src.a + dst.a * (1 - src.a);
    if (a <= 0) {
      dst = {};
      return;
    }
    dst = {(src.r * src.a + dst.r * dst.a * (1 - src.a)) / a, (src.g * src.a + dst.g * dst.a * (1 - src.a)) / a,
           (src.b * src.a + dst.b * dst.a * (1 - src.a)) / a, a};
  }

  int w_, h_;
  std::vector<Rgba> px_{};
};

// --- the things the pictures show

void Face(Canvas& c, Rgba background, int number, int style) {
  const float s = static_cast<float>(c.Width());
  c.Circle(s / 2, s / 2, s / 2 - 1, background);
  const Rgba skin = Hex(0xf2c9a0), hair = Mix(background, kInk, 0.6f);
  c.Ellipse(s / 2, s * 0.98f, s * 0.34f, s * 0.26f, Mix(background, kWhite, 0.35f));  // shoulders
  c.Circle(s / 2, s * 0.45f, s * 0.22f, skin);
  if (style == 0) c.Ellipse(s / 2, s * 0.30f, s * 0.23f, s * 0.10f, hair);                        // short hair
  if (style == 1) c.Rect(s * 0.26f, s * 0.20f, s * 0.48f, s * 0.10f, hair, s * 0.04f);              // cap
  if (style == 2) c.Circle(s / 2, s * 0.22f, s * 0.09f, hair);                                      // bun
  c.Circle(s * 0.42f, s * 0.45f, s * 0.03f, kInk);
  c.Circle(s * 0.58f, s * 0.45f, s * 0.03f, kInk);
  c.Line({s * 0.43f, s * 0.54f}, {s * 0.57f, s * 0.54f}, s * 0.025f, kInk);
  c.Circle(s * 0.82f, s * 0.18f, s * 0.14f, kWhite);
  c.Text(std::to_string(number), s * 0.82f, s * 0.185f, s * 0.14f, kInk);
}

void CarSide(Canvas& c, Rgba paint, const std::string& label) {
  const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
  c.Rect(2, 2, w - 4, h - 4, Hex(0xe9eef2), 16);
  // The height of the wheel centres, from which the car is measured upwards. On a 160 high canvas
  // it is 105.6, and the body spans 70.4 to 102.4.
  const float base = h * 0.66f;
  c.Polygon({{w * 0.30f, base - h * 0.20f}, {w * 0.40f, base - h * 0.38f}, {w * 0.64f, base - h * 0.38f},
             {w * 0.76f, base - h * 0.20f}},
            Mix(paint, kInk, 0.25f));
  c.Polygon({{w * 0.36f, base - h * 0.21f}, {w * 0.42f, base - h * 0.33f}, {w * 0.62f, base - h * 0.33f},
             {w * 0.70f, base - h * 0.21f}},
            Hex(0xbfe3f5));
  // Painted after cabin and window because its top edge lies slightly above their lower edges and
  // hides the joint.
  c.Rect(w * 0.10f, base - h * 0.22f, w * 0.80f, h * 0.20f, paint, h * 0.06f);
  for (float x : {w * 0.27f, w * 0.73f}) {
    c.Circle(x, base, h * 0.11f, kInk);
    c.Circle(x, base, h * 0.05f, Hex(0xb0b8c0));
  }
  c.Text(label, w / 2, h * 0.87f, h * 0.12f, kInk);
}

// The hole is painted, not cut, so its colour must match what lies behind the gear; a clear colour
// would leave the gear solid.
void Gear(Canvas& c, float cx, float cy, float r, Rgba color, Rgba hole) {
  std::vector<Point> teeth;
  const int n = 8;
  for (int i = 0; i < n * 4; ++i) {
    const float a = static_cast<float>(i) / (n * 4) * 6.2831853f;
    // Four points make one tooth: two on the outer radius, then two at 78 percent of it. Eight
    // teeth give 32 points, 11.25 degrees apart.
    const float rr = (i % 4 < 2) ? r : r * 0.78f;
    teeth.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
  }
  c.Polygon(teeth, color);
  c.Circle(cx, cy, r * 0.32f, hole);
}

enum class Part { Engine, Transmission, Wheel };

// Draws the symbol alone, on a background the caller has already painted. Gaps in it are painted
// in back, which must be that background's colour.
void PartSymbol(Canvas& c, Part part, Rgba color, Rgba back) {
  const float s = static_cast<float>(c.Width());
  switch (part) {
    case Part::Engine:
      c.Rect(s * 0.22f, s * 0.42f, s * 0.56f, s * 0.34f, color, s * 0.04f);
      // Left edges at 0.27, 0.44 and 0.61 of the width. The blocks reach down to 0.44, past the
      // top of the main block at 0.42, so no gap shows.
      for (int i = 0; i < 3; ++i) c.Rect(s * (0.27f + 0.17f * i), s * 0.24f, s * 0.12f, s * 0.2f, color, s * 0.02f);
      c.Rect(s * 0.12f, s * 0.50f, s * 0.10f, s * 0.16f, color);
      c.Rect(s * 0.30f, s * 0.52f, s * 0.40f, s * 0.06f, back);
      break;
    case Part::Transmission:
      Gear(c, s * 0.42f, s * 0.48f, s * 0.26f, color, back);
      Gear(c, s * 0.70f, s * 0.70f, s * 0.15f, color, back);
      break;
    case Part::Wheel:
      c.Circle(s * 0.5f, s * 0.5f, s * 0.34f, color);
      c.Circle(s * 0.5f, s * 0.5f, s * 0.22f, back);
      c.Circle(s * 0.5f, s * 0.5f, s * 0.12f, color);
      for (int i = 0; i < 5; ++i) {
        // Five spokes 72 degrees apart, running from the centre, where they merge with the hub, to
        // the inner edge of the outer band.
        const float a = static_cast<float>(i) / 5 * 6.2831853f;
        c.Line({s * 0.5f, s * 0.5f}, {s * 0.5f + s * 0.22f * std::cos(a), s * 0.5f + s * 0.22f * std::sin(a)}, s * 0.05f,
               color);
      }
      break;
  }
}

void GradeIcon(Canvas& c, Part part, Rgba grade, int number) {
  const float s = static_cast<float>(c.Width());
  c.Rect(2, 2, s - 4, s - 4, grade, s * 0.16f);
  // The symbol's gaps take the grade colour to match the tile. The badge follows, as it overlaps
  // the symbol's lower right.
  PartSymbol(c, part, kWhite, grade);
  c.Circle(s * 0.80f, s * 0.80f, s * 0.15f, kWhite);
  c.Text(std::to_string(number), s * 0.80f, s * 0.805f, s * 0.15f, kInk);
}

void MaterialIcon(Canvas& c, Part part) {
  const float s = static_cast<float>(c.Width());
  const Rgba back = Hex(0x37414b);
  c.Rect(2, 2, s - 4, s - 4, back, s * 0.16f);
  PartSymbol(c, part, Hex(0xe8edf1), back);
}

void Coins(Canvas& c) {
  const float s = static_cast<float>(c.Width());
  c.Circle(s * 0.58f, s * 0.58f, s * 0.34f, Hex(0xc98d13));
  c.Circle(s * 0.44f, s * 0.44f, s * 0.36f, Hex(0xf4b728));
  c.Ring(s * 0.44f, s * 0.44f, s * 0.27f, s * 0.30f, Hex(0xc98d13));
  c.Text("$", s * 0.44f, s * 0.45f, s * 0.30f, Hex(0x8a5e05));
}

void Gems(Canvas& c) {
  const float s = static_cast<float>(c.Width());
  c.Polygon({{s * 0.30f, s * 0.18f}, {s * 0.70f, s * 0.18f}, {s * 0.90f, s * 0.40f}, {s * 0.5f, s * 0.88f},
             {s * 0.10f, s * 0.40f}},
            Hex(0x2f8fe0));
  // The two lighter facets go over the full outline and share the edge from 0.38 to 0.62, so the
  // dark colour cannot show between them.
  c.Polygon({{s * 0.30f, s * 0.18f}, {s * 0.70f, s * 0.18f}, {s * 0.62f, s * 0.40f}, {s * 0.38f, s * 0.40f}},
            Hex(0x8fd0ff));
  c.Polygon({{s * 0.38f, s * 0.40f}, {s * 0.62f, s * 0.40f}, {s * 0.5f, s * 0.88f}}, Hex(0x56aef0));
}

void Energy(Canvas& c) {
  const float s = static_cast<float>(c.Width());
  c.Circle(s / 2, s / 2, s / 2 - 2, Hex(0x1d6e3f));
  c.Polygon({{s * 0.56f, s * 0.12f}, {s * 0.28f, s * 0.56f}, {s * 0.48f, s * 0.56f}, {s * 0.42f, s * 0.88f},
             {s * 0.72f, s * 0.42f}, {s * 0.52f, s * 0.42f}},
            Hex(0xffe14d));
}

void Blueprint(Canvas& c) {
  const float s = static_cast<float>(c.Width());
  const Rgba paper = Hex(0x2466b8), line = Hex(0x8cc2ff);
  c.Rect(s * 0.10f, s * 0.14f, s * 0.80f, s * 0.72f, paper, s * 0.05f);
  // Three lines each way cut the sheet into four by four cells: across at 0.32, 0.50 and 0.68,
  // down at 0.30, 0.50 and 0.70. Their width is fixed in pixels and does not grow with the canvas.
  for (int i = 1; i < 4; ++i) {
    c.Line({s * 0.10f, s * (0.14f + 0.18f * i)}, {s * 0.90f, s * (0.14f + 0.18f * i)}, 1.2f, line);
    c.Line({s * (0.10f + 0.2f * i), s * 0.14f}, {s * (0.10f + 0.2f * i), s * 0.86f}, 1.2f, line);
  }
  c.Rect(s * 0.22f, s * 0.48f, s * 0.56f, s * 0.14f, kWhite, s * 0.04f);
  c.Polygon({{s * 0.34f, s * 0.48f}, {s * 0.40f, s * 0.38f}, {s * 0.60f, s * 0.38f}, {s * 0.66f, s * 0.48f}}, kWhite);
  // A paper-coloured disc first clears the car body and grid behind the wheel; the ring then
  // covers the disc's edge.
  c.Circle(s * 0.33f, s * 0.64f, s * 0.06f, paper);
  c.Ring(s * 0.33f, s * 0.64f, s * 0.04f, s * 0.07f, kWhite);
  c.Circle(s * 0.67f, s * 0.64f, s * 0.06f, paper);
  c.Ring(s * 0.67f, s * 0.64f, s * 0.04f, s * 0.07f, kWhite);
}

void Chest(Canvas& c, Rgba wood, Rgba metal, int number) {
  const float s = static_cast<float>(c.Width());
  c.Rect(s * 0.12f, s * 0.44f, s * 0.76f, s * 0.40f, wood, s * 0.04f);
  c.Rect(s * 0.12f, s * 0.22f, s * 0.76f, s * 0.24f, Mix(wood, kWhite, 0.15f), s * 0.10f);
  for (float x : {0.22f, 0.72f}) c.Rect(s * x, s * 0.22f, s * 0.06f, s * 0.62f, metal);
  // Covers the strip between 0.44 and 0.46 where lid and body overlap.
  c.Rect(s * 0.12f, s * 0.42f, s * 0.76f, s * 0.05f, metal);
  c.Rect(s * 0.43f, s * 0.38f, s * 0.14f, s * 0.16f, metal, s * 0.03f);
  c.Circle(s * 0.5f, s * 0.46f, s * 0.025f, kInk);
  c.Text(std::to_string(number), s * 0.5f, s * 0.69f, s * 0.14f, metal);
}

void Crown(Canvas& c, Rgba metal, int place) {
  const float s = static_cast<float>(c.Width());
  c.Polygon({{s * 0.14f, s * 0.30f}, {s * 0.32f, s * 0.50f}, {s * 0.5f, s * 0.22f}, {s * 0.68f, s * 0.50f},
             {s * 0.86f, s * 0.30f}, {s * 0.80f, s * 0.72f}, {s * 0.20f, s * 0.72f}},
            metal);
  c.Rect(s * 0.20f, s * 0.72f, s * 0.60f, s * 0.10f, Mix(metal, kInk, 0.2f), s * 0.02f);
  // Balls on the three tips, at the same coordinates as the polygon's points. The exact comparison
  // with 0.5f holds because x comes from the same literal.
  for (float x : {0.14f, 0.5f, 0.86f}) c.Circle(s * x, s * (x == 0.5f ? 0.22f : 0.30f), s * 0.05f, metal);
  c.Text(std::to_string(place), s * 0.5f, s * 0.58f, s * 0.18f, kInk);
}

void Unknown(Canvas& c) {
  const float s = static_cast<float>(c.Width());
  c.Rect(2, 2, s - 4, s - 4, Hex(0x37414b), s * 0.16f);
  c.Text("?", s * 0.5f, s * 0.52f, s * 0.5f, Hex(0xe8edf1));
}

// --- the set: every sprite name the game gives a picture

struct Picture {
  std::string name;
  int width, height;
  std::function<void(Canvas&)> draw;
};

// The callbacks run after this function has returned, so they capture by value; a reference to
// these local arrays or loop variables would dangle. Names become file names, spaces and capitals
// included.
std::vector<Picture> PictureList() {
  std::vector<Picture> list;
  const std::uint32_t avatarColours[] = {0x3f8fd8, 0xe0503f, 0x47b36b, 0xf0a030, 0x8e5ad0, 0x30b8b0};
  // i % 3 cycles the hair styles, so avatars 1 and 4 share one and differ by colour and number.
  for (int i = 0; i < 6; ++i)
    list.push_back({"avatar" + std::to_string(i + 1), 128, 128,
                    [=](Canvas& c) { Face(c, Hex(avatarColours[i]), i + 1, i % 3); }});

  const std::pair<const char*, std::uint32_t> cars[] = {{"Hatch", 0x3f8fd8}, {"Coupe", 0xe0503f}, {"Sedan", 0x47b36b},
                                                        {"Rally", 0xf0a030}, {"Muscle", 0x8e5ad0}, {"GT", 0x30b8b0},
                                                        {"Super", 0xd84f9a}, {"Proto", 0x6b7480}};
  for (const auto& [model, colour] : cars) {
    std::string label = model;
    // Only the painted label is in capitals; the picture's name keeps the model's spelling. Taking
    // unsigned char keeps negative values away from toupper.
    std::transform(label.begin(), label.end(), label.begin(), [](unsigned char ch) { return std::toupper(ch); });
    list.push_back({std::string("Car ") + model + " Icon", 256, 160,
                    [colour = colour, label](Canvas& c) { CarSide(c, Hex(colour), label); }});
  }

  // The grade colours of the garage (grey, green, blue, purple, orange).
  const std::uint32_t grades[] = {0x9e9e9e, 0x4caf50, 0x2196f3, 0x9c27b0, 0xff9900};
  // The order also numbers the material pictures below: material1 is the engine, material2 the
  // transmission, material3 the wheel.
  const std::pair<const char*, Part> parts[] = {{"engine", Part::Engine}, {"transmission", Part::Transmission},
                                                {"wheel", Part::Wheel}};
  for (const auto& [name, part] : parts)
    for (int g = 1; g <= 5; ++g)
      list.push_back({std::string(name) + "_grade" + std::to_string(g), 128, 128,
                      [part = part, colour = grades[g - 1], g](Canvas& c) { GradeIcon(c, part, Hex(colour), g); }});
  for (int i = 0; i < 3; ++i)
    list.push_back({"material" + std::to_string(i + 1), 128, 128, [part = parts[i].second](Canvas& c) { MaterialIcon(c, part); }});
  list.push_back({"material_unknown", 128, 128, Unknown});

  list.push_back({"options", 128, 128, [](Canvas& c) {
                    const float s = static_cast<float>(c.Width());
                    c.Circle(s / 2, s / 2, s / 2 - 2, Hex(0x37414b));
                    Gear(c, s / 2, s / 2, s * 0.32f, Hex(0xe8edf1), Hex(0x37414b));
                  }});
  list.push_back({"coins", 128, 128, Coins});
  list.push_back({"gems", 128, 128, Gems});
  list.push_back({"energy", 128, 128, Energy});
  list.push_back({"blueprint", 128, 128, Blueprint});

  // Wood and metal, by the chests' image ids 1 to 4.
  const std::pair<std::uint32_t, std::uint32_t> chests[] = {
      {0x9a6234, 0xb0b8c0}, {0x6e7f94, 0xd8dde2}, {0x7a3fa0, 0xf4c430}, {0x2a2f3a, 0xff6a3d}};
  for (int i = 0; i < 4; ++i)
    list.push_back({"chest" + std::to_string(i + 1), 128, 128,
                    [c = chests[i], i](Canvas& canvas) { Chest(canvas, Hex(c.first), Hex(c.second), i + 1); }});

  const std::uint32_t crowns[] = {0xf4c430, 0xc8ced4, 0xcd7f32, 0x8a9299};
  for (int i = 0; i < 4; ++i)
    list.push_back({"crown " + std::to_string(i + 1), 128, 128, [colour = crowns[i], i](Canvas& c) { Crown(c, Hex(colour), i + 1); }});
  return list;
}

// Encoder callback: context is the byte vector given to stbi_write_png_to_func. Appending keeps
// the output whole however many pieces it arrives in.
void WriteTo(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

// Returns 2 for wrong usage and 1 for a failure. It stops at the first picture that fails, leaving
// those already written in place.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: picture_gen <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  // A folder that already exists is not an error; with ec, failures are reported here instead of
  // thrown.
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "picture_gen: cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  int written = 0;
  for (const Picture& p : PictureList()) {
    Canvas canvas(p.width, p.height);
    p.draw(canvas);
    const std::vector<std::uint8_t> pixels = canvas.Pixels();
    std::vector<std::uint8_t> png;
    // The 4 is the channel count, and the row stride of width * 4 matches the unpadded rows from
    // Pixels.
    if (!stbi_write_png_to_func(&WriteTo, &png, p.width, p.height, 4, pixels.data(), p.width * 4)) {
      std::fprintf(stderr, "picture_gen: cannot encode %s\n", p.name.c_str());
      return 1;
    }
    const std::filesystem::path file = folder / (p.name + ".png");
    std::FILE* f = std::fopen(file.c_str(), "wb");
    // A failed open is caught before fwrite sees the null pointer, and a short write counts as a
    // failure too.
    if (!f || std::fwrite(png.data(), 1, png.size(), f) != png.size()) {
      if (f) std::fclose(f);
      std::fprintf(stderr, "picture_gen: cannot write %s\n", file.c_str());
      return 1;
    }
    std::fclose(f);
    ++written;
  }
  std::printf("picture_gen: %d pictures in %s\n", written, folder.c_str());
  return 0;
}
