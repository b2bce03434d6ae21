/*
 * Implements the rotation, vector and colour maths that needs more than a one-line header body.
 * Rotations are computed in double and go back to float through FromD, where Canonical snaps
 * near-exact values and picks one of the two signs that describe the same rotation. That snapping
 * keeps chains of quarter turns exact and lets EulerAngles test for zero and equality directly.
 * Matrix and FromMatrix bridge to matrix form for rotating vectors, reading Euler angles and
 * building look rotations. Colours convert to and from hex text, with Color32 doing the rounding
 * to bytes.
 */
#include <cmath>
#include <cstdio>

#include "platform/engine/color.h"
#include "platform/engine/mathf.h"
#include "platform/engine/quaternion.h"
#include "platform/engine/vector2.h"
#include "platform/engine/vector3.h"

namespace platform::engine {
namespace {

constexpr double kSqrtHalf = 0.70710678118654752440;
constexpr float kSqrtHalfF = static_cast<float>(kSqrtHalf);
constexpr double kPi = 3.14159265358979323846;
// A few float steps around 1: products of quarter-turn values land this close.
constexpr double kSnap = 4e-7;

// Pulls a component onto 0, sqrt(1/2) or 1, keeping its sign, when it lies within kSnap. These are
// the values that quarter and half turns about the main axes produce.
double Snap(double v) {
  double a = std::fabs(v);
  if (a < kSnap) return 0.0;
  if (std::fabs(a - kSqrtHalf) < kSnap) return v < 0 ? -kSqrtHalf : kSqrtHalf;
  if (std::fabs(a - 1.0) < kSnap) return v < 0 ? -1.0 : 1.0;
  return v;
}

// Like Snap but without sqrt(1/2), since it serves matrix entries, where quarter turns give only 0
// and 1.
double SnapUnit(double v) {
  double a = std::fabs(v);
  if (a < kSnap) return 0.0;
  if (std::fabs(a - 1.0) < kSnap) return v < 0 ? -1.0 : 1.0;
  return v;
}

double WrapDegrees(double d) {
  d = std::fmod(d, 360.0);
  if (d < 0) d += 360.0;
  // A tiny negative d plus 360 can round to exactly 360, which has to become 0 for the result to
  // stay below 360.
  if (d >= 360.0) d = 0.0;
  return d == 0.0 ? 0.0 : d;  // no negative zero
}

// sin and cos of half the angle, exact when the angle is a multiple of 90.
void HalfSinCos(double degrees, double& s, double& c) {
  // Wrapping by 360 shifts the half angle by 180 and may flip both signs. For -90 it yields the
  // pair for 270, the negative of the one for -90; the rotation is the same, and Canonical later
  // settles the sign.
  double d = WrapDegrees(degrees);
  if (d == 0.0) { s = 0; c = 1; return; }
  if (d == 90.0) { s = kSqrtHalf; c = kSqrtHalf; return; }
  if (d == 180.0) { s = 1; c = 0; return; }
  if (d == 270.0) { s = kSqrtHalf; c = -kSqrtHalf; return; }
  double h = d * kPi / 360.0;
  s = std::sin(h);
  c = std::cos(h);
}

struct QD {
  double x, y, z, w;
};

// Hamilton product: the result rotates by b first, then by a. The order matters wherever it is
// called.
QD Mul(const QD& a, const QD& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

QD ToD(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }

// Rounds to float and canonicalises, but does not rescale; callers pass unit values or use
// FromDNormalized.
Quaternion FromD(const QD& q) {
  return Quaternion::Canonical(Quaternion(static_cast<float>(q.x), static_cast<float>(q.y),
                                          static_cast<float>(q.z), static_cast<float>(q.w)));
}

// `q` scaled to unit length; identity when it is too short to have a direction.
Quaternion FromDNormalized(const QD& q) {
  double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (n < 1e-12) return Quaternion::identity();
  return FromD({q.x / n, q.y / n, q.z / n, q.w / n});
}

// Row-major rotation matrix with entries snapped to 0 / +-1 when that close.
struct M3 {
  double m[3][3];
};

M3 Matrix(const Quaternion& qf) {
  double x = qf.x, y = qf.y, z = qf.z, w = qf.w;
  double n = x * x + y * y + z * z + w * w;
  // Dividing by the squared length lets a quaternion that is not of unit length still give a pure
  // rotation. An all-zero one gives s = 0 and so the identity matrix.
  double s = n > 0 ? 2.0 / n : 0.0;
  M3 r;
  r.m[0][0] = 1 - s * (y * y + z * z);
  r.m[0][1] = s * (x * y - w * z);
  r.m[0][2] = s * (x * z + w * y);
  r.m[1][0] = s * (x * y + w * z);
  r.m[1][1] = 1 - s * (x * x + z * z);
  r.m[1][2] = s * (y * z - w * x);
  r.m[2][0] = s * (x * z - w * y);
  r.m[2][1] = s * (y * z + w * x);
  r.m[2][2] = 1 - s * (x * x + y * y);
  for (auto& row : r.m)
    for (double& v : row) v = SnapUnit(v);
  return r;
}

// Expects a pure rotation matrix. Each branch takes the root for a component that is large enough,
// so the division by s stays well away from zero. A half turn about x has diagonal 1, -1, -1 and
// trace -1, so the second branch runs: s = 4 and q = (1, 0, 0, 0).
Quaternion FromMatrix(const M3& r) {
  const auto& m = r.m;
  double trace = m[0][0] + m[1][1] + m[2][2];
  QD q;
  if (trace > 0) {
    double s = std::sqrt(trace + 1.0) * 2;
    q = {(m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s, 0.25 * s};
  } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
    double s = std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]) * 2;
    q = {0.25 * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[2][1] - m[1][2]) / s};
  } else if (m[1][1] > m[2][2]) {
    double s = std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]) * 2;
    q = {(m[0][1] + m[1][0]) / s, 0.25 * s, (m[1][2] + m[2][1]) / s, (m[0][2] - m[2][0]) / s};
  } else {
    double s = std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]) * 2;
    q = {(m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25 * s, (m[1][0] - m[0][1]) / s};
  }
  // Rescales because the snapped entries may no longer form a perfectly orthonormal matrix.
  double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return FromD({q.x / n, q.y / n, q.z / n, q.w / n});
}

