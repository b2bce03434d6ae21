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
}  // namespace

void BuildMainBottom(pe::GameObject* root, MainSceneManager* manager, MainScene& out) {
  pu::View* bottom = ViewNode(MainSceneLogic::CATEGORY, "MainBottom", root, {1080, 200}, {0, -860});
  bottom->HideOnGameEvents = {"MMClicked"};
  bottom->ShowOnGameEvents = {"GoTo Start"};
  pe::GameObject* view = bottom->GetGameObject();
  auto* bar = view->AddComponent<UiMainBottom>();
  auto* group = view->AddComponent<pu::ToggleGroup>();
  pe::WeakRef<pu::Toggle>* slots[] = {&bar->locked1, &bar->leadreboard, &bar->lobby, &bar->profile};
  for (int i = 0; i < 4; ++i) {
    pe::GameObject* tab = Picture(kTabNames[i], view, {270, 200}, {-405.0f + 270.0f * i, 0})->GetGameObject();
    auto* toggle = tab->AddComponent<pu::Toggle>();
    toggle->SetIsOn(i == UiMainBottom::LOBBY, false);
    toggle->SetGroup(group);
    *slots[i] = toggle;
    pe::GameObject* icon = Icon("Icon", tab, {120, 120}, {0, 20})->GetGameObject();
    bar->iconsAnimations.emplace_back(icon->AddComponent<pu::Animator>());
    bar->iconsRects.emplace_back(pu::RectTransform::Of(icon));
    Term("Label", tab, {260, 50}, {0, -70}, kTabTerms[i]);
    bar->warningIcons.emplace_back(Icon("Badge", tab, {50, 50}, {90, 70}));
    pe::WeakRef<UiMainBottom> weakBar(bar);
    toggle->onValueChanged.AddListener([weakBar, i](bool on) {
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
