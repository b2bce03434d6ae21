/*
 * Keeps one xorshift state for the whole process and derives floats, integers, points and
 * rotations from it. The draws all end in Next(), which advances that shared state, so a result
 * depends on how many draws came before it. GetState and SetState let a caller save the position
 * and replay the same sequence.
 */
#include "platform/engine/random.h"

#include <cmath>

namespace platform::engine {
namespace {

Random::State g_state = [] {
  Random::State s{};
  std::uint32_t seed = 0x12345678u;
  s.s[0] = seed;
  for (int i = 1; i < 4; ++i) s.s[i] = 1812433253u * s.s[i - 1] + 1u;
  return s;
}();

}  // namespace

void Random::InitState(std::uint32_t seed) {
  g_state.s[0] = seed;
  for (int i = 1; i < 4; ++i) g_state.s[i] = 1812433253u * g_state.s[i - 1] + 1u;
  // Xorshift maps an all-zero state to itself, so at least one word has to be nonzero.
  if ((g_state.s[0] | g_state.s[1] | g_state.s[2] | g_state.s[3]) == 0) g_state.s[0] = 1;
}

Random::State Random::GetState() { return g_state; }
void Random::SetState(const State& state) { g_state = state; }

std::uint32_t Random::Next() {
  // xorshift128
  std::uint32_t t = g_state.s[0] ^ (g_state.s[0] << 11);
  g_state.s[0] = g_state.s[1];
  g_state.s[1] = g_state.s[2];
  g_state.s[2] = g_state.s[3];
  g_state.s[3] = g_state.s[3] ^ (g_state.s[3] >> 19) ^ t ^ (t >> 8);
  return g_state.s[3];
}

// The low 23 bits fit a float exactly; 0x7FFFFF / 8388607 gives exactly 1.
float Random::Value() { return static_cast<float>(Next() & 0x7FFFFFu) / 8388607.0f; }

float Random::Range(float min, float max) {
  float t = Value();
  float v = min + (max - min) * t;
  // Keep both ends reachable and never pass them through rounding.
  if (t == 1.0f) return max;
  // Rounding can push v just past an end, so clamp it; the second form serves a reversed range.
  if (min <= max) return v < min ? min : (v > max ? max : v);
  return v > min ? min : (v < max ? max : v);
}

int Random::Range(int min, int maxExclusive) {
  if (maxExclusive <= min) return min;
  // The 64-bit span avoids int overflow. For Range(-2, 3) the span is 5, and a draw of 13 gives -2
  // + 3 = 1.
  std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - min);
  return static_cast<int>(min + static_cast<std::int64_t>(Next() % span));
}

Vector3 Random::InsideUnitSphere() {
  for (;;) {
    // Points in the cube but outside the sphere are redrawn, so the number of draws varies.
    Vector3 v(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
    if (v.SqrMagnitude() <= 1.0f) return v;
  }
}

Vector3 Random::OnUnitSphere() {
  for (;;) {
    Vector3 v = InsideUnitSphere();
    float m = v.Magnitude();
    // Redraw points near the centre, where dividing by a tiny length would be inaccurate or divide
    // by zero.
    if (m > 1e-4f) return v / m;
  }
}

Vector2 Random::InsideUnitCircle() {
  for (;;) {
    Vector2 v(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
    if (v.SqrMagnitude() <= 1.0f) return v;
  }
}

Quaternion Random::Rotation() {
  return Quaternion::Euler(Range(0.0f, 360.0f), Range(0.0f, 360.0f), Range(0.0f, 360.0f));
}

}  // namespace platform::engine