std::string Fmt2(std::initializer_list<float> values) {
  std::string out = "(";
  char buf[32];
  bool first = true;
  for (float v : values) {
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
    if (!first) out += ", ";
    out += buf;
    first = false;
  }
  return out + ")";
}

}  // namespace

// ---------------------------------------------------------------- Mathf

double Mathf::RoundHalfToEven(double v, int digits) {
  double p = std::pow(10.0, digits);
  return std::nearbyint(v * p) / p;
}

double Mathf::RoundHalfAwayFromZero(double v, int digits) {
  double p = std::pow(10.0, digits);
  return std::round(v * p) / p;
}

// ---------------------------------------------------------------- vectors

std::string Vector2::ToString() const { return Fmt2({x, y}); }
std::string Vector3::ToString() const { return Fmt2({x, y, z}); }

float Vector3::Angle(const Vector3& from, const Vector3& to) {
  double denom = std::sqrt(static_cast<double>(from.SqrMagnitude()) * to.SqrMagnitude());
  // A vector with almost no length has no direction, so the angle is reported as 0 instead of
  // dividing by zero.
  if (denom < 1e-15) return 0.0f;
  double d = Dot(from, to) / denom;
  // Rounding can push the cosine slightly past 1, where acos would return NaN.
  d = d < -1 ? -1 : (d > 1 ? 1 : d);
  return static_cast<float>(std::acos(d) * 180.0 / kPi);
}

Vector3 Vector3::Project(const Vector3& v, const Vector3& n) {
  float sq = n.SqrMagnitude();
  // n need not be of unit length, since the division by sq makes up for it. For a near-zero n this
  // returns zero, so ProjectOnPlane gives v back unchanged.
  if (sq < Mathf::Epsilon) return zero();
  return n * (Dot(v, n) / sq);
}

Vector3 Vector3::ProjectOnPlane(const Vector3& v, const Vector3& n) { return v - Project(v, n); }

Vector3 Vector3::ClampMagnitude(const Vector3& v, float maxLength) {
  // Compares squares so that the root is taken only when the vector really has to shrink.
  float sq = v.SqrMagnitude();
  if (sq > maxLength * maxLength) return v / std::sqrt(sq) * maxLength;
  return v;
}

// ---------------------------------------------------------------- Quaternion

