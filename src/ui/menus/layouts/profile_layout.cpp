/*
 * Builds the profile screen and the call that registers its popups. BuildProfile assigns the
 * avatar, name and options buttons, the level lines and seven statistics to one
 * UiProfileBehaviour, then gives the avatar pictures to the avatar manager and adds the level
 * track. The popups are registered apart from this, through RegisterProfilePopups.
 */
#include <string>
#include <tuple>

#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"
#include "ui/menus/avatar_manager.h"
#include "ui/menus/layouts/menu_layouts.h"
#include "ui/menus/main_scene.h"
#include "ui/menus/main_scene_logic.h"
#include "ui/menus/menu_bars.h"
#include "ui/menus/profile.h"

namespace ui::menus::layouts {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;

// The profile: statistics, avatar and name, and the hidden level-prize track.
void BuildProfile(pe::GameObject* body, pe::GameObject* root, MainScene& out) {
  pe::GameObject* view = ViewNode(MainSceneLogic::CATEGORY, "Profile", body, {1080, 1520}, {0, 0}, true)->GetGameObject();
  auto* profile = view->AddComponent<UiProfileBehaviour>();
  profile->_avatarButton = Button("ProfileAvatar", view, {220, 220}, {-350, 560});
  // The picture is the Image on the button's own node, so a new avatar changes the button's face
  // directly.
  profile->_avatarImage = profile->_avatarButton->GetGameObject()->GetComponent<pu::Image>();
  profile->_avatarMark = HiddenNode("AvatarMark", profile->_avatarButton.Get(), {50, 50}, {90, 90});
  profile->_nameButton = Button("ProfileNameButton", view, {500, 100}, {150, 600});
  profile->_nameText = Text("ProfileName", profile->_nameButton.Get(), {480, 80});
  // With rich text off, a name that contains markup shows it as typed, as in the leaderboard's
  // rows.
  profile->_nameText->SetRichText(false);
  profile->_optionsButton = Button("OptionsButton", view, {100, 100}, {465, 705});
  Icon("Icon", profile->_optionsButton.Get(), {80, 80}, {0, 0}, pe::Sprite::Named("options", 128, 128));
  // The level and experience lines carry their own words; the figures below
  // stand right of their captions.
  profile->_levelText = Text("ProfileLevel", view, {800, 70}, {0, 420});
  profile->_experienceText = Text("ProfileExperience", view, {800, 70}, {0, 340});
  // Each entry holds the node name, the caption's term and the address of the profile field to
  // fill. The loop writes the new label through that address, so another statistic needs only one
  // more entry.
  const std::tuple<const char*, const char*, pe::WeakRef<pu::Label>*> stats[] = {
      {"ProfileRaces", "PROFILE_RACES", &profile->_raceCount},
      {"ProfileVictories", "PROFILE_VICTORIES", &profile->_victoryCount},
      {"ProfileWinRate", "PROFILE_WINRATE", &profile->_winrate},
      {"ProfileRecord", "PROFILE_RECORD", &profile->_recordTime},
      {"ProfileBoosts", "PROFILE_BOOSTS", &profile->_boostCount},
      {"ProfileFalls", "PROFILE_FALLS", &profile->_fallCount},
      {"ProfileReaction", "PROFILE_REACTION", &profile->_reaction}};
  // Rows step down by 80, so the seven run from 260 to -220.
  float y = 260;
  for (const auto& [name, term, label] : stats) {
    // The caption spans -420 to 60 and the figure 100 to 400. Aligning one left and the other
    // right keeps both outer edges straight whatever the text length.
    Term(std::string(name) + "Caption", view, {480, 70}, {-180, y}, term)->SetAlignment(pu::TextAnchor::MiddleLeft);
    *label = Text(name, view, {300, 70}, {250, y});
    (*label)->SetAlignment(pu::TextAnchor::MiddleRight);
    y -= 80;
  }
  auto* avatars = AvatarManager::Instance();
  avatars->ProfileAvatarImage = profile->_avatarImage;
  // Without a top bar in `out` the profile is still built, and the manager's picture for the bar
  // is left as it was.
  if (out.top) avatars->MainTopAvatarImage = out.top->_avatarImage;
  BuildLevelTrack(view, root);
}

}  // namespace ui::menus::layouts

namespace ui::menus {

// One call for the profile's three popups. The options one returns early when its name is already
// registered, so repeating the call does not register it again.
void RegisterProfilePopups() {
  layouts::RegisterChangeAvatarPopup();
  layouts::RegisterChangeNamePopup();
  layouts::RegisterOptionsPopup();
}

}  // namespace ui::menus
