/*
 * Drives the chest service through a menu of four real slots and reads back what the slots, the
 * timers and the recorded popups show. Chest data takes one path: a test scripts the server's
 * list, a profile load or refresh fetches it, and the service updates the slots. Race results and
 * level-ups arrive as events, are kept until a menu scene loads, and then become popups shown at
 * once or queued. A list must therefore be scripted before the refresh that is to see it, and the
 * race events sent before the menu scene load.
 */
#include "services/chest_service.h"

#include <gtest/gtest.h>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "interfaces/ui/popups/i_popup_chest_info_service.h"
#include "interfaces/ui/popups/i_popup_get_chest_service.h"
#include "interfaces/ui/popups/i_popup_level_up_service.h"
#include "interfaces/ui/popups/i_popup_open_chest_consolation_service.h"
#include "interfaces/ui/popups/i_popup_open_chest_full_service.h"
#include "interfaces/ui/popups/i_popup_open_chest_level_service.h"
#include "interfaces/ui/popups/i_popup_premium_service.h"
#include "meta_fixture.h"
#include "platform/engine/game_object.h"
#include "platform/engine/resources.h"
#include "platform/ui/rect_transform.h"
#include "server_api/trelk_api_module_action.h"
#include "services/chest_contents_reward_for_level.h"
#include "services/chest_prefab_storage_so.h"
#include "services/chest_slot.h"
#include "services/countdown_text.h"

