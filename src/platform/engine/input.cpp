#include "platform/engine/input.h"

#include <array>

namespace platform::engine {
namespace {

constexpr int kKeys = static_cast<int>(KeyCode::Count);
constexpr int kButtons = 3;

struct Buttons {
  std::array<bool, kKeys> held{};
  std::array<bool, kKeys> down{};
  std::array<bool, kKeys> up{};
};

struct State {
  Buttons keys, keysPending;
  Buttons pointer, pointerPending;
  Vector2 position, positionPending;
  std::vector<Touch> touches, touchesPending;
  bool touchesFed = false;
  bool fed = false;       // anything fed since the last frame
  bool hasEdges = false;  // this frame shows a down or up
} g;

bool ValidKey(KeyCode k) {
  int i = static_cast<int>(k);
  return i > 0 && i < kKeys;
}

void Feed(Buttons& pending, int i, bool down) {
  g.fed = true;
  if (down && !pending.held[i]) pending.down[i] = true;
  if (!down && pending.held[i]) pending.up[i] = true;
  pending.held[i] = down;
}

void Begin(Buttons& current, Buttons& pending) {
  current = pending;
  pending.down.fill(false);
  pending.up.fill(false);
}

}  // namespace

bool Input::GetMouseButtonDown(int b) { return b >= 0 && b < kButtons && g.pointer.down[b]; }
bool Input::GetMouseButton(int b) { return b >= 0 && b < kButtons && g.pointer.held[b]; }
bool Input::GetMouseButtonUp(int b) { return b >= 0 && b < kButtons && g.pointer.up[b]; }
Vector2 Input::MousePosition() { return g.position; }

int Input::TouchCount() { return static_cast<int>(g.touches.size()); }
Touch Input::GetTouch(int index) {
  if (index < 0 || index >= TouchCount()) return {};
  return g.touches[index];
}

bool Input::GetKey(KeyCode k) { return ValidKey(k) && g.keys.held[static_cast<int>(k)]; }
bool Input::GetKeyDown(KeyCode k) { return ValidKey(k) && g.keys.down[static_cast<int>(k)]; }
bool Input::GetKeyUp(KeyCode k) { return ValidKey(k) && g.keys.up[static_cast<int>(k)]; }

bool Input::AnyKey() {
  for (bool b : g.keys.held)
    if (b) return true;
  for (bool b : g.pointer.held)
    if (b) return true;
  return false;
}

bool Input::AnyKeyDown() {
  for (bool b : g.keys.down)
    if (b) return true;
  for (int i = 0; i < kButtons; ++i)
    if (g.pointer.down[i]) return true;
  return false;
}

void Input::FeedPointer(int button, bool down) {
  if (button >= 0 && button < kButtons) Feed(g.pointerPending, button, down);
}
void Input::FeedPointerPosition(Vector2 position) { g.positionPending = position; }
void Input::FeedKey(KeyCode key, bool down) {
  if (ValidKey(key)) Feed(g.keysPending, static_cast<int>(key), down);
}
void Input::FeedTouches(std::vector<Touch> touches) {
  g.touchesPending = std::move(touches);
  g.touchesFed = true;
}

void Input::BeginFrame() {
  g.position = g.positionPending;
  // Most frames see no input: skip the copies then.
  if (!g.fed && !g.hasEdges && !g.touchesFed) return;
  g.hasEdges = g.fed;
  g.fed = false;
  Begin(g.keys, g.keysPending);
  Begin(g.pointer, g.pointerPending);
  if (g.touchesFed) {
    g.touches = g.touchesPending;
    g.touchesFed = false;
  }
}

void Input::Reset() { g = State{}; }

}  // namespace platform::engine
