#pragma once

#include <cstdint>
#include <functional>

#include "platform/render/canvas_scaler.h"

union SDL_Event;

namespace platform::input {

// What the window itself does with some keys and events.
struct WindowActions {
  // The window was closed (or the system asked the game to quit).
  std::function<void()> quit;
  // F11.
  std::function<void()> toggleFullscreen;
};

// Where the window stands this frame: how its pixels map to the UI's units.
struct PointerMapping {
  render::CanvasScaler scaler{{1080.0f, 1920.0f}, 1080, 1920};
  int windowWidth = 1080;   // drawable pixels
  int windowHeight = 1920;
  float pixelsPerPoint = 1.0f;
};

// SDL's events as the engine's input, which the UI's event system and the
// race read: the left button and the first finger are pointer 0 (press,
// release, position in the UI's units), Space and Enter tap where the
// pointer is, Escape is the back key, F11 toggles full screen.
class SdlInput {
 public:
  explicit SdlInput(WindowActions actions = {}) : actions_(std::move(actions)) {}

  // Takes every waiting event.
  void Poll(const PointerMapping& mapping);
  void Handle(const SDL_Event& event, const PointerMapping& mapping);

 private:
  void Pointer(float windowPixelX, float windowPixelY, const PointerMapping& mapping);

  WindowActions actions_;
  std::int64_t finger_ = -1;  // the finger that is the pointer, -1 none
  int heldTapKeys_ = 0;
};

}  // namespace platform::input
