#include "platform/render/shape_mesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::render {

namespace {

struct V3 {
  float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 Normalize(V3 a) {
  const float m = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  return m > 1e-8f ? a * (1.0f / m) : V3{0, 1, 0};
}

struct Rgb {
  std::uint8_t r, g, b;
};
constexpr Rgb kWhite{255, 255, 255};
constexpr std::uint8_t kPainted = 255, kFixed = 0;

// Collects flat-shaded triangles in metres, then fits them to the unit box
// of a nominal size.
class Builder {
 public:
  // A planar polygon, corners in order; its normal faces `outward` when given
  // (so the winding of the caller does not matter).
  void Polygon(std::initializer_list<V3> corners, Rgb c, std::uint8_t paint, V3 outward = {0, 0, 0}) {
    std::vector<V3> p(corners);
    V3 n = Normalize(Cross(p[1] - p[0], p[2] - p[0]));
    if (outward.x != 0 || outward.y != 0 || outward.z != 0) {
      if (n.x * outward.x + n.y * outward.y + n.z * outward.z < 0) {
        std::reverse(p.begin(), p.end());
        n = n * -1.0f;
      }
    }
    for (std::size_t i = 1; i + 1 < p.size(); ++i)
      for (const V3& v : {p[0], p[i], p[i + 1]}) out_.push_back({{v.x, v.y, v.z}, {n.x, n.y, n.z}, {c.r, c.g, c.b, paint}});
  }

  // An axis-aligned box from `lo` to `hi`; the top may be narrower (inset on
  // x and z), for cabins and cones of four sides.
  void Box(V3 lo, V3 hi, Rgb c, std::uint8_t paint, float topInsetX = 0, float topInsetZ = 0,
           Rgb sides = {0, 0, 0}, std::uint8_t sidePaint = 255, bool sideColour = false) {
    const V3 b[4] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}};
    const V3 t[4] = {{lo.x + topInsetX, hi.y, lo.z + topInsetZ},
                     {hi.x - topInsetX, hi.y, lo.z + topInsetZ},
                     {hi.x - topInsetX, hi.y, hi.z - topInsetZ},
                     {lo.x + topInsetX, hi.y, hi.z - topInsetZ}};
    const V3 centre = (lo + hi) * 0.5f;
    Polygon({t[0], t[1], t[2], t[3]}, c, paint, {0, 1, 0});
    Polygon({b[0], b[1], b[2], b[3]}, c, paint, {0, -1, 0});
    for (int i = 0; i < 4; ++i) {
      const int j = (i + 1) % 4;
      const V3 mid = (b[i] + b[j] + t[i] + t[j]) * 0.25f;
      Polygon({b[i], b[j], t[j], t[i]}, sideColour ? sides : c, sideColour ? sidePaint : paint, mid - centre);
    }
  }

  // A cylinder about `axis` (0 x, 1 y, 2 z) through `centre`.
  void Cylinder(int axis, V3 centre, float radius, float halfLength, int segments, Rgb cap, std::uint8_t capPaint,
                Rgb side, std::uint8_t sidePaint) {
    auto at = [&](float angle, float along) {
      const float u = std::cos(angle) * radius, v = std::sin(angle) * radius;
      if (axis == 0) return centre + V3{along, u, v};
      if (axis == 1) return centre + V3{u, along, v};
      return centre + V3{u, v, along};
    };
    V3 dir{0, 0, 0};
    (axis == 0 ? dir.x : axis == 1 ? dir.y : dir.z) = 1.0f;
    const float step = 2.0f * std::numbers::pi_v<float> / static_cast<float>(segments);
    for (int i = 0; i < segments; ++i) {
      const float a0 = step * static_cast<float>(i), a1 = step * static_cast<float>(i + 1);
      const V3 p0 = at(a0, -halfLength), p1 = at(a1, -halfLength), q0 = at(a0, halfLength), q1 = at(a1, halfLength);
      const V3 mid = (p0 + p1 + q0 + q1) * 0.25f;
      Polygon({p0, p1, q1, q0}, side, sidePaint, mid - centre);
      Polygon({centre + dir * halfLength, q0, q1}, cap, capPaint, dir);
      Polygon({centre - dir * halfLength, p0, p1}, cap, capPaint, dir * -1.0f);
    }
  }

