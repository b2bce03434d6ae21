/*
 * Checks the chest popup in its two forms, a chest in one of the player's slots and a chest sold
 * in the shop, with the server, ads, analytics and character data replaced by fakes. A test sets
 * the chest, its table row and the slot times first, then shows the popup, presses its buttons and
 * raises the refresh events that the game would send. Opening a chest ends in a second popup,
 * replaced by a recorder so that its arguments can be read. Failure codes are set by request name
 * and must be erased before the same request can succeed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/event_message.h"
#include "interfaces/ui/popups/i_popup_open_chest_common_service.h"
#include "platform/engine/log.h"
#include "popup_fixture.h"
#include "probe_popups.h"
#include "ui/popups/popup_chest_info.h"
#include "core/player_prefs_helper.h"
#include "interfaces/ui/menus/avatar_collection.h"
#include "platform/engine/resources.h"
#include "platform/engine/texture.h"
#include "server_client/social_user_profile.h"

namespace popup_test {
namespace {

using ui::popups::CardItem;
using ui::popups::PopupChestInfo;

// Fills reward slot n (1 to 10) of a chest row.
void SetItem(server_api::TrelkTableChestsItem& r, int n, const std::string& id, int count, int prob) {
  // The row has ten separate fields of each kind, so these tables hold their addresses and slot n
  // is entry n - 1. One index serves all three, so they must keep the same order.
  std::string* ids[] = {&r.item1ID, &r.item2ID, &r.item3ID, &r.item4ID, &r.item5ID,
                        &r.item6ID, &r.item7ID, &r.item8ID, &r.item9ID, &r.item10ID};
  std::int32_t* counts[] = {&r.item1count, &r.item2count, &r.item3count, &r.item4count, &r.item5count,
                            &r.item6count, &r.item7count, &r.item8count, &r.item9count, &r.item10count};
  std::int32_t* probs[] = {&r.item1prob, &r.item2prob, &r.item3prob, &r.item4prob, &r.item5prob,
                           &r.item6prob, &r.item7prob, &r.item8prob, &r.item9prob, &r.item10prob};
  *ids[n - 1] = id;
  *counts[n - 1] = count;
  *probs[n - 1] = prob;
}

class ChestInfoTest : public PopupFixture {
 protected:
  using Reveal = RecordingPopupService<ui::popups::IPopupOpenChestCommonService>;

  void SetUp() override {
    PopupFixture::SetUp();
    registry.Register<ui::popups::IPopupChestInfoService, ui::popups::PopupChestInfoService>();
    registry.Register<ui::popups::IPopupOpenChestCommonService, Reveal>();
    Build();
    // The price of skipping one hour. With the 180 minutes set below, a full skip costs 3 x 10 =
    // 30.
    server->chestUnlockPrice = 10;
    row.id = 4;
    row.imageID = 2;
    row.stringID = "chest_gold";
    row.nameID = "CHEST_GOLD";
    row.grade = 3;
    row.unlockTime = 180;
    row.buyPrice = 200;
    // Stored under 7, the chest's itemID, and not under the row's own id 4. The ids differ on
    // purpose of telling them apart: chest 31, item 7, row 4, image 2.
    server->chests[7] = row;
    chest.id = 31;
    chest.itemID = 7;
    character->attrs->SetSoftMoney(1200);
    character->attrs->SetHardMoney(45);
    character->attrs->SetLevel(6);
    Translate("CHEST_GOLD", "Gold chest");
  }
  std::shared_ptr<ui::popups::PopupChestInfoService> Service() {
    return std::dynamic_pointer_cast<ui::popups::PopupChestInfoService>(
        Popups()->GetPopup<ui::popups::IPopupChestInfoService>());
  }
  // Null while the popup is hidden, though the service itself lives on; tests check
  // Service()->Popup() for closing.
  PopupChestInfo* View() {
    pe::GameObject* go = Service()->Popup();
    return go ? go->GetComponent<PopupChestInfo>() : nullptr;
  }
  std::shared_ptr<Reveal> RevealPopup() {
    return std::dynamic_pointer_cast<Reveal>(Popups()->GetPopup<ui::popups::IPopupOpenChestCommonService>());
  }
  // Three arguments make the slot form: the player's chest, its row and the slot. The shop form is
  // shown with just the row and an index.
  void ShowSlot(int slot = 1) {
    Popups()->ShowPopup<ui::popups::IPopupChestInfoService>({chest, row, slot});
    Settle();
  }
  static std::vector<std::string> Cards(pe::GameObject* root) {
    std::vector<std::string> out;
    // Indexed by the number of the card's reward type, so the order here must follow that enum.
    const char* kinds[] = {"soft", "hard", "material", "blueprint", "energy"};
    for (CardItem* c : root->GetComponentsInChildren<CardItem>())
      out.push_back(std::string(kinds[static_cast<int>(c->rewardType)]) + " " + std::to_string(c->Count()));
    return out;
  }
  // Which of the state objects show.
  std::string State() {
    PopupChestInfo* v = View();
    std::string out;
    const std::pair<const char*, PopupChestInfo::Node*> nodes[] = {
        {"openFree", &v->objBtnOpenFree},   {"unlockTime", &v->unlockTime},
        {"unlockFree", &v->objBtnUnlockFree}, {"timeLeft", &v->unlockTimeLeft},
        {"unlockHard", &v->objBtnUnlockHard}, {"ads", &v->objBtnAds},
        {"another", &v->anotherChestUnlocking}};
    // The names come out in the order of the table and not of the screen, so the expected strings
    // must use that order too.
    for (const auto& [name, node] : nodes)
      if ((*node)->ActiveSelf()) out += std::string(out.empty() ? "" : " ") + name;
    return out;
  }
  void Press(const pe::WeakRef<pu::UIButton>& button) { TapNode(button->GetGameObject()); }

  server_api::TrelkTableChestsItem row;
  server_api::ChestItem chest;
};

TEST_F(ChestInfoTest, SlotStatesPricesAndTexts) {
  struct Case {
    const char* name;
    bool isOpen;
    int timeLeft;
    std::vector<int> times;
    int unlockMinutes;
    std::string state;
    std::string price;
  };
  // The popup is shown for slot 1, so a running time at index 1 is its own and one at index 2
  // belongs to another chest. Prices are hours times 10: 180 minutes give 30 and 1500 minutes give
  // 250.
  const std::vector<Case> cases = {
      {"open", true, 0, {-100, -100, -100, -100}, 180, "openFree", "30"},
      // 3601 s at 10 an hour is 10.0028: 11.
      {"unlocking", false, 3601, {-100, 3601, -100, -100}, 180, "timeLeft unlockHard ads", "11"},
      {"another unlocking", false, 0, {-100, -100, 50, -100}, 180, "unlockHard another", "30"},
      {"locked", false, 0, {-100, -100, -100, -100}, 1500, "unlockTime unlockFree", "250"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chest.isOpen = c.isOpen;
    chest.timeLeft = c.timeLeft;
    // The slot times are kept apart from the chest's own timeLeft, so both are set, and before the
    // popup is shown.
    chestSlots->times = c.times;
    row.unlockTime = c.unlockMinutes;
    ShowSlot();
    ASSERT_NE(View(), nullptr);
    EXPECT_EQ(State(), c.state);
    EXPECT_EQ(View()->unlockHardPriceText->Text(), c.price);
    EXPECT_EQ(View()->chestNameText->Text(), "Gold chest");
    EXPECT_EQ(View()->chestLevelText->Text(), "3");
    EXPECT_EQ(View()->softMoneyText->Text() + " " + View()->hardMoneyText->Text() + " " + View()->levelText->Text(),
              "1200 45 6");
    EXPECT_TRUE(manager->softCanvas->overrideSorting) << "the counters show above the popup";
    // Closing gives the money counters back their normal sorting, and the next case starts from a
    // new popup.
    Leave();
    EXPECT_FALSE(manager->softCanvas->overrideSorting);
  }
  // 1500 minutes is 25 hours: the day is not shown.
  row.unlockTime = 1500;
  ShowSlot();
  EXPECT_EQ(View()->chestUnlockTimeText->Text(), "01:00:00");
}

TEST_F(ChestInfoTest, OpenChestPlaysItsPreOpenStateAndTheCountdownTicks) {
  chest.isOpen = true;
  ShowSlot();
  auto* model = View()->_chestAnimator.Get();
  ASSERT_NE(model, nullptr);
  driver.RunFor(0.25);
  // The 2 in the state name is the row's imageID, not its id or grade.
  EXPECT_EQ(model->CountCalls("Play", "Chest2PreOpen"), 1);
  Leave();

  chest.isOpen = false;
  chest.timeLeft = 90;
  // Slot 1 has 90 seconds, 00:01:30. Slot 2 has 3700 = 3600 + 60 + 40 seconds, 01:01:40.
  chestSlots->times = {-100, 90, 3700, -100};
  ShowSlot();
  EXPECT_EQ(View()->chestUnlockCurrentTimeText->Text(), "00:01:30");
  EXPECT_EQ(View()->anotherChestUnlockTimeText->Text(), "01:01:40");
  // The fake slots have no clock of their own, so the test takes the second off by hand and then
  // lets the popup tick once.
  chestSlots->times = {-100, 89, 3699, -100};
  driver.RunFor(1.0);
  EXPECT_EQ(View()->chestUnlockCurrentTimeText->Text(), "00:01:29");
  // The popup writes the new time into the chest it holds; the fixture's chest still says 90.
  EXPECT_EQ(View()->_userChest->timeLeft, 89);
}

TEST_F(ChestInfoTest, FreeUnlockAsksForARefreshAndReportsOnlyOk) {
  ShowSlot();
  // Any code but success will do here: the request is sent and a refresh asked for all the same,
  // and only the analytics event is held back.
  server->codes["ChestUnlock"] = "fail";
  Press(View()->btnUnlockFree);
  EXPECT_EQ(server->sent, std::vector<std::string>{"ChestUnlock 31"});
  EXPECT_TRUE(analytics->Named("Chest unlock").empty());
  EXPECT_EQ(character->getAllUserAttrs, std::vector<bool>{false});
  EXPECT_FALSE(View()->btnUnlockFree->Interactable()) << "locked until the refresh";
  server->codes.erase("ChestUnlock");
  // The refresh is looked for in the chest list, so an event without one does not free the button.
  core::EventController::Invoke(core::EventMessage::OnUpdateUserInfo);  // no chest list: nothing
  EXPECT_FALSE(View()->btnUnlockFree->Interactable());

  // The list is indexed by slot: the popup shows slot 1, so the chest goes to entry 1 and entry 0
  // may stay null.
  character->chests = {nullptr, std::make_shared<server_api::ChestItem>(chest)};
  core::EventController::Invoke(core::EventMessage::OnUpdateUserInfo);
  EXPECT_TRUE(View()->btnUnlockFree->Interactable());
  // With the failure code gone, the same button now succeeds, which also proves that the refresh
  // really freed it.
  Press(View()->btnUnlockFree);
  EXPECT_EQ(Events("Chest unlock", "type"), std::vector<std::string>{"begin"});
  EXPECT_EQ(Events("Chest unlock", "chestId"), std::vector<std::string>{"2"}) << "the image id, as the event had it";
}

TEST_F(ChestInfoTest, HardSkipOpensTheChestOnTheRefreshThatShowsItUnlocked) {
  // 3601 seconds is just over an hour, so the price rounds up from 10.0028 to 11, the amount the
  // event must carry.
  chest.timeLeft = 3601;
  chestSlots->times = {-100, 3601, -100, -100};
  server->rewards = {BaseReward{}};
  server->rewards[0].type = "material";
  server->soft = 40;
  ShowSlot();
  Press(View()->btnUnlockHard);
  EXPECT_EQ(Events("Chest unlock", "type"), std::vector<std::string>{"boostHard"});
  EXPECT_EQ(Events("Chest unlock", "hardMoney"), std::vector<std::string>{"11"});
  // The skip only unlocks the chest. This flag remembers to open it as soon as a refresh shows it
  // unlocked.
  EXPECT_TRUE(Service()->_instantOpen);
  // Free again at once, while the free unlock keeps its button locked until the refresh.
  EXPECT_TRUE(View()->btnUnlockHard->Interactable());

  // The attribute refresh comes first, still with the old chest list.
  character->chests = {nullptr, std::make_shared<server_api::ChestItem>(chest)};
  core::EventController::Invoke(core::EventMessage::OnUpdateUserInfo);
  // The flag alone is not enough: this list still has the chest counting down, so opening now
  // would come too early.
  EXPECT_EQ(server->Count("ChestOpen"), 0);
  // A changed copy, so the list entry made from the old chest is replaced and not edited.
  auto unlocked = chest;
  unlocked.timeLeft = 0;
  unlocked.isOpen = true;
  character->chests[1] = std::make_shared<server_api::ChestItem>(unlocked);
  core::EventController::Invoke(core::EventMessage::OnUpdateChestInfo);
  // Exactly one request, although two refreshes have come since the skip.
  EXPECT_EQ(server->Count("ChestOpen"), 1);
  EXPECT_EQ(Events("Chest open", "chestStringId"), std::vector<std::string>{"chest_gold"});
  EXPECT_EQ(Service()->Popup(), nullptr);
  ASSERT_EQ(RevealPopup()->shows.size(), 1u);
  // The order of the arguments is rewards, row, soft money and hard money; the shop test reads the
  // last of them.
  const auto& args = RevealPopup()->shows[0];
  EXPECT_EQ(std::any_cast<std::vector<BaseReward>>(args[0]).size(), 1u);
  EXPECT_EQ(std::any_cast<server_api::TrelkTableChestsItem>(args[1]).id, 4);
  EXPECT_EQ(std::any_cast<int>(args[2]), 40);
  // The service outlives the popup it shows, so a flag left set would carry over to the next
  // chest.
  EXPECT_FALSE(Service()->_instantOpen) << "cleared by the hide";
}

TEST_F(ChestInfoTest, NotEnoughHardClosesAndAsksTheShopOnce) {
  int notEnough = 0;
  core::EventController::AddListener(core::EventMessage::NotEnoughHard, static_cast<void*>(nullptr),
                                     [&notEnough] { ++notEnough; });
  // A chest with time left has the hard money button on show, which the test is about to press.
  chest.timeLeft = 100;
  ShowSlot();
  server->codes["ChestBoostHard"] = "notEnoughHardMoney";
  Press(View()->btnUnlockHard);
  // The refusal is passed on as one event, and the popup gets out of the way for whoever answers
  // it.
  EXPECT_EQ(notEnough, 1);
  EXPECT_EQ(Service()->Popup(), nullptr);
}

TEST_F(ChestInfoTest, AdSkip) {
  chest.timeLeft = 100;
  ShowSlot();
  Press(View()->btnAds);
  // Pressing the button only starts the ad; the server hears nothing until the reward is given.
  EXPECT_TRUE(server->sent.empty());
  ads->Reward();
  EXPECT_EQ(server->sent, std::vector<std::string>{"ChestBoostAds"});
  EXPECT_EQ(Events("Show ad", "type"), std::vector<std::string>{"rewarded"});
  EXPECT_EQ(Events("Chest unlock", "type"), std::vector<std::string>{"boostAd"});
  // From here the ad takes the same way as the hard money skip: the chest opens on a later
  // refresh.
  EXPECT_TRUE(Service()->_instantOpen);
}

TEST_F(ChestInfoTest, ShopChestIsBoughtAndARefreshLeavesItAShopChest) {
  int notEnough = 0;
  core::EventController::AddListener(core::EventMessage::NotEnoughHard, static_cast<void*>(nullptr),
                                     [&notEnough] { ++notEnough; });
  // With no player's chest among the arguments, the popup takes the shop form. It then offers only
  // the purchase, at the row's buyPrice of 200 and not the 30 of a skip.
  Popups()->ShowPopup<ui::popups::IPopupChestInfoService>({row, 4});
  Settle();
  EXPECT_EQ(State(), "unlockHard");
  EXPECT_EQ(View()->unlockHardPriceText->Text(), "200");
  // A slot chest at index 4 would otherwise take its place.
  character->chests = {nullptr, nullptr, nullptr, nullptr, std::make_shared<server_api::ChestItem>(chest)};
  character->attrs->SetHardMoney(300);
  // The refresh may change the money counter, here from 45 to 300, but must not turn the popup
  // into a slot chest.
  core::EventController::Invoke(core::EventMessage::OnUpdateChestInfo);
  EXPECT_EQ(State(), "unlockHard");
  EXPECT_EQ(View()->hardMoneyText->Text(), "300");

  // Buying is refused with another code than skipping, which uses notEnoughHardMoney; both end in
  // the same event.
  server->codes["ChestBuy"] = "notEnoughMoney";
  Press(View()->btnUnlockHard);
  EXPECT_EQ(notEnough, 1);
  EXPECT_EQ(Service()->Popup(), nullptr);

  // The popup closed on the refusal, so it is shown again before the purchase that succeeds.
  server->codes.erase("ChestBuy");
  server->hard = 5;
  Popups()->ShowPopup<ui::popups::IPopupChestInfoService>({row, 4});
  Settle();
  Press(View()->btnUnlockHard);
  EXPECT_EQ(server->sent.back(), "ChestBuy 4");
  EXPECT_EQ(Events("Shop buy", "hardMoney"), std::vector<std::string>{"200"});
  // One show in all: the refused purchase revealed nothing.
  ASSERT_EQ(RevealPopup()->shows.size(), 1u);
  EXPECT_EQ(std::any_cast<int>(RevealPopup()->shows[0][3]), 5);
}

TEST_F(ChestInfoTest, PossibleRewardsBySection) {
  // Entries of one grade in one section are added up: 3 + 2 = 5. A chance of 100 or more counts as
  // guaranteed, so the 120 below joins this one, while the 40 after it goes to the chance section.
  SetItem(row, 1, "matGrade2", 3, 100);
  SetItem(row, 2, "matGrade2", 2, 120);
  SetItem(row, 3, "matGrade2", 1, 40);
  SetItem(row, 4, "smartBlueprint", 4, 100);
  SetItem(row, 5, "matGrade9", 1, 100);  // outside the grades: skipped
  SetItem(row, 6, "matGrade1", 0, 100);  // no count: skipped
  SetItem(row, 7, "coupon", 1, 100);
  row.softMoneyMin = 100;
  row.softMoneyMax = 150;
  // Set up before the popup is shown, since the bad grade is logged while the cards are made.
  pe::LogCapture log;
  Popups()->ShowPopup<ui::popups::IPopupChestInfoService>({row, 4});
  // No time is run first: the cards are there as soon as the popup is shown.
  ASSERT_NE(View(), nullptr);
  EXPECT_EQ(Cards(View()->guaranteedRewardRoot.Get()),
            (std::vector<std::string>{"material 5", "blueprint 4", "soft 100"}));
  // Soft money is split between the sections: the minimum of 100 is guaranteed, and the 50 up to
  // the maximum of 150 is left to chance. The coupon gets no card in either.
  EXPECT_EQ(Cards(View()->chanceRewardRoot.Get()), (std::vector<std::string>{"material 1", "soft 50"}));
  EXPECT_TRUE(log.Contains(pe::LogLevel::Error, "matGrade9"));
  EXPECT_FALSE(View()->garantScroll->horizontal) << "four or fewer do not scroll";
  // Guaranteed material cards are kept by grade, so 2 here is the grade and not a position. The
  // card shows its random mark in place of an item picture.
  CardItem* material = View()->_materialGuarantRewards[2].Get();
  ASSERT_NE(material, nullptr);
  EXPECT_FLOAT_EQ(material->rarityBg->color.r, 0.2f);
  EXPECT_TRUE(material->itemRandom->ActiveSelf());
  EXPECT_FALSE(material->itemImage->GetGameObject()->ActiveSelf());
  Leave();

  // A new row without money. Its four different grades cannot be added together, so with the
  // blueprint they make five cards, one more than fits without scrolling.
  server_api::TrelkTableChestsItem plain;
  SetItem(plain, 1, "matGrade1", 1, 100);
  SetItem(plain, 2, "matGrade3", 1, 100);
  SetItem(plain, 3, "matGrade4", 1, 100);
  SetItem(plain, 4, "matGrade5", 1, 100);
  SetItem(plain, 5, "smartBlueprint", 1, 100);
  Popups()->ShowPopup<ui::popups::IPopupChestInfoService>({plain, 0});
  EXPECT_EQ(Cards(View()->guaranteedRewardRoot.Get()).size(), 5u) << "no currency cards without currency";
  EXPECT_TRUE(View()->garantScroll->horizontal);
  EXPECT_TRUE(Cards(View()->chanceRewardRoot.Get()).empty());
}

TEST_F(ChestInfoTest, AvatarIsTheChosenBuiltInOneOrTheSocialPhoto) {
  auto avatars = std::make_shared<ui::menus::AvatarCollection>();
  for (int id = 1; id <= 6; ++id)
    avatars->List.push_back({id, std::make_shared<pe::Sprite>(nullptr, pe::Rect{}, pe::Vector2{}),
                             "ava" + std::to_string(id)});
  pe::Resources::Register(ui::menus::AvatarCollection::RESOURCE_PATH, avatars);
  // Four by two pixels at four bytes each. Unequal sides let the checks below catch a swapped
  // width and height.
  auto photo = std::make_shared<pe::Texture>(4, 2, std::vector<std::uint8_t>(4 * 2 * 4, 255));
  auto profile = std::make_shared<server_client::SocialUserProfile>("77", "fb");
  profile->LoadedPhotoMedium = photo;
  // Chosen once for all cases, so a built-in avatar always means ava3 here.
  core::PlayerPrefsHelper::SetInt("AvaImageId", 3);
  struct Case {
    const char* name;
    int useLocal;  // -1: left as it is (absent in the first case)
    bool withProfile;
    bool shop;
    std::string sprite;
  };
  // The order matters: the first case needs the setting to be absent, and a setting stays as it is
  // until a later case writes it.
  const Case cases[] = {
      {"default setting", -1, true, false, "ava3"},
      {"built-in chosen", 1, true, true, "ava3"},
      {"social photo", 0, true, false, "social"},
      {"social photo in the shop form", 0, true, true, "social"},
      // No profile to take a photo from: the built-in avatar stands in.
      {"social without a profile", 0, false, false, "ava3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.useLocal >= 0) core::PlayerPrefsHelper::SetInt("IsUseLocalAvatarImage", c.useLocal);
    // Set before the popup is shown, because the avatar is picked while it opens.
    character->profile = c.withProfile ? profile : nullptr;
    if (c.shop) Popups()->ShowPopup<ui::popups::IPopupChestInfoService>({row, 4});
    else Popups()->ShowPopup<ui::popups::IPopupChestInfoService>({chest, row, 1});
    Settle();
    ASSERT_NE(View(), nullptr);
    EXPECT_EQ(View()->avatar->SpriteId(), c.sprite);
    if (c.sprite == "social") {
      // The photo comes as a texture, so it needs a sprite around it: the whole 4 by 2 area,
      // turning about its middle.
      const pe::SpritePtr& sprite = View()->avatar->Sprite();
      ASSERT_NE(sprite, nullptr);
      EXPECT_EQ(sprite->GetTexture(), photo);
      EXPECT_FLOAT_EQ(sprite->GetRect().width, 4.0f);
      EXPECT_FLOAT_EQ(sprite->GetRect().height, 2.0f);
      EXPECT_FLOAT_EQ(sprite->Pivot().x, 0.5f);
      EXPECT_FLOAT_EQ(sprite->Pivot().y, 0.5f);
    }
    // Each case needs a popup of its own, or the next would be judged by the avatar already on
    // show.
    Leave();
  }
}

}  // namespace
}  // namespace popup_test
