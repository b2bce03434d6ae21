/*
 * Runs the main menu on a fake character service to check the level track that hands out prizes as
 * experience grows, the choice of an avatar, and the profile tab with its statistics and name
 * popup. SetUp supplies the experience table, prize rows and avatars; StartAt boots the menu at
 * one experience value, and ReturnWith comes back from a race with another, so the track plays the
 * steps between the two. Two separate locks are watched: the popup queue's lock and unlock
 * counters, and EasyInputLocker for the menu's taps. Tests that alter the rows, the table or the
 * character do so before StartAt.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "interfaces/ui/menus/avatar_collection.h"
#include "interfaces/ui/popups/i_popup_facebook_service.h"
#include "interfaces/ui/popups/i_popup_policy_service.h"
#include "platform/engine/texture.h"
#include "platform/sdk/social_login_sdk.h"
#include "server_client/social_user_profile.h"
#include "main_scene_fixture.h"
#include "platform/engine/resources.h"
#include "platform/ui/input_field.h"
#include "platform/ui/popup.h"
#include "platform/ui/progress_bar.h"
#include "services/velkor_player.h"
#include "ui/menus/avatar_manager.h"
#include "ui/menus/easy_input_locker.h"
#include "ui/menus/level_progress_controller.h"
#include "ui/menus/profile.h"

namespace menu_test {
namespace {

using core::EventController;
using core::EventMessage;
using core::PlayerPrefsHelper;
using ui::menus::ExperienceRow;
using ui::menus::LevelProgressController;
using ::testing::ElementsAre;

// Levels 1..16 at 100 experience apart. Prizes: avatar (2) at level 2,
// car at 3, skin 1 at 4, avatar (3) at 6, chest at 7; level 5 has none.
class ProfileAndTrackTest : public MainSceneFixture {
 protected:
  void SetUp() override {
    MainSceneFixture::SetUp();
    // Index i holds the experience for level i + 1, so level 2 starts at 100 and level 7 at 600.
    // The five prizes therefore sit at 100, 200, 300, 500 and 600, and the numbers in the tests
    // below follow from these thresholds.
    for (int i = 0; i < 16; ++i) character->expTable.push_back(i * 100);
    rows = {{1, "none", 0, 0},      {2, "avatar", 2, 0}, {3, "car", 13, 0},   {4, "trackSkin", 1, 0},
            {5, "none", 0, 0},      {6, "avatar", 3, 0}, {7, "chest", 2, 0}};
    // Fills up to level 16 so that the rows cover the same levels as the 16 entries of expTable.
    for (int k = 8; k <= 16; ++k) rows.push_back({k, "none", 0, 0});
    // Reads the member at call time and hands out a copy, so a test can still change rows after
    // SetUp, as long as it does so before the menu asks for them.
    menu->sources.experienceRows = [this] { return rows; };
    menu->sources.tablesLoaded = [] { return true; };
    auto avatars = std::make_shared<ui::menus::AvatarCollection>();
    // Ids start at 1 while list positions start at 0, so node "Avatar2" is id 3. The sprites have
    // no texture; their names are what the tests look for in the UI dump.
    for (int id = 1; id <= 6; ++id)
      avatars->List.push_back({id, pe::Sprite::Create(nullptr, pe::Rect{0, 0, 8, 8}, {0.5f, 0.5f}),
                               "avatar" + std::to_string(id)});
    pe::Resources::Register(ui::menus::AvatarCollection::RESOURCE_PATH, avatars);
  }

  std::vector<ExperienceRow> rows;

  LevelProgressController& Track() { return *LevelProgressController::Instance(); }
  // One slider value per track item, from 0 to 1, in prize order: item n fills while experience
  // goes from prize n - 1 to prize n.
  std::vector<float> Bars() {
    std::vector<float> out;
    for (auto& item : Track().uiController->itemsList) out.push_back(item->slider->Value());
    return out;
  }
  // The menu's own input lock, which is separate from queue->locks and queue->unlocks. The two can
  // disagree: the queue may be free again while this one still holds.
  bool InputLocked() { return core::MonoSingleton<ui::menus::EasyInputLocker>::Instance()->IsLocked(); }
  // The menu at `exp`, after its first showroom load.
  void StartAt(int exp) {
    // Experience and level are stored separately, so both are set, with the level worked out from
    // the table: 450 gives level 5. They must be in place before StartMenu for the track to start
    // from them.
    character->Attrs().SetExp(exp);
    character->Attrs().SetLevel(character->CalculateLevel(exp)[0]);
    StartMenu(0);
    driver.RunFor(1.2);
  }
  // Back from a race with more experience.
  void ReturnWith(int exp) {
    character->Attrs().SetExp(exp);
    character->Attrs().SetLevel(character->CalculateLevel(exp)[0]);
    // The new attributes are written before the race exit is announced and the scene loads. Just
    // one frame runs here, so callers must run the driver further before they look for popups or
    // released locks.
    EventController::Invoke(EventMessage::OnRaceExit);
    pe::SceneManager::LoadScene("TempScene");
    driver.Frame();
  }
  // Counts a popup that is still opening but not one that is closing or hidden, so a null result
  // means no prize or dialog is up at that moment.
  pu::Popup* OpenPopup() {
    for (auto* p : pe::Object::FindObjectsOfType<pu::Popup>())
      if (p->IsShownOrShowing()) return p;
    return nullptr;
  }
};

TEST_F(ProfileAndTrackTest, FirstStartJumpsToThePlayersPlaceWithoutPopupOrLock) {
  // 450 is past the prizes at 100, 200 and 300, and 150 of the 200 points from 300 to 500, hence
  // 0.75 in the fourth bar and 0 in the fifth.
  StartAt(450);
  EXPECT_EQ(Track().levelProgressData.LevelProgress.size(), 5u);  // "none" rows give no prize
  EXPECT_THAT(Bars(), ElementsAre(1.0f, 1.0f, 1.0f, 0.75f, 0.0f));
  EXPECT_EQ(OpenPopup(), nullptr);
  EXPECT_EQ(queue->locks, 0);
  EXPECT_FALSE(InputLocked());
}

TEST_F(ProfileAndTrackTest, AGainSteppingPastAnAvatarAndACarShowsOnePopupAndFreesEverythingAfter) {
  StartAt(50);
  // 50 to 250 crosses the avatar at 100 and the car at 200, which makes two steps in one run.
  ReturnWith(250);
  driver.RunFor(0.2);
  pu::Popup* popup = OpenPopup();
  ASSERT_NE(popup, nullptr);
  Settle();
  EXPECT_NE(Line("AvatarPrize"), "");
  EXPECT_EQ(queue->locks, 1);
  EXPECT_EQ(queue->unlocks, 0);
  EXPECT_TRUE(InputLocked()) << "the menu behind the prize stays locked";
  // MarkShown(3) is false until the popup is confirmed, so the tab's mark comes from closing the
  // prize and not from reaching it.
  EXPECT_FALSE(Menu().bottom->MarkShown(3));
  TapNode("PrizeOk");
  Settle();
  // The avatar prize marks the profile and opens the avatar; the car step shows nothing.
  EXPECT_TRUE(Menu().bottom->MarkShown(3));
  EXPECT_TRUE(Find("MainMenu")->GetComponentInChildren<ui::menus::UiProfileBehaviour>(true)->_avatarMark->ActiveSelf());
  EXPECT_TRUE(ui::menus::AvatarManager::Instance()->hasUnlocked);
  EXPECT_EQ(OpenPopup(), nullptr);
  EXPECT_EQ(queue->unlocks, 1);  // the queue goes at once after the last step
  // The track has played up to the car's threshold of 200, while the character is already at 250.
  EXPECT_EQ(Track().tempExp, 200);
  EXPECT_TRUE(InputLocked());
  // The menu's lock outlasts the queue's: it still holds right after the last step and is gone
  // within these 0.6 seconds.
  driver.RunFor(0.6);
  EXPECT_FALSE(InputLocked());
  EXPECT_FLOAT_EQ(Bars()[2], 0.5f);  // halfway from the car to the skin
}

// The prize popup's title is read in the player's language with the prize's level.
TEST_F(ProfileAndTrackTest, ThePrizePopupTitleIsTheLocalisedTextWithTheLevel) {
  core::LocalizationController::SetLanguage("", "ru", false, true);
  StartAt(50);
  // 150 passes just the avatar prize at 100, which belongs to level 2, so the title must carry a
  // 2.
  ReturnWith(150);
  driver.RunFor(0.3);
  ASSERT_NE(OpenPopup(), nullptr);
  Settle();
  EXPECT_EQ(Shown("PrizeTitle"), "Приз уровня 2!");
  EXPECT_EQ(RawTerms(OpenPopup()->GetGameObject()), std::vector<std::string>{});
}

TEST_F(ProfileAndTrackTest, TheTermsPopupStillAppearsWhileTheTrackWaitsForTheMenu) {
  StartAt(50);
  ReturnWith(120);  // passes the avatar prize
  driver.RunFor(0.3);
  Settle();
  // The first prize is confirmed and its run left to finish, so that whatever is held back later
  // comes from the terms and not from this popup.
  TapNode("PrizeOk");
  Settle(1.0);
  ASSERT_FALSE(Track().RunActive());
  // A race was run and the terms are not accepted: the menu queues them and the track stays held.
  PlayerPrefsHelper::SetInt("raceCount", 1);
  // 450 leaves the steps at 200 and 300 waiting. Neither lock may stay taken meanwhile, or the
  // queue could not show the terms and the player would be stuck.
  ReturnWith(450);
  driver.RunFor(2.0);
  EXPECT_GE(queue->Count<ui::popups::IPopupPolicyService>(), 1);
  EXPECT_EQ(queue->locks, queue->unlocks);  // the queue is free to show them
  EXPECT_FALSE(InputLocked());
  EXPECT_EQ(OpenPopup(), nullptr);
  // Once accepted, the next return runs the waiting steps.
  PlayerPrefsHelper::SetInt("policy", 1);
  Logic().ActivateMainMenu();
  driver.RunFor(0.3);
  EXPECT_NE(OpenPopup(), nullptr);
}

TEST_F(ProfileAndTrackTest, GainsPastTheLastPrizeOrWithoutChangeFreeTheLocksOrTakeNone) {
  StartAt(650);  // every prize reached
  // No prize lies above 600, so this run has no popup, yet both locks are still taken and must be
  // given back without a tap.
  ReturnWith(900);
  driver.RunFor(0.2);
  EXPECT_EQ(queue->locks, 1);
  EXPECT_TRUE(InputLocked());
  driver.RunFor(0.6);
  EXPECT_EQ(queue->unlocks, 1);
  EXPECT_FALSE(InputLocked());
  ReturnWith(900);  // the same experience again
  driver.RunFor(1.0);
  EXPECT_EQ(queue->locks, 1);
}

TEST_F(ProfileAndTrackTest, ProgressBetweenPrizesIncludingOnesOnOneThreshold) {
  rows[2] = {3, "car", 13, 0};
  rows[3] = {4, "trackSkin", 1, 0};
  character->expTable[3] = 200;  // the skin at level 4 on the car's threshold
  StartAt(0);
  // prize is the index of the prize already reached, with -1 for the stretch before the first.
  // Prize 0 at 150 is halfway from 100 to 200. Prizes 1 and 2 share 200, so that stretch has no
  // length: it reads 0 below the threshold and 1 on it, with no division by zero. Prize 4 is the
  // last and has nothing to progress towards.
  struct Case {
    int prize, exp;
    float progress;
  };
  const Case cases[] = {{-1, 50, 0.5f}, {0, 150, 0.5f}, {1, 199, 0.0f}, {1, 200, 1.0f}, {4, 900, 0.0f}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(Track().GetProgressForPrize(c.prize, c.exp), c.progress) << c.prize << " " << c.exp;
  EXPECT_EQ(Track().GetCurrnentPrizeByExp(99), -1);
  // With two prizes on 200 the later index wins, so neither of them is left behind.
  EXPECT_EQ(Track().GetCurrnentPrizeByExp(200), 2);
}

// Avatars and the profile.

TEST_F(ProfileAndTrackTest, AvatarsOpenAtTheLevelsTheirRowsGrant) {
  rows.clear();
  for (int k = 1; k <= 16; ++k) rows.push_back({k, "none", 0, 0});
  // The row for level L is at index L - 1, so avatar 2 goes to level 3 at index 2 and avatar 6 to
  // level 15 at index 14. Avatar 1 has no row and so opens at level 0.
  for (int n = 2; n <= 6; ++n) rows[(n - 1) * 3 - 1] = {(n - 1) * 3, "avatar", n, 0};  // levels 3, 6, 9, 12, 15
  StartAt(600);  // level 7
  auto* avatars = ui::menus::AvatarManager::Instance();
  std::vector<int> opening;
  std::vector<bool> available;
  for (const auto& a : avatars->avatars) {
    opening.push_back(a.openingLevel);
    available.push_back(a.avaliable);
  }
  EXPECT_THAT(opening, ElementsAre(0, 3, 6, 9, 12, 15));
  EXPECT_THAT(available, ElementsAre(true, true, true, false, false, false));
}

TEST_F(ProfileAndTrackTest, ChoosingAnAvatarSavesItAndShowsItInTheTopBar) {
  StartAt(600);
  TapNode("ProfileTab");
  Settle();
  TapNode("ProfileAvatar");
  Settle();
  ASSERT_NE(OpenPopup(), nullptr);
  EXPECT_NE(Line("Avatar0").find("avatar1"), std::string::npos) << Line("Avatar0");
  TapNode("Avatar2");  // id 3, open at level 6
  // Saving offline must raise one message and store nothing; the default of -1 tells a missing key
  // from a saved one. The popup and the selection survive, so the second tap saves without
  // choosing again.
  connected = false;
  TapNode("SaveAvatar");
  EXPECT_EQ(caster.casts.size(), 1u);
  EXPECT_EQ(PlayerPrefsHelper::GetInt("AvaImageId", -1), -1);  // nothing saved
  connected = true;
  TapNode("SaveAvatar");
  EXPECT_EQ(PlayerPrefsHelper::GetInt("AvaImageId"), 3);
  EXPECT_EQ(PlayerPrefsHelper::GetInt("LocalAvatarId"), 3);
  EXPECT_NE(Line("Avatar").find("avatar3"), std::string::npos) << Line("Avatar");
}

class SignedInCharacter : public FakeCharacterService {
 public:
  // Null until a test fills it in, which stands for a player with no social profile.
  std::shared_ptr<server_client::SocialUserProfile> profile;
  std::shared_ptr<server_client::SocialUserProfile> FacebookProfile() const override { return profile; }
};

TEST_F(ProfileAndTrackTest, TheSocialCellOffersTheLoginOrThePlayersPhotoAsAChoice) {
  auto signedIn = std::make_shared<SignedInCharacter>();
  // SetUp filled the table of the character being replaced, so it is copied over; without it
  // StartAt would have no levels to calculate from.
  signedIn->expTable = character->expTable;
  character = signedIn;
  StartAt(600);
  TapNode("ProfileTab");
  Settle();
  TapNode("ProfileAvatar");
  Settle();
  // Logged out: the note, and a cell that leads to the social login.
  EXPECT_NE(Line("LoginNote"), "");
  EXPECT_EQ(Find("AvatarSocial"), nullptr);
  TapNode("AvatarSocialLogin");
  Settle();
  EXPECT_EQ(OpenPopup(), nullptr);
  EXPECT_EQ(queue->Count<ui::popups::IPopupFacebookService>(), 1);

  // Logged in with a photo that showed last: the photo is a choice, and the chosen one.
  auto& sdk = platform::sdk::SocialLoginSdk::Instance();
  auto backend = std::make_shared<platform::sdk::ScriptedSocialLoginBackend>();
  // The scripted backend answers the next login with this result; the frames run below let it
  // arrive before IsLoggedIn is checked.
  backend->NextLogin = {"", false, platform::sdk::SocialLoginSdk::AccessToken{"u-1", "t-1"}};
  sdk.SetBackend(backend);
  sdk.LogInWithReadPermissions({"public_profile"}, [](const platform::sdk::SocialLoginSdk::LoginResult&) {});
  driver.Frames(2);
  ASSERT_TRUE(sdk.IsLoggedIn());
  signedIn->profile = std::make_shared<server_client::SocialUserProfile>("u-1", "fb");
  // Two by two pixels at four bytes each make the 16 bytes.
  signedIn->profile->LoadedPhotoMedium = std::make_shared<pe::Texture>(2, 2, std::vector<std::uint8_t>(16, 255));
  PlayerPrefsHelper::SetInt("IsUseLocalAvatarImage", 0);
  // Finds the cell afresh on each call, so no pointer is kept from an earlier opening of the
  // popup.
  auto cell = [](const char* name) { return Find(name)->GetComponent<ui::menus::UiAvatarListItemView>(); };
  TapNode("ProfileAvatar");
  Settle();
  EXPECT_EQ(Line("LoginNote"), "");
  EXPECT_EQ(Find("AvatarSocialLogin"), nullptr);
  ASSERT_NE(Find("AvatarSocial"), nullptr);
  // The six built-in avatars take ids 1 to 6, so the photo comes next as 7.
  EXPECT_EQ(cell("AvatarSocial")->ID, 7);
  EXPECT_TRUE(cell("AvatarSocial")->IsChosen);
  EXPECT_FALSE(cell("Avatar0")->IsChosen) << "the built-in avatar waits while the photo is shown";
  EXPECT_FLOAT_EQ(Find("AvatarSocialHolder")->GetComponent<pu::CanvasGroup>()->alpha, 0.0f);

  TapNode("Avatar1");
  TapNode("SaveAvatar");
  EXPECT_EQ(PlayerPrefsHelper::GetInt("IsUseLocalAvatarImage", -1), 1);
  EXPECT_EQ(PlayerPrefsHelper::GetInt("AvaImageId", -1), 2);
  EXPECT_FALSE(cell("AvatarSocial")->IsChosen);
  TapNode("AvatarSocial");
  TapNode("SaveAvatar");
  EXPECT_EQ(PlayerPrefsHelper::GetInt("IsUseLocalAvatarImage", -1), 0);
  // The SDK object is a singleton that outlives this test, so the login and the backend are
  // cleared for the tests that follow.
  sdk.LogOut();
  sdk.Reset();
}

TEST_F(ProfileAndTrackTest, ProfileStatisticsRoundHalvesToEven) {
  struct Case {
    int races, victories, falls;
    const char* winrate;
    const char* reaction;
  };
  // Win rate is victories over races: 2 of 3 gives 67%, and 5 of 8 is 62.5, which goes to the even
  // 62. Reaction is races over races plus falls: 3 of 4 gives 75%. With no races both show 0%
  // instead of dividing by zero.
  const Case cases[] = {{0, 0, 0, "0%", "0%"}, {3, 2, 1, "67%", "75%"}, {8, 5, 0, "62%", "100%"}};
  StartAt(1200);
  TapNode("ProfileTab");
  Settle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.races);
    character->Attrs().SetRaceCount(c.races);
    character->Attrs().SetRaceVictory(c.victories);
    character->Attrs().SetFallCount(c.falls);
    EventController::Invoke(EventMessage::OnUpdateUserInfo);
    EXPECT_EQ(Shown("ProfileWinRate"), c.winrate);
    EXPECT_EQ(Shown("ProfileReaction"), c.reaction);
  }
  EXPECT_EQ(Shown("ProfileLevel"), "Level 13");
  EXPECT_EQ(Shown("ProfileExperience"), "Experience 1200 / 0");
}

TEST_F(ProfileAndTrackTest, TheNameChangesThroughItsPopupAndBadNamesAreRefused) {
  StartAt(100);
  TapNode("ProfileTab");
  Settle();
  struct Case {
    const char* name;
    bool saved;
  };
  // The limit is 20 characters, tested on both sides, and a name of spaces alone is refused.
  const Case cases[] = {{"Drifter", true},
                        {"   ", false},
                        {"ABCDEFGHIJKLMNOPQRSTU", false},  // 21
                        {"ABCDEFGHIJKLMNOPQRST", true}};   // 20
  // Carries the last accepted name from case to case: after "Drifter" is saved, the two refused
  // names must leave it in place, and the popup must open with it again.
  std::string expected = services::Velkor::Player::Name();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TapNode("ProfileNameButton");
    Settle();
    auto* input = OpenPopup()->GetGameObject()->GetComponentInChildren<pu::InputField>(true);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->Text(), expected);  // filled with the current name
    input->SetText(c.name);
    TapNode("SaveName");
    if (c.saved) expected = c.name;
    EXPECT_EQ(services::Velkor::Player::Name(), expected);
    EXPECT_EQ(Shown("ProfileName"), expected);
    test_support::Tap(driver, {5, 5});  // the overlay closes it
    Settle();
  }
}

}  // namespace
}  // namespace menu_test