  // A cone of revolution about y from `base` up to `height`, cut into bands
  // (each band's colour, paint and the height fraction where it ends).
  struct Band {
    float until;
    Rgb c;
    std::uint8_t paint;
  };
  void Cone(float baseRadius, float topRadius, float y0, float y1, int segments, std::initializer_list<Band> bands) {
    const float step = 2.0f * std::numbers::pi_v<float> / static_cast<float>(segments);
    float from = 0.0f;
    for (const Band& band : bands) {
      const float ya = y0 + (y1 - y0) * from, yb = y0 + (y1 - y0) * band.until;
      const float ra = baseRadius + (topRadius - baseRadius) * from, rb = baseRadius + (topRadius - baseRadius) * band.until;
      for (int i = 0; i < segments; ++i) {
        const float a0 = step * static_cast<float>(i), a1 = step * static_cast<float>(i + 1);
        const V3 p0{std::cos(a0) * ra, ya, std::sin(a0) * ra}, p1{std::cos(a1) * ra, ya, std::sin(a1) * ra};
        const V3 q0{std::cos(a0) * rb, yb, std::sin(a0) * rb}, q1{std::cos(a1) * rb, yb, std::sin(a1) * rb};
        const V3 out{std::cos((a0 + a1) / 2), 0.3f, std::sin((a0 + a1) / 2)};
        if (rb > 1e-4f) Polygon({p0, p1, q1, q0}, band.c, band.paint, out);
        else Polygon({p0, p1, q0}, band.c, band.paint, out);
      }
      from = band.until;
    }
  }

  // Fits what was built to the unit box of `nominal` (metres), centred on
  // `centre`.
  std::vector<ShapeVertex> Fit(V3 nominal, V3 centre = {0, 0, 0}) {
    for (ShapeVertex& v : out_) {
      v.position[0] = (v.position[0] - centre.x) / nominal.x;
      v.position[1] = (v.position[1] - centre.y) / nominal.y;
      v.position[2] = (v.position[2] - centre.z) / nominal.z;
      // Normals of a scaled mesh scale inversely; the renderer undoes the fit.
      V3 n{v.normal[0] * nominal.x, v.normal[1] * nominal.y, v.normal[2] * nominal.z};
      n = Normalize(n);
      v.normal[0] = n.x;
      v.normal[1] = n.y;
      v.normal[2] = n.z;
    }
    return std::move(out_);
  }

 private:
  std::vector<ShapeVertex> out_;
};

// A hatchback of 2 x 1.4 x 4.4 m, the box's centre at the origin, facing +z.
std::vector<ShapeVertex> Car() {
  Builder b;
  const Rgb glass{40, 52, 70}, tyre{28, 28, 30}, rim{170, 172, 178}, light{255, 244, 200}, tail{220, 30, 30},
      grille{36, 38, 44}, shadow{0, 0, 0};
  const float y0 = -0.7f;  // bottom of the box
  // Shadow plate just above the road, a little wider than the body.
  b.Polygon({{-1.1f, y0 - 0.02f, -2.3f}, {1.1f, y0 - 0.02f, -2.3f}, {1.1f, y0 - 0.02f, 2.3f}, {-1.1f, y0 - 0.02f, 2.3f}},
            shadow, kFixed, {0, 1, 0});
  // Lower body with a sloped bonnet edge, painted.
  b.Box({-1.0f, y0 + 0.25f, -2.2f}, {1.0f, y0 + 0.8f, 2.2f}, kWhite, kPainted, 0.04f, 0.12f);
  // Bumpers and grille.
  b.Box({-0.95f, y0 + 0.18f, 2.05f}, {0.95f, y0 + 0.45f, 2.22f}, grille, kFixed);
  b.Box({-0.95f, y0 + 0.18f, -2.22f}, {0.95f, y0 + 0.45f, -2.05f}, grille, kFixed);
  // Cabin: glass sides under a painted roof.
  b.Box({-0.86f, y0 + 0.8f, -1.55f}, {0.86f, y0 + 1.33f, 0.75f}, kWhite, kPainted, 0.1f, 0.28f, glass, kFixed, true);
  b.Box({-0.78f, y0 + 1.33f, -1.3f}, {0.78f, y0 + 1.4f, 0.5f}, kWhite, kPainted);
  // Head and tail lights.
  for (float x : {-0.68f, 0.68f}) {
    b.Box({x - 0.2f, y0 + 0.55f, 2.17f}, {x + 0.2f, y0 + 0.72f, 2.24f}, light, kFixed);
    b.Box({x - 0.2f, y0 + 0.55f, -2.24f}, {x + 0.2f, y0 + 0.72f, -2.17f}, tail, kFixed);
  }
  // Wheels: tyres with light rims.
  for (float x : {-0.88f, 0.88f})
    for (float z : {-1.35f, 1.35f}) {
      b.Cylinder(0, {x, y0 + 0.36f, z}, 0.36f, 0.14f, 10, tyre, kFixed, tyre, kFixed);
      b.Cylinder(0, {x + (x > 0 ? 0.02f : -0.02f), y0 + 0.36f, z}, 0.2f, 0.13f, 8, rim, kFixed, rim, kFixed);
    }
  return b.Fit({2.0f, 1.4f, 4.4f});
}

