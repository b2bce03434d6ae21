/*
 * Builds the menu's bottom bar: a view with four toggles in a row, each with an icon, a caption
 * and a red badge. One index runs through the tab tables and the bar's toggle fields, so a tab
 * must keep the same place in all of them. Turning a toggle on hides the other tabs' views, shows
 * its own and then informs UiMainBottom. The finished bar is handed to both the manager and the
 * scene record.
 */
#include "platform/ui/animator.h"
#include "platform/ui/image.h"
#include "platform/ui/toggle.h"
#include "platform/ui/view.h"
#include "ui/menus/layouts/menu_layouts.h"
#include "ui/menus/main_scene.h"
#include "ui/menus/main_scene_logic.h"
#include "ui/menus/main_scene_manager.h"
#include "ui/menus/menu_bars.h"

namespace ui::menus::layouts {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;

namespace {
// The tabs' screens, by tab index; the lobby is the menu body itself.
constexpr const char* kTabViews[] = {"Garage", "Leaderboard", "Lobby", "Profile"};
constexpr const char* kTabTerms[] = {"MENU_TAB_GARAGE", "MENU_TAB_LEADERBOARD", "MENU_TAB_LOBBY", "MENU_TAB_PROFILE"};
constexpr const char* kTabNames[] = {"GarageTab", "LeaderboardTab", "LobbyTab", "ProfileTab"};
// Each tab's picture from the game's set, with its size.
struct TabPicture {
  const char* name;
  int width, height;
};
constexpr TabPicture kTabPictures[] = {
    {"wheel_grade1", 128, 128}, {"crown 1", 128, 128}, {"Car Hatch Icon", 256, 160}, {"avatar1", 128, 128}};
constexpr pe::Color kBadgeRed{0.92f, 0.22f, 0.18f, 1.0f};
}  // namespace

void BuildMainBottom(pe::GameObject* root, MainSceneManager* manager, MainScene& out) {
  pu::View* bottom = ViewNode(MainSceneLogic::CATEGORY, "MainBottom", root, {1080, 200}, {0, -860});
  bottom->HideOnGameEvents = {"MMClicked"};
  bottom->ShowOnGameEvents = {"GoTo Start"};
  pe::GameObject* view = bottom->GetGameObject();
  auto* bar = view->AddComponent<UiMainBottom>();
  auto* group = view->AddComponent<pu::ToggleGroup>();
  // Pointers to the bar's fields let the loop fill them by index: 0 sets locked1 and 3 sets
  // profile.
  pe::WeakRef<pu::Toggle>* slots[] = {&bar->locked1, &bar->leadreboard, &bar->lobby, &bar->profile};
  for (int i = 0; i < 4; ++i) {
    // The tabs sit at x = -405, -135, 135 and 405; four widths of 270 fill the bar's 1080.
    pe::GameObject* tab = Picture(kTabNames[i], view, {270, 200}, {-405.0f + 270.0f * i, 0})->GetGameObject();
    auto* toggle = tab->AddComponent<pu::Toggle>();
    // The starting tab is set before the listener below is added, so building the bar does not
    // switch views.
    toggle->SetIsOn(i == UiMainBottom::LOBBY, false);
    toggle->SetGroup(group);
    *slots[i] = toggle;
    pu::Image* picture = Icon("Icon", tab, {120, 120}, {0, 20}, pe::Sprite::Named(kTabPictures[i].name, kTabPictures[i].width, kTabPictures[i].height));
    picture->preserveAspect = true;
    pe::GameObject* icon = picture->GetGameObject();
    bar->iconsAnimations.emplace_back(icon->AddComponent<pu::Animator>());
    bar->iconsRects.emplace_back(pu::RectTransform::Of(icon));
    Term("Label", tab, {260, 50}, {0, -70}, kTabTerms[i]);
    pu::Image* badge = Icon("Badge", tab, {40, 40}, {95, 70});
    badge->SetColor(kBadgeRed);
    bar->warningIcons.emplace_back(badge);
    // Held weakly, so the listener neither keeps the bar alive nor calls it once it is gone.
    pe::WeakRef<UiMainBottom> weakBar(bar);
    toggle->onValueChanged.AddListener([weakBar, i](bool on) {
      // A toggle going off needs no work, because the one going on hides the other views itself.
      if (!on) return;
      for (int v = 0; v < 4; ++v)
        if (v != i) pu::View::HideView(MainSceneLogic::CATEGORY, kTabViews[v]);
      pu::View::ShowView(MainSceneLogic::CATEGORY, kTabViews[i]);
      if (weakBar) weakBar->OnMenuBtClick(i);
    });
  }
  manager->uiMainBottom = bar;
  out.bottom = bar;
}

}  // namespace ui::menus::layouts
