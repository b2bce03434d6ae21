/*
 * Answers what a node inherits from its ancestors by walking up the transform parents: which
 * canvas sorts it, how faded it is, and whether it takes input. Nothing is cached, so a changed
 * flag or parent counts at the next query. The screen size is one shared value that sizes new root
 * canvases.
 */
#include "platform/ui/canvas.h"

#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"

namespace platform::ui {
namespace {
engine::Vector2 g_screen{1080.0f, 1920.0f};

// Visits enabled groups from the object itself upwards. A null object visits none, leaving callers
// their starting value: alpha 1, or true.
template <class F>
void ForGroups(const engine::GameObject* go, F&& f) {
  for (const engine::Transform* t = go ? go->GetTransform() : nullptr; t; t = t->Parent())
    for (CanvasGroup* g : t->GetGameObject()->GetComponents<CanvasGroup>())
      if (g->Enabled()) f(*g);
}
}  // namespace

engine::Vector2 Screen::Size() { return g_screen; }
void Screen::SetSize(engine::Vector2 size) { g_screen = size; }

bool Canvas::IsRootCanvas() const {
  // Starts at the parent, so the canvas does not find itself. A disabled canvas above still
  // counts.
  for (const engine::Transform* t = GetTransform() ? GetTransform()->Parent() : nullptr; t; t = t->Parent())
    if (t->GetGameObject()->GetComponent<Canvas>()) return false;
  return true;
}

Canvas* Canvas::SortingCanvasOf(const engine::GameObject* go) {
  Canvas* found = nullptr;
  for (const engine::Transform* t = go ? go->GetTransform() : nullptr; t; t = t->Parent()) {
    if (auto* c = t->GetGameObject()->GetComponent<Canvas>()) {
      if (c->overrideSorting && c->Enabled()) return c;
      // Overwritten at each canvas on the way up, so without an override the outermost wins. A
      // plain canvas nested in a root of order 3 sorts by 3; with an enabled override, by its own
      // order.
      found = c;
    }
  }
  return found;
}

Canvas* Canvas::CreateRoot(std::string name, int order) {
  engine::GameObject* go = CreateNode(std::move(name), nullptr, Screen::Size());
  if (!go) return nullptr;
  auto* rect = go->GetComponent<RectTransform>();
  // Half the size: (540, 960) on a 1080 by 1920 screen.
  rect->SetAnchoredPosition(Screen::Size() * 0.5f);
  auto* c = go->AddComponent<Canvas>();
  c->sortingOrder = order;
  return c;
}

std::unique_ptr<engine::Component> Canvas::Clone() const {
  auto c = std::make_unique<Canvas>();
  c->sortingOrder = sortingOrder;
  c->overrideSorting = overrideSorting;
  return c;
}

float CanvasGroup::EffectiveAlpha(const engine::GameObject* go) {
  float a = 1.0f;
  // Alphas multiply: 0.5 inside 0.5 gives 0.25.
  ForGroups(go, [&](CanvasGroup& g) { a *= g.alpha; });
  return a;
}

bool CanvasGroup::AllowsInteraction(const engine::GameObject* go) {
  bool ok = true;
  // One group that says no settles it; a group nearer the object cannot switch interaction back
  // on.
  ForGroups(go, [&](CanvasGroup& g) { ok = ok && g.interactable; });
  return ok;
}

bool CanvasGroup::AllowsRaycasts(const engine::GameObject* go) {
  bool ok = true;
  ForGroups(go, [&](CanvasGroup& g) { ok = ok && g.blocksRaycasts; });
  return ok;
}

std::unique_ptr<engine::Component> CanvasGroup::Clone() const {
  auto c = std::make_unique<CanvasGroup>();
  c->alpha = alpha;
  c->interactable = interactable;
  c->blocksRaycasts = blocksRaycasts;
  return c;
}

}  // namespace platform::ui
