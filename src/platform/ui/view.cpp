/*
 * Fades UI nodes in and out through four states, and finds views by category and name. Show and
 * Hide enter Showing or Hiding, run the start hook, and then finish at once or leave the finish to
 * the fade's OnComplete. Hooks may call Show or Hide again, so the state is checked again after
 * the start hook. The static View functions search the existing objects on each call, so there is
 * no list of views to keep up to date.
 */
#include "platform/ui/view.h"

#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"

namespace platform::ui {
using engine::GameObject;

std::string_view ToString(VisibilityState s) {
  switch (s) {
    case VisibilityState::Visible: return "visible";
    case VisibilityState::Hidden: return "hidden";
    case VisibilityState::Showing: return "showing";
    case VisibilityState::Hiding: return "hiding";
  }
  return "?";
}

namespace {
// A hook that throws a standard exception is logged and the transition goes on, so the node is not
// left halfway.
void Run(const std::function<void()>& f, const char* what) {
  if (!f) return;
  try {
    f();
  } catch (const std::exception& ex) {
    engine::Log::Error(std::string("UI ") + what + " hook failed: " + ex.what());
  }
}
}  // namespace

CanvasGroup* UiAnimatedElement::Group() {
  GameObject* go = GetGameObject();
  CanvasGroup* g = go->GetComponent<CanvasGroup>();
  return g ? g : go->AddComponent<CanvasGroup>();
}

// The hooks and the running fade are not copied.
void UiAnimatedElement::CopyTo(UiAnimatedElement& c) const {
  c.showDuration = showDuration;
  c.hideDuration = hideDuration;
  c.state_ = state_;
}

void UiAnimatedElement::SetStateSilently(VisibilityState state) {
  // Kill without complete drops the old fade's OnComplete, so no finish hook runs later and
  // overrides the new state.
  tween_.Kill();
  state_ = state;
  CanvasGroup* g = Group();
  bool shown = state == VisibilityState::Visible;
  g->alpha = shown ? 1.0f : 0.0f;
  g->interactable = shown;
  g->blocksRaycasts = shown;
}

void UiAnimatedElement::Show(bool instant) {
  // A repeated call changes nothing, and an instant Show does not shorten a fade-in already under
  // way.
  if (state_ == VisibilityState::Visible || state_ == VisibilityState::Showing) return;
  tween_.Kill();
  GameObject* go = GetGameObject();
  // A view's object may have been switched off by AfterHideFinished.
  if (!go->ActiveSelf()) go->SetActive(true);
  state_ = VisibilityState::Showing;
  CanvasGroup* g = Group();
  // During the fade-in the group already blocks raycasts, but it becomes interactable only in
  // FinishShow.
  g->blocksRaycasts = true;
  g->interactable = false;
  Run(OnShowStarted, "show-started");
  // The hook may have called Hide; going on would start a fade against it.
  if (state_ != VisibilityState::Showing) return;
  if (instant || showDuration <= 0.0f) {
    FinishShow();
    return;
  }
  // The callback holds a weak reference instead of this, so it does nothing once the element is
  // gone. The fade starts from the current alpha: a Hide reversed at 0.6 goes from 0.6 to 1 over
  // the full showDuration.
  engine::WeakRef<UiAnimatedElement> self(this);
  tween_ = DOFade(g, 1.0f, showDuration).SetUpdate(true).SetEase(Ease::Linear).SetTarget(this).OnComplete([self] {
    if (auto* s = self.Get()) s->FinishShow();
  });
}

void UiAnimatedElement::FinishShow() {
  state_ = VisibilityState::Visible;
  CanvasGroup* g = Group();
  // The final values are set outright because an instant show has run no fade.
  g->alpha = 1.0f;
  g->interactable = true;
  g->blocksRaycasts = true;
  Run(OnShowFinished, "show-finished");
  AfterShowFinished();
}

void UiAnimatedElement::Hide(bool instant) {
  if (state_ == VisibilityState::Hidden) {
    HideWhileHidden();
    return;
  }
  // An instant Hide may cut a running fade-out short; wasHiding then keeps the start hook from
  // running a second time.
  if (state_ == VisibilityState::Hiding && !instant) return;
  tween_.Kill();
  bool wasHiding = state_ == VisibilityState::Hiding;
  state_ = VisibilityState::Hiding;
  CanvasGroup* g = Group();
  g->interactable = false;
  g->blocksRaycasts = false;
  if (!wasHiding) Run(OnHideStarted, "hide-started");
  if (state_ != VisibilityState::Hiding) return;
  // A node that is not active in the hierarchy is not on screen, so it skips the fade and finishes
  // at once.
  if (instant || hideDuration <= 0.0f || !GetGameObject()->ActiveInHierarchy()) {
    FinishHide();
    return;
  }
  engine::WeakRef<UiAnimatedElement> self(this);
  tween_ = DOFade(g, 0.0f, hideDuration).SetUpdate(true).SetEase(Ease::Linear).SetTarget(this).OnComplete([self] {
    if (auto* s = self.Get()) s->FinishHide();
  });
}

// The state changes before the hook, so the hook already sees Hidden.
void UiAnimatedElement::FinishHide() {
  state_ = VisibilityState::Hidden;
  Group()->alpha = 0.0f;
  Run(OnHideFinished, "hide-finished");
  AfterHideFinished();
}

void UiAnimatedElement::DescribeState(std::string& out) const {
  out += " state=";
  out += ui::ToString(state_);
}

// ---- View

View* View::Create(GameObject* go, std::string category, std::string name, bool startHidden) {
  if (!go) return nullptr;
  EnsureRect(go);
  View* v = go->GetComponent<View>();
  if (!v) v = go->AddComponent<View>();
  v->ViewCategory = std::move(category);
  v->ViewName = std::move(name);
  // With startHidden false, a view that was already on the object keeps its current state.
  if (startHidden) v->StartHidden();
  return v;
}

void View::StartHidden() {
  // The group is set first, so the node is transparent and without input even where the object
  // stays active.
  SetStateSilently(VisibilityState::Hidden);
  if (disableGameObjectWhenHidden) GetGameObject()->SetActive(false);
}

std::vector<View*> View::GetViews(std::string_view category, std::string_view name) {
  std::vector<View*> out;
  // The search includes inactive objects, since a hidden view has usually switched its own off;
  // assets are left out.
  for (View* v : engine::Object::FindObjectsOfType<View>(true))
    if (v->ViewCategory == category && v->ViewName == name && !v->GetGameObject()->IsAsset()) out.push_back(v);
  return out;
}

View* View::FindView(std::string_view category, std::string_view name) {
  auto all = GetViews(category, name);
  return all.empty() ? nullptr : all.front();
}

void View::ShowView(std::string_view category, std::string_view name, bool instant) {
  auto all = GetViews(category, name);
  // A missing view is worth a warning when showing; HideView passes over it silently.
  if (all.empty()) engine::Log::Warning("No view '" + std::string(name) + "' in category '" + std::string(category) + "'");
  for (View* v : all) v->Show(instant);
}

void View::HideView(std::string_view category, std::string_view name, bool instant) {
  for (View* v : GetViews(category, name)) v->Hide(instant);
}

bool View::IsViewVisible(std::string_view category, std::string_view name) {
  View* v = FindView(category, name);
  return v && v->IsShownOrShowing();
}

void View::ReactToGameEvent(const std::string& name) {
  for (View* v : engine::Object::FindObjectsOfType<View>(true)) {
    if (v->GetGameObject()->IsAsset()) continue;
    // The hooks run by Hide may destroy the view, so the show list is read through the weak
    // reference. A name in both lists hides first and then shows, so the view ends up on its way
    // in.
    engine::WeakRef<View> w(v);
    if (std::find(v->HideOnGameEvents.begin(), v->HideOnGameEvents.end(), name) != v->HideOnGameEvents.end())
      v->Hide();
    if (w && std::find(w->ShowOnGameEvents.begin(), w->ShowOnGameEvents.end(), name) != w->ShowOnGameEvents.end())
      w->Show();
  }
}

void View::AfterHideFinished() {
  if (disableGameObjectWhenHidden) GetGameObject()->SetActive(false);
}

void View::DescribeState(std::string& out) const {
  out += " view=" + ViewCategory + "/" + ViewName;
  UiAnimatedElement::DescribeState(out);
}

// The object flag and the event lists are copied along with the names, so the clone reacts to the
// same events.
std::unique_ptr<engine::Component> View::Clone() const {
  auto c = std::make_unique<View>();
  CopyTo(*c);
  c->ViewCategory = ViewCategory;
  c->ViewName = ViewName;
  c->disableGameObjectWhenHidden = disableGameObjectWhenHidden;
  c->ShowOnGameEvents = ShowOnGameEvents;
  c->HideOnGameEvents = HideOnGameEvents;
  return c;
}

}  // namespace platform::ui
