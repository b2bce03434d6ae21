/*
 * Checks two popups through the popup service and its queue: the level-up notice, which shows a
 * level and a chest and hands over to the next queued popup, and the won chest, which waits a
 * second, flies to its slot and closes on an animation event. Tests ask the service for the open
 * popup after every step instead of keeping a pointer, because closing takes the popup away.
 * Simulated time from the driver decides which phase of the flight a check sees.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/ui_events.h"
#include "popup_fixture.h"
#include "probe_popups.h"
#include "ui/menus/easy_input_locker.h"
#include "ui/popups/popup_level_up.h"

namespace popup_test {
namespace {

using ui::popups::PopupModel;

class LevelUpAndChestWonTest : public PopupFixture {
 protected:
  void SetUp() override {
    PopupFixture::SetUp();
    // Probe 1 stands in the queue behind the level-up, so its appearance proves that the queue
    // moved on.
    ProbeService<1>::Register();
    registry.Register<IProbeService<1>, ProbeService<1>>();
    registry.Register<ui::popups::IPopupLevelUpService, ui::popups::PopupLevelUpService>();
    registry.Register<ui::popups::IPopupGetChestService, ui::popups::PopupGetChestService>();
    Build();
  }
  // Null while no such popup is open, which is how the tests notice that it has closed.
  pe::GameObject* LevelUp() { return Popups()->GetPopup<ui::popups::IPopupLevelUpService>()->Popup(); }
  pe::GameObject* GetChest() { return Popups()->GetPopup<ui::popups::IPopupGetChestService>()->Popup(); }
};

TEST_F(LevelUpAndChestWonTest, LevelUpShowsTheLevelAndItsChestAndHandsOverOnAnOverlayTap) {
  server_api::TrelkTableChestsItem row;
  row.imageID = 3;
  // Both requests are high priority and the probe is added first, yet the level-up shows first: a
  // later high-priority request goes ahead of an earlier one.
  Queue()->AddPopupToQueueHighPriority(PopupModel::Of<IProbeService<1>>({1}));
  Queue()->AddPopupToQueueHighPriority(PopupModel::Of<ui::popups::IPopupLevelUpService>({row, 12}));
  driver.RunFor(0.2);
  ASSERT_NE(LevelUp(), nullptr) << "the level-up goes first";
  auto* view = LevelUp()->GetComponent<ui::popups::PopupLevelUp>();
  EXPECT_EQ(view->levelText->Text(), "12");
  EXPECT_EQ(FirstChild(view->chestContainer.Get()), "ChestModel3(Clone)");

  // The menu stays locked behind it while the queue holds more; the popup
  // itself still takes the player's taps.
  EXPECT_TRUE(core::MonoSingleton<ui::menus::EasyInputLocker>::Instance()->IsLocked());
  TapOverlay();  // still showing: ignored
  ASSERT_NE(LevelUp(), nullptr);
  Settle();
  TapOverlay();
  Settle();
  EXPECT_EQ(LevelUp(), nullptr);
  EXPECT_NE(Popups()->GetPopup<IProbeService<1>>()->Popup(), nullptr) << "the queue moved on";
}

TEST_F(LevelUpAndChestWonTest, LevelNeedsAnInteger) {
  // any_cast wants the exact stored type and does not convert, so the long 12L is not accepted as
  // an int. No half-built popup may remain after the throw.
  EXPECT_THROW(Popups()->ShowPopup<ui::popups::IPopupLevelUpService>({std::any(), 12L}), std::bad_any_cast);
  EXPECT_EQ(LevelUp(), nullptr);
}

TEST_F(LevelUpAndChestWonTest, ChestFliesIntoItsSlotAfterASecond) {
  // Each slot has its own animation state, "ChestFlight1" to "ChestFlight4". Each round has to end
  // with the popup closed, as the next one opens it again.
  for (int slot = 1; slot <= 4; ++slot) {
    SCOPED_TRACE(slot);
    Popups()->ShowPopup<ui::popups::IPopupGetChestService>({2, slot});
    ASSERT_NE(GetChest(), nullptr);
    auto* view = GetChest()->GetComponent<ui::popups::PopupGetChest>();
    ASSERT_TRUE(view->_chestObject.IsAlive());
    EXPECT_EQ(view->_chestObject->Name(), "ChestModel2(Clone)");
    // The model exists from the start but stays inactive until the flight begins.
    EXPECT_FALSE(view->_chestObject->ActiveSelf());
    // The checks at 0.9 s and 1.1 s enclose the one-second wait: no Play call before it, exactly
    // one after.
    driver.RunFor(0.9);
    EXPECT_EQ(view->slotAnimator->CountCalls("Play", "ChestFlight" + std::to_string(slot)), 0);
    driver.RunFor(0.2);
    EXPECT_TRUE(view->_chestObject->ActiveSelf());
    EXPECT_EQ(view->slotAnimator->CountCalls("Play", "ChestFlight" + std::to_string(slot)), 1);
    // The flight's end event, with more text around its name, closes it at once.
    pu::GameEvents::Send("Anim ShakeChestSlot " + std::to_string(slot));
    // A single frame is enough, without Settle(), because the event closes the popup with no hide
    // animation to wait for.
    driver.Frame();
    EXPECT_EQ(GetChest(), nullptr);
  }
}

// Left to its animation, the flight ends on its slot's event and the popup goes.
TEST_F(LevelUpAndChestWonTest, TheFlightEndsByItselfOnItsSlotsEvent) {
  std::vector<std::string> heard;
  // The callback refers to heard, which is declared first and therefore destroyed after the
  // listener handle.
  auto listening = pu::GameEvents::ListenAll([&](const std::string& name) { heard.push_back(name); });
  Popups()->ShowPopup<ui::popups::IPopupGetChestService>({2, 3});
  ASSERT_NE(GetChest(), nullptr);
  // At 1.5 s the flight that began after one second is still under way; by 2.0 s it must have sent
  // its event.
  driver.RunFor(1.5);
  EXPECT_NE(GetChest(), nullptr) << "still flying";
  driver.RunFor(0.5);
  EXPECT_EQ(GetChest(), nullptr);
  // Comparing the whole list also rules out a repeated event or one for another slot.
  EXPECT_EQ(heard, std::vector<std::string>{"ShakeChestSlot3"});
}

// After a race the menu's scene comes in over the race's, opens the won chest
// and only then the race scene goes: race after race, the chest still lands.
TEST_F(LevelUpAndChestWonTest, EachRacesChestLandsThoughTheRaceSceneGoesUnderIt) {
  pe::SceneManager::RegisterScene("RaceScene", 2, [](const pe::Scene&) {});
  pe::SceneManager::RegisterScene("TempScene", 5, [](const pe::Scene&) {});
  std::vector<std::string> heard;
  auto listening = pu::GameEvents::ListenAll([&](const std::string& name) { heard.push_back(name); });
  for (int slot = 1; slot <= 2; ++slot) {
    SCOPED_TRACE(slot);
    pe::SceneManager::LoadScene("RaceScene");
    driver.Frame();
    pe::SceneManager::LoadScene("TempScene", pe::LoadSceneMode::Additive);
    driver.Frame();
    // The popup has to open while the race scene is still the active one. Only then does the
    // unload below show that the popup does not belong to that scene.
    ASSERT_EQ(pe::SceneManager::GetActiveScene().Name(), "RaceScene");
    Popups()->ShowPopup<ui::popups::IPopupGetChestService>({2, slot});
    ASSERT_NE(GetChest(), nullptr);
    pe::SceneManager::UnloadSceneAsync("RaceScene");
    driver.Frame();
    ASSERT_FALSE(pe::SceneManager::IsSceneLoaded("RaceScene"));
    EXPECT_NE(GetChest(), nullptr) << "the race scene took the popup with it";
    driver.RunFor(2.0);
    EXPECT_EQ(GetChest(), nullptr);
    // The list is never cleared, so one event per race gives size 1 after slot 1 and size 2 after
    // slot 2.
    EXPECT_EQ(heard.size(), static_cast<std::size_t>(slot));
    // back() on an empty vector is undefined, and EXPECT above does not stop the test.
    if (!heard.empty()) {
      EXPECT_EQ(heard.back(), "ShakeChestSlot" + std::to_string(slot));
    }
  }
}

TEST_F(LevelUpAndChestWonTest, ChestGoneBeforeItsFlightAndOtherEvents) {
  Popups()->ShowPopup<ui::popups::IPopupGetChestService>({1, 1});
  // The name lacks the slot part, "Slot1", so the popup must not take it for the end of its
  // flight.
  pu::GameEvents::Send("ShakeChest");
  driver.Frame();
  ASSERT_NE(GetChest(), nullptr) << "another event changes nothing";
  Popups()->HidePopup<ui::popups::IPopupGetChestService>();
  Settle();
  driver.RunFor(1.0);  // the flight finds nothing and does nothing
  EXPECT_EQ(GetChest(), nullptr);
  // A bool is not an int to any_cast either, even though the language would convert it.
  EXPECT_THROW(Popups()->ShowPopup<ui::popups::IPopupGetChestService>({1, true}), std::bad_any_cast);
}

}  // namespace
}  // namespace popup_test
