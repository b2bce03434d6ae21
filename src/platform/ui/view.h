#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/ui/tween.h"
#include "platform/ui/ui_element.h"

namespace platform::ui {

class CanvasGroup;

enum class VisibilityState { Visible, Hidden, Showing, Hiding };

std::string_view ToString(VisibilityState state);

// Shared show/hide behaviour of views and popups. An animated show or hide
// fades the node's canvas group over its duration (in unscaled time, so
// menus animate while the game is paused) and then reports finished; an
// instant one finishes at once. While hiding, the node takes no input. Each
// hook holds one action; assigning replaces it.
class UiAnimatedElement : public engine::Component, public UiElement {
 public:
  float showDuration = 0.25f;
  float hideDuration = 0.25f;

  std::function<void()> OnShowStarted;
  std::function<void()> OnShowFinished;
  std::function<void()> OnHideStarted;
  std::function<void()> OnHideFinished;

  void Show(bool instant = false);
  void Hide(bool instant = false);
  VisibilityState Visibility() const { return state_; }
  bool IsVisible() const { return state_ == VisibilityState::Visible; }
  bool IsShowing() const { return state_ == VisibilityState::Showing; }
  bool IsHiding() const { return state_ == VisibilityState::Hiding; }
  bool IsHidden() const { return state_ == VisibilityState::Hidden; }
  // Visible or on its way there.
  bool IsShownOrShowing() const { return state_ == VisibilityState::Visible || state_ == VisibilityState::Showing; }

  void DescribeState(std::string& out) const override;

 protected:
  // Sets the state without animation and without hooks (scene set-up).
  void SetStateSilently(VisibilityState state);
  virtual void AfterShowFinished() {}
  virtual void AfterHideFinished() {}
  virtual void HideWhileHidden() {}
  CanvasGroup* Group();
  void CopyTo(UiAnimatedElement& c) const;

  VisibilityState state_ = VisibilityState::Visible;

 private:
  void FinishShow();
  void FinishHide();
  Tween tween_;
};

// A screen part addressed by category and name ("Vireka", "MainBottom").
// Hidden views deactivate their object (unless told otherwise), so nothing
// under them runs or takes hits. A view shows or hides itself when a UI
// game event of its show or hide list is sent.
//   View::ShowView("Vireka", "Lobby");
//   auto* top = View::FindComponent<UiMatchMakingTop>("Vireka", "MatchMakingTop");
class View : public UiAnimatedElement {
 public:
  std::string ViewCategory = "General";
  std::string ViewName;
  bool disableGameObjectWhenHidden = true;
  std::vector<std::string> ShowOnGameEvents;
  std::vector<std::string> HideOnGameEvents;

  // Makes `go` a view (or returns the one it has).
  static View* Create(engine::GameObject* go, std::string category, std::string name, bool startHidden = false);

  // Views of the category and name, active or not, in creation order.
  static std::vector<View*> GetViews(std::string_view category, std::string_view name);
  // The first of them; nullptr when none.
  static View* FindView(std::string_view category, std::string_view name);
  template <class T>
  static T* FindComponent(std::string_view category, std::string_view name);
  // Show or hide every view of the category and name.
  static void ShowView(std::string_view category, std::string_view name, bool instant = false);
  static void HideView(std::string_view category, std::string_view name, bool instant = false);
  static bool IsViewVisible(std::string_view category, std::string_view name);

  // Called by GameEvents::Send.
  static void ReactToGameEvent(const std::string& name);
  // Starts hidden (instantly, no hooks).
  void StartHidden();

  const char* Kind() const override { return "View"; }
  void DescribeState(std::string& out) const override;

 protected:
  void AfterHideFinished() override;
  std::unique_ptr<engine::Component> Clone() const override;
};

template <class T>
T* View::FindComponent(std::string_view category, std::string_view name) {
  View* v = FindView(category, name);
  return v ? v->GetGameObject()->GetComponent<T>() : nullptr;
}

}  // namespace platform::ui