namespace services {
namespace {

namespace pe = platform::engine;
namespace pu = platform::ui;
using core::EventController;
using core::EventMessage;
using core::TypeToken;
using server_client::TrelkObject;

// Only the remainder below a day is shown: 25 * 3600 + 61 is 90061 seconds, less 86400 leaves
// 3661, which is 01:01:01. A negative time gives the text of its positive value, so -3661 reads
// the same.
TEST(CountdownTextTest, WholeDaysAndTheSignAreNotShown) {
  struct Case {
    long long seconds;
    const char* text;
  };
  for (const Case& c : {Case{0, "00:00:00"}, Case{1, "00:00:01"}, Case{3599, "00:59:59"}, Case{3600, "01:00:00"},
                        Case{25 * 3600 + 61, "01:01:01"}, Case{86400, "00:00:00"},
                        Case{-3661, "01:01:01"}}) {
    EXPECT_EQ(CountdownText(c.seconds), c.text) << c.seconds;
  }
}

class FakeShop : public IShopService {
 public:
  // Counted so that a test can tell a click that leads to the VIP offer from one that opens a
  // chest popup.
  void ShowVip() override { ++vip; }
  void ExchangeCurrency(int) override {}
  void Dispose() override {}
  int vip = 0;
};

// Four slots with their state objects, a button, a countdown text and one model anchor each.
struct MenuSlots {
  MenuSlots(testing::FakeMenu& menu) {
    auto chests = std::make_shared<ChestPrefabStorageSO>();
    for (int i = 1; i <= 4; ++i)
      chests->ChestPrefabs.push_back(
          pe::Resources::RegisterPrefab("TestChests/Chest" + std::to_string(i), [](pe::GameObject&) {}));
    // The storage with four empty models is registered before any slot is built, so the tests
    // don't depend on the game's own models.
    pe::Resources::Register(ChestPrefabStorageSO::kResourcePath, chests);
    auto* root = pu::RectTransform::Of(pu::CreateNode("Chests"));
    for (int i = 0; i < 4; ++i) {
      auto* node = pu::CreateNode("Slot" + std::to_string(i), root, {100, 100});
      auto* slot = node->AddComponent<ChestSlot>();
      auto state = [&](const char* name) {
        return pe::WeakRef<pe::GameObject>(pu::CreateNode(name, pu::RectTransform::Of(node), {10, 10}));
      };
      slot->available = state("available");
      slot->unavailable = state("unavailable");
      slot->unlocking = state("unlocking");
      slot->ready = state("ready");
      slot->vip = state("vip");
      slot->button = pe::WeakRef<pu::UIButton>(node->AddComponent<pu::UIButton>());
      slot->timer = pe::WeakRef<pu::Label>(pu::CreateNode("timer", pu::RectTransform::Of(node), {10, 10})->AddComponent<pu::Label>());
      slot->chestSlots.push_back(pe::WeakRef<pe::Transform>(state("anchor")->GetTransform()));
      slots.push_back(slot);
      // The menu gets the same slot pointers as this struct, so whatever is done to the menu's
      // slots can be read back through Look, Models and Timer.
      menu.chests.push_back(slot);
    }
  }
  // Which state objects show: a = available, u = unavailable, l = unlocking, r = ready, v = vip.
  std::string Look(int i) const {
    // Letters are added in a fixed order, so one combination of active objects has one spelling:
    // an empty fourth slot with the VIP offer is "uv" and not "vu".
    std::string out;
    const ChestSlot* s = slots[static_cast<std::size_t>(i)];
    if (s->available->GetGameObject()->ActiveSelf()) out += 'a';
    if (s->unavailable->GetGameObject()->ActiveSelf()) out += 'u';
    if (s->unlocking->GetGameObject()->ActiveSelf()) out += 'l';
    if (s->ready->GetGameObject()->ActiveSelf()) out += 'r';
    if (s->vip->GetGameObject()->ActiveSelf()) out += 'v';
    return out;
  }
  // Counts the children of the slot's single anchor, which is 1 once a chest model is placed and 0
  // for an empty slot.
  int Models(int i) const { return slots[static_cast<std::size_t>(i)]->chestSlots[0]->ChildCount(); }
  std::string Timer(int i) const { return slots[static_cast<std::size_t>(i)]->timer->Text(); }
  void Click(int i) { slots[static_cast<std::size_t>(i)]->button->ExecuteClick(); }
  std::vector<ChestSlot*> slots;
};

class ChestServiceTest : public testing::MetaGameTest {
 protected:
  void SetUp() override {
    MetaGameTest::SetUp();
    slots = std::make_unique<MenuSlots>(menu);
    // Made last, because it is built from the base fixture's popups and character.
    chests = std::make_shared<ChestService>(popups, popups, shop, character);
  }
  void TearDown() override {
    // Drops the fixture's hold on the service before the base class tears down what the service
    // was built from.
    chests.reset();
    MetaGameTest::TearDown();
  }
  // The chest list from now on: {id, itemID, isOpen, timeLeft} each.
  void Chests(const std::string& list) {
    // Changes only the scripted answer. The slots stay as they are until LoadProfile or
    // RefreshChests makes the next request. The vipTime here is fixed at 0; the VIP test sets its
    // time through attr.getAll instead.
    script.Set("action.run/chest.get", "ok", R"({"actionID":"chest.get","vipTime":0,"list":)" + list + "}");
  }
  void RefreshChests() {
    // Read before the request, so an update that was already counted can't pass for the one this
    // refresh causes. The assert below ends only this helper on failure, and the calling test runs
    // on.
    const int before = bus[std::string(EventMessage::OnUpdateChestInfo)];
    character->GetAllUserAttrs(false);
    ASSERT_TRUE(Pump([&] { return bus[std::string(EventMessage::OnUpdateChestInfo)] > before; }));
  }
  std::vector<int> Times() const { return chests->ChestTimes(); }