Quaternion Quaternion::Canonical(const Quaternion& in) {
  double v[4] = {Snap(in.x), Snap(in.y), Snap(in.z), Snap(in.w)};
  // x, y, z, w -> sign decided by w, then y, z, x.
  bool negate = false;
  if (v[3] != 0) negate = v[3] < 0;
  else if (v[1] != 0) negate = v[1] < 0;
  else if (v[2] != 0) negate = v[2] < 0;
  else negate = v[0] < 0;
  float s = negate ? -1.0f : 1.0f;
  auto f = [&](double d) {
    float r = static_cast<float>(d) * s;
    if (std::fabs(d) == kSqrtHalf) r = d * s < 0 ? -kSqrtHalfF : kSqrtHalfF;
    // Multiplying by -1 turns 0 into -0: (0, 0, 0, -1) must come out as (0, 0, 0, 1) with plain
    // zeros.
    return r == 0.0f ? 0.0f : r;
  };
  return {f(v[0]), f(v[1]), f(v[2]), f(v[3])};
}

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
  double sx, cx, sy, cy, sz, cz;
  HalfSinCos(xDeg, sx, cx);
  HalfSinCos(yDeg, sy, cy);
  HalfSinCos(zDeg, sz, cz);
  QD qx{sx, 0, 0, cx}, qy{0, sy, 0, cy}, qz{0, 0, sz, cz};
  // Turns about z first, then x, then y. EulerAngles takes the matrix apart in this same order, so
  // the two must change together.
  return FromD(Mul(Mul(qy, qx), qz));
}

Quaternion Quaternion::AngleAxis(float degrees, const Vector3& axis) {
  double ax = axis.x, ay = axis.y, az = axis.z;
  double n = std::sqrt(ax * ax + ay * ay + az * az);
  // The axis may have any length, but one too short to give a direction yields the identity. For
  // 90 degrees about (0, 2, 0) the result is (0, 0.7071, 0, 0.7071).
  if (n < 1e-12) return identity();
  double s, c;
  HalfSinCos(degrees, s, c);
  return FromD({ax / n * s, ay / n * s, az / n * s, c});
}

Quaternion Quaternion::LookRotation(const Vector3& forward, const Vector3& up) {
  double fx = forward.x, fy = forward.y, fz = forward.z;
  double fn = std::sqrt(fx * fx + fy * fy + fz * fz);
  if (fn < 1e-12) return identity();
  fx /= fn; fy /= fn; fz /= fn;
  // right = up x forward
  double rx = up.y * fz - up.z * fy, ry = up.z * fx - up.x * fz, rz = up.x * fy - up.y * fx;
  double rn = std::sqrt(rx * rx + ry * ry + rz * rz);
  // Measured before scaling, so a zero up vector lands here as well as one parallel to forward.
  if (rn < 1e-9) {
    // Forward along up: any right will do; take the one a yaw-free turn gives.
    return FromToRotation(Vector3::forward(), forward);
  }
  rx /= rn; ry /= rn; rz /= rn;
  // up is recomputed as forward x right, so the given up only has to lean the right way and need
  // not be perpendicular or of unit length.
  double ux = fy * rz - fz * ry, uy = fz * rx - fx * rz, uz = fx * ry - fy * rx;
  M3 m;
  // The columns are right, up and forward, the images of the local x, y and z axes.
  m.m[0][0] = rx; m.m[0][1] = ux; m.m[0][2] = fx;
  m.m[1][0] = ry; m.m[1][1] = uy; m.m[1][2] = fy;
  m.m[2][0] = rz; m.m[2][1] = uz; m.m[2][2] = fz;
  for (auto& row : m.m)
    for (double& v : row) v = SnapUnit(v);
  return FromMatrix(m);
}

Quaternion Quaternion::FromToRotation(const Vector3& from, const Vector3& to) {
  double fx = from.x, fy = from.y, fz = from.z, tx = to.x, ty = to.y, tz = to.z;
  double fn = std::sqrt(fx * fx + fy * fy + fz * fz), tn = std::sqrt(tx * tx + ty * ty + tz * tz);
  if (fn < 1e-12 || tn < 1e-12) return identity();
  fx /= fn; fy /= fn; fz /= fn; tx /= tn; ty /= tn; tz /= tn;
  double d = fx * tx + fy * ty + fz * tz;
  if (d > 1.0 - 1e-12) return identity();
  // For opposite vectors the cross product and 1 + d both vanish, so the general formula below has
  // no direction to work with.
  if (d < -1.0 + 1e-12) {
    // Half turn about any axis perpendicular to `from`.
    double ax = 0, ay = -fz, az = fy;  // from x (1,0,0)
    // The first choice shrinks to nothing when `from` lies along x, so a second axis is taken; for
    // (1, 0, 0) it is (0, 0, -1).
    if (ax * ax + ay * ay + az * az < 1e-6) { ax = fz; ay = 0; az = -fx; }
    return AngleAxis(180.0f, Vector3(static_cast<float>(ax), static_cast<float>(ay),
                                     static_cast<float>(az)));
  }
  double cx = fy * tz - fz * ty, cy = fz * tx - fx * tz, cz = fx * ty - fy * tx;
  // The cross product with 1 + d, normalised, is the half-angle quaternion without any
  // trigonometry. From x to y the cross is (0, 0, 1) and w is 1, giving (0, 0, 0.7071, 0.7071), 90
  // degrees about z.
  double w = 1.0 + d;
  double n = std::sqrt(cx * cx + cy * cy + cz * cz + w * w);
  return FromD({cx / n, cy / n, cz / n, w / n});
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
  // The absolute value makes q and -q count as the same rotation. Both inputs should be of unit
  // length.
  double d = std::fabs(static_cast<double>(Dot(a, b)));
  // Anything closer than roughly 0.16 degrees counts as 0, the same threshold that operator==
  // uses.
  if (d > 1.0 - 1e-6) return 0.0f;
  return static_cast<float>(std::acos(d) * 2.0 * 180.0 / kPi);
}

