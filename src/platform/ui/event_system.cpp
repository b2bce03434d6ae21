/*
 * Finds what lies under the pointer and turns mouse button 0 into press, drag, release and click
 * events. Hit graphics are filtered, then sorted by drawing order, and the topmost object is where
 * the search for a handler starts, going up through its parents. The pointer state lives in the UI
 * system between frames, so Process must run once a frame to see each button change and measure
 * movement.
 */
#include "platform/ui/event_system.h"

#include <algorithm>

#include "platform/engine/input.h"
#include "platform/engine/transform.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/ui_system.h"

namespace platform::ui {

using engine::GameObject;
using engine::Vector2;

namespace {

float g_dragThreshold = 10.0f;

// Drawing order key: the sorting canvas's order, then the path of sibling
// indices from the root (roots by creation).
struct OrderKey {
  int sorting = 0;
  std::vector<std::uint64_t> path;
  bool operator<(const OrderKey& o) const {
    if (sorting != o.sorting) return sorting < o.sorting;
    // Paths compare element by element and a prefix is smaller, so a parent lies below its
    // children: {7} < {7, 0} < {7, 1}.
    return path < o.path;
  }
};

OrderKey KeyOf(const GameObject* go) {
  OrderKey k;
  // Without a canvas the order stays 0.
  if (Canvas* c = Canvas::SortingCanvasOf(go)) k.sorting = c->sortingOrder;
  std::vector<std::uint64_t> rev;
  const engine::Transform* t = go->GetTransform();
  // Indices are gathered from the leaf up and end with the root's instance ID, then reversed so
  // that comparison starts at the root.
  for (; t->Parent(); t = t->Parent()) rev.push_back(static_cast<std::uint64_t>(t->GetSiblingIndex()));
  rev.push_back(t->GetGameObject()->GetInstanceID());
  k.path.assign(rev.rbegin(), rev.rend());
  return k;
}

bool InsideMasks(const GameObject* go, Vector2 p) {
  // The object's own mask counts too. A mask without a RectTransform clips nothing.
  for (const engine::Transform* t = go->GetTransform(); t; t = t->Parent()) {
    GameObject* g = t->GetGameObject();
    if (auto* m = g->GetComponent<RectMask2D>(); m && m->Enabled()) {
      auto* r = g->GetComponent<RectTransform>();
      if (r && !r->ContainsWorldPoint(p)) return false;
    }
  }
  return true;
}

detail::UiSystem* Sys() { return detail::UiSystem::Get(); }

// Calls the nearest handler of kind H and returns the object that owns it, or nullptr when none
// was found and nothing was called.
template <class H, class F>
GameObject* Send(GameObject* start, F&& f) {
  GameObject* owner = nullptr;
  if (H* h = EventSystem::FindHandler<H>(start, &owner)) f(*h);
  return owner;
}

}  // namespace

std::vector<RaycastHit> EventSystem::RaycastAll(Vector2 p) {
  std::vector<std::pair<OrderKey, RaycastHit>> hits;
  for (Graphic* g : engine::Object::FindObjectsOfType<Graphic>()) {
    if (!g->raycastTarget || !g->IsActiveAndEnabled()) continue;
    GameObject* go = g->GetGameObject();
    RectTransform* r = go->GetComponent<RectTransform>();
    if (!r || !r->ContainsWorldPoint(p)) continue;
    if (!CanvasGroup::AllowsRaycasts(go) || !InsideMasks(go, p)) continue;
    hits.push_back({KeyOf(go), RaycastHit{go, g}});
  }
  // The swapped operands sort topmost first. Graphics on one object have equal keys and keep the
  // order in which they were found.
  std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return b.first < a.first; });
  std::vector<RaycastHit> out;
  out.reserve(hits.size());
  for (auto& h : hits) out.push_back(h.second);
  return out;
}

GameObject* EventSystem::RaycastTop(Vector2 p) {
  auto hits = RaycastAll(p);
  return hits.empty() ? nullptr : hits.front().gameObject;
}

bool EventSystem::IsPointerOverGameObject() { return RaycastTop(engine::Input::MousePosition()) != nullptr; }

bool EventSystem::IsPointerOverUiLayer() {
  // Looks through the whole list, so a UI-layer object beneath another hit still counts.
  for (const RaycastHit& h : RaycastAll(engine::Input::MousePosition()))
    if (h.gameObject->Layer() == kUiLayer) return true;
  return false;
}

