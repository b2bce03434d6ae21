// Every popup the game registers can be left by a tap that costs nothing (a
// tap beside its panel or a button that only closes), opened the way the game
// opens it, on the game's own layouts; and none shows a term key instead of
// its text. The one popup that stays is the notice that this build is no
// longer served: the store is the way on.

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/player_prefs_helper.h"
#include "game_popups_fixture.h"
#include "interfaces/ui/popups/popup_model.h"
#include "services/car_paint_storage_so.h"
#include "services/chest_contents_reward_for_level.h"
#include "ui/menus/easy_input_locker.h"
#include "ui/menus/level_progress_controller.h"

namespace menu_test {
namespace {

using ui::popups::PopupModel;
namespace pp = ui::popups;

// A chest table row for the popups that take one, with soft money ranging from 10 to 30 so that
// the two ends of the range differ on screen.
server_api::TrelkTableChestsItem Row() {
  server_api::TrelkTableChestsItem row = ChestRow(1, 1, "CHEST_WOOD");
  row.softMoneyMin = 10;
  row.softMoneyMax = 30;
  return row;
}

// A chest the player owns. Both rows of the table that use it pass 0 as the time left.
server_api::ChestItem Chest(int timeLeft) {
  server_api::ChestItem chest;
  chest.id = 41;
  chest.itemID = 1;
  chest.timeLeft = timeLeft;
  return chest;
}

// How a player leaves it.
constexpr const char* kBeside = "(a tap beside the panel)";
// The three markers share the leave field with real node names. Their brackets and spaces keep
// them apart from names such as "CloseButton".
constexpr const char* kByItself = "(goes by itself)";
constexpr const char* kStays = "(stays)";

// Exit names the fixture in its callback and the fixture takes Exit as its parameter type, so one
// of the two has to be declared ahead. A reference to the incomplete class is enough here.
class PopupExitTest;

// One way of opening a popup and one way out of it. The name becomes part of the test's name, so
// it must be unique and hold only letters, digits or underscores. The popup may repeat:
// "PopupChestInfo" has three rows.
struct Exit {
  const char* name;   // the case
  const char* popup;  // its name in the popup database
  std::function<void(PopupExitTest&)> open;  // as the game opens it
  const char* leave;  // the node tapped, or one of the above
};

// The callbacks in the table are plain lambdas outside the class, so the fixture members they
// reach have to be public. The using declarations below do that for the inherited ones.
class PopupExitTest : public GamePopupsFixture, public ::testing::WithParamInterface<Exit> {
 public:
  using GamePopupsFixture::ads;
  using GamePopupsFixture::OpenPopup;
  using GamePopupsFixture::PopupNode;
  using GamePopupsFixture::Popups;
  using GamePopupsFixture::Queue;
  using GamePopupsFixture::server;
  using GamePopupsFixture::slots;
  using GamePopupsFixture::TapAt;
  using MainSceneFixture::character;
  using MainSceneFixture::garage;
  using MainSceneFixture::Settle;
  using MainSceneFixture::TapNode;
  // The level track's prizes: an avatar at level 2 (100 experience).
  void TrackRows() {
    // Gives the thresholds 0, 100, 200 up to 700, one for each of the eight levels in the rows
    // below.
    for (int i = 0; i < 8; ++i) character->expTable.push_back(i * 100);
    menu->sources.experienceRows = [] {
      std::vector<ui::menus::ExperienceRow> rows = {{1, "none", 0, 0}, {2, "avatar", 2, 0}};
      for (int k = 3; k <= 8; ++k) rows.push_back({k, "none", 0, 0});
      return rows;
    };
    // Reports the tables as loaded, as the rows above are already there.
    menu->sources.tablesLoaded = [] { return true; };
  }
  // Lets a table row open a popup by its service type with a braced argument list, without going
  // through the queue.
  template <class Key>
  void Show(pp::PopupArgs args) {
    Popups()->ShowPopup<Key>(std::move(args));
  }
  // 50 experience lies between the first two thresholds, 0 and 100, so the player starts below the
  // avatar's level. It is set before the menu starts, and the wait lets the menu come to rest
  // before a popup is opened.
  void Start() {
    character->Attrs().SetExp(50);
    StartMenu(0);
    Settle(1.2);
  }