Quaternion Quaternion::SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
  QD qa = ToD(a), qb = ToD(b);
  double d = qa.x * qb.x + qa.y * qb.y + qa.z * qb.z + qa.w * qb.w;
  // A negative dot means the long way round; negating b keeps its rotation and takes the short
  // one.
  if (d < 0) {
    d = -d;
    qb = {-qb.x, -qb.y, -qb.z, -qb.w};
  }
  double wa, wb;
  // Nearly equal inputs make sin(theta) too small to divide by, so plain linear weights are used
  // and the normalisation below restores unit length. This also keeps a dot above 1 away from
  // acos.
  if (d > 0.9995) {
    wa = 1 - t;
    wb = t;
  } else {
    double theta = std::acos(d);
    double s = std::sin(theta);
    wa = std::sin((1 - t) * theta) / s;
    wb = std::sin(t * theta) / s;
  }
  return FromDNormalized({qa.x * wa + qb.x * wb, qa.y * wa + qb.y * wb, qa.z * wa + qb.z * wb, qa.w * wa + qb.w * wb});
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float t) {
  return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::LerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
  QD qa = ToD(a), qb = ToD(b);
  double d = qa.x * qb.x + qa.y * qb.y + qa.z * qb.z + qa.w * qb.w;
  // Flips b for the shorter way, as in SlerpUnclamped. Blending is per component, so the turning
  // speed is not constant over t.
  double s = d < 0 ? -1.0 : 1.0;
  return FromDNormalized({qa.x + (s * qb.x - qa.x) * t, qa.y + (s * qb.y - qa.y) * t, qa.z + (s * qb.z - qa.z) * t,
                         qa.w + (s * qb.w - qa.w) * t});
}

Quaternion Quaternion::Lerp(const Quaternion& a, const Quaternion& b, float t) {
  return LerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees) {
  float angle = Angle(from, to);
  // Guards the division below and lands exactly on `to`. For an angle of 90 and a step of 30, t is
  // 1/3; the Min prevents overshoot.
  if (angle == 0.0f) return to;
  return SlerpUnclamped(from, to, Mathf::Min(1.0f, maxDegrees / angle));
}

Quaternion Quaternion::Normalize(const Quaternion& q) { return FromDNormalized(ToD(q)); }

Vector3 Quaternion::EulerAngles() const {
  // The exact comparisons work because canonical values have their noise snapped to 0.
  if (x == 0.0f && z == 0.0f) {
    // Yaw only: exact for quarter turns.
    if (y == 0.0f) return {0, 0, 0};
    if (w == 0.0f) return {0, 180.0f, 0};
    if (std::fabs(y) == std::fabs(w)) return {0, (y > 0) == (w > 0) ? 90.0f : 270.0f, 0};
    double yaw = 2.0 * std::atan2(static_cast<double>(y), static_cast<double>(w)) * 180.0 / kPi;
    return {0, static_cast<float>(WrapDegrees(yaw)), 0};
  }
  M3 r = Matrix(*this);
  const auto& m = r.m;
  // With the y, x, z order of Euler, entry [1][2] is minus the sine of the pitch.
  double sp = -m[1][2];
  sp = sp < -1 ? -1 : (sp > 1 ? 1 : sp);
  double pitch = std::asin(sp);
  double yaw, roll;
  // At a pitch of 90 or -90 yaw and roll turn about the same line and cannot be told apart, so
  // roll is set to 0 and yaw carries both. Euler(90, 30, 10) reads back as about (90, 20, 0).
  if (std::fabs(sp) > 1.0 - 1e-7) {
    roll = 0.0;
    yaw = std::atan2(-m[2][0], m[0][0]);
  } else {
    yaw = std::atan2(m[0][2], m[2][2]);
    roll = std::atan2(m[1][0], m[1][1]);
  }
  auto deg = [](double rad) {
    double d = WrapDegrees(rad * 180.0 / kPi);
    // Land on whole degrees that rounding nearly hit (90 from asin(1), ...).
    double rounded = std::round(d);
    if (std::fabs(d - rounded) < 1e-9) d = WrapDegrees(rounded);
    return static_cast<float>(d);
  };
  return {deg(pitch), deg(yaw), deg(roll)};
}