float EventSystem::DragThreshold() { return g_dragThreshold; }
void EventSystem::SetDragThreshold(float px) { g_dragThreshold = px; }

void EventSystem::ResetPointer() {
  // Peek may yield nothing to reset. No release or end-drag event is sent for a press dropped this
  // way.
  if (auto* s = detail::UiSystem::Peek()) {
    s->pointer = PointerEventData{};
    s->pressed = false;
    s->hasLastPosition = false;
  }
}

void EventSystem::Process() {
  detail::UiSystem* s = Sys();
  if (!s) return;
  PointerEventData& e = s->pointer;
  Vector2 pos = engine::Input::MousePosition();
  // Without an earlier position the delta is zero, not a jump from the origin.
  e.delta = s->hasLastPosition ? pos - s->lastPosition : Vector2{};
  e.position = pos;
  s->lastPosition = pos;
  s->hasLastPosition = true;

  if (engine::Input::GetMouseButtonDown(0)) {
    GameObject* hit = RaycastTop(pos);
    // Clears what the previous press left, including the delta, so the frame of the press sends no
    // OnDrag.
    e = PointerEventData{};
    e.position = pos;
    e.pressPosition = pos;
    e.pointerCurrentRaycast = engine::WeakRef<GameObject>(hit);
    e.eligibleForClick = true;
    s->pressed = true;
    GameObject* press = Send<IPointerDownHandler>(hit, [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
    // Nobody took the press, so the click handler's owner is remembered without being called. This
    // is how a Button, which handles only clicks, gets its click on release.
    if (!press) {
      GameObject* owner = nullptr;
      FindHandler<IPointerClickHandler>(hit, &owner);
      press = owner;
    }
    e.pointerPress = engine::WeakRef<GameObject>(press);
    GameObject* dragOwner = nullptr;
    FindHandler<IDragHandler>(hit, &dragOwner);
    e.pointerDrag = engine::WeakRef<GameObject>(dragOwner);
    // Sent at once, before it is known whether the press becomes a drag.
    if (dragOwner)
      Send<IInitializePotentialDragHandler>(dragOwner, [&](IInitializePotentialDragHandler& h) {
        h.OnInitializePotentialDrag(e);
      });
  }

  if (s->pressed) {
    GameObject* drag = e.pointerDrag.Get();
    // Measured from where the press began, not per frame: at a threshold of 10, steps of 6 and
    // then 5 in one direction start the drag on the second. Exactly 10 is enough.
    if (drag && !e.dragging && (pos - e.pressPosition).Magnitude() >= g_dragThreshold) {
      // The handler still sees `dragging` false, as the flag is set after the call.
      Send<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(e); });
      e.dragging = true;
      // A drag taken by another object than the pressed one cancels the press.
      if (GameObject* press = e.pointerPress.Get(); press && press != drag) {
        // Clearing the press after this keeps the release below from sending a second pointer-up.
        Send<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
        e.eligibleForClick = false;
        e.pointerPress.Reset();
      }
    }
    // The frame that starts a drag also delivers its movement, so OnBeginDrag is followed directly
    // by OnDrag. A pointer at rest sends nothing.
    if (drag && e.dragging && (e.delta.x != 0.0f || e.delta.y != 0.0f))
      Send<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(e); });
  }

  // Comes after the press block, so a press and release within one frame still make a click. A
  // release with no press on record is ignored.
  if (engine::Input::GetMouseButtonUp(0) && s->pressed) {
    GameObject* hit = RaycastTop(pos);
    e.pointerCurrentRaycast = engine::WeakRef<GameObject>(hit);
    if (GameObject* press = e.pointerPress.Get()) {
      Send<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
      GameObject* clickOwner = nullptr;
      FindHandler<IPointerClickHandler>(hit, &clickOwner);
      // The click needs the release to lead up to the pressed object. Pressing a button's label
      // and releasing on its background counts; sliding off to another button does not.
      if (e.eligibleForClick && clickOwner == press)
        Send<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(e); });
    }
    // Read again here because the handlers above may have destroyed the object. The drag ends
    // after pointer-up and click.
    if (GameObject* drag = e.pointerDrag.Get(); drag && e.dragging)
      Send<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(e); });
    // Cleared last, so the handlers above could still read the press and drag from the event.
    e.dragging = false;
    e.eligibleForClick = false;
    e.pointerPress.Reset();
    e.pointerDrag.Reset();
    s->pressed = false;
  }
}

}  // namespace platform::ui