std::vector<ShapeVertex> Arrows() {
  Builder b;
  // The pad, painted, then three white chevrons on it pointing to +z.
  b.Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.3f, 0.5f}, kWhite, kPainted);
  const float top = 0.31f;
  for (float z : {-0.32f, -0.02f, 0.28f}) {
    b.Polygon({{-0.36f, top, z - 0.12f}, {0.0f, top, z + 0.12f}, {0.0f, top, z + 0.24f}, {-0.36f, top, z}}, kWhite,
              kFixed, {0, 1, 0});
    b.Polygon({{0.36f, top, z - 0.12f}, {0.36f, top, z}, {0.0f, top, z + 0.24f}, {0.0f, top, z + 0.12f}}, kWhite,
              kFixed, {0, 1, 0});
  }
  return b.Fit({1, 1, 1});
}

std::vector<ShapeVertex> Chequer() {
  Builder b;
  const Rgb black{20, 20, 22};
  constexpr int kColumns = 12, kRows = 2;
  const float w = 1.0f / kColumns, d = 1.0f / kRows;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      const float x0 = -0.5f + w * static_cast<float>(c), z0 = -0.5f + d * static_cast<float>(r);
      b.Box({x0, -0.5f, z0}, {x0 + w, 0.5f, z0 + d}, (r + c) % 2 ? black : kWhite, kFixed);
    }
  return b.Fit({1, 1, 1});
}

}  // namespace

std::vector<ShapeVertex> BuildShapeMesh(MeshShape shape) {
  Builder b;
  switch (shape) {
    case MeshShape::Box:
      b.Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, kWhite, kPainted);
      return b.Fit({1, 1, 1});
    case MeshShape::Cylinder:
      b.Cylinder(1, {0, 0, 0}, 0.5f, 0.5f, 16, kWhite, kPainted, kWhite, kPainted);
      return b.Fit({1, 1, 1});
    case MeshShape::Disc:
      // A coin: bright faces, a darker rim.
      b.Cylinder(2, {0, 0, 0}, 0.5f, 0.5f, 16, kWhite, kPainted, {190, 190, 190}, kPainted);
      return b.Fit({1, 1, 1});
    case MeshShape::Cone:
      b.Box({-0.5f, -0.5f, -0.5f}, {0.5f, -0.42f, 0.5f}, {40, 40, 44}, kFixed);
      b.Cone(0.36f, 0.04f, -0.42f, 0.5f, 12,
             {{0.35f, kWhite, kPainted}, {0.55f, kWhite, kFixed}, {1.0f, kWhite, kPainted}});
      return b.Fit({1, 1, 1});
    case MeshShape::Car:
      return Car();
    case MeshShape::Arrows:
      return Arrows();
    case MeshShape::Chequer:
      return Chequer();
    case MeshShape::Marker: {
      // An arrow head pointing down.
      const V3 tip{0, -0.5f, 0};
      const V3 c[4] = {{-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}};
      b.Polygon({c[0], c[1], c[2], c[3]}, kWhite, kPainted, {0, 1, 0});
      for (int i = 0; i < 4; ++i) b.Polygon({c[i], c[(i + 1) % 4], tip}, kWhite, kPainted, (c[i] + c[(i + 1) % 4] + tip) * (1.0f / 3.0f));
      return b.Fit({1, 1, 1});
    }
  }
  return {};
}

}  // namespace platform::render