void Quaternion::ToAngleAxis(float& degrees, Vector3& axis) const {
  // Normalising also makes w non-negative, so the angle stays within 0 to 180: a turn of 270 about
  // +y is reported as 90 about -y.
  Quaternion q = Normalize(*this);
  double w = q.w < -1 ? -1 : (q.w > 1 ? 1 : q.w);
  degrees = static_cast<float>(2.0 * std::acos(w) * 180.0 / kPi);
  double s = std::sqrt(1.0 - w * w);
  // With almost no rotation the axis is undefined; a fixed one avoids dividing by zero.
  if (s < 1e-6) axis = Vector3::right();
  else axis = Vector3(static_cast<float>(q.x / s), static_cast<float>(q.y / s), static_cast<float>(q.z / s));
}

Quaternion Quaternion::operator*(const Quaternion& o) const { return FromD(Mul(ToD(*this), ToD(o))); }

Vector3 Quaternion::operator*(const Vector3& v) const {
  // Thanks to the snapped matrix a quarter turn moves components without error: 90 degrees about y
  // takes (0, 0, 1) to exactly (1, 0, 0).
  M3 r = Matrix(*this);
  const auto& m = r.m;
  return {static_cast<float>(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z),
          static_cast<float>(m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z),
          static_cast<float>(m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z)};
}

bool Quaternion::operator==(const Quaternion& o) const {
  // Tolerant, and true for q and -q. Since nearness does not carry over from pair to pair, do not
  // use it as a key for hashing or sorting.
  return std::fabs(static_cast<double>(Dot(*this, o))) > 1.0 - 1e-6;
}

std::string Quaternion::ToString() const {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.5f, %.5f, %.5f, %.5f)", static_cast<double>(x),
                static_cast<double>(y), static_cast<double>(z), static_cast<double>(w));
  return buf;
}

// ---------------------------------------------------------------- Color

Color Color::Lerp(const Color& a, const Color& b, float t) {
  t = Mathf::Clamp01(t);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

std::optional<Color> Color::FromHtml(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  // Only RRGGBB and RRGGBBAA are accepted, with or without one leading '#'; the three-digit short
  // form is refused.
  if (text.size() != 6 && text.size() != 8) return std::nullopt;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // Alpha starts at 255, so six digits give an opaque colour: "#FF8000" fills in 255, 128, 0 and
  // keeps 255.
  int bytes[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i < text.size() / 2; ++i) {
    int hi = hex(text[2 * i]), lo = hex(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[i] = hi * 16 + lo;
  }
  return Color(bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f);
}

std::string Color::ToHtmlRGB() const { return ToHtmlRGBA().substr(0, 6); }

std::string Color::ToHtmlRGBA() const {
  Color32 c(*this);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", c.r, c.g, c.b, c.a);
  return buf;
}

bool Color::operator==(const Color& o) const {
  // The tolerance is far below one byte step (1/255, about 0.004), so neighbouring byte colours
  // stay distinct.
  auto near = [](float p, float q) { return std::fabs(p - q) < 1e-5f; };
  return near(r, o.r) && near(g, o.g) && near(b, o.b) && near(a, o.a);
}

std::string Color::ToString() const {
  char buf[96];
  std::snprintf(buf, sizeof buf, "RGBA(%.3f, %.3f, %.3f, %.3f)", static_cast<double>(r),
                static_cast<double>(g), static_cast<double>(b), static_cast<double>(a));
  return buf;
}

Color32::Color32(const Color& c) {
  auto b = [](float v) {
    // Clamping first keeps the value inside a byte. Rounding to nearest means 0.5 becomes 127.5
    // and then 128, and colours read by FromHtml write back to the same digits.
    return static_cast<std::uint8_t>(std::lround(Mathf::Clamp01(v) * 255.0f));
  };
  r = b(c.r);
  g = b(c.g);
  // Needs this-> because the lambda b hides the member.
  this->b = b(c.b);
  a = b(c.a);
}

}  // namespace platform::engine
