// The profile tab as the game builds it: its avatars come from the game's
// own picture set, it shows the player when first opened, and its options
// popup is reached from it and saves as the player chose.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/player_prefs_helper.h"
#include "interfaces/ui/popups/i_popup_facebook_service.h"
#include "main_scene_fixture.h"
#include "platform/sdk/open_url.h"
#include "platform/ui/popup.h"
#include "platform/ui/toggle.h"
#include "ui/menus/avatar_manager.h"
#include "ui/menus/level_progress_controller.h"
#include "ui/menus/profile.h"

namespace menu_test {
namespace {

using core::EventController;
using core::EventMessage;
using core::PlayerPrefsHelper;

class ProfileTabTest : public MainSceneFixture {
 protected:
  void SetUp() override {
    MainSceneFixture::SetUp();
    menu->sources.tablesLoaded = [] { return true; };
    menu->sources.experienceRows = [] {
      return std::vector<ui::menus::ExperienceRow>{{1, "none", 0, 0}, {2, "avatar", 3, 0}, {3, "none", 0, 0}};
    };
    for (int i = 0; i < 3; ++i) character->expTable.push_back(i * 100);
  }
  void OpenProfile() {
    TapNode("ProfileTab");
    Settle();
  }
  static pu::Popup* Open(std::string_view name) {
    for (auto* p : pe::Object::FindObjectsOfType<pu::Popup>())
      if (p->PopupName() == name && !p->IsHidden()) return p;
    return nullptr;
  }
  // A node's sprite as the dump shows it ("" when none).
  static std::string Sprite(std::string_view node) {
    const std::string line = Line(node);
    const std::size_t at = line.find("sprite=");
    if (at == std::string::npos) return "";
    const std::size_t end = line.find_first_of(" }", at);
    return line.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
  }
};

// The game's own avatar set: pictures behind the top bar's and the profile's
// avatar, and the change-avatar list holds every built-in avatar before the
// social-login entry.
TEST_F(ProfileTabTest, TheBuiltInAvatarsAreTheGamesOwnPictures) {
  character->Attrs().SetLevel(1);
  StartMenu(0);
  Settle(1.0);
  EXPECT_EQ(Sprite("Avatar"), "avatar1") << "the top bar";
  OpenProfile();
  EXPECT_EQ(Sprite("ProfileAvatar"), "avatar1");
  TapNode("ProfileAvatar");
  Settle();
  pu::Popup* popup = Open(ui::menus::UiProfileBehaviour::CHANGE_AVATAR);
  ASSERT_NE(popup, nullptr);
  std::vector<std::string> cells;
  for (int i = 0; i < 7; ++i) {
    const std::string name = "Avatar" + std::to_string(i);
    if (!Line(name).empty()) cells.push_back(Sprite(name));
  }
  EXPECT_EQ(cells, (std::vector<std::string>{"avatar1", "avatar2", "avatar3", "avatar4", "avatar5", "avatar6"}));
  EXPECT_NE(Line("AvatarSocialLogin"), "") << "then the social login";
  // Level 1: the first avatar only; the two the level-2 row grants are locked.
  auto* list = popup->GetGameObject()->GetComponentInChildren<ui::menus::UiChangeAvatarPopupBehaviour>();
  ASSERT_EQ(list->_avatarItems.size(), 6u);
  EXPECT_TRUE(list->_avatarItems[0]->isAvaliable);
  EXPECT_FALSE(list->_avatarItems[1]->isAvaliable);
}

// Built hidden, the profile hears no refresh until it is first shown: it
// reads the player when it comes on screen.
TEST_F(ProfileTabTest, TheProfileShowsThePlayerWhenFirstOpened) {
  StartMenu(0);
  auto& a = character->Attrs();
  a.SetLevel(3);
  a.SetExp(1200);
  a.SetRaceCount(4);
  a.SetRaceVictory(3);
  a.SetFallCount(1);
  for (int race = 0; race < 4; ++race) {
    EventController::Invoke(EventMessage::OnUpdateUserInfo);
    Settle(0.1);
  }
  OpenProfile();
  EXPECT_EQ(Shown("ProfileRaces"), "4");
  EXPECT_EQ(Shown("ProfileVictories"), "3");
  EXPECT_EQ(Shown("ProfileWinRate"), "75%");
  EXPECT_EQ(Shown("ProfileFalls"), "1");
  EXPECT_EQ(Shown("ProfileReaction"), "80%");
  EXPECT_NE(Shown("ProfileLevel").find('3'), std::string::npos);
}

// The options popup from its button on the profile: the sound, music and
// game-services switches off and locked, the terms page a tap away, and the
// social switch saved as the player set it.
TEST_F(ProfileTabTest, TheOptionsPopupIsOnTheProfileAndSavesTheSocialSwitch) {
  const struct {
    const char* name;
    bool loggedIn;
    bool flipSocial;
    int logouts, prompts;
  } cases[] = {
      {"logged in, switched off: log out", true, true, 1, 0},
      {"logged out, switched on: the social-login popup", false, true, 0, 1},
      {"logged in, unchanged: only hides", true, false, 0, 0},
      {"logged out, unchanged: only hides", false, false, 0, 0},
  };
  StartMenu(0);
  OpenProfile();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    socialLoggedIn = c.loggedIn;
    const int logoutsBefore = character->logouts;
    const int promptsBefore = queue->Count<ui::popups::IPopupFacebookService>();
    TapNode("OptionsButton");
    Settle();
    pu::Popup* options = Open(ui::menus::UiProfileBehaviour::OPTIONS);
    ASSERT_NE(options, nullptr);
    for (const char* locked : {"MusicToggle", "SoundToggle", "GameServicesToggle"}) {
      auto* toggle = Find(locked)->GetComponent<pu::Toggle>();
      EXPECT_FALSE(toggle->IsOn()) << locked;
      EXPECT_FALSE(toggle->IsInteractable()) << locked;
      TapNode(locked);
      EXPECT_FALSE(toggle->IsOn()) << locked << " stays off";
    }
    EXPECT_EQ(Find("SocialToggle")->GetComponent<pu::Toggle>()->IsOn(), c.loggedIn);
    if (c.flipSocial) TapNode("SocialToggle");
    TapNode("SaveOptions");
    Settle(1.0);
    EXPECT_EQ(Open(ui::menus::UiProfileBehaviour::OPTIONS), nullptr) << "a save closes it";
    EXPECT_EQ(character->logouts - logoutsBefore, c.logouts);
    EXPECT_EQ(queue->Count<ui::popups::IPopupFacebookService>() - promptsBefore, c.prompts);
  }
  const std::size_t opened = platform::sdk::OpenUrl::Opened().size();
  TapNode("OptionsButton");
  Settle();
  TapNode("TermsButton");
  ASSERT_EQ(platform::sdk::OpenUrl::Opened().size(), opened + 1);
  EXPECT_EQ(platform::sdk::OpenUrl::Opened().back(), "https://blockdrift.example/terms");
  EXPECT_NE(Open(ui::menus::UiProfileBehaviour::OPTIONS), nullptr) << "the terms page leaves the options open";
}

// A social logout goes back to the local avatar (the first one when none was
// ever chosen), not to an avatar 0 that has no picture.
TEST_F(ProfileTabTest, ASocialLogoutReturnsToTheLocalAvatar) {
  PlayerPrefsHelper::SetInt("AvaImageId", 104);
  StartMenu(0);
  OpenProfile();
  socialLoggedIn = true;
  TapNode("OptionsButton");
  Settle();
  TapNode("SocialToggle");
  TapNode("SaveOptions");
  Settle(1.0);
  EXPECT_EQ(character->logouts, 1);
  EXPECT_EQ(PlayerPrefsHelper::GetInt("AvaImageId", -1), 1);
  EXPECT_EQ(Sprite("ProfileAvatar"), "avatar1");
  TapNode("LobbyTab");
  Settle();
  EXPECT_EQ(Sprite("Avatar"), "avatar1") << "the top bar";
}

}  // namespace
}  // namespace menu_test
