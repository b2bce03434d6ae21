// The chest popups on the game's own layouts, with the real blueprint popup
// and the reveal's own animation, tapped like a player: the reveal never
// freezes under a blueprint shown last, its cards are laid out side by side,
// a tap sends one request however fast the next one comes.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "game_popups_fixture.h"
#include "platform/engine/transform.h"
#include "ui/menus/easy_input_locker.h"

namespace menu_test {
namespace {

namespace pp = ui::popups;
using server_api::BaseReward;

BaseReward Reward(std::string type, int id, int amount) {
  BaseReward r;
  r.type = std::move(type);
  r.id = id;
  r.amount = amount;
  return r;
}

server_api::TrelkTableChestsItem Row() { return ChestRow(4, 2, "CHEST_GOLD"); }

class RevealOnGameLayoutsTest : public GamePopupsFixture {
 protected:
  void SetUp() override {
    GamePopupsFixture::SetUp();
    auto car = std::make_shared<ui::menus::CarData>();
    car->id = 5;
    car->name = "Hatch";
    car->stringId = "Car Hatch";
    car->blueprintsCount = 7;
    car->blueprintsForNextGrade = 10;
    garage->cars = {car};
    // Materials 11 to 13: the engine material of grades 1 to 3.
    for (int id = 11; id <= 13; ++id) {
      server->materials[id].id = id;
      server->materials[id].stringID = "mat_1_" + std::to_string(id - 10);
    }
    server->chestUnlockPrice = 10;
    StartMenu(0);
    Settle(1.2);
  }

