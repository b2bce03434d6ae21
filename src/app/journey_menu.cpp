// The journey's legs in the menu: the won chest and the garage.

#include <memory>
#include <string>

#include "app/journey_report.h"
#include "app/journey_state.h"
#include "app/screen_lookup.h"
#include "platform/ui/button.h"
#include "server_api/chest_item.h"
#include "services/car_data.h"
#include "services/chest_slot.h"
#include "ui/menus/garage_menu.h"
#include "ui/menus/garage_tiles.h"
#include "ui/popups/card_item.h"
#include "ui/popups/popup_chest_info.h"
#include "ui/popups/popup_open_chest_common.h"
#include "ui/popups/popup_open_chest_variants.h"

namespace app {

namespace en = platform::engine;
using report::Format;

// Returns an empty string once the reveal has closed, else the reason, which the caller passes to
// Stop. The popup is held weakly and tested again after frames have run, since it can be destroyed
// during any of them.
std::string Journey::State::PlayReveal(const en::WeakRef<ui::popups::PopupOpenChestCommon>& view,
                                       const std::string& step) {
  // A level's chest opens on its button, the consolation chest for an ad:
  // neither reveal starts before that tap.
  en::WeakRef<platform::ui::UIButton> openBt;
  // Other kinds of reveal match neither cast and leave openBt empty.
  if (auto* level = dynamic_cast<ui::popups::PopupOpenChestLevel*>(view.Get())) openBt = level->openBt;
  if (auto* consolation = dynamic_cast<ui::popups::PopupOpenChestConsolation*>(view.Get())) openBt = consolation->buyBt;
  if (screen::Shown(openBt)) {
    Settle();
    if (std::string why = TapControl(openBt ? openBt->GetGameObject() : nullptr); !why.empty())
      return "cannot tap its open button: " + why;
  }
  // Each card as the reveal's animation brings it.
  en::WeakRef<ui::popups::CardItem> current;
  // One deadline for the whole reveal, not for each card: with stepSeconds at 60, all cards
  // together have 60 seconds of engine time to reach the summary.
  const double until = Now() + options.stepSeconds;
  while (view && !view->_last) {
    if (Now() >= until) return "the reveal stopped before its summary";
    if (!IdleFrame()) return "interrupted";
    // The frame just run may have destroyed the popup, so it is tested before its current card is
    // read.
    if (!view) break;
    ui::popups::CardItem* card = view->_currentCardItem.Get();
    // The same card stays current over many frames, and comparing it with the last one reported
    // gives one step a card instead of one a frame.
    if (card && card != current.Get()) {
      current = en::WeakRef<ui::popups::CardItem>(card);
      Step("card", report::CardText(*card));
    }
  }
  if (!view) return "the reveal closed before its summary";
  std::string summary;
  // Counts the cards that really exist; empty entries in the reward list are left out of both the
  // count and the summary.
  revealCards = 0;
  for (const auto& card : view->_rewardCards)
    if (card) {
      summary += (summary.empty() ? "" : ", ") + report::CardText(*card);
      ++revealCards;
    }
  Step(step, summary.empty() ? std::string("nothing") : summary);
  Settle();
  if (!view) return "the reveal closed by itself";
  auto* close = view->_closeBt.Get();
  // An empty text means the tap went through; a missing close button is turned into a reason of
  // the same form.
  if (std::string why = close ? TapControl(close->GetGameObject()) : "it has no close button"; !why.empty())
    return "cannot tap close: " + why;
  // The weak reference turning null is the sign that the popup is gone.
  if (!WaitFor([&] { return !view; }, options.stepSeconds)) return "the reveal did not close";
  Settle();
  return {};
}

// In its slot, unlocked from its information popup, opened (at once for
// gems while it unlocks), and its reveal closed.
bool Journey::State::ChestLeg() {
  if (!WaitFor([&] { return screen::SlotWithChest() != nullptr; }, options.stepSeconds)) {
    Stop("chest", "no chest reached a slot");
    return false;
  }
  Settle();
  // The slot is checked again because settling may have changed it, and the next line reads its
  // chest without a test.
  if (!screen::SlotWithChest()) {
    Stop("chest", "the chest left its slot");
    return false;
  }
  Step("chest in slot", Format("chest %d", screen::SlotWithChest()->Chest()->itemID));
  // Brings up the chest's information popup, or leaves it be if it is already there. It is used
  // twice: before the unlock, and after it in case that tap closed the popup. On failure it has
  // already called Stop, so callers just return.
  auto openInfo = [&]() -> bool {
    if (!screen::ChestInfo()) {
      const std::string why = TapThroughPopups([]() -> en::GameObject* {
        // The slot is looked up within the callback, so the button handed over is the one present
        // at that moment.
        services::ChestSlot* slot = screen::SlotWithChest();
        return slot ? slot->button->GetGameObject() : nullptr;
      });
      if (!why.empty()) {
        Stop("chest", "cannot tap its slot: " + why);
        return false;
      }
    }
    if (!WaitFor([&] { return screen::ChestInfo() != nullptr; }, options.stepSeconds)) {
      Stop("chest", "its information popup did not open");
      return false;
    }
    Settle();
    return true;
  };
  if (!openInfo()) return false;
  // Shown only while the chest's unlocking can be started. A chest already unlocking or unlocked
  // skips this block and goes straight to opening.
  if (auto* info = screen::ChestInfo(); info && screen::Shown(info->btnUnlockFree)) {
    if (std::string why = TapControl(info->btnUnlockFree->GetGameObject()); !why.empty()) {
      Stop("chest unlock", "cannot tap unlock: " + why);
      return false;
    }
    Settle();
    Step("chest unlock", "started, " + ProfileText());
    if (!openInfo()) return false;
  }
  // Fetched afresh, since openInfo settles after the popup appears and the popup may have gone by
  // then.
  auto* popup = screen::ChestInfo();
  if (!popup) {
    Stop("chest open", "its information popup went away");
    return false;
  }
  // Open when unlocked; while it unlocks, skip the wait for gems (or an ad).
  const struct {
    en::WeakRef<platform::ui::UIButton> button;
    const char* how;
  } ways[] = {{popup->btnOpenFree, "unlocked"},
              {popup->btnUnlockHard, "sped up for gems"},
              {popup->btnOpenNowHard, "at once for gems"},
              {popup->btnAds, "sped up by an ad"}};
  en::WeakRef<platform::ui::UIButton> button;
  const char* how = nullptr;
  // The order of the table is the order of preference, and the first button shown wins: if both
  // btnUnlockHard and btnAds are shown, gems are spent and no ad is played.
  for (const auto& w : ways)
    if (!how && screen::Shown(w.button)) {
      button = w.button;
      how = w.how;
    }
  if (!how) {
    Stop("chest open", "its popup offers no way to open it now");
    return false;
  }
  // Read just before the tap, so that the difference printed at the end covers the opening alone
  // and not the earlier unlock.
  ReadProfile();
  const int softBefore = result.softMoney, hardBefore = result.hardMoney;
  // The name is taken before the tap, as the button may no longer exist when a failure is
  // reported.
  const std::string buttonName = button->GetGameObject()->Name();
  if (std::string why = TapControl(button->GetGameObject()); !why.empty()) {
    Stop("chest open", "cannot tap " + buttonName + ": " + why);
    return false;
  }
  if (!WaitFor([&] { return screen::ChestReveal() != nullptr; }, options.stepSeconds)) {
    Stop("chest open", "the chest's reveal did not come");
    return false;
  }
  // If the reveal has already gone, the step is skipped and PlayReveal returns the reason.
  const en::WeakRef<ui::popups::PopupOpenChestCommon> reveal(screen::ChestReveal());
  if (reveal)
    Step("chest opened", Format("%s: %zu items, %d coins, %d gems", how, reveal->_chestRewards.size(),
                                reveal->_rewardTempSoftMoney, reveal->_rewardTempHardMoney));
  if (std::string why = PlayReveal(reveal, "chest summary"); !why.empty()) {
    Stop("chest reveal", why);
    return false;
  }
  ReadProfile();
  Step("chest", Format("done, coins %d -> %d, gems %d -> %d", softBefore, result.softMoney, hardBefore,
                       result.hardMoney));
  return true;
}

// Its tab, the player's car, and an upgrade the server takes.
bool Journey::State::GarageLeg() {
  if (std::string why = TapControl(en::GameObject::Find("GarageTab")); !why.empty()) {
    Stop("garage", "cannot tap the garage tab: " + why);
    return false;
  }
  if (!WaitFor([&] { return screen::GarageWithCars() != nullptr; }, options.stepSeconds)) {
    Stop("garage", "the garage screen did not show its cars");
    return false;
  }
  Settle();
  ui::menus::GarageMenu* garage = screen::GarageWithCars();
  if (!garage) {
    Stop("garage", "the garage screen went away");
    return false;
  }
  // The player's own car, by its tile.
  ui::menus::CarGarageItem* tile = nullptr;
  // Tiles with a trelkId of 0 are passed over and the first other one is kept: ids 0, 17, 42 pick
  // 17.
  for (const auto& item : garage->Items())
    if (item && item->car && item->car->trelkId != 0 && !tile) tile = item.Get();
  if (!tile) {
    Stop("garage", "no tile shows a car of the player's");
    return false;
  }
  // Shared ownership keeps the car's data valid even if its tile goes away. The waits below watch
  // the fields of this same object for the server's answer.
  const std::shared_ptr<ui::menus::CarData> car = tile->car;
  const en::WeakRef<platform::ui::UIButton> tileButton = tile->button;
  Step("garage", Format("opened, %zu cars, the player's %s (grade %d)", garage->Items().size(), car->name.c_str(),
                        car->currentGrade));
  if (std::string why = TapControl(tileButton ? tileButton->GetGameObject() : nullptr); !why.empty()) {
    Stop("garage", "cannot tap the car's tile: " + why);
    return false;
  }
  Settle();
  garage = screen::GarageWithCars();
  // Compares the objects, not their names: the screen must show the very car whose tile was
  // tapped, or the buttons used below would belong to another one.
  if (!garage || garage->CurrentCar() != car) {
    Stop("garage", "the tile did not bring up its car");
    return false;
  }
  ReadProfile();
  const int softBefore = result.softMoney, hardBefore = result.hardMoney;
  // A part whose materials are all there, fitted for coins; else the car's
  // own upgrade when it is due.
  int part = -1;
  // Takes the first part in state 0 that needs materials, has enough of them and is affordable.
  // With 5 of 5 materials, a price of 300 and 450 coins the part qualifies; with 4 of 5, or 250
  // coins, the search goes on. The index counts from 0, the printed number from 1.
  for (int i = 0; i < ui::menus::CarData::kSlots && part < 0; ++i)
    if (car->partStates[i] == 0 && car->partMaxCount[i] > 0 && car->partCurrentCount[i] >= car->partMaxCount[i] &&
        car->partInstallPrice[i] <= softBefore)
      part = i;
  en::WeakRef<platform::ui::UIButton> button;
  std::string what;
  // If the part found has no slot on the screen, the car's own upgrade is still considered.
  if (part >= 0 && part < static_cast<int>(garage->_partSlots.size()) && garage->_partSlots[part]) {
    button = garage->_partSlots[part]->installButton;
    what = Format("part %d fitted for %d coins", part + 1, car->partInstallPrice[part]);
  } else if (car->state == ui::menus::CarState::Upgradable && car->upgradePrice <= softBefore) {
    button = garage->_upgradeButton;
    what = Format("upgrade to grade %d for %d coins", car->currentGrade + 1, car->upgradePrice);
  }
  // A car with nothing due (or not affordable) is simply raced again.
  if (!button) {
    // Having nothing to do is no failure, so the leg succeeds and the journey goes on.
    Note("(the car has nothing to fit or upgrade now)");
    return true;
  }
  // What the car looked like before the tap, for the wait below to compare with.
  const auto partsBefore = car->partStates;
  const int gradeBefore = car->currentGrade;
  const std::string buttonName = button->GetGameObject()->Name();
  if (std::string why = TapControl(button->GetGameObject()); !why.empty()) {
    Stop("garage upgrade", "cannot tap " + buttonName + ": " + why);
    return false;
  }
  // The server's answer comes back as a fresh car list.
  if (!WaitFor(
          [&] {
            // result.softMoney is a snapshot that changes only when the profile is read, so it is
            // refreshed on each check. A changed part, grade or coin balance is enough to end the
            // wait.
            ReadProfile();
            return car->partStates != partsBefore || car->currentGrade != gradeBefore ||
                   result.softMoney != softBefore;
          },
          options.stepSeconds)) {
    Stop("garage upgrade", "the server did not take it (see the game's log)");
    return false;
  }
  Settle();
  ReadProfile();
  Step("garage upgrade", Format("%s: %s, coins %d -> %d, gems %d -> %d", car->name.c_str(), what.c_str(), softBefore,
                                result.softMoney, hardBefore, result.hardMoney));
  // A car fitting a part cannot race: the fitting is sped up for gems so
  // the car is ready for the next start.
  if (part < 0 || car->partStates[part] != 1) return true;
  // Frames have run since the garage was last looked up, so the screen, the slot and its button
  // are each tested again.
  garage = screen::GarageWithCars();
  platform::ui::UIButton* speedUp =
      garage && part < static_cast<int>(garage->_partSlots.size()) && garage->_partSlots[part]
          ? garage->_partSlots[part]->speedUpButton.Get()
          : nullptr;
  // The price follows from the time left. When it exceeds the gems owned, say 12 against 10, or
  // there is no button, the part is left to its timer and the leg still succeeds.
  const int price = ui::menus::GarageMenu::SpeedUpPrice(car->partInstallTimeLeft[part]);
  if (!speedUp || price > result.hardMoney) {
    Step("garage speed-up", Format("left to its timer (%d s)", car->partInstallTimeLeft[part]));
    return true;
  }
  const int gemsBefore = result.hardMoney;
  if (std::string why = TapControl(speedUp->GetGameObject()); !why.empty()) {
    Stop("garage speed-up", "cannot tap it: " + why);
    return false;
  }
  // State 1 is a part being fitted; leaving it means the speed-up was taken.
  if (!WaitFor([&] { return car->partStates[part] != 1; }, options.stepSeconds)) {
    Stop("garage speed-up", "the server did not take it (see the game's log)");
    return false;
  }
  Settle();
  ReadProfile();
  Step("garage speed-up", Format("part %d fitted at once, gems %d -> %d", part + 1, gemsBefore, result.hardMoney));
  return true;
}

// Closes popups until five checks in a row find none, with 60 frames between checks, so late ones
// are caught as well. Each popup closed starts the count again, and ten closed popups end the
// loop, so that a popup that keeps returning cannot hold the journey. It also ends when the start
// button is gone or the frames are interrupted.
void Journey::State::CloseWhatComesUp() {
  for (int quiet = 0, closed = 0; quiet < 5 && closed < 10;) {
    en::GameObject* button = screen::StartButton();
    if (!button) return;
    if (const std::string what = DismissPopupOver(button); !what.empty()) {
      Step("popup", what + " closed");
      ++closed;
      quiet = 0;
      continue;
    }
    ++quiet;
    if (!IdleFrames(60)) return;
  }
}

}  // namespace app