  testing::FakeMenu menu;
  std::unique_ptr<MenuSlots> slots;
  std::shared_ptr<FakeShop> shop = std::make_shared<FakeShop>();
  std::shared_ptr<ChestService> chests;
};

TEST_F(ChestServiceTest, TheFourSlotsCountDownAndAskForFreshDataAtTheEnd) {
  Chests(R"([{"id":71,"itemID":1,"isOpen":false,"timeLeft":0},{"id":72,"itemID":2,"isOpen":false,"timeLeft":2}])");
  LoadProfile();
  ASSERT_TRUE(Pump([&] { return Times()[1] != ChestService::kIdle; }));
  EXPECT_EQ(slots->Look(0), "a") << "not started";
  EXPECT_EQ(slots->Look(1), "l");
  EXPECT_EQ(slots->Look(2), "u");
  EXPECT_EQ(slots->Look(3), "uv") << "no VIP time: the VIP offer";
  EXPECT_EQ(slots->Models(0), 1);
  EXPECT_EQ(slots->Models(2), 0);
  EXPECT_FALSE(menu.vipInfoShown);
  // The first step ran when the countdown started.
  EXPECT_EQ(Times(), (std::vector<int>{-100, 1, -100, -100}));
  // The text runs one step ahead of the stored time: 00:00:02 is shown while 1 is stored, and a
  // second later 00:00:01 is shown while 0 is stored.
  EXPECT_EQ(slots->Timer(1), "00:00:02");

  slots->Click(3);
  EXPECT_EQ(shop->vip, 1);
  slots->Click(0);
  ASSERT_EQ(popups->Count<ui::popups::IPopupChestInfoService>(), 1);
  const auto& info = popups->shown.back().args;
  // any_cast needs the exact type that was stored and throws on any other, so these lines also pin
  // the argument types the popup receives.
  EXPECT_EQ(std::any_cast<std::shared_ptr<server_api::ChestItem>>(info[0])->id, 71);
  EXPECT_EQ(std::any_cast<server_api::TrelkTableChestsItem>(info[1]).id, 1);
  EXPECT_EQ(std::any_cast<int>(info[2]), 0);

  // The baseline for the checks below, so that requests made while the profile loaded don't count.
  const int refreshes = script.Count("attr.getAll");
  driver.Frame(1.0);
  EXPECT_EQ(slots->Timer(1), "00:00:01");
  EXPECT_EQ(Times()[1], 0);
  EXPECT_EQ(script.Count("attr.getAll"), refreshes);
  // With the answer held, no fresh list can restart the countdown, and the idle value stays
  // visible. The request itself is still recorded, so it can be counted.
  script.Hold("attr.getAll");
  driver.Frame(1.0);
  EXPECT_EQ(Times()[1], ChestService::kIdle) << "holds the idle value until the refresh";
  ASSERT_TRUE(PumpFor("attr.getAll", refreshes + 1));
  // One more second with the answer still outstanding: a service that asked on every idle step
  // would send a second request here.
  driver.Frame(1.0);
  Fence();
  EXPECT_EQ(script.Count("attr.getAll"), refreshes + 1) << "asked once";
  script.Release("attr.getAll");
}

TEST_F(ChestServiceTest, AChestUnlockedSpedUpAndOpened) {
  Chests(R"([{"id":71,"itemID":1,"isOpen":false,"timeLeft":0},{"id":72,"itemID":3,"isOpen":false,"timeLeft":0}])");
  LoadProfile();
  ASSERT_TRUE(Pump([&] { return slots->Look(0) == "a"; }));

  // What the chest's info popup does: unlock, then refresh.
  Chests(R"([{"id":71,"itemID":1,"isOpen":false,"timeLeft":90000},{"id":72,"itemID":3,"isOpen":false,"timeLeft":0}])");
  ASSERT_TRUE(server_api::TrelkApi::Action()->ChestUnlock(71));
  // Waits until the server has recorded the unlock, so the refresh is asked for after it. The new
  // slot state comes from the list scripted above.
  ASSERT_TRUE(PumpFor("action.run/chest.unlock", 1));
  RefreshChests();
  EXPECT_EQ(slots->Look(0), "l");
  EXPECT_EQ(slots->Timer(0), "01:00:00") << "25 hours show the part below a day";

  // Sped up with hard currency: open now.
  Chests(R"([{"id":71,"itemID":1,"isOpen":true,"timeLeft":0},{"id":72,"itemID":3,"isOpen":false,"timeLeft":0}])");
  ASSERT_TRUE(server_api::TrelkApi::Action()->ChestBoostHard(71));
  RefreshChests();
  // A time of 0 has two meanings that isOpen separates: false is a chest not started yet, "a", and
  // true is one ready to open, "r".
  EXPECT_EQ(slots->Look(0), "r");
  EXPECT_EQ(Times()[0], ChestService::kIdle);

  // Opened: the later chest moves up and the emptied slot opens nothing.
  Chests(R"([{"id":72,"itemID":3,"isOpen":false,"timeLeft":0}])");
  ASSERT_TRUE(server_api::TrelkApi::Action()->ChestOpen(71));
  RefreshChests();
  EXPECT_EQ(slots->Look(0), "a");
  // The place in the list picks the slot, not the chest's id: chest 72 was second and is now the
  // first entry, so slot 0 has its row, 3.
  EXPECT_EQ(slots->slots[0]->Row()->id, 3);
  EXPECT_EQ(slots->Look(1), "u");
  const auto before = popups->shown.size();
  // Chest 72 was in this slot a moment ago, so a stale binding would open its popup here.
  slots->Click(1);
  EXPECT_EQ(popups->shown.size(), before);
}

TEST_F(ChestServiceTest, AfterARaceTheWonConsolationAndLevelChestsComeInOrder) {
  Chests(R"([{"id":71,"itemID":1,"isOpen":false,"timeLeft":0},{"id":72,"itemID":2,"isOpen":false,"timeLeft":0}])");
  LoadProfile();
  EventController::Invoke(EventMessage::OnSceneLoaded, 3);
  // The count of chests held when the race scene loads. The won chest is placed after them, hence
  // the third slot below.
  EXPECT_EQ(chests->TempChestCount(), 2);

  // A streak of 3 lost races earns the consolation chest expected below; the next test has a
  // streak of 2 and expects none.
  EventController::Invoke(EventMessage::OnGameFinish,
                          TrelkObject::FromJSONString(R"({"chestID":2,"isTempChest":false,"raceLoseConsecutive":3})"));
  // A racer's result is not a reward.
  EventController::Invoke(EventMessage::OnGameFinish, TrelkObject::FromJSONString(R"({"place":2})"));
  // The reward is 100 times the level, so each level's popups can be told apart: 500 belongs to
  // level 5 and 400 to level 4.
  for (int level : {5, 4}) {
    UserLevelData up;
    up.level = level;
    up.reward.softMoney = 100 * level;
    EventController::Invoke(EventMessage::OnLevelUp, up);
  }
  // Loading the menu scene hands out everything gathered since the race: the won chest is shown
  // directly and the rest goes to the queue.
  EventController::Invoke(EventMessage::OnSceneLoaded, 1);

  ASSERT_EQ(popups->Count<ui::popups::IPopupGetChestService>(), 1) << "the won chest shows at once";
  const auto& won = popups->shown.back().args;
  EXPECT_EQ(std::any_cast<int>(won[0]), 2) << "the row's image";
  EXPECT_EQ(std::any_cast<int>(won[1]), 3) << "flies to the third slot";
  // The server's list still has two chests, so the slot is locked for the won one while it goes on
  // looking empty.
  EXPECT_TRUE(slots->slots[2]->Locked());
  EXPECT_EQ(slots->Look(2), "u");

  const auto name = [](auto token) { return token.Name(); };
  // Each level-up popup is followed directly by its own level chest, and the consolation chest
  // comes after all of them.
  EXPECT_EQ(popups->QueueNames(),
            (std::vector<std::string>{name(TypeToken::Of<ui::popups::IPopupLevelUpService>()),
                                      name(TypeToken::Of<ui::popups::IPopupOpenChestLevelService>()),
                                      name(TypeToken::Of<ui::popups::IPopupLevelUpService>()),
                                      name(TypeToken::Of<ui::popups::IPopupOpenChestLevelService>()),
                                      name(TypeToken::Of<ui::popups::IPopupOpenChestConsolationService>())}));
  EXPECT_EQ(std::any_cast<int>(popups->queue[0].popupData[1]), 5) << "the highest level first";
  EXPECT_EQ(std::any_cast<ChestContentsRewardForLevel>(popups->queue[1].popupData[1]).softMoney, 500);
  // The gathered results are used up by the load, which is why a second menu load adds no popup.
  EXPECT_FALSE(chests->FinishPending());
  EXPECT_EQ(chests->PendingLevelUps(), 0u);

  // A refresh keeps the locked slot's look.
  RefreshChests();
  EXPECT_EQ(slots->Look(2), "u");

  // Nothing pending: a menu load shows nothing more.
  const auto shown = popups->shown.size();
  EventController::Invoke(EventMessage::OnSceneLoaded, 5);
  EXPECT_EQ(popups->shown.size(), shown);
}

TEST_F(ChestServiceTest, FullSlotsShortStreaksAndUnknownChests) {
  Chests("[]");
  LoadProfile();
  struct Case {
    const char* name;
    const char* finish;
    // A value of 4 makes the loop script a full list and refresh; 0 leaves the list as it was.
    int tempCount;
    // The won popup is looked for among the shown ones, the other two in the queue.
    int won, full, consolation;
  };
  for (const Case& c : {
           Case{"no free slot for it", R"({"chestID":1,"isTempChest":true,"raceLoseConsecutive":2})", 0, 0, 1, 0},
           Case{"every slot taken", R"({"chestID":1,"isTempChest":false,"raceLoseConsecutive":0})", 4, 0, 0, 0},
           Case{"a chest with no row", R"({"chestID":99,"isTempChest":false,"raceLoseConsecutive":3})", 0, 0, 0, 1},
       }) {
    SCOPED_TRACE(c.name);
    popups->shown.clear();
    popups->queue.clear();
    // A new service for each case, so no count or pending result carries over from the one before.
    chests = std::make_shared<ChestService>(popups, popups, shop, character);
    if (c.tempCount == 4) {
      Chests(R"([{"id":1,"itemID":1},{"id":2,"itemID":1},{"id":3,"itemID":1},{"id":4,"itemID":1}])");
      RefreshChests();
    }
    EventController::Invoke(EventMessage::OnSceneLoaded, 3);
    EventController::Invoke(EventMessage::OnGameFinish, TrelkObject::FromJSONString(c.finish));
    // Capturing starts after the finish event, so the messages checked below come from the menu
    // load.
    pe::LogCapture log;
    EventController::Invoke(EventMessage::OnSceneLoaded, 1);
    EXPECT_EQ(popups->Count<ui::popups::IPopupGetChestService>(), c.won);
    int full = 0, consolation = 0;
    for (const auto& p : popups->queue) {
      full += p.popupType == TypeToken::Of<ui::popups::IPopupOpenChestFullService>();
      consolation += p.popupType == TypeToken::Of<ui::popups::IPopupOpenChestConsolationService>();
    }
    EXPECT_EQ(full, c.full);
    EXPECT_EQ(consolation, c.consolation);
    if (c.tempCount == 4) {
      // With four chests held there is no place for a fifth: no slot is locked and the log says
      // why.
      for (const auto* slot : slots->slots) EXPECT_FALSE(slot->Locked());
      EXPECT_TRUE(log.Contains("no free slot"));
    }
    if (std::string(c.finish).find("99") != std::string::npos) {
      EXPECT_TRUE(log.Contains("no Chests row 99"));
    }
  }
}

TEST_F(ChestServiceTest, WithVipTimeTheFourthSlotHoldsAChestAndTheInfoButtonShows) {
  // The VIP day starts at the current time and lasts one day, so it is still running during the
  // test; a fixed timestamp would run out.
  const auto now = core::WallClock::UnixSeconds();
  script.Set("attr.getAll", "ok",
             R"({"data":[{"key":"level","val":3},{"key":"vipTS","val":)" + std::to_string(now) +
                 R"(},{"key":"vipDays","val":1}]})");
  // Only the fourth chest has time left, so slot 3 showing "l" proves that its own chest is there.
  Chests(R"([{"id":1,"itemID":1},{"id":2,"itemID":2},{"id":3,"itemID":3},{"id":4,"itemID":4,"timeLeft":30}])");
  LoadProfile();
  ASSERT_TRUE(Pump([&] { return slots->Look(3) == "l"; }));
  EXPECT_TRUE(menu.vipInfoShown);
  ASSERT_TRUE(menu.vipInfoPress);
  menu.vipInfoPress();
  ASSERT_EQ(popups->Count<ui::popups::IPopupPremiumService>(), 1);
  EXPECT_FALSE(std::any_cast<bool>(popups->shown.back().args[0]));
  slots->Click(3);
  // The same click without VIP time, in the countdown test, went to the shop; here it opens the
  // chest's popup.
  EXPECT_EQ(shop->vip, 0);
  EXPECT_EQ(popups->Count<ui::popups::IPopupChestInfoService>(), 1);
}

}  // namespace
}  // namespace services
