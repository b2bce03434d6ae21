/*
 * Drives the matchmaking screen through the event bus and a few direct calls, then reads back its
 * slots, the UI dump, the log, the requested downloads and the animator trigger. The fixture hooks
 * the screen's callbacks to its own fields, so a test sets victories or lineUp first and only then
 * fires the event that makes the screen read them. Slot index 0 belongs to the signed-in player,
 * and indexes 1 to 3 take opponents.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/player_prefs_helper.h"
#include "platform/engine/log.h"
#include "platform/ui/view.h"
#include "screens_fixture.h"
#include "services/velkor_player.h"

namespace race_test {
namespace {

using services::MatchmakingUser;

// Leaving out the url gives an empty avatarURL, and such a racer is expected to keep the built-in
// avatar without any download.
MatchmakingUser Racer(int id, std::string name, int avatarID, std::string url = {}) {
  MatchmakingUser u;
  u.id = id;
  u.name = std::move(name);
  u.avatarID = avatarID;
  u.avatarURL = std::move(url);
  return u;
}

class MatchmakingScreenTest : public ScreensTest {
 protected:
  // The base fixture must run first because screen() reaches through what it builds. The tutorial
  // flag is cleared so that spinners depend on victories. The lambdas capture this and read the
  // fields when called, so a test can still change them after SetUp.
  void SetUp() override {
    ScreensTest::SetUp();
    core::PlayerPrefsHelper::SetInt("tutor", 0);
    screen().signedInUserId = [] { return 10; };
    screen().raceVictories = [this] { return victories; };
    screen().lineUp = [this] { return lineUp; };
    pu::View::ShowView("Vireka", "MatchMaking", true);
    driver.Frame();
  }
  race::UiMatchMaking& screen() { return *matchmaking.screen; }
  race::UiMatchmakingItem& slot(int i) { return *screen().items.at(static_cast<std::size_t>(i)); }
  std::string Dump() { return pu::DumpUi(screen().GetGameObject()); }
  // Gives the four spinner states in slot order, so one comparison covers the whole room.
  std::vector<bool> Searching() {
    std::vector<bool> out;
    for (int i = 0; i < 4; ++i) out.push_back(slot(i).IsSearching());
    return out;
  }
  bool Locked(int i) { return slot(i)._bgLockedGO->ActiveSelf(); }

  int victories = 0;
  std::shared_ptr<services::MatchmakingStartData> lineUp;
};

// Holds just the expected state of slot indexes 2 and 3, because index 0 never searches and index
// 1 does in every row.
struct SpinnerCase {
  int victories;
  bool third, fourth;
};

TEST_F(MatchmakingScreenTest, SpinnersFollowTheRacersTheVictoriesAllow) {
  // The rows share one screen, so each starts from the state the row before left. One victory
  // gives {false, true, true, false}; two or more also turn on the last slot, and -1 behaves like
  // two or more.
  const SpinnerCase cases[] = {{0, false, false}, {1, true, false}, {2, true, true}, {7, true, true}, {-1, true, true}};
  for (const auto& c : cases) {
    victories = c.victories;
    core::EventController::Invoke(core::EventMessage::StartMatchmakingClick);
    EXPECT_EQ(Searching(), (std::vector<bool>{false, true, c.third, c.fourth})) << c.victories;
    // A searching slot drops its locked look; a slot switched off keeps its look.
    if (c.third) {
      EXPECT_FALSE(Locked(2)) << c.victories;
    }
    if (c.fourth) {
      EXPECT_FALSE(Locked(3)) << c.victories;
    }
  }
  // The dump numbers slots from one, so Slot3 is slot(2), which the last row left searching.
  EXPECT_TRUE(Has(Dump(), "Slot3 [MatchmakingSlot] (90, 750, 900, 300) searching")) << Dump();
}

TEST_F(MatchmakingScreenTest, StartClickSetsTheOwnSlotAndTheBackButtonAlsoInTheTutorial) {
  core::PlayerPrefsHelper::SetInt("tutor", 1);
  core::PlayerPrefsHelper::SetString("name", "Ann");
  core::PlayerPrefsHelper::SetInt("AvaImageId", 4);
  // Five victories would turn on both extra spinners outside the tutorial, so their staying off
  // shows that the flag takes precedence.
  victories = 5;
  core::EventController::Invoke(core::EventMessage::StartMatchmakingClick);
  // The tutorial leaves the spinners as the scene has them.
  EXPECT_EQ(Searching(), (std::vector<bool>{false, true, false, false}));
  EXPECT_TRUE(Locked(2));
  EXPECT_EQ(slot(0)._avatar->SpriteId(), "avatar 4");
  EXPECT_EQ(slot(0)._name->Text(), services::Velkor::Player::Name());
  EXPECT_TRUE(Has(Dump(), "BackButton [Image, UIButton]")) << Dump();
  screen().DeactivateBackBt();
  EXPECT_FALSE(Has(Dump(), "BackButton")) << Dump();

  // The server's search start sets the own slot again.
  core::PlayerPrefsHelper::SetInt("AvaImageId", 2);
  // The stored avatar was changed from 4 to 2 just before, so the new sprite proves that this
  // event reads the preferences again. The payload is an object with nothing filled in.
  core::EventController::Invoke(core::EventMessage::OnRaceMatchmakingAdded,
                                std::make_shared<server_client::TrelkObject>());
  EXPECT_EQ(slot(0)._avatar->SpriteId(), "avatar 2");
}

TEST_F(MatchmakingScreenTest, ASocialAvatarWithoutAProfileFallsBackToTheBuiltInOne) {
  // Turning off the local avatar selects the social path. With no profile there, the screen logs a
  // warning and uses AvaImageId instead.
  core::PlayerPrefsHelper::SetInt("IsUseLocalAvatarImage", 0);
  core::PlayerPrefsHelper::SetInt("AvaImageId", 3);
  pe::LogCapture log;
  screen().SetUserData();
  EXPECT_TRUE(log.Contains(pe::LogLevel::Warning, "no social profile"));
  EXPECT_EQ(slot(0)._avatar->SpriteId(), "avatar 3");
  EXPECT_TRUE(downloads.urls.empty());
}

TEST_F(MatchmakingScreenTest, RaceStartFillsTheOpponentsAndCompletesTheRoom) {
  lineUp = std::make_shared<services::MatchmakingStartData>();
  // The signed-in id is 10, so the middle record is skipped and the others close up in order: -1
  // goes to slot 1 and 22 to slot 2. A negative id still counts as an opponent.
  lineUp->users = {Racer(-1, "Bot One", 2), Racer(10, "Me", 1), Racer(22, "Zed", 3, "https://pics.test/zed.png")};
  core::EventController::Invoke(core::EventMessage::OnRaceReady);

  EXPECT_EQ(slot(1)._name->Text(), "Bot One");
  EXPECT_EQ(slot(1)._avatar->SpriteId(), "avatar 2");
  EXPECT_EQ(slot(2)._name->Text(), "Zed");
  EXPECT_EQ(slot(2)._avatar->SpriteId(), "avatar 3");  // until the photo arrives
  EXPECT_FALSE(Locked(2));
  // Only the opponent with an address downloads.
  EXPECT_EQ(downloads.urls, (std::vector<std::string>{"https://pics.test/zed.png"}));
  EXPECT_TRUE(screen().animator->IsTriggerSet("RoomComplete"));
  // The slot past the opponents is left as it was.
  EXPECT_EQ(slot(3)._name->Text(), "");
  EXPECT_TRUE(Locked(3));

  // The room complete, no slot reads as searching under its racer's name.
  victories = 2;
  // Two victories set three spinners going again, which gives the second ready event something to
  // switch off, including in slot 3, which has no racer.
  core::EventController::Invoke(core::EventMessage::StartMatchmakingClick);
  core::EventController::Invoke(core::EventMessage::OnRaceReady);
  driver.Frames(2);
  EXPECT_EQ(Searching(), (std::vector<bool>{false, false, false, false}));
  for (int i = 1; i < 4; ++i) EXPECT_FALSE(slot(i)._text->ActiveSelf()) << "slot " << i + 1;

  // A photo arriving after the race started still replaces the avatar.
  downloads.Answer(0);
  Settle();
  EXPECT_EQ(slot(2)._avatar->SpriteId(), "https://pics.test/zed.png");
  EXPECT_TRUE(Has(Dump(), "Avatar [Image] (130, 790, 220, 220) sprite=https://pics.test/zed.png")) << Dump();
}

TEST_F(MatchmakingScreenTest, ALineUpWithoutTheSignedInUserFillsThreeSlotsAndLogsTheRest) {
  lineUp = std::make_shared<services::MatchmakingStartData>();
  // None of these ids is 10, so nobody is skipped: A, B and C take indexes 1 to 3, and D would
  // need index 4, which does not exist. The logged slot number is therefore the zero-based index,
  // unlike the names in the dump.
  lineUp->users = {Racer(21, "A", 1), Racer(22, "B", 2), Racer(23, "C", 3), Racer(24, "D", 4)};
  pe::LogCapture log;
  core::EventController::Invoke(core::EventMessage::OnRaceReady);
  EXPECT_EQ(slot(0)._name->Text(), "");  // the player's own slot is not taken
  EXPECT_EQ(slot(1)._name->Text(), "A");
  EXPECT_EQ(slot(3)._name->Text(), "C");
  EXPECT_TRUE(log.Contains(pe::LogLevel::Warning, "no matchmaking slot 4 for racer 24; ignored"));
  EXPECT_TRUE(screen().animator->IsTriggerSet("RoomComplete"));
}

TEST_F(MatchmakingScreenTest, AddressesTheImageLoaderRefusesAreNotFetched) {
  lineUp = std::make_shared<services::MatchmakingStartData>();
  // Both addresses are non-empty, so it is their scheme that keeps them from being fetched. The
  // racers still get their slots and built-in avatars.
  lineUp->users = {Racer(10, "Me", 1), Racer(21, "A", 5, "file:///etc/passwd"), Racer(22, "B", 6, "ftp://x/y.png")};
  pe::LogCapture log;
  core::EventController::Invoke(core::EventMessage::OnRaceReady);
  EXPECT_TRUE(downloads.urls.empty());
  EXPECT_EQ(slot(1)._avatar->SpriteId(), "avatar 5");
  EXPECT_EQ(slot(2)._avatar->SpriteId(), "avatar 6");
  EXPECT_TRUE(log.Contains("avatar address of racer 21 refused"));
}

TEST_F(MatchmakingScreenTest, NoLineUpLeavesTheScreenAlone) {
  // lineUp is still null here, so the callback hands the screen no data and the room must not be
  // marked complete.
  core::EventController::Invoke(core::EventMessage::OnRaceReady);
  EXPECT_FALSE(screen().animator->IsTriggerSet("RoomComplete"));
}

TEST_F(MatchmakingScreenTest, TopBarShowsTheRemainingTime) {
  // The text is set before the view is shown, so this also checks that showing the view does not
  // reset it.
  matchmaking.top->SetTimeText("0:42");
  pu::View::ShowView("Vireka", "MatchMakingTop", true);
  EXPECT_TRUE(Has(pu::DumpUi(matchmaking.top->GetGameObject()), "TimeRemaining [Label] (340, 1760, 400, 120) text=\"0:42\""))
      << pu::DumpUi(matchmaking.top->GetGameObject());
}

}  // namespace
}  // namespace race_test