  pu::Popup* Reveal() { return OpenPopup(pp::PopupOpenChestCommonService::kPopupName); }
  pp::PopupOpenChestCommon* RevealView() {
    pu::Popup* p = Reveal();
    return p ? p->GetGameObject()->GetComponent<pp::PopupOpenChestCommon>() : nullptr;
  }
  // Plays the reveal's own animation until its summary (at most `seconds`).
  void PlayToSummary(double seconds = 20) {
    for (int i = 0; i < static_cast<int>(seconds * 60) && RevealView() && !RevealView()->_last; ++i) driver.Frame();
    Settle(1.0);
  }
  static bool Locked() { return core::MonoSingleton<ui::menus::EasyInputLocker>::Instance()->IsLocked(); }
  // Screen rectangles of the cards under a node.
  static std::vector<pe::Rect> CardRects(pe::GameObject* root) {
    std::vector<pe::Rect> out;
    for (auto* card : root->GetComponentsInChildren<pp::CardItem>()) out.push_back(pu::RectTransform::Of(card)->WorldRect());
    return out;
  }
  static bool Overlap(const pe::Rect& a, const pe::Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  }
};

// The server lists the blueprint first, so the reveal presents it last: the
// blueprint popup it opens must be gone at the summary, and the reveal's
// close button must close the reveal (and free the queue and the menu).
TEST_F(RevealOnGameLayoutsTest, ABlueprintShownLastLeavesTheSummaryAndItsCloseButtonFree) {
  Queue().AddPopupToQueue(ui::popups::PopupModel::Of<pp::IPopupOpenChestLevelService>(
      {Row(), [] {
         services::ChestContentsRewardForLevel reward;
         reward.rewards = {Reward("blueprint", 5, 2), Reward("material", 11, 3)};
         reward.softMoney = 40;
         return reward;
       }()}));
  Settle(1.0);
  pu::Popup* level = OpenPopup(pp::PopupOpenChestLevelService::kPopupName);
  ASSERT_NE(level, nullptr);
  TapAt(PopupNode(level, "OpenButton"));
  auto* view = level->GetGameObject()->GetComponent<pp::PopupOpenChestCommon>();
  bool blueprintSeen = false;
  for (int i = 0; i < 60 * 20 && !view->_last; ++i) {
    driver.Frame();
    blueprintSeen = blueprintSeen || OpenPopup(pp::PopupBlueprintInfoService::kPopupName);
  }
  ASSERT_TRUE(view->_last) << "the reveal reached its summary";
  EXPECT_TRUE(blueprintSeen) << "the blueprint card opened its popup";
  Settle(1.0);
  EXPECT_EQ(OpenPopup(pp::PopupBlueprintInfoService::kPopupName), nullptr) << "the summary closed it";
  EXPECT_EQ(garage->cars[0]->blueprintsCount, 7) << "lowered by the level reveal, counted up again by the popup";

  TapAt(PopupNode(level, "CloseButton"));
  Settle(1.0);
  EXPECT_EQ(OpenPopup(pp::PopupOpenChestLevelService::kPopupName), nullptr);
  EXPECT_FALSE(Queue().PopupIsShowing());
  EXPECT_FALSE(Locked());
  EXPECT_TRUE(Menu().manager->startBt->GetGameObject()->ActiveSelf());
}

// Five cards in the summary sit side by side in one centred row; a sixth starts a second row.
TEST_F(RevealOnGameLayoutsTest, SummaryCardsAreLaidOutSideBySide) {
  Popups()->ShowPopup<pp::IPopupOpenChestCommonService>(
      {std::vector<BaseReward>{Reward("material", 11, 1), Reward("material", 12, 2), Reward("material", 13, 3),
                               Reward("blueprint", 5, 4), Reward("material", 11, 5)},
       Row(), 30, 0});
  PlayToSummary();
  ASSERT_NE(RevealView(), nullptr);
  ASSERT_TRUE(RevealView()->_last);
  pe::GameObject* row = RevealView()->_cardItemRewardListContainer.Get();
  std::vector<pe::Rect> cards = CardRects(row);
  ASSERT_EQ(cards.size(), 6u) << "the coins and five items";
  for (std::size_t i = 0; i < cards.size(); ++i)
    for (std::size_t j = i + 1; j < cards.size(); ++j) EXPECT_FALSE(Overlap(cards[i], cards[j])) << i << " and " << j;
  // The first five in a row, in list order, the row centred on the screen.
  for (std::size_t i = 1; i < 5; ++i) {
    EXPECT_FLOAT_EQ(cards[i].y, cards[0].y);
    EXPECT_GT(cards[i].x, cards[i - 1].x);
  }
  EXPECT_NEAR(cards[0].x + (cards[4].x + cards[4].width - cards[0].x) / 2, 540.0f, 1.0f);
  EXPECT_LT(cards[5].y, cards[0].y) << "the sixth starts the next row";
  EXPECT_NEAR(cards[5].x + cards[5].width / 2, 540.0f, 1.0f);
  // All on screen, above the close button.
  const pe::Rect close = pu::RectTransform::Of(RevealView()->_closeBt.Get())->WorldRect();
  for (const pe::Rect& c : cards) {
    EXPECT_GE(c.x, 0.0f);
    EXPECT_LE(c.x + c.width, 1080.0f);
    EXPECT_FALSE(Overlap(c, close));
  }
}

// The chest info's lists: cards side by side from the left, and a list of more
// than four grows past its view, which then scrolls across.
TEST_F(RevealOnGameLayoutsTest, ChestInfoRewardCardsAreLaidOutSideBySide) {
  server_api::TrelkTableChestsItem row = Row();
  row.item1ID = "matGrade1";
  row.item1count = 2;
  row.item1prob = 100;
  row.item2ID = "matGrade2";
  row.item2count = 1;
  row.item2prob = 100;
  row.item3ID = "smartBlueprint";
  row.item3count = 3;
  row.item3prob = 100;
  row.item4ID = "matGrade3";
  row.item4count = 1;
  row.item4prob = 30;
  row.softMoneyMin = 20;
  row.softMoneyMax = 50;
  row.hardMoneyMin = 2;
  row.hardMoneyMax = 2;
  Popups()->ShowPopup<pp::IPopupChestInfoService>({row, 4});
  Settle();
  auto* info = OpenPopup(pp::PopupChestInfoService::kPopupName)->GetGameObject()->GetComponent<pp::PopupChestInfo>();
  const std::vector<pe::Rect> sure = CardRects(info->guaranteedRewardRoot.Get());
  const std::vector<pe::Rect> chance = CardRects(info->chanceRewardRoot.Get());
  ASSERT_EQ(sure.size(), 5u) << "two materials, the blueprints, coins and gems";
  ASSERT_EQ(chance.size(), 2u);
  for (const auto* list : {&sure, &chance})
    for (std::size_t i = 1; i < list->size(); ++i) {
      EXPECT_FLOAT_EQ((*list)[i].y, (*list)[0].y);
      EXPECT_GE((*list)[i].x, (*list)[i - 1].x + (*list)[i - 1].width);
    }
  const pe::Rect view = pu::RectTransform::Of(info->garantScroll.Get())->WorldRect();
  EXPECT_NEAR(sure[0].x, view.x, 1.0f) << "from the list's left edge";
  EXPECT_GT(sure.back().x + sure.back().width, view.x + view.width) << "five cards are wider than the list";
  EXPECT_TRUE(info->garantScroll->horizontal);
  EXPECT_FALSE(info->chanceScroll->horizontal);
}

// Two taps on the free unlock before the server answers: one request and one
// "begin" event.
TEST_F(RevealOnGameLayoutsTest, TwoTapsOnTheUnlockSendOneRequest) {
  server_api::ChestItem chest;
  chest.id = 41;
  chest.itemID = 4;
  Popups()->ShowPopup<pp::IPopupChestInfoService>({chest, Row(), 0});
  Settle();
  pu::Popup* info = OpenPopup(pp::PopupChestInfoService::kPopupName);
  server->held["ChestUnlock"] = true;
  TapAt(PopupNode(info, "UnlockFree"));
  TapAt(PopupNode(info, "UnlockFree"));
  EXPECT_EQ(server->Count("ChestUnlock"), 1);
  server->ReleaseHeld();
  EXPECT_EQ(analytics->Named("Chest unlock").size(), 1u);
  EXPECT_EQ(character->getAllUserAttrs.size(), 1u);
  TapAt(PopupNode(info, "UnlockFree"));
  EXPECT_EQ(server->Count("ChestUnlock"), 1) << "locked until the refresh that follows";
}

// Two taps on the hard-currency restore before the answer: one purchase; a
// refused one gives the buttons back for another try.
TEST_F(RevealOnGameLayoutsTest, TwoTapsOnTheEnergyPurchaseSendOneRequest) {
  character->Attrs().SetEnergy(0);
  character->Attrs().SetEnergyTS(static_cast<std::int32_t>(std::time(nullptr)));
  server->userEnergyRestore = 600;
  TapNode("StartButton");
  Settle();
  pu::Popup* popup = OpenPopup(pp::PopupNoEnergyService::kPopupName);
  ASSERT_NE(popup, nullptr);
  server->held["EnergyRestoreHard"] = true;
  server->codes["EnergyRestoreHard"] = "serverBusy";
  TapAt(PopupNode(popup, "HardButton"));
  TapAt(PopupNode(popup, "HardButton"));
  TapAt(PopupNode(popup, "AdButton"));
  EXPECT_EQ(server->Count("EnergyRestoreHard"), 1);
  EXPECT_EQ(ads->shown, 0) << "the ad waits for the answer too";
  server->ReleaseHeld();
  ASSERT_NE(OpenPopup(pp::PopupNoEnergyService::kPopupName), nullptr) << "refused: it stays";
  server->held["EnergyRestoreHard"] = false;
  server->codes["EnergyRestoreHard"] = "ok";
  TapAt(PopupNode(popup, "HardButton"));
  EXPECT_EQ(server->Count("EnergyRestoreHard"), 2);
  EXPECT_EQ(analytics->Named("Energy restore").size(), 1u);
}

}  // namespace
}  // namespace menu_test
