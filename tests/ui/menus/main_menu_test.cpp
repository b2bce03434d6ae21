/*
 * Drives the headless menu the way a player and the game would: a test starts the scene, taps
 * nodes, sets player attributes or invokes game events, then checks the visible views, the
 * recorded event bus and the requests kept by the fakes. Time moves when the driver runs, so a
 * delay is tested by stopping just short of it and then stepping past it. The scene must be
 * started before menu objects are read, and state that the start depends on is set before that.
 * Tests with several rounds clear the recorders between them, because bus, casts and popup lists
 * keep growing. The last test needs no scene and searches the shipped term files as plain text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "interfaces/ui/popups/i_popup_confirm_action_service.h"
#include "interfaces/ui/popups/i_popup_facebook_service.h"
#include "interfaces/ui/popups/i_popup_no_energy_service.h"
#include "interfaces/ui/popups/i_popup_open_chest_full_service.h"
#include "interfaces/ui/popups/i_popup_policy_service.h"
#include "main_scene_fixture.h"
#include "services/chest_slot.h"
#include "platform/ui/ui_events.h"
#include "race/ui_matchmaking_item.h"
#include "ui/menus/localized_label.h"
#include "ui/menus/rp_stars.h"
#include "ui/menus/temp_scene_camera_controller.h"
#include "interfaces/ui/menus/avatar_collection.h"
#include "platform/engine/resources.h"

namespace menu_test {
namespace {

using core::EventController;
using core::EventMessage;
using core::PlayerPrefsHelper;
using ::testing::ElementsAre;

// Adds a start that runs past the scene change and a direct reading of the search countdown.
class MainMenuTest : public MainSceneFixture {
 protected:
  // The menu after its scene fix: "Main" unloaded, the showroom loaded.
  void StartOnMenu() {
    // StartMenu runs a single frame, which is too early for the delayed scene change. The extra
    // 1.2 s gets past it, so callers find the showroom loaded and the lobby ready for taps.
    StartMenu(0);
    driver.RunFor(1.2);
  }
  std::string Countdown() const {
    auto* top = pu::View::FindComponent<race::UiMatchMakingTop>("Vireka", "MatchMakingTop");
    return top && top->timeRemaining ? std::string(top->timeRemaining->Text()) : "<none>";
  }
};

TEST_F(MainMenuTest, MenuStartShowsTheLobbyUnloadsMainAndLoadsTheShowroom) {
  StartOnMenu();
  // ElementsAre checks order and length as well as content, so a repeated load event or a stray
  // matchmaking click during the start fails here.
  EXPECT_THAT(bus, ElementsAre("MainSceneLoaded", "OnMainSceneLoaded"));
  EXPECT_FALSE(pe::SceneManager::IsSceneLoaded("Main"));
  EXPECT_TRUE(pe::SceneManager::IsSceneLoaded("TempScene"));
  // The menu lives on after its scene is gone.
  EXPECT_TRUE(Visible("Lobby"));
  EXPECT_TRUE(Visible("MainBottom"));
  EXPECT_TRUE(Visible("MainTop"));
  EXPECT_EQ(Shown("Label"), "Race!");  // the start button's term
  EXPECT_EQ(analytics->Named("App ready").size(), 1u);
}

// A won chest's flight ends with its slot's own event; that slot, and no
// other, is free again.
TEST_F(MainMenuTest, AChestSlotLockedForAFlightIsFreedWhenItsChestLands) {
  StartOnMenu();
  auto& slots = Menu().manager->chests;
  // Stops the test before the indexing below could run past the end of a shorter list.
  ASSERT_GE(slots.size(), 4u);
  slots[1]->LockSlot();
  slots[2]->LockSlot();
  // The event counts slots from 1 and the vector from 0, so "ShakeChestSlot2" belongs to slots[1].
  // Both slots[1] and slots[2] are locked beforehand, which would expose an off-by-one in either
  // direction.
  pu::GameEvents::Send("ShakeChestSlot2");
  driver.Frame();
  EXPECT_FALSE(slots[1]->Locked());
  EXPECT_TRUE(slots[2]->Locked()) << "another slot's event";
  EXPECT_FALSE(slots[1]->unavailable->ActiveSelf());
  EXPECT_TRUE(slots[1]->available->ActiveSelf());
}

// One row of the start button table: the state set before the tap and the single outcome expected
// after it.
struct StartCase {
  const char* name;
  bool connected;
  int energy;
  bool adEnergy;
  const char* outcome;  // "search", "connection lost" or "no energy"
};

// The order of the checks shows in the last row: with neither connection nor energy, the
// connection-lost popup is expected and the no-energy popup is not. All rows share one menu, so
// each must clear the recorders first and leave the lobby visible for the next tap.
TEST_F(MainMenuTest, StartButtonChecksConnectionThenEnergy) {
  const StartCase cases[] = {
      {"connected with energy", true, 3, false, "search"},
      {"connected, no energy", true, 0, false, "no energy"},
      {"no energy but an energy ad watched", true, 0, true, "search"},
      {"not connected with energy", false, 3, false, "connection lost"},
      {"not connected, no energy", false, 0, false, "connection lost"},
  };
  StartOnMenu();
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    bus.clear();
    caster.casts.clear();
    popups->shown.clear();
    // The menu asks for the connection through a lambda that reads this member, so a plain
    // assignment changes its next answer without a restart.
    connected = c.connected;
    character->Attrs().SetEnergy(c.energy);
    Logic().adEnergy = c.adEnergy;
    TapNode("StartButton");
    // Exactly one event counts as a search, so a button that sent the event twice would fail the
    // "search" rows too.
    const bool searched = Count("StartMatchmakingClick") == 1;
    EXPECT_EQ(searched, std::string(c.outcome) == "search");
    EXPECT_EQ(caster.casts.size(), std::string(c.outcome) == "connection lost" ? 1u : 0u);
    EXPECT_EQ(popups->Count<ui::popups::IPopupNoEnergyService>(), std::string(c.outcome) == "no energy" ? 1 : 0);
    if (searched) {
      // The search screen comes in on the UI event; the way back brings the lobby.
      Settle();
      EXPECT_FALSE(Visible("Lobby"));
      Logic().ActivateMainMenu();
      Settle(1.0);  // the start button comes back after its delay
    }
    // Holds for each row: a refused start leaves the lobby in place, and a successful one has been
    // undone by ActivateMainMenu above.
    EXPECT_TRUE(Visible("Lobby"));
  }
}

TEST_F(MainMenuTest, AnEnergyAdCountsOnePointUntilTheNextRaceExit) {
  StartOnMenu();
  character->Attrs().SetEnergy(0);
  EventController::Invoke(EventMessage::OnUpdateUserInfo);
  EXPECT_EQ(Shown("EnergyText"), "0/<color=#00ffd8>0");
  EventController::Invoke(EventMessage::AdEnergy);
  // The attribute is still 0 here. The 1 before the slash comes from the watched ad alone, and the
  // tap that follows shows that this one point is enough to start a search.
  EXPECT_EQ(Shown("EnergyText"), "1/<color=#00ffd8>0");
  TapNode("StartButton");
  EXPECT_EQ(Count("StartMatchmakingClick"), 1);

  // Leaving the race uses up the ad's point, marks the menu as waiting for a load and asks for
  // fresh attributes.
  EventController::Invoke(EventMessage::OnRaceExit);
  EXPECT_FALSE(Logic().adEnergy);
  EXPECT_TRUE(Logic().waitForLoad);
  // The fake stores the updateUi argument of each request, so this means one request, made with
  // updateUi false.
  EXPECT_THAT(character->getAllUserAttrs, ElementsAre(false));
  EventController::Invoke(EventMessage::OnUpdateUserInfo);
  EXPECT_EQ(Shown("EnergyText"), "0/<color=#00ffd8>0");
}

TEST_F(MainMenuTest, SearchCountdownRunsTenDownToZeroThenFromNine) {
  StartOnMenu();
  character->Attrs().SetEnergy(1);
  TapNode("StartButton");
  Logic().OnRaceMatchmakingAdded();
  // Shorter than a second, so the label still reads 10. It also shifts the samples in the loop
  // away from the moments when the number changes.
  Settle(0.3);
  EXPECT_TRUE(Visible("MatchMaking"));
  EXPECT_TRUE(Visible("MatchMakingTop"));
  EXPECT_EQ(Shown("TimeRemaining"), "10");
  std::vector<std::string> seen;
  // Ten samples would end at 0. The two extra ones show what follows: the count goes on from 9,
  // not from 10 as at the start of a search.
  for (int i = 0; i < 12; ++i) {
    driver.RunFor(1.0, 0.05);
    seen.push_back(Countdown());
  }
  EXPECT_THAT(seen, ElementsAre("9", "8", "7", "6", "5", "4", "3", "2", "1", "0", "9", "8"));
  // A new search restarts it from 10.
  Logic().OnRaceMatchmakingAdded();
  EXPECT_EQ(Countdown(), "10");
  driver.RunFor(1.0, 0.05);
  EXPECT_EQ(Countdown(), "9");
}

// Five failures in a row are each answered by a new StartMatchmakingClick after about half a
// second. The sixth casts the popup instead and leaves the player on the search screen until its
// button is pressed.
TEST_F(MainMenuTest, FailedStartsRetryFiveTimesThenTheConnectionLostPopupTakesThePlayerBack) {
  StartOnMenu();
  character->Attrs().SetEnergy(2);
  TapNode("StartButton");
  ASSERT_EQ(Count("StartMatchmakingClick"), 1);
  // The tap has already sent one click, so after failure n the count is n + 1. For fail = 1 it is
  // still 1 at 0.4 s and 2 at 0.6 s; after fail = 5 it is 6.
  for (int fail = 1; fail <= 5; ++fail) {
    EventController::Invoke(EventMessage::OnRaceMatchmakingAddFailed, std::string("timeout"));
    driver.RunFor(0.4);
    EXPECT_EQ(Count("StartMatchmakingClick"), fail);  // not before 0.5 s
    driver.RunFor(0.2);
    EXPECT_EQ(Count("StartMatchmakingClick"), fail + 1);
  }
  EXPECT_TRUE(caster.casts.empty());
  // The sixth shows the popup; its button returns to the menu.
  EventController::Invoke(EventMessage::OnRaceMatchmakingAddFailed, std::string("timeout"));
  ASSERT_EQ(caster.casts.size(), 1u);
  EXPECT_EQ(caster.casts[0]._disconnectTitle, ui::popups::DisonnectTitle::TITLE);
  EXPECT_EQ(caster.casts[0]._disconnectNote, ui::popups::DisonnectNote::NOTE_DEFAULT);
  EXPECT_EQ(caster.casts[0]._disconnectBtn, ui::popups::DisonnectBtn::CONNECT);
  driver.RunFor(1.0);
  // A full second passes, twice the retry delay, and the count stays at 6: the failure that shows
  // the popup starts no retry.
  EXPECT_EQ(Count("StartMatchmakingClick"), 6);
  EXPECT_FALSE(Visible("Lobby"));
  caster.casts[0].btCallback();
  Settle();
  EXPECT_TRUE(Visible("Lobby"));
  // The seventh retries again.
  EventController::Invoke(EventMessage::OnRaceMatchmakingAddFailed, std::string("timeout"));
  driver.RunFor(0.6);
  // One more click and no second popup: the popup does not come up for every failure after the
  // fifth.
  EXPECT_EQ(Count("StartMatchmakingClick"), 7);
  EXPECT_EQ(caster.casts.size(), 1u);
}

// Both codes take another path than a timeout: no retry and no connection-lost popup, but a
// confirmation that carries the code, after which the lobby comes back.
TEST_F(MainMenuTest, AnInstallInProgressShowsTheConfirmationAtOnceAndKeepsTheFailCount) {
  StartOnMenu();
  character->Attrs().SetEnergy(2);
  for (const char* code : {"installInProgress", "upgradeInProgress"}) {
    SCOPED_TRACE(code);
    popups->shown.clear();
    TapNode("StartButton");
    // Two timeouts for each code make at most four over both rounds. That stays within the five
    // that are retried, so the connection-lost popup cannot mix into this test.
    for (int i = 0; i < 2; ++i) {
      EventController::Invoke(EventMessage::OnRaceMatchmakingAddFailed, std::string("timeout"));
      driver.RunFor(0.6);  // retried
    }
    // Read right before the install code arrives, so the comparison below covers that one failure
    // and not the timeouts.
    const int fails = Logic()._failCount;
    EventController::Invoke(EventMessage::OnRaceMatchmakingAddFailed, std::string(code));
    // Must be an ASSERT, since the next lines read the last shown popup and would fail on an empty
    // list.
    ASSERT_EQ(popups->Count<ui::popups::IPopupConfirmActionService>(), 1);
    // any_cast needs the exact stored type and throws on another one, so these lines also fix the
    // argument types: a std::string code, then an int.
    EXPECT_EQ(std::any_cast<std::string>(popups->shown.back().args.at(0)), code);
    EXPECT_EQ(std::any_cast<int>(popups->shown.back().args.at(1)), 0);
    EXPECT_EQ(Logic()._failCount, fails);
    // Gives the lobby time to return, because the next round taps StartButton again.
    Settle(1.0);
    EXPECT_TRUE(Visible("Lobby"));
  }
}

TEST_F(MainMenuTest, FirstRunGoesStraightIntoTheTutorialRaceAndComesBackToTheMenu) {
  connected = false;
  // With "tutor" at 1 the menu hides the lobby and both bars from its first frame, and sends the
  // matchmaking click by itself after a delay, without a tap.
  StartMenu(1);
  EXPECT_FALSE(Visible("Lobby"));
  EXPECT_FALSE(Visible("MainBottom"));
  EXPECT_FALSE(Visible("MainTop"));
  EXPECT_EQ(Count("StartMatchmakingClick"), 0);
  driver.RunFor(1.2);
  // No connection and no energy are needed for the tutorial.
  EXPECT_EQ(Count("StartMatchmakingClick"), 1);
  // The tutorial skips the usual menu start: no OnMainSceneLoaded, no showroom and no "App ready"
  // until the player comes back from the race below.
  EXPECT_EQ(Count("OnMainSceneLoaded"), 0);
  EXPECT_TRUE(caster.casts.empty());
  EXPECT_FALSE(pe::SceneManager::IsSceneLoaded("Main"));
  EXPECT_FALSE(pe::SceneManager::IsSceneLoaded("TempScene"));
  EXPECT_TRUE(analytics->Named("App ready").empty());

  // The tutorial race ends: it clears "tutor", leaves its score and goes to the showroom.
  Logic().HideBottomBts();
  // The prefs and the fromTutor flag are put in place before the exit event and the showroom load,
  // which together bring the menu back.
  PlayerPrefsHelper::SetInt("tutor", 0);
  PlayerPrefsHelper::SetInt("tutorScore", 40);
  Logic().fromTutor = true;
  EventController::Invoke(EventMessage::OnRaceExit);
  pe::SceneManager::LoadScene("TempScene");
  Settle();
  EXPECT_TRUE(Visible("Lobby"));
  EXPECT_TRUE(Visible("MainBottom"));
  EXPECT_TRUE(Visible("MainTop"));
  EXPECT_FALSE(Visible("MatchMaking"));
  EXPECT_EQ(analytics->Named("App ready").size(), 1u);
  EXPECT_FALSE(Logic().fromTutor);
  // The score is sent once, then cleared.
  EXPECT_EQ(PlayerPrefsHelper::GetInt("tutorScore"), 0);
  driver.RunFor(1.0);
  // A line in the dump means the button is on screen again, which takes longer than the rest of
  // the lobby.
  EXPECT_TRUE(Line("StartButton").size() > 0);
}

// Two prefs decide whether the terms are queued: "raceCount" must have left 0 and "policy" must
// not be set yet. The check runs on each ActivateMainMenu.
TEST_F(MainMenuTest, TheTermsPopupWaitsForTheFirstRaceAndHoldsTheLevelTrack) {
  StartOnMenu();
  EXPECT_EQ(queue->Count<ui::popups::IPopupPolicyService>(), 0);  // no race yet
  Logic().ActivateMainMenu();
  EXPECT_EQ(queue->Count<ui::popups::IPopupPolicyService>(), 0);
  PlayerPrefsHelper::SetInt("raceCount", 1);
  Logic().ActivateMainMenu();
  Logic().ActivateMainMenu();
  // The fake queue drops nothing, so two activations with the terms still open give two entries.
  // Once "policy" is 1 the count stays there.
  EXPECT_EQ(queue->Count<ui::popups::IPopupPolicyService>(), 2);
  PlayerPrefsHelper::SetInt("policy", 1);
  Logic().ActivateMainMenu();
  EXPECT_EQ(queue->Count<ui::popups::IPopupPolicyService>(), 2);
}

TEST_F(MainMenuTest, DisconnectIndicatorShowsOnlyAfterTwoSecondsWithoutReconnect) {
  StartOnMenu();
  auto indicatorShown = [this] { return Logic()._disconnectIndicator->ActiveSelf(); };
  EventController::Invoke(EventMessage::OnDisconnect);
  driver.RunFor(1.5);
  // The reconnect comes 1.5 s after the loss, and the next run ends at 2.5 s, past the two-second
  // mark. The indicator stays hidden, so reconnecting cancels the pending show as well as hiding a
  // visible one.
  EventController::Invoke(EventMessage::OnTrelkConnected);
  driver.RunFor(1.0);
  EXPECT_FALSE(indicatorShown());

  EventController::Invoke(EventMessage::OnDisconnect);
  driver.RunFor(1.9);
  EXPECT_FALSE(indicatorShown());
  // 1.9 s plus 0.2 s crosses the two-second limit.
  driver.RunFor(0.2);
  EXPECT_TRUE(indicatorShown());
  EXPECT_NE(Line("DisconnectIndicator"), "");
  EventController::Invoke(EventMessage::OnTrelkConnected);
  // No time runs between the event and this check, so hiding has no delay.
  EXPECT_FALSE(indicatorShown());

  // During the tutorial even 2.5 s without a connection leaves the indicator hidden.
  PlayerPrefsHelper::SetInt("tutor", 1);
  EventController::Invoke(EventMessage::OnDisconnect);
  driver.RunFor(2.5);
  EXPECT_FALSE(indicatorShown());
}

TEST_F(MainMenuTest, SocialLoginPromptOpensOnceAtFifteenHundredExperienceInTheShowroom) {
  StartOnMenu();
  pe::SceneManager::SetActiveScene(pe::SceneManager::GetSceneByName("TempScene"));
  // One point below the limit. The full second that follows is longer than the prompt's delay, so
  // a prompt queued by mistake would have arrived.
  character->Attrs().SetExp(1499);
  EventController::Invoke(EventMessage::OnUpdateUserInfo);
  driver.RunFor(1.0);
  EXPECT_EQ(queue->Count<ui::popups::IPopupFacebookService>(), 0);
  character->Attrs().SetExp(1500);
  EventController::Invoke(EventMessage::OnUpdateUserInfo);
  // The prompt is not queued together with the update: it is absent at 0.4 s and present at 0.6 s.
  driver.RunFor(0.4);
  EXPECT_EQ(queue->Count<ui::popups::IPopupFacebookService>(), 0);
  driver.RunFor(0.2);
  ASSERT_EQ(queue->Count<ui::popups::IPopupFacebookService>(), 1);
  EXPECT_TRUE(std::any_cast<bool>(queue->queued.back().popupData.at(0)));  // the login reward is still open
  EXPECT_EQ(analytics->Named("Window shown").size(), 1u);
  // The experience is still over the limit, yet a second update adds no second prompt.
  EventController::Invoke(EventMessage::OnUpdateUserInfo);
  driver.RunFor(1.0);
  EXPECT_EQ(queue->Count<ui::popups::IPopupFacebookService>(), 1);
}

TEST_F(MainMenuTest, APlayerAlreadyLoggedInNeverSeesTheSocialPromptAndLosesTheLoginButton) {
  // Set before the start, because the first check looks for the login button as soon as the menu
  // is up.
  socialLoggedIn = true;
  StartOnMenu();
  EXPECT_EQ(Line("FacebookButton"), "");
  pe::SceneManager::SetActiveScene(pe::SceneManager::GetSceneByName("TempScene"));
  // Far above the 1500 that opens the prompt for others, so only the existing login can hold it
  // back.
  character->Attrs().SetExp(5000);
  EventController::Invoke(EventMessage::OnUpdateUserInfo);
  driver.RunFor(1.0);
  EXPECT_EQ(queue->Count<ui::popups::IPopupFacebookService>(), 0);
}

// The bars.

TEST_F(MainMenuTest, TabsSwitchScreensAndTellTheGarageOpenedAndClosedOnce) {
  StartOnMenu();
  // Drops the events of the start, so the exact list below holds just what the tabs send.
  bus.clear();
  TapNode("LeaderboardTab");
  Settle();
  EXPECT_FALSE(Visible("Lobby"));
  TapNode("GarageTab");
  TapNode("LobbyTab");
  Settle();
  // Passing through the leaderboard adds nothing to the list. Opening the garage and leaving it
  // send one event each, in that order.
  EXPECT_THAT(bus, ElementsAre("OnGarageOpened", "OnGarageClosed"));
  EXPECT_TRUE(Visible("Lobby"));
  EXPECT_EQ(Menu().bottom->state, ui::menus::UiMainBottom::LOBBY);
  // The showroom objects are off behind full-screen tabs and on again for the lobby.
  TapNode("ProfileTab");
  // Gives the full-screen tab time to come in before the camera is expected off. On the way back
  // the camera must be on directly after the tap.
  driver.RunFor(1.0);
  EXPECT_FALSE(ui::menus::TempSceneCameraController::Instance()->CameraEnabled());
  TapNode("LobbyTab");
  EXPECT_TRUE(ui::menus::TempSceneCameraController::Instance()->CameraEnabled());
}

TEST_F(MainMenuTest, BadgesFollowTheGarageTheProfileAndTheLeaderboardPlace) {
  StartOnMenu();
  auto& bar = *Menu().bottom;
  // As the calls below show, mark 0 belongs to the garage, 1 to the leaderboard and 3 to the
  // profile.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(bar.MarkShown(i)) << i;
  bar.EnableGarageMark();
  EXPECT_TRUE(bar.MarkShown(0));
  EXPECT_TRUE(bar.iconsAnimations[0]->IsTriggerSet("DoJump"));
  TapNode("GarageTab");
  EXPECT_TRUE(bar.MarkShown(0));  // only the garage service hides it
  bar.DisableGarageMark();
  EXPECT_FALSE(bar.MarkShown(0));

  // The leaderboard mark needs 1800 experience: the same event leaves it hidden at 1799 and shows
  // it at 1800.
  character->Attrs().SetExp(1799);
  EventController::Invoke(EventMessage::OnLeaderboardPositionChange);
  EXPECT_FALSE(bar.MarkShown(1));
  character->Attrs().SetExp(1800);
  EventController::Invoke(EventMessage::OnLeaderboardPositionChange);
  EXPECT_TRUE(bar.MarkShown(1));
  bar.EnableProfileMark();
  EXPECT_TRUE(bar.MarkShown(3));
  // Opening these two tabs clears their own marks, unlike the garage mark, which outlived a tap on
  // its tab.
  TapNode("LeaderboardTab");
  TapNode("ProfileTab");
  EXPECT_FALSE(bar.MarkShown(1));
  EXPECT_FALSE(bar.MarkShown(3));
}

TEST_F(MainMenuTest, CountersCountUpToTheNewestAmountsAndTheCurrencyButtonsOpenTheShop) {
  StartOnMenu();
  character->Attrs().SetSoftMoney(500);
  character->Attrs().SetHardMoney(40);
  EventController::Invoke(EventMessage::OnUpdateUserInfo);
  driver.RunFor(0.5);
  // Strictly between 0 and 500 proves that the counter is still moving. stoi throws if the label
  // is absent, since Shown then gives text without a number.
  const int midway = std::stoi(Shown("SoftText"));
  EXPECT_GT(midway, 0);
  EXPECT_LT(midway, 500);
  // A second update within the second: the counters end on its amounts.
  character->Attrs().SetSoftMoney(300);
  character->Attrs().SetHardMoney(45);
  EventController::Invoke(EventMessage::OnUpdateUserInfo);
  // Long enough for the second count to end. Were the first count to 500 still running, it could
  // overwrite the 300 expected here.
  driver.RunFor(1.5);
  EXPECT_EQ(Shown("SoftText"), "300");
  EXPECT_EQ(Shown("HardText"), "45");
  bus.clear();
  TapNode("SoftButton");
  TapNode("HardButton");
  EXPECT_THAT(bus, ElementsAre("NotEnoughSoft", "NotEnoughHard"));
}

TEST_F(MainMenuTest, TopBarShowsTheLevelAndTheChosenAvatar) {
  auto avatars = std::make_shared<ui::menus::AvatarCollection>();
  for (int id : {1, 2}) avatars->List.push_back({id, pe::Sprite::Create(nullptr, pe::Rect{0, 0, 8, 8}, {0.5f, 0.5f}),
                                                "avatar" + std::to_string(id)});
  // Registered before the start, so the collection is there when the menu asks for its resource
  // path.
  pe::Resources::Register(ui::menus::AvatarCollection::RESOURCE_PATH, avatars);
  StartOnMenu();
  // An empty string differs from "<absent>": the label is on screen but has no text.
  EXPECT_EQ(Shown("Level"), "");  // no attributes yet
  character->Attrs().SetLevel(4);
  EventController::Invoke(EventMessage::OnUpdateUserInfo);
  EXPECT_EQ(Shown("Level"), "4");
  // The payload is an avatar id. Id 2 belongs to the sprite named "avatar2", which the dump line
  // must then mention.
  EventController::Invoke(EventMessage::SaveChangedAvatar, 2);
  EXPECT_NE(Line("Avatar").find("avatar2"), std::string::npos) << Line("Avatar");
}

TEST_F(MainMenuTest, RatingAndStarsOfTheSelectedCarOutsideTheTutorial) {
  auto car = std::make_shared<ui::menus::CarData>();
  car->currentGrade = 3;
  // The fake garage selects index 0 by default, so this single car is the selected one.
  garage->cars = {car};
  StartOnMenu();
  character->Attrs().SetLevel(1);
  EventController::Invoke(EventMessage::OnGarageClosed);
  EXPECT_EQ(Menu().manager->selectedCarRpStars->ShownStars(), 3);

  car->currentGrade = 5;
  // The grade is now 5, but closing the garage during the tutorial must leave the 3 stars drawn
  // earlier.
  PlayerPrefsHelper::SetInt("tutor", 1);
  EventController::Invoke(EventMessage::OnGarageClosed);
  EXPECT_EQ(Menu().manager->selectedCarRpStars->ShownStars(), 3);
  // No selected car: nothing written, nothing thrown.
  PlayerPrefsHelper::SetInt("tutor", 0);
  // With an empty list the fake returns a null selected car, even though its index is still 0.
  garage->cars.clear();
  EventController::Invoke(EventMessage::OnGarageClosed);
  EXPECT_EQ(Menu().manager->selectedCarRpStars->ShownStars(), 3);
}

TEST_F(MainMenuTest, ResumeRefreshesThePlayerUnlessAChestRevealIsOpen) {
  StartOnMenu();
  // Called for its side effect: it creates the attributes, which are null until then.
  character->Attrs();
  EventController::Invoke(EventMessage::OnApplicationPause, false);
  EXPECT_EQ(character->getAllUserAttrs.size(), 1u);
  auto reveal = std::make_shared<FakePopup>();
  // The fake counts as open while this pointer is set. Any live object would do, and "MainMenu" is
  // one that surely exists here.
  reveal->open = Find("MainMenu");
  popups->popups.push_back({core::TypeToken::Of<ui::popups::IPopupOpenChestFullService>(), reveal});
  EventController::Invoke(EventMessage::OnApplicationPause, false);
  // Still the one request from the first resume: the open reveal held back the second.
  EXPECT_EQ(character->getAllUserAttrs.size(), 1u);
  EventController::Invoke(EventMessage::OnApplicationPause, true);
  // Two resumes (false) and one pause (true) were sent. The resume that skipped the refresh is
  // still logged.
  EXPECT_EQ(analytics->Named("App Activate").size(), 2u);
  EXPECT_EQ(analytics->Named("App Deactivate").size(), 1u);
}

// What the menu really shows, tab by tab, in each shipped language: texts,
// never a term key.
TEST_F(MainMenuTest, EveryTextTheMenuShowsIsATranslation) {
  character->Attrs().SetLevel(2);
  StartMenu(0);
  Settle(1.2);
  for (const char* lang : {"en", "ru"}) {
    // The language changes while the menu is running, so texts written earlier are still in the
    // old language until they are refreshed below.
    core::LocalizationController::SetLanguage("", lang, false, true);
    for (const char* tab : {"GarageTab", "LeaderboardTab", "ProfileTab", "LobbyTab"}) {
      TapNode(tab);
      Settle();
      EventController::Invoke(EventMessage::OnUpdateUserInfo);
      driver.Frame();
      for (auto* localized : pe::Object::FindObjectsOfType<ui::menus::LocalizedLabel>()) localized->Refresh();
      // Comparing with an empty vector instead of testing for emptiness makes a failure print the
      // terms that were left untranslated.
      EXPECT_EQ(RawTerms(Menu().manager->GetGameObject()), std::vector<std::string>{}) << lang << " " << tab;
    }
  }
}

// Every term the menu looks up is in the term table of each shipped language.
TEST(MenuTermsTest, EveryMenuTermIsInBothLanguages) {
  // Uses plain TEST, as it reads files and needs neither the engine nor the fixture. The path is
  // relative, so the working folder must hold "package".
  for (const char* lang : {"en", "ru"}) {
    std::ifstream in(std::string("package/localization/") + lang + ".json");
    ASSERT_TRUE(in) << lang;
    std::stringstream text;
    text << in.rdbuf();
    // This is a text search, not JSON parsing: the key has to be written in quotes with the colon
    // directly after it.
    for (const std::string& term : ui::menus::MenuTerms())
      EXPECT_NE(text.str().find("\"" + term + "\":"), std::string::npos) << lang << ": " << term;
  }
}

}  // namespace
}  // namespace menu_test
