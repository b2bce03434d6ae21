/*
 * Builds the bar at the top of the menu: avatar, level, login, two currency counters and the
 * energy. Each part is made once and then handed to whoever works with it, be it the bar's
 * behaviour, the scene's logic or its manager. The behaviour itself leaves through `out.top`,
 * which BuildProfile reads to find the bar's avatar picture, so the bar has to be built before the
 * profile.
 */
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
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
using pe::Vector2;

void BuildMainTop(pe::GameObject* root, MainSceneLogic* logic, MainSceneManager* manager, MainScene& out) {
  pu::View* topView = ViewNode(MainSceneLogic::CATEGORY, "MainTop", root, {1080, 200}, {0, 860});
  // The search screen's own top bar takes its place until the menu is back.
  topView->HideOnGameEvents = {"MMClicked"};
  topView->ShowOnGameEvents = {"GoTo Start"};
  pe::GameObject* view = topView->GetGameObject();
  auto* top = view->AddComponent<UiMainTopBehaviour>();
  top->_avatarImage = Picture("Avatar", view, {140, 140}, {-450, 0});
  top->_levelText = Text("Level", view, {100, 80}, {-330, 0});
  // The button hangs below the bar: the bar is 200 tall and ends at -100, and the button, 80 tall
  // and centred at -140, begins right there.
  pu::UIButton* fb = Button("FacebookButton", view, {140, 80}, {-450, -140});
  Term("Label", fb, {140, 80}, {0, 0}, "MENU_LOGIN_FACEBOOK");
  top->_facebookButton = fb;
  logic->fbLoginButton = fb;

  // A counter's picture tells which one it is; taps go to its button.
  auto icon = [](pe::GameObject* parent, const char* picture, Vector2 at) {
    Icon("Icon", parent, {60, 60}, at, pe::Sprite::Named(picture, 128, 128));
  };
  pu::UIButton* soft = Button("SoftButton", view, {240, 100}, {-110, 0});
  icon(soft->GetGameObject(), "coins", {-85, 0});
  manager->softBt = soft;
  // The counter reads "0" until a balance is written. The manager keeps a list of such labels, so
  // more than one can show the same currency.
  manager->softMoneyTexts.emplace_back(Text("SoftText", soft, {200, 80}, {0, 0}, "0"));
  manager->softCanvas = soft->GetGameObject()->AddComponent<pu::Canvas>();
  pu::UIButton* hard = Button("HardButton", view, {240, 100}, {150, 0});
  icon(hard->GetGameObject(), "gems", {-85, 0});
  manager->hardBt = hard;
  manager->hardMoneyTexts.emplace_back(Text("HardText", hard, {200, 80}, {0, 0}, "0"));
  manager->hardCanvas = hard->GetGameObject()->AddComponent<pu::Canvas>();
  // The energy has no button, so its picture and text go straight on the bar and are placed from
  // the bar's centre, while the currency pictures are placed from the centre of their buttons.
  icon(view, "energy", {300, 0});
  logic->energyText = Text("EnergyText", view, {200, 80}, {410, 0});
  out.top = top;
}

}  // namespace ui::menus::layouts
