/*
 * Turns SDL events into engine input: Poll drains the queue, and Handle feeds keys, pointer
 * positions and presses to Input or calls the quit and fullscreen actions. The mouse, one finger
 * and the tap keys share pointer 0. finger_ holds the finger being followed, negative when there
 * is none, and heldTapKeys_ counts the tap keys held down.
 */
#include "platform/input/sdl_input.h"

#include <SDL.h>

#include "platform/engine/input.h"

namespace platform::input {

using engine::Input;
using engine::KeyCode;

namespace {

KeyCode KeyOf(SDL_Keycode k) {
  // Relies on both enums listing letters, digits and F1 to F12 in unbroken runs: SDLK_c is 2 past
  // SDLK_a, so it maps to KeyCode::A + 2.
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (k - SDLK_F1));
  switch (k) {
    case SDLK_SPACE: return KeyCode::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KeyCode::Return;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: return KeyCode::Escape;
    case SDLK_BACKSPACE: return KeyCode::Backspace;
    case SDLK_TAB: return KeyCode::Tab;
    case SDLK_DELETE: return KeyCode::Delete;
    case SDLK_UP: return KeyCode::UpArrow;
    case SDLK_DOWN: return KeyCode::DownArrow;
    case SDLK_LEFT: return KeyCode::LeftArrow;
    case SDLK_RIGHT: return KeyCode::RightArrow;
    case SDLK_LSHIFT: return KeyCode::LeftShift;
    case SDLK_LCTRL: return KeyCode::LeftControl;
    default: return KeyCode::None;
  }
}

bool IsTapKey(SDL_Keycode k) { return k == SDLK_SPACE || k == SDLK_RETURN || k == SDLK_KP_ENTER; }

}  // namespace

void SdlInput::Poll(const PointerMapping& mapping) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) Handle(e, mapping);
}

void SdlInput::Pointer(float x, float y, const PointerMapping& mapping) {
  Input::FeedPointerPosition(mapping.scaler.WindowToCanvas({x, y}));
}

void SdlInput::Handle(const SDL_Event& e, const PointerMapping& mapping) {
  const float ppp = mapping.pixelsPerPoint;
  switch (e.type) {
    case SDL_QUIT:
      // SDL can send both this and a window close when the last window closes, so quit may be
      // called twice.
      if (actions_.quit) actions_.quit();
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE && actions_.quit) actions_.quit();
      break;
    case SDL_MOUSEMOTION:
      // SDL also makes mouse events from touches; the finger cases handle those already.
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      Pointer(static_cast<float>(e.motion.x) * ppp, static_cast<float>(e.motion.y) * ppp, mapping);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      // The position goes in before the press, so the press lands where the button went down. At 2
      // pixels per point, x = 100 becomes 200.
      Pointer(static_cast<float>(e.button.x) * ppp, static_cast<float>(e.button.y) * ppp, mapping);
      Input::FeedPointer(0, e.type == SDL_MOUSEBUTTONDOWN);
      break;
    case SDL_FINGERDOWN:
      // A second finger is ignored until the first lifts.
      if (finger_ >= 0) break;
      finger_ = e.tfinger.fingerId;
      // Finger coordinates run from 0 to 1 across the window: 0.25 of a width of 1200 is 300.
      Pointer(e.tfinger.x * static_cast<float>(mapping.windowWidth), e.tfinger.y * static_cast<float>(mapping.windowHeight),
              mapping);
      Input::FeedPointer(0, true);
      break;
    case SDL_FINGERMOTION:
      if (e.tfinger.fingerId != finger_) break;
      Pointer(e.tfinger.x * static_cast<float>(mapping.windowWidth), e.tfinger.y * static_cast<float>(mapping.windowHeight),
              mapping);
      break;
    case SDL_FINGERUP:
      if (e.tfinger.fingerId != finger_) break;
      finger_ = -1;
      Pointer(e.tfinger.x * static_cast<float>(mapping.windowWidth), e.tfinger.y * static_cast<float>(mapping.windowHeight),
              mapping);
      Input::FeedPointer(0, false);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const bool down = e.type == SDL_KEYDOWN;
      const SDL_Keycode k = e.key.keysym.sym;
      if (down && k == SDLK_F11 && !e.key.repeat) {
        if (actions_.toggleFullscreen) actions_.toggleFullscreen();
        break;
      }
      // Repeats have no key-up of their own and would inflate heldTapKeys_.
      if (e.key.repeat) break;
      if (const KeyCode key = KeyOf(k); key != KeyCode::None) Input::FeedKey(key, down);
      // A tap key presses the pointer where it is, as a finger would.
      if (IsTapKey(k)) {
        const int before = heldTapKeys_;
        heldTapKeys_ += down ? 1 : -1;
        // A key-up without its key-down mustn't push the count below 0.
        if (heldTapKeys_ < 0) heldTapKeys_ = 0;
        // Only the first key down and the last key up reach the pointer: Space down presses,
        // Return down and Space up do nothing, Return up releases.
        if (before == 0 && heldTapKeys_ > 0) Input::FeedPointer(0, true);
        if (before > 0 && heldTapKeys_ == 0) Input::FeedPointer(0, false);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace platform::input
