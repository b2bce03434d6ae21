#pragma once

#include <vector>

#include "platform/engine/vector2.h"

namespace platform::engine {

enum class KeyCode : int {
  None = 0,
  Backspace = 8,
  Tab = 9,
  Return = 13,
  Escape = 27,
  Space = 32,
  Alpha0 = 48, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  A = 97, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Delete = 127,
  UpArrow = 273, DownArrow, RightArrow, LeftArrow,
  F1 = 282, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  LeftShift = 304,
  LeftControl = 306,
  Mouse0 = 323, Mouse1, Mouse2,
  Count = 512,
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vector2 position;
  Vector2 deltaPosition;
  TouchPhase phase = TouchPhase::Began;
};

// Input state of the current frame. The executable or a test feeds it with
// the Feed* calls; what is fed between two frames shows in the next frame
// ("down" and "up" for exactly that frame). Main thread.
class Input {
 public:
  // Pointer (mouse button or first touch). Button 0 is the primary.
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButton(int button);
  static bool GetMouseButtonUp(int button);
  static Vector2 MousePosition();

  static int TouchCount();
  static Touch GetTouch(int index);

  static bool GetKey(KeyCode key);
  static bool GetKeyDown(KeyCode key);
  static bool GetKeyUp(KeyCode key);
  static bool AnyKey();
  static bool AnyKeyDown();

  static void FeedPointer(int button, bool down);
  static void FeedPointerPosition(Vector2 position);
  static void FeedKey(KeyCode key, bool down);
  static void FeedTouches(std::vector<Touch> touches);

  // Called by the engine at the start of each frame.
  static void BeginFrame();
  static void Reset();
};

}  // namespace platform::engine
