#pragma once

#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/vector2.h"

namespace platform::ui {

class Graphic;

// One pointer's state, passed to the handlers below.
struct PointerEventData {
  engine::Vector2 position;       // screen units, from the lower left
  engine::Vector2 delta;          // movement since the last frame
  engine::Vector2 pressPosition;  // where the press began
  int button = 0;
  bool dragging = false;
  bool eligibleForClick = false;
  bool useDragThreshold = true;
  engine::WeakRef<engine::GameObject> pointerCurrentRaycast;  // topmost hit now
  engine::WeakRef<engine::GameObject> pointerPress;           // receiver of down/up/click
  engine::WeakRef<engine::GameObject> pointerDrag;            // receiver of the drag family
};

// Handlers a component implements to receive pointer events. An event goes
// to the first object, from the hit one up through its parents, that has a
// handler of its kind (a tap on a button's label reaches the button).
struct IPointerDownHandler {
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& e) = 0;
};
struct IPointerUpHandler {
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& e) = 0;
};
struct IPointerClickHandler {
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& e) = 0;
};
struct IInitializePotentialDragHandler {
  virtual ~IInitializePotentialDragHandler() = default;
  virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
struct IBeginDragHandler {
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& e) = 0;
};
struct IDragHandler {
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& e) = 0;
};
struct IEndDragHandler {
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& e) = 0;
};

struct RaycastHit {
  engine::GameObject* gameObject = nullptr;
  Graphic* graphic = nullptr;
};

// The pointer input of the UI, fed by the engine's input (mouse button 0 and
// the pointer position) once a frame before the updates, and the hit test
// over the tree. Main thread.
class EventSystem {
 public:
  // Graphics that take a hit at the screen point, topmost first. A graphic
  // takes hits when it is active and enabled, a raycast target, inside every
  // RectMask2D above it and under no canvas group that blocks no raycasts.
  static std::vector<RaycastHit> RaycastAll(engine::Vector2 screenPoint);
  // The topmost hit object; nullptr when none.
  static engine::GameObject* RaycastTop(engine::Vector2 screenPoint);
  // Whether a UI graphic is under the current pointer position.
  static bool IsPointerOverGameObject();
  // Whether an object on the UI layer is among the hits at the current
  // pointer position.
  static bool IsPointerOverUiLayer();

  // Pixels the pointer must move before a press turns into a drag.
  static float DragThreshold();
  static void SetDragThreshold(float pixels);

  // The first object from `start` up that has a component implementing H.
  template <class H>
  static H* FindHandler(engine::GameObject* start, engine::GameObject** owner = nullptr);

  // Reads the engine's input for this frame and sends the pointer events.
  // The UI system calls it once a frame; exposed for tools.
  static void Process();
  // Forgets the pointer's press and drag (engine change, tests).
  static void ResetPointer();
};

template <class H>
H* EventSystem::FindHandler(engine::GameObject* start, engine::GameObject** owner) {
  for (engine::Transform* t = start ? start->GetTransform() : nullptr; t; t = t->Parent()) {
    engine::GameObject* go = t->GetGameObject();
    for (engine::Component* c : go->Components()) {
      if (!c->IsActiveAndEnabled()) continue;
      if (auto* h = dynamic_cast<H*>(c)) {
        if (owner) *owner = go;
        return h;
      }
    }
  }
  return nullptr;
}

}  // namespace platform::ui
