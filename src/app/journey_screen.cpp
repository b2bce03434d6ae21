// The journey's frames and its finger on the screen.

#include <string>
#include <vector>

#include "app/journey_state.h"
#include "app/screen_lookup.h"
#include "platform/engine/input.h"
#include "platform/engine/time.h"
#include "platform/net/net_activity.h"
#include "platform/ui/button.h"
#include "platform/ui/event_system.h"
#include "platform/ui/popup.h"
#include "platform/ui/rect_transform.h"
#include "ui/popups/popup_open_chest_common.h"
#include "ui/popups/popup_open_chest_variants.h"

namespace app {

namespace en = platform::engine;

double Journey::State::Now() const { return en::Time::RealtimeSinceStartupAsDouble(); }

bool Journey::State::Interrupted() {
  if (!interruptedNow && options.interrupted && options.interrupted()) interruptedNow = true;
  return interruptedNow;
}

void Journey::State::Idle() {
  en::Input::FeedPointerPosition({-10000.0f, -10000.0f});
  en::Input::FeedPointer(0, false);
}

bool Journey::State::Frame() {
  if (Interrupted()) return false;
  driver->Frame();
  return true;
}

bool Journey::State::IdleFrame() {
  Idle();
  return Frame();
}

bool Journey::State::IdleFrames(int n) {
  for (int i = 0; i < n; ++i)
    if (!IdleFrame()) return false;
  return true;
}

bool Journey::State::WaitFor(const std::function<bool()>& done, double seconds) {
  const double until = Now() + seconds;
  while (!done()) {
    if (Now() >= until || Now() - started >= options.maxSeconds) return false;
    if (!IdleFrame()) return false;
  }
  return true;
}

void Journey::State::Settle() {
  const double until = Now() + options.stepSeconds;
  for (int quiet = 0; quiet < 30 && Now() < until;) {
    quiet = platform::net::NetActivity::Pending() == 0 ? quiet + 1 : 0;
    if (!IdleFrame()) return;
  }
}

std::string Journey::State::TapControl(en::GameObject* control) {
  std::string why;
  const std::optional<en::Vector2> at = screen::TapPoint(control, why);
  if (!at) return why;
  // Press one frame, lift the next; `control` may be gone after either.
  en::Input::FeedPointerPosition(*at);
  en::Input::FeedPointer(0, true);
  if (!Frame()) return "interrupted";
  en::Input::FeedPointerPosition(*at);
  en::Input::FeedPointer(0, false);
  if (!Frame()) return "interrupted";
  return {};
}

// A popup over the menu (a level-up, a prize) is closed the way a player
// would: a tap on a button of its own.
std::string Journey::State::DismissPopupOver(en::GameObject* control) {
  en::GameObject* covering = screen::PopupCovering(control);
  if (!covering) return {};
  // Kept by name and handle: the popup goes once closed.
  const std::string popupName = covering->Name();
  const en::WeakRef<en::GameObject> open(covering);
  auto gone = [&] {
    auto* p = open ? open->GetComponent<platform::ui::Popup>() : nullptr;
    return !open || !open->ActiveInHierarchy() || (p && (p->IsHiding() || p->IsHidden()));
  };
  // A won chest that found every slot taken is opened only for gems: a player
  // who keeps them lets it go.
  if (auto* full = covering->GetComponent<ui::popups::PopupOpenChestFull>(); full && screen::Shown(full->buyBt)) {
    const en::WeakRef<platform::ui::UIButton> close = full->_closeBt;
    if (std::string why = close ? TapControl(close->GetGameObject()) : "it has no close button"; !why.empty()) {
      Note(popupName + ": cannot tap close: " + why);
      return {};
    }
    Settle();
    return gone() ? popupName + " (declined)" : std::string();
  }
  if (auto* reveal = covering->GetComponent<ui::popups::PopupOpenChestCommon>()) {
    if (std::string why = PlayReveal(en::WeakRef<ui::popups::PopupOpenChestCommon>(reveal), "chest summary");
        !why.empty()) {
      Note(popupName + ": " + why);
      return {};
    }
    return popupName + " (its reveal)";
  }
  std::vector<std::pair<en::WeakRef<en::GameObject>, std::string>> buttons;
  for (auto* b : covering->GetComponentsInChildren<platform::ui::UIButton>())
    buttons.emplace_back(en::WeakRef<en::GameObject>(b->GetGameObject()), b->GetGameObject()->Name());
  for (auto* b : covering->GetComponentsInChildren<platform::ui::Button>())
    buttons.emplace_back(en::WeakRef<en::GameObject>(b->GetGameObject()), b->GetGameObject()->Name());
  // A player waits for a popup to finish coming in before tapping it.
  WaitFor(
      [&] {
        auto* p = open ? open->GetComponent<platform::ui::Popup>() : nullptr;
        return !p || !p->IsShowing();
      },
      5.0);
  if (gone()) return popupName + " (went by itself)";
  // A tap on the popup's overlay beside its panel hides it, as a player
  // taps outside a popup; one that stays (a consent) wants its own button.
  std::optional<en::Vector2> beside;
  for (auto* overlay : open->GetComponentsInChildren<platform::ui::RectTransform>()) {
    if (overlay->GetGameObject()->Name() != "Overlay") continue;
    const en::Rect o = overlay->WorldRect();
    for (en::Vector2 at : {en::Vector2{o.x + 4, o.y + 4}, en::Vector2{o.x + o.width - 4, o.y + o.height - 4}})
      if (!beside && platform::ui::EventSystem::RaycastTop(at) == overlay->GetGameObject()) beside = at;
    break;
  }
  if (beside) {
    en::Input::FeedPointerPosition(*beside);
    en::Input::FeedPointer(0, true);
    if (!Frame()) return {};
    en::Input::FeedPointer(0, false);
    if (!Frame()) return {};
    Settle();
    if (gone()) return popupName + " (overlay)";
  }
  for (auto& [b, name] : buttons)
    if (b && !gone() && TapControl(b.Get()).empty()) {
      Settle();
      if (gone()) return popupName + " (" + name + ")";
    }
  return {};
}

std::string Journey::State::TapThroughPopups(const std::function<en::GameObject*()>& control) {
  std::string why = TapControl(control());
  for (int i = 0, missed = 0; i < 12 && missed < 3 && why.starts_with("something else covers it"); ++i) {
    if (why.find("InputLocker") != std::string::npos) {
      // The menu holds input during its own sequence: a player waits.
      if (!IdleFrames(600)) return "interrupted";
    } else if (const std::string closed = DismissPopupOver(control()); !closed.empty()) {
      Step("popup", closed + " closed");
    } else {
      // One popup still leaving over the next: a player looks again.
      ++missed;
      if (!IdleFrames(60)) return "interrupted";
    }
    why = TapControl(control());
  }
  return why;
}

}  // namespace app