 protected:
  // Prepares the level rows, the paints and one car, but leaves starting the menu to Start(), so
  // all of them are in place by then.
  void SetUp() override {
    GamePopupsFixture::SetUp();
    TrackRows();
    services::CarPaintStorageSO::RegisterDefault();
    garage->cars = {std::make_shared<ui::menus::CarData>()};
    // The "BlueprintProgress" row passes this id, and "PaintPicker" hands over the car itself, so
    // keep the id and that row in step.
    garage->cars[0]->id = 5;
    garage->cars[0]->name = "Hatch";
    garage->cars[0]->stringId = "Car Hatch";
    garage->cars[0]->blueprintsForNextGrade = 10;
    garage->cars[0]->state = ui::menus::CarState::Default;
  }
};

// The rows are built once and shared by the parameterised test and the coverage test at the end.
// Callbacks run only when a test calls them, so building the table opens nothing.
const std::vector<Exit>& Exits() {
  using T = PopupExitTest;
  static const std::vector<Exit> exits = {
      {"Reveal", "PopupOpenChestCommon",
       [](T& t) { t.Show<pp::IPopupOpenChestCommonService>({std::vector<server_api::BaseReward>{}, Row(), 20, 0}); },
       "CloseButton"},
      {"FullSlotChestDeclined", "PopupOpenChestFull", [](T& t) { t.Show<pp::IPopupOpenChestFullService>({Row()}); },
       "CloseButton"},
      {"FullSlotChestAfterNotEnoughMoney", "PopupOpenChestFull",
       [](T& t) {
         // The code must be set before the tap on "BuyButton", since the server picks its answer
         // when the request is sent. What that tap sends is logged before the test takes its
         // snapshot, so it does not count as sent by leaving.
         t.server->codes["ChestOpenTemp"] = "notEnoughMoney";
         t.Show<pp::IPopupOpenChestFullService>({Row()});
         t.Settle();
         t.TapAt(T::PopupNode(T::OpenPopup("PopupOpenChestFull"), "BuyButton"));
       },
       "CloseButton"},
      {"LevelChestUnopened", "PopupOpenChestLevel",
       [](T& t) { t.Show<pp::IPopupOpenChestLevelService>({Row(), services::ChestContentsRewardForLevel{}}); },
       "CloseButton"},
      {"ConsolationChestWithNoAd", "PopupOpenChest\xD0\xA1onsolation",
       [](T& t) {
         // With no ad to show, the tap on "AdButton" must leave the popup open, and "CloseButton"
         // must still work afterwards.
         t.ads->available = false;
         t.Show<pp::IPopupOpenChestConsolationService>({Row()});
         t.Settle();
         // This name has to match the row's popup field byte for byte, escapes included, because
         // both are looked up with OpenPopup.
         t.TapAt(T::PopupNode(T::OpenPopup("PopupOpenChest\xD0\xA1onsolation"), "AdButton"));
       },
       "CloseButton"},
      {"ChestInfoLocked", "PopupChestInfo", [](T& t) { t.Show<pp::IPopupChestInfoService>({Chest(0), Row(), 0}); },
       kBeside},
      {"ChestInfoWhileAnotherUnlocks", "PopupChestInfo",
       [](T& t) {
         // Only the second slot differs from the -100 of the others. It is set before the popup
         // opens, so the popup finds it from the start.
         t.slots->times = {-100, 500, -100, -100};
         t.Show<pp::IPopupChestInfoService>({Chest(0), Row(), 0});
       },
       kBeside},
      {"ChestInfoFromTheShop", "PopupChestInfo", [](T& t) { t.Show<pp::IPopupChestInfoService>({Row(), 1}); },
       kBeside},
      {"NoEnergyFromTheStartButton", "PopupNoEnergy",
       [](T& t) {
         // The next point in ten minutes.
         t.character->Attrs().SetEnergy(0);
         // Taken from the real clock in whole seconds, so with the 600 set below the next point is
         // due 600 seconds from now.
         t.character->Attrs().SetEnergyTS(static_cast<std::int32_t>(std::time(nullptr)));
         t.server->userEnergyRestore = 600;
         t.TapNode("StartButton");
       },
       kBeside},
      {"NoSpace", "PopupNoSpace",
       [](T& t) {
         // The settings store's action: hide, then retry the writes.
         std::function<void()> retry = [&t] { t.Popups()->HidePopup<pp::IPopupNoSpaceService>(); };
         // The retry callback captures the fixture by reference, which holds because it is called
         // while the test body is still running.
         t.Show<pp::IPopupNoSpaceService>({retry});
       },
       "RetryButton"},
      {"ConfirmPurchase", "ConfirmBuyPopup",
       [](T& t) { t.Show<pp::IPopupConfirmActionService>({std::string("VIP_BUY"), 3}); }, "NoButton"},
      {"ConfirmNotice", "ConfirmBuyPopup",
       [](T& t) { t.Show<pp::IPopupConfirmActionService>({std::string("installInProgress"), 0}); }, "OkButton"},
      {"VipFromTheShop", "PopupPremium", [](T& t) { t.Show<pp::IPopupPremiumService>({true}); }, kBeside},
      {"VipFromTheSlots", "PopupPremiumSlotInfo",
       [](T& t) {
         // 3600 * 30 is 108000, thirty hours in seconds. The service is the same as in the row
         // above: true opens "PopupPremium" and false "PopupPremiumSlotInfo".
         t.character->vipTimeLeft = 3600 * 30;
         t.Show<pp::IPopupPremiumService>({false});
       },
       kBeside},
      {"TournamentTopTen", "PopupTournamentPrize10",
       [](T& t) {
         // The first argument picks the layout: true gives "PopupTournamentPrize10", false in the
         // next row "PopupTournamentPrize100".
         t.Queue().AddPopupToQueue(PopupModel::Of<pp::IPopupTournamentResultService>({true, 3, std::string("weekly")}));
       },
       kBeside},
      {"TournamentTopHundred", "PopupTournamentPrize100",
       [](T& t) {
         t.Queue().AddPopupToQueue(PopupModel::Of<pp::IPopupTournamentResultService>({false, 40, std::string("")}));
       },
       kBeside},
      {"SocialLoginFirstTime", "FacebookPopup",
       [](T& t) { t.Queue().AddPopupToQueue(PopupModel::Of<pp::IPopupFacebookService>({true})); }, kBeside},
      {"SocialLogin", "FacebookPopup2",
       [](T& t) { t.Queue().AddPopupToQueue(PopupModel::Of<pp::IPopupFacebookService>({false})); }, kBeside},
      {"TermsConsent", "PolicyPopup",
       [](T& t) { t.Queue().AddPopupToQueue(PopupModel::Of<pp::IPopupPolicyService>()); }, "OkButton"},
      {"NewVersionNotice", "PopupNewVersion", [](T& t) { t.Show<pp::IPopupNewVersionService>({}); }, kStays},
      {"BlueprintProgress", "PopupBlueprintInfo", [](T& t) { t.Show<pp::IPopupBlueprintInfoService>({5, 2}); },
       kBeside},
      {"GarageSpeedUpWithNoAd", "PopupGarageAds",
       [](T& t) {
         // As with the consolation chest, the tap on the ad button finds no ad, and the popup must
         // still close by a tap beside it.
         t.ads->available = false;
         t.Show<pp::IPopupGarageAdsService>({600, 1, 77, 0, 1});
         t.Settle();
         t.TapAt(T::PopupNode(T::OpenPopup("PopupGarageAds"), "SpeedUpButton"));
       },
       kBeside},
      {"PaintPicker", "PaintPopup", [](T& t) { t.Show<pp::IPopupCarPaintService>({t.garage->cars[0]}); }, kBeside},
      {"LevelUp", "LevelUpPopupNew",
       [](T& t) { t.Queue().AddPopupToQueueHighPriority(PopupModel::Of<pp::IPopupLevelUpService>({Row(), 2})); },
       kBeside},
      {"ChestWon", "PopupGetChest", [](T& t) { t.Show<pp::IPopupGetChestService>({1, 2}); }, kByItself},
      {"ConnectionLost", "PopupDisconnect",
       [](T& t) {
         // An empty callback gives "Button" something to call that sends nothing, so the checks
         // after leaving see only what the popup does.
         pp::DisconnectPopupData data;
         data.btCallback = [] {};
         t.Caster()->CastDisconnectPopup(data, 0);
       },
       "Button"},
      {"LevelPrize", "PrizePopup",
       [](T& t) {
         // 150 lies between the thresholds 100 and 200, which agrees with level 2. Both values are
         // set before the event is raised, so its listeners already see the new level.
         t.character->Attrs().SetExp(150);
         t.character->Attrs().SetLevel(2);
         core::EventController::Invoke(core::EventMessage::OnRaceExit);
         pe::SceneManager::LoadScene("TempScene");
         t.Settle(0.5);
       },
       "PrizeOk"},
      {"LevelPrizeDescription", "PrizeDescriptionPopup",
       [](T&) {
         auto* track = ui::menus::LevelProgressController::Instance()->uiController.Get();
         // A fatal assertion in a lambda leaves only the lambda. The test goes on and then stops
         // because the popup did not open.
         ASSERT_FALSE(track->itemsList.empty());
         track->itemsList.front()->OnItemClick();
       },
       kBeside},
      {"ChangeAvatar", "ChangeAvatar",
       [](T& t) {
         // The pause after the tab lets the profile page appear before the avatar on it is tapped.
         // The rows below do the same.
         t.TapNode("ProfileTab");
         t.Settle();
         t.TapNode("ProfileAvatar");
       },
       kBeside},
      {"ChangeName", "ChangeName",
       [](T& t) {
         t.TapNode("ProfileTab");
         t.Settle();
         t.TapNode("ProfileNameButton");
       },
       kBeside},
      {"OptionsSavedUnchanged", "OptionsPopup",
       [](T& t) {
         // Nothing is changed before "SaveOptions" is tapped, so saving must send nothing to the
         // server.
         t.TapNode("ProfileTab");
         t.Settle();
         t.TapNode("OptionsButton");
       },
       "SaveOptions"},
      {"OptionsLeft", "OptionsPopup",
       [](T& t) {
         t.TapNode("ProfileTab");
         t.Settle();
         t.TapNode("OptionsButton");
       },
       kBeside},
  };
  return exits;
}

// Opens the popup, records what was sent and shown so far, leaves, then compares. Whatever opening
// costs falls before the record, so only the leaving is judged.
TEST_P(PopupExitTest, CanBeLeftByATapThatCostsNothing) {
  const Exit& e = GetParam();
  Start();
  e.open(*this);
  Settle(1.0);
  pu::Popup* popup = OpenPopup(e.popup);
  ASSERT_NE(popup, nullptr) << e.popup << " did not open";
  EXPECT_EQ(OpenPopups().size(), 1u) << "one popup at a time";
  EXPECT_EQ(RawTerms(popup->GetGameObject()), std::vector<std::string>{}) << "texts, not term keys";
  const std::vector<std::string> sentBefore = server->sent;
  const int adsBefore = ads->shown;

  // Made a std::string so that the comparisons below go by text and not by pointer.
  const std::string leave = e.leave;
  // A popup that goes by itself gets 3 seconds here and 1 more below, 4 in all. For kStays no
  // branch runs, so it is simply left alone, and any other value is a node inside the popup.
  if (leave == kBeside) TapBeside();
  else if (leave == kByItself) Settle(3.0);
  else if (leave != kStays) TapAt(PopupNode(popup, leave));
  Settle(1.0);
  // The checks below are about a popup that has gone, so this case ends here.
  if (leave == kStays) {
    EXPECT_NE(OpenPopup(e.popup), nullptr);
    return;
  }
  EXPECT_EQ(OpenPopup(e.popup), nullptr) << e.popup << " is still open after " << leave;
  EXPECT_EQ(server->sent, sentBefore) << "leaving sends nothing";
  EXPECT_EQ(ads->shown, adsBefore) << "leaving shows no ad";
  // Whatever the popup held of the menu is given back.
  EXPECT_TRUE(Menu().manager->startBt->GetGameObject()->ActiveSelf()) << "the start button is back";
  EXPECT_FALSE(core::MonoSingleton<ui::menus::EasyInputLocker>::Instance()->IsLocked()) << "the menu takes taps";
}

// The case name serves as the test's suffix, so a failure names the way out and not just an index.
INSTANTIATE_TEST_SUITE_P(EveryPopup, PopupExitTest, ::testing::ValuesIn(Exits()),
                         [](const auto& info) { return std::string(info.param.name); });

// The table holds every popup the game registers: a new one must say how it is left.
TEST_F(GamePopupsFixture, EveryRegisteredPopupIsInTheExitTable) {
  // Starting the menu comes first, so that the names are read once the game's popups are
  // registered.
  StartMenu(0);
  std::set<std::string> registered;
  for (const std::string& name : pu::PopupDatabase::Names()) registered.insert(name);
  std::set<std::string> covered;
  for (const Exit& e : Exits()) covered.insert(e.popup);
  // Equality works both ways: a registered popup without a row fails, and so does a row whose
  // popup is not registered. Sets are used because several rows may share a popup.
  EXPECT_EQ(covered, registered);
}

}  // namespace
}  // namespace menu_test
