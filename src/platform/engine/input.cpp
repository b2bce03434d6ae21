/*
 * Keeps two copies of key, pointer and touch state per engine. Feed calls write the pending copy,
 * queries read the current one, and BeginFrame moves pending to current, so answers hold steady
 * between frames. Held states carry over, while down and up edges gather until a frame takes them.
 */
#include "platform/engine/input.h"

#include <array>

#include "platform/engine/engine_local.h"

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
};

// Each engine reads its own device.
State& TheState() {
  static EngineLocal<State> state;
  return *state;
}

bool ValidKey(KeyCode k) {
  int i = static_cast<int>(k);
  return i > 0 && i < kKeys;
}

// Edges come from comparing with the pending held state, so a repeated down while held adds none.
// A press and release before one frame leaves down and up both true and held false, so a quick tap
// is still seen.
void Feed(Buttons& pending, int i, bool down) {
  TheState().fed = true;
  if (down && !pending.held[i]) pending.down[i] = true;
  if (!down && pending.held[i]) pending.up[i] = true;
  pending.held[i] = down;
}

// The copy comes before the clearing: the frame gets the edges, and pending keeps only what is
// held.
void Begin(Buttons& current, Buttons& pending) {
  current = pending;
  pending.down.fill(false);
  pending.up.fill(false);
}

}  // namespace

bool Input::GetMouseButtonDown(int b) { return b >= 0 && b < kButtons && TheState().pointer.down[b]; }
bool Input::GetMouseButton(int b) { return b >= 0 && b < kButtons && TheState().pointer.held[b]; }
bool Input::GetMouseButtonUp(int b) { return b >= 0 && b < kButtons && TheState().pointer.up[b]; }
Vector2 Input::MousePosition() { return TheState().position; }

int Input::TouchCount() { return static_cast<int>(TheState().touches.size()); }
Touch Input::GetTouch(int index) {
  if (index < 0 || index >= TouchCount()) return {};
  return TheState().touches[index];
}

bool Input::GetKey(KeyCode k) { return ValidKey(k) && TheState().keys.held[static_cast<int>(k)]; }
bool Input::GetKeyDown(KeyCode k) { return ValidKey(k) && TheState().keys.down[static_cast<int>(k)]; }
bool Input::GetKeyUp(KeyCode k) { return ValidKey(k) && TheState().keys.up[static_cast<int>(k)]; }

bool Input::AnyKey() {
  for (bool b : TheState().keys.held)
    if (b) return true;
  for (bool b : TheState().pointer.held)
    if (b) return true;
  return false;
}

bool Input::AnyKeyDown() {
  for (bool b : TheState().keys.down)
    if (b) return true;
  for (int i = 0; i < kButtons; ++i)
    if (TheState().pointer.down[i]) return true;
  return false;
}

void Input::FeedPointer(int button, bool down) {
  if (button >= 0 && button < kButtons) Feed(TheState().pointerPending, button, down);
}
void Input::FeedPointerPosition(Vector2 position) { TheState().positionPending = position; }
void Input::FeedKey(KeyCode key, bool down) {
  if (ValidKey(key)) Feed(TheState().keysPending, static_cast<int>(key), down);
}
void Input::FeedTouches(std::vector<Touch> touches) {
  TheState().touchesPending = std::move(touches);
  TheState().touchesFed = true;
}

void Input::BeginFrame() {
  // Copied ahead of the early return because feeding a position sets no flag.
  TheState().position = TheState().positionPending;
  // Most frames see no input: skip the copies then.
  if (!TheState().fed && !TheState().hasEdges && !TheState().touchesFed) return;
  // Lets the next BeginFrame past the early return even without new input, so that its copy clears
  // the edges. Otherwise a key pressed for frame 1 would still read as down in frame 2.
  TheState().hasEdges = TheState().fed;
  TheState().fed = false;
  Begin(TheState().keys, TheState().keysPending);
  Begin(TheState().pointer, TheState().pointerPending);
  if (TheState().touchesFed) {
    // This list stays current until another is fed; feeding an empty one clears it.
    TheState().touches = TheState().touchesPending;
    TheState().touchesFed = false;
  }
}

void Input::Reset() { TheState() = State{}; }

}  // namespace platform::engine
