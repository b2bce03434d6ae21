/*
 * Shows the chest reveal popups through the fixture's popup services and checks what they put on
 * screen: reward cards one at a time, then a summary, particles sent to the menu's counters, and
 * the start button hidden and given back. Most cases stop the animator and send the ChangePrize
 * and OnShowPrize events by hand, so that each card can be checked as it comes; one case lets the
 * animation run. The answers of the fake server are set before the tap that asks for them, and its
 * tables before a popup is shown.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/event_message.h"
#include "interfaces/ui/popups/i_popup_blueprint_info_service.h"
#include "platform/engine/log.h"
#include "platform/ui/ui_events.h"
#include "popup_fixture.h"
#include "probe_popups.h"
#include "ui/popups/popup_chest_info.h"
#include "ui/popups/popup_open_chest_common.h"
#include "ui/popups/popup_open_chest_variants.h"

namespace popup_test {
namespace {

using ui::popups::CardItem;
using ui::popups::PopupArgs;
using ui::popups::PopupOpenChestCommon;
using ui::popups::RewardType;

// The type text picks the kind of card, and what the id refers to depends on it: a row of the
// materials table for "material", a car for "blueprint". The amount is the number that Cards()
// reads back.
BaseReward Reward(std::string type, int id, int amount) {
  BaseReward r;
  r.type = std::move(type);
  r.id = id;
  r.amount = amount;
  return r;
}

// The id and the image id are separate because they drive different things: the texts come from
// the id ("chest_4", "CHEST_4"), the chest model from the image id. The unlock time is in minutes,
// so 180 is three hours when a price is worked out.
server_api::TrelkTableChestsItem ChestRow(int id, int imageID) {
  server_api::TrelkTableChestsItem row;
  row.id = id;
  row.imageID = imageID;
  row.stringID = "chest_" + std::to_string(id);
  row.nameID = "CHEST_" + std::to_string(id);
  row.unlockTime = 180;
  return row;
}

class ChestRevealTest : public PopupFixture {
 protected:
  using Blueprint = RecordingPopupService<ui::popups::IPopupBlueprintInfoService>;

  // The services are registered before Build(), and the server's tables and the one translation
  // are filled after it, before a test shows its first popup.
  void SetUp() override {
    PopupFixture::SetUp();
    registry.Register<ui::popups::IPopupOpenChestCommonService, ui::popups::PopupOpenChestCommonService>();
    registry.Register<ui::popups::IPopupOpenChestFullService, ui::popups::PopupOpenChestFullService>();
    registry.Register<ui::popups::IPopupOpenChestLevelService, ui::popups::PopupOpenChestLevelService>();
    registry.Register<ui::popups::IPopupOpenChestConsolationService, ui::popups::PopupOpenChestConsolationService>();
    registry.Register<ui::popups::IPopupBlueprintInfoService, Blueprint>();
    registry.Register<ui::popups::IPopupChestInfoService, ui::popups::PopupChestInfoService>();
    Build();
    // Material 11 is icon 3 of grade 2; material 12 names no grade.
    server->materials[11].id = 11;
    // The first number of the id text ends up in the sprite name ("material3") and the second
    // picks the rarity colour.
    server->materials[11].stringID = "mat_3_2";
    server->materials[12].id = 12;
    server->materials[12].stringID = "mat";
    server->chestUnlockPrice = 10;
    // Keyed by the row's nameID. A popup that translates the name shows "Gold chest" for chest 4,
    // while one that uses the stringID shows "chest_4", so the tests can tell the two apart.
    Translate("CHEST_4", "Gold chest");
  }
  // The cast works because SetUp() registered the recording service under this interface; with
  // another implementation there it would give null.
  std::shared_ptr<Blueprint> BlueprintPopup() {
    return std::dynamic_pointer_cast<Blueprint>(Popups()->GetPopup<ui::popups::IPopupBlueprintInfoService>());
  }
  // Null when the popup never opened or has finished closing, which is how the tests check for
  // both. The service for Key must be registered, since the result of GetPopup() is used directly.
  template <class Key>
  pe::GameObject* Shown() {
    return Popups()->GetPopup<Key>()->Popup();
  }
  template <class Key>
  PopupOpenChestCommon* View() {
    pe::GameObject* go = Shown<Key>();
    return go ? go->GetComponent<PopupOpenChestCommon>() : nullptr;
  }
  // The cards under a container, by kind and count ("soft 50").
  static std::vector<std::string> Cards(pe::GameObject* container) {
    std::vector<std::string> out;
    if (!container) return out;
    // Cards come out in the order of the container's children, so the comparisons in the tests
    // check order as well as content.
    for (CardItem* c : container->GetComponentsInChildren<CardItem>()) {
      // Indexed by the numeric value of RewardType, so the names must stay in the order of that
      // enum: value 2 prints as "material". A new reward type needs a name here before a card of
      // it is read.
      const char* kinds[] = {"soft", "hard", "material", "blueprint", "energy"};
      out.push_back(std::string(kinds[static_cast<int>(c->rewardType)]) + " " + std::to_string(c->Count()));
    }
    return out;
  }
  // Most cases play the animation's events themselves: its own clock stays still.
  static void Still(PopupOpenChestCommon* view) {
    // Disabling the animator stops its own card events, while its "Last" flag and "Open" trigger
    // can still be read. A null view is passed over, so that the test's own assertion reports it.
    if (view && view->_anim) view->_anim->SetEnabled(false);
  }
  // One frame runs after each event, so that work a popup puts off until the next frame is done
  // before the next event or check. The number counts events, not visible cards: a reward that
  // shows no card still uses one up.
  void Present(int cards) {
    for (int i = 0; i < cards; ++i) {
      pu::GameEvents::Send("ChangePrize");
      driver.Frame();
    }
  }
  // The arguments go in the order the popup reads them: rewards, chest row, soft money, hard
  // money. The animator must be stopped before Settle(), because this popup starts its reveal
  // without waiting for a tap, and the time that Settle() lets pass could already present cards.
  void ShowCommon(std::vector<BaseReward> rewards, int soft, int hard, int imageID = 2) {
    Popups()->ShowPopup<ui::popups::IPopupOpenChestCommonService>(
        {rewards, ChestRow(4, imageID), soft, hard});
    Still(View<ui::popups::IPopupOpenChestCommonService>());
    Settle();
  }
};

// Follows one reveal from the first card to the closed popup. Four events give four cards: soft
// 50, hard 7, then the two items from the end of the server's list to its start.
TEST_F(ChestRevealTest, CardsOneByOneThenTheSummaryFliesToTheCounters) {
  int closed = 0;
  // Counts the close events, so that the end of the test can tell exactly one from none or two.
  core::EventController::AddListener(core::EventMessage::OnPopupClosed, static_cast<void*>(nullptr),
                                     [&closed] { ++closed; });
  // The server lists the material first; the blueprint is presented first.
  ShowCommon({Reward("material", 11, 4), Reward("blueprint", 5, 2)}, 50, 7);
  auto* view = View<ui::popups::IPopupOpenChestCommonService>();
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(StartButtonShown());
  EXPECT_EQ(view->_chestContainer->GetTransform()->ChildCount(), 1) << "the chest model of image id 2";

  Present(1);
  EXPECT_EQ(Cards(view->_cardItemContainer.Get()), (std::vector<std::string>{"soft 50"}));
  Present(1);
  EXPECT_EQ(Cards(view->_cardItemContainer.Get()), (std::vector<std::string>{"soft 50", "hard 7"}))
      << "a currency card keeps the card before it";
  Present(1);
  // An item card takes the place of the current card only; the soft card stays.
  EXPECT_EQ(Cards(view->_cardItemContainer.Get()), (std::vector<std::string>{"soft 50", "blueprint 2"}));
  // Presenting the card opens the blueprint popup at once, with the car id as its first argument
  // and the amount won as its second.
  ASSERT_EQ(BlueprintPopup()->shows.size(), 1u);
  EXPECT_EQ(std::any_cast<int>(BlueprintPopup()->shows[0][0]), 5);
  EXPECT_EQ(std::any_cast<int>(BlueprintPopup()->shows[0][1]), 2);
  Present(1);
  EXPECT_EQ(Cards(view->_cardItemContainer.Get()), (std::vector<std::string>{"soft 50", "material 4"}));
  CardItem* material = view->_currentCardItem.Get();
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->itemImage->SpriteId(), "material3");
  EXPECT_FLOAT_EQ(material->rarityBg->color.r, 0.2f) << "grade 2's colour";
  EXPECT_FALSE(material->rarityGlow->GetGameObject()->ActiveSelf()) << "no glow before the summary";

  // Ends the one-by-one part. The summary lists the full set of rewards in presentation order, so
  // hard 7, which the blueprint card had replaced, is there again.
  pu::GameEvents::Send("OnShowPrize");
  driver.Frame();
  EXPECT_TRUE(view->_anim->GetBool("Last"));
  EXPECT_EQ(Cards(view->_cardItemRewardListContainer.Get()),
            (std::vector<std::string>{"soft 50", "hard 7", "blueprint 2", "material 4"}))
      << "both currencies go in the summary";
  EXPECT_EQ(BlueprintPopup()->shows.size(), 1u) << "the summary opens no blueprint popup";
  EXPECT_TRUE(view->_rewardCards.back()->rarityGlow->GetGameObject()->ActiveSelf()) << "grade 2 glows in the summary";

  // The cards are copied out before the tap, so that the checks below do not depend on what
  // closing does to the popup's own list.
  std::vector<CardItem*> summary;
  for (auto& c : view->_rewardCards) summary.push_back(c.Get());
  TapNode(view->_closeBt->GetGameObject());
  // Closing asks for the user's attributes once, with the flag true.
  EXPECT_EQ(character->getAllUserAttrs, std::vector<bool>{true});
  ASSERT_EQ(summary.size(), 4u);
  // One force field for each summary card, in the same order: soft, hard, then the garage field
  // twice, because blueprints and materials both fly to the garage.
  const std::vector<pu::ParticleSystemForceField*> fields = {manager->softForceField.Get(), manager->hardForceField.Get(),
                                                            manager->garageForceField.Get(), manager->garageForceField.Get()};
  // Checked before Settle(), while the popup is still on its way out and the card pointers can be
  // used. Each particle system has by then left its card for the manager's canvas, so it is no
  // longer part of the popup that is about to go, and only its own force field pulls at it.
  for (std::size_t i = 0; i < summary.size(); ++i) {
    pu::ParticleSystem* ps = summary[i]->rewardPs.Get();
    ASSERT_NE(ps, nullptr) << i;
    EXPECT_TRUE(ps->GetGameObject()->ActiveSelf()) << i;
    EXPECT_EQ(ps->GetTransform()->Parent(), manager->particlesCanvas.Get()) << i;
    EXPECT_EQ(ps->Influences(), std::vector<pu::ParticleSystemForceField*>{fields[i]}) << i;
  }
  Settle();
  EXPECT_EQ(Shown<ui::popups::IPopupOpenChestCommonService>(), nullptr);
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(StartButtonShown());
}

TEST_F(ChestRevealTest, AnUnlockedSlotChestOpensIntoItsReveal) {
  // The numbers differ so that a mix-up would show: 7 is the key in the chest table, 4 the row's
  // own id, 3 the image that picks the model, and 31, set below, the slot chest that the request
  // must name.
  server->chests[7] = ChestRow(4, 3);
  server->rewards = {Reward("material", 11, 2)};
  server->soft = 25;
  server_api::ChestItem chest;
  chest.id = 31;
  chest.itemID = 7;
  chest.isOpen = true;
  Popups()->ShowPopup<ui::popups::IPopupChestInfoService>({chest, ChestRow(4, 3), 0});
  Settle();
  auto* info = Shown<ui::popups::IPopupChestInfoService>()->GetComponent<ui::popups::PopupChestInfo>();
  TapNode(info->btnOpenFree->GetGameObject());
  EXPECT_EQ(server->sent, std::vector<std::string>{"ChestOpen 31"});
  EXPECT_EQ(Shown<ui::popups::IPopupChestInfoService>(), nullptr);
  auto* view = View<ui::popups::IPopupOpenChestCommonService>();
  ASSERT_NE(view, nullptr);
  // The reveal is already open when the tap returns, so its animator is stopped here, before
  // Settle() lets time pass.
  Still(view);
  EXPECT_EQ(FirstChild(view->_chestContainer.Get()), "ChestModel3(Clone)");
  Settle();
  // Two events, one for soft 25 and one for the material. No hard money is set, and the summary
  // below has no card for it.
  Present(2);
  pu::GameEvents::Send("OnShowPrize");
  driver.Frame();
  EXPECT_EQ(Cards(view->_cardItemRewardListContainer.Get()), (std::vector<std::string>{"soft 25", "material 2"}));
}

TEST_F(ChestRevealTest, PresentationAndSummaryByRewards) {
  struct Case {
    const char* name;
    std::vector<BaseReward> rewards;
    int soft, hard;
    // How many ChangePrize events to send. Rewards without a card count too: the energy case needs
    // two events for its one material card. The case with no items sends none, although it has
    // soft money.
    int changePrizes;
    std::vector<std::string> summary;
  };
  const std::vector<Case> cases = {
      // With no items nothing is presented one at a time; the summary still has the money.
      {"no items", {}, 30, 0, 0, {"soft 30"}},
      {"energy is skipped", {Reward("energy", 1, 5), Reward("material", 11, 1)}, 0, 0, 2, {"material 1"}},
      // A material without a grade in its id, or missing from the table, shows no card.
      {"bad materials", {Reward("material", 12, 1), Reward("material", 99, 1), Reward("blueprint", 3, 1)}, 0, 0, 3,
       {"blueprint 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShowCommon(c.rewards, c.soft, c.hard);
    auto* view = View<ui::popups::IPopupOpenChestCommonService>();
    ASSERT_NE(view, nullptr);
    Present(c.changePrizes);
    // The index moves past skipped rewards as well. In the bad materials case it reaches 3 with
    // only the blueprint shown, so a reward without a card does not hold up those after it.
    EXPECT_EQ(view->_currentRewardIndex, c.rewards.size());
    pu::GameEvents::Send("OnShowPrize");
    driver.Frame();
    EXPECT_EQ(Cards(view->_cardItemRewardListContainer.Get()), c.summary);
    TapNode(view->_closeBt->GetGameObject());
    Settle();
    // Stops the whole test if the popup is still open, since the next case would otherwise read
    // the view of this one.
    ASSERT_EQ(View<ui::popups::IPopupOpenChestCommonService>(), nullptr);
  }
}

// Left to its own animation, a reveal plays as a player sees it: the opening,
// each card in turn, the summary; a closed chest waits for its action.
TEST_F(ChestRevealTest, TheRevealPlaysItselfOutOnTheEngineClock) {
  struct Case {
    const char* name;
    bool level;
  };
  for (const Case& c : {Case{"opened chest", false}, Case{"level chest", true}}) {
    SCOPED_TRACE(c.name);
    const std::vector<BaseReward> rewards = {Reward("material", 11, 4), Reward("blueprint", 5, 2)};
    PopupOpenChestCommon* view = nullptr;
    if (c.level) {
      // A level chest carries its contents in its arguments, so both kinds of chest can be given
      // the same rewards and soft money and must play the same cards.
      services::ChestContentsRewardForLevel level;
      level.rewards = rewards;
      level.softMoney = 50;
      Popups()->ShowPopup<ui::popups::IPopupOpenChestLevelService>({ChestRow(4, 1), level});
      auto* closed = Shown<ui::popups::IPopupOpenChestLevelService>()->GetComponent<ui::popups::PopupOpenChestLevel>();
      // Five seconds with the animator running and no tap: only the button may start the reveal.
      driver.RunFor(5.0);
      EXPECT_TRUE(closed->_cardItemContainer->GetComponentsInChildren<CardItem>().empty()) << "waits for its button";
      TapNode(closed->openBt->GetGameObject());
      // The level view is also a PopupOpenChestCommon, so the rest of the loop serves both cases.
      view = closed;
    } else {
      Popups()->ShowPopup<ui::popups::IPopupOpenChestCommonService>({rewards, ChestRow(4, 2), 50, 0});
      view = View<ui::popups::IPopupOpenChestCommonService>();
    }
    ASSERT_NE(view, nullptr);
    // Each card as it comes, one frame at a time.
    std::vector<std::string> seen;
    CardItem* current = nullptr;
    // The limit of 20 * 60 frames, twenty seconds at sixty frames a second, ends the loop if the
    // summary never comes; the assertion on _last then reports it.
    for (int frame = 0; frame < 20 * 60 && !view->_last; ++frame) {
      driver.Frame();
      const std::vector<std::string> now = Cards(view->_cardItemContainer.Get());
      // A change of the current card means that a new one has come. It is the last child of its
      // container, so back() names it even while an earlier card is still there.
      if (view->_currentCardItem.Get() != current && !now.empty()) seen.push_back(now.back());
      current = view->_currentCardItem.Get();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"soft 50", "blueprint 2", "material 4"}));
    ASSERT_TRUE(view->_last) << "the summary came";
    EXPECT_EQ(Cards(view->_cardItemRewardListContainer.Get()),
              (std::vector<std::string>{"soft 50", "blueprint 2", "material 4"}));
    EXPECT_TRUE(view->_anim->GetBool("Last"));
    driver.RunFor(5.0);
    EXPECT_EQ(Cards(view->_cardItemRewardListContainer.Get()).size(), 3u) << "the summary stays until closed";
    TapNode(view->_closeBt->GetGameObject());
    Settle();
    EXPECT_EQ(Shown<ui::popups::IPopupOpenChestCommonService>(), nullptr);
    EXPECT_EQ(Shown<ui::popups::IPopupOpenChestLevelService>(), nullptr);
  }
}

TEST_F(ChestRevealTest, CallersListIsNotReversed) {
  std::vector<BaseReward> rewards = {Reward("material", 11, 1), Reward("blueprint", 3, 2)};
  // The arguments are kept in a local so that they can be looked at after the show. The cast below
  // takes a reference into args[0] itself, not a copy, so a reversal done in place would be seen.
  PopupArgs args{rewards, ChestRow(4, 1), 0, 0};
  Popups()->ShowPopup<ui::popups::IPopupOpenChestCommonService>(args);
  const auto& kept = std::any_cast<const std::vector<BaseReward>&>(args[0]);
  EXPECT_EQ(kept[0].type, "material");
  auto* view = View<ui::popups::IPopupOpenChestCommonService>();
  ASSERT_NE(view, nullptr);
  // The popup's own list is already reversed when the show returns; no frame has run in between.
  EXPECT_EQ(view->_chestRewards[0].type, "blueprint");
}

TEST_F(ChestRevealTest, ChestImageOutsideTheModelsShowsNoModel) {
  // The capture must exist before the show, because the error is logged while the popup opens.
  // Only the model is left out: the popup still comes up.
  pe::LogCapture log;
  ShowCommon({}, 10, 0, 4);
  auto* view = View<ui::popups::IPopupOpenChestCommonService>();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->_chestContainer->GetTransform()->ChildCount(), 0);
  EXPECT_TRUE(log.Contains(pe::LogLevel::Error, "no chest model for image id 4"));
}

TEST_F(ChestRevealTest, FullSlotChestOpensForItsPriceAndComesBackOnRefusal) {
  server->soft = 20;
  server->rewards = {Reward("material", 11, 3)};
  Popups()->ShowPopup<ui::popups::IPopupOpenChestFullService>({ChestRow(4, 3)});
  // Time may pass here before the animator is stopped, because a closed chest presents nothing
  // until it is opened.
  Settle();
  auto* go = Shown<ui::popups::IPopupOpenChestFullService>();
  ASSERT_NE(go, nullptr);
  auto* view = go->GetComponent<ui::popups::PopupOpenChestFull>();
  Still(view);
  EXPECT_FALSE(StartButtonShown());
  EXPECT_EQ(view->_chestNameText->Text(), "Gold chest");
  EXPECT_EQ(view->_hardMoneyText->Text(), "30") << "180 minutes at 10 an hour";

  struct Refusal {
    const char* code;
    bool logged;
  };
  // Both refusals bring the buttons back, so the same view can be tapped again. Lack of money is
  // an expected answer and logs nothing; a code without a case of its own is logged. The capture
  // is made anew for each code, so a line from one cannot count for the other.
  for (const Refusal& r : {Refusal{"notEnoughMoney", false}, Refusal{"busy", true}}) {
    server->codes["ChestOpenTemp"] = r.code;
    pe::LogCapture log;
    TapNode(view->buyBt->GetGameObject());
    EXPECT_TRUE(view->buttonsContainer->ActiveSelf()) << r.code;
    EXPECT_EQ(log.Contains(pe::LogLevel::Error, std::string("ChestOpenTemp default : case = ") + r.code), r.logged);
  }
  // Two refused attempts must leave no unlock in the analytics; the event belongs to a successful
  // opening only.
  EXPECT_TRUE(analytics->Named("Chest unlock").empty());

  // Without an entry for the request the fake server accepts it, and the next tap opens the chest.
  server->codes.erase("ChestOpenTemp");
  TapNode(view->buyBt->GetGameObject());
  EXPECT_FALSE(view->buttonsContainer->ActiveSelf());
  EXPECT_EQ(Events("Chest unlock", "type"), std::vector<std::string>{"boostHard"});
  EXPECT_EQ(Events("Chest unlock", "hardMoney"), std::vector<std::string>{"30"});
  EXPECT_EQ(Events("Chest unlock", "chestStringId"), std::vector<std::string>{"chest_4"});
  EXPECT_TRUE(view->_anim->IsTriggerSet("Open"));
  // The soft 20 card comes first and is the current card when the material arrives, so the
  // material takes its place and stands alone. With hard money in between, the soft card would
  // have stayed.
  Present(2);
  EXPECT_EQ(Cards(view->_cardItemContainer.Get()), std::vector<std::string>{"material 3"});
}

TEST_F(ChestRevealTest, LevelChestNeedsNoRequestAndLowersTheBlueprintCountsFirst) {
  auto car = std::make_shared<ui::menus::CarData>();
  car->id = 5;
  // The level's two blueprints are already in this count. Opening the chest takes them off, 7 - 2
  // = 5, so that the blueprint popup can add them again as its bar fills. The recording service
  // adds nothing, so the count stays at 5 here.
  car->blueprintsCount = 7;
  garage->cars = {car};
  services::ChestContentsRewardForLevel level;
  level.rewards = {Reward("blueprint", 5, 2)};
  level.softMoney = 15;
  Popups()->ShowPopup<ui::popups::IPopupOpenChestLevelService>({ChestRow(4, 1), level});
  // The two waits fall on either side of the half-second delay: 0.4 s, then 0.6 s in total.
  driver.RunFor(0.4);
  EXPECT_TRUE(StartButtonShown()) << "hidden half a second after the show";
  driver.RunFor(0.2);
  EXPECT_FALSE(StartButtonShown());
  auto* view = Shown<ui::popups::IPopupOpenChestLevelService>()->GetComponent<ui::popups::PopupOpenChestLevel>();
  Still(view);
  EXPECT_EQ(view->_chestNameText->Text(), "chest_4") << "its id text, untranslated";

  TapNode(view->openBt->GetGameObject());
  // The rewards came with the show, so opening has nothing to ask the server for.
  EXPECT_TRUE(server->sent.empty());
  EXPECT_FALSE(view->buttonsContainer->ActiveSelf());
  EXPECT_EQ(car->blueprintsCount, 5);
  Present(2);
  EXPECT_EQ(Cards(view->_cardItemContainer.Get()), std::vector<std::string>{"blueprint 2"});

  // Closed straight from the presentation, with no OnShowPrize sent: the start button must come
  // back without a summary too.
  TapNode(view->_closeBt->GetGameObject());
  Settle();
  EXPECT_TRUE(StartButtonShown());
}

TEST_F(ChestRevealTest, LevelChestClosedBeforeTheDelayLeavesTheStartButton) {
  Popups()->ShowPopup<ui::popups::IPopupOpenChestLevelService>({ChestRow(4, 1), services::ChestContentsRewardForLevel{}});
  driver.RunFor(0.3);  // come in, and closed before the start button's delay is over
  TapNode(Shown<ui::popups::IPopupOpenChestLevelService>(), "Container/CloseButton");
  // Runs to 1.3 s after the show, well past the half-second mark, so a delayed hide that outlived
  // the popup would have taken the start button away by now.
  driver.RunFor(1.0);
  EXPECT_EQ(Shown<ui::popups::IPopupOpenChestLevelService>(), nullptr);
  EXPECT_TRUE(StartButtonShown());
}

TEST_F(ChestRevealTest, ConsolationChestOpensAfterAnAd) {
  server->hard = 3;
  server->rewards = {Reward("blueprint", 3, 1)};
  Popups()->ShowPopup<ui::popups::IPopupOpenChestConsolationService>({ChestRow(4, 2)});
  Settle();
  auto* go = Shown<ui::popups::IPopupOpenChestConsolationService>();
  ASSERT_NE(go, nullptr);
  // The name holds two bytes outside ASCII, written as escapes, and is compared byte for byte.
  EXPECT_EQ(go->GetComponent<pu::Popup>()->PopupName(), "PopupOpenChest\xD0\xA1onsolation");
  auto* view = go->GetComponent<ui::popups::PopupOpenChestConsolation>();
  Still(view);
  EXPECT_EQ(view->_chestNameText->Text(), "Gold chest");

  // The request goes out only when the ad gives its reward, and this refusal comes after that. The
  // player is back at the closed chest and has to watch a second ad, which is why two ads but only
  // one unlock are counted below.
  server->codes["ChestOpenLose"] = "fail";
  TapNode(view->buyBt->GetGameObject());
  EXPECT_TRUE(server->sent.empty()) << "nothing before the ad rewards";
  ads->Reward();
  EXPECT_EQ(server->sent, std::vector<std::string>{"ChestOpenLose"});
  EXPECT_TRUE(view->buttonsContainer->ActiveSelf()) << "back to the closed chest";

  server->codes.erase("ChestOpenLose");
  TapNode(view->buyBt->GetGameObject());
  ads->Reward();
  EXPECT_EQ(Events("Show ad", "type"), (std::vector<std::string>{"rewarded", "rewarded"}));
  EXPECT_EQ(Events("Chest unlock", "type"), std::vector<std::string>{"boostAd"});
  EXPECT_FALSE(view->buttonsContainer->ActiveSelf());
  // Hard money is presented before the blueprint, so one event shows just its card.
  Present(1);
  EXPECT_EQ(Cards(view->_cardItemContainer.Get()), std::vector<std::string>{"hard 3"});

  TapNode(view->_closeBt->GetGameObject());
  EXPECT_FALSE(StartButtonShown()) << "given back at the end of its hide";
  Settle();
  EXPECT_TRUE(StartButtonShown());
}

}  // namespace
}  // namespace popup_test

namespace popup_test {
namespace {

// Without its popup in the database, a reveal opens nothing and takes
// nothing of the menu: the start button stays.
class RevealWithoutLayoutsTest : public ChestRevealTest {
 protected:
  // The flag must be cleared before the base set-up runs, because that is where the popups are
  // built.
  void SetUp() override {
    registerLayouts = false;
    ChestRevealTest::SetUp();
  }
};

TEST_F(RevealWithoutLayoutsTest, AMissingPopupLeavesTheStartButton) {
  const std::vector<std::pair<const char*, std::function<void()>>> shows = {
      {"common", [this] { Popups()->ShowPopup<ui::popups::IPopupOpenChestCommonService>({std::vector<BaseReward>{}, ChestRow(4, 2), 5, 0}); }},
      {"full slot", [this] { Popups()->ShowPopup<ui::popups::IPopupOpenChestFullService>({ChestRow(4, 2)}); }},
      {"consolation", [this] { Popups()->ShowPopup<ui::popups::IPopupOpenChestConsolationService>({ChestRow(4, 2)}); }},
      {"level", [this] {
         Popups()->ShowPopup<ui::popups::IPopupOpenChestLevelService>({ChestRow(4, 2), services::ChestContentsRewardForLevel{}});
       }},
  };
  for (const auto& [name, show] : shows) {
    SCOPED_TRACE(name);
    // Turned on again for each case, so that one popup hiding it cannot make the cases after it
    // fail too.
    manager->startBt->GetGameObject()->SetActive(true);
    pe::LogCapture log;
    show();
    Settle();
    EXPECT_TRUE(StartButtonShown());
  }
}

}  // namespace
}  // namespace popup_test
