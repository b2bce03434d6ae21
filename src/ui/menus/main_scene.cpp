#include "ui/menus/main_scene.h"

#include <string>

#include "platform/engine/game_object.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/toggle.h"
#include "platform/ui/view.h"
#include "race/race_screens.h"
#include "race/ui_match_making.h"
#include "ui/menus/localized_label.h"
#include "ui/menus/main_scene_logic.h"
#include "ui/menus/main_scene_manager.h"
#include "ui/menus/menu_bars.h"
#include "ui/menus/rp_stars.h"

namespace ui::menus {

namespace pe = platform::engine;
namespace pu = platform::ui;
using pe::Vector2;

namespace {

constexpr Vector2 kScreen{1080, 1920};
constexpr const char* kCategory = MainSceneLogic::CATEGORY;

pe::GameObject* Node(const std::string& name, pe::GameObject* parent, Vector2 size, Vector2 at = {0, 0}) {
  pe::GameObject* go = pu::CreateNode(name, pu::RectTransform::Of(parent), size);
  pu::RectTransform::Of(go)->SetAnchoredPosition(at);
  return go;
}

pu::Label* Text(const std::string& name, pe::GameObject* parent, Vector2 size, Vector2 at, std::string text = {}) {
  return Node(name, parent, size, at)->AddComponent<pu::Label>(std::move(text));
}

pu::Label* Term(const std::string& name, pe::GameObject* parent, Vector2 size, Vector2 at, std::string term) {
  pu::Label* label = Text(name, parent, size, at);
  label->GetGameObject()->AddComponent<LocalizedLabel>()->term = std::move(term);
  return label;
}

pu::UIButton* MakeButton(const std::string& name, pe::GameObject* parent, Vector2 size, Vector2 at) {
  pe::GameObject* go = Node(name, parent, size, at);
  go->AddComponent<pu::Image>();
  return go->AddComponent<pu::UIButton>();
}

pe::GameObject* MakeView(const std::string& name, pe::GameObject* parent, Vector2 size, Vector2 at,
                         bool hidden = false) {
  pe::GameObject* go = Node(name, parent, size, at);
  pu::View::Create(go, kCategory, name, hidden);
  return go;
}

// The tabs' screens, by tab index; the lobby is the menu body itself.
constexpr const char* kTabViews[] = {"Garage", "Leaderboard", "Lobby", "Profile"};
constexpr const char* kTabTerms[] = {"MENU_TAB_GARAGE", "MENU_TAB_LEADERBOARD", "MENU_TAB_LOBBY", "MENU_TAB_PROFILE"};
constexpr const char* kTabNames[] = {"GarageTab", "LeaderboardTab", "LobbyTab", "ProfileTab"};

void BuildTop(pe::GameObject* root, MainSceneLogic* logic, MainSceneManager* manager, MainScene& out) {
  pe::GameObject* view = MakeView("MainTop", root, {1080, 200}, {0, 860});
  auto* top = view->AddComponent<UiMainTopBehaviour>();
  top->_avatarImage = Node("Avatar", view, {140, 140}, {-450, 0})->AddComponent<pu::Image>();
  top->_levelText = Text("Level", view, {100, 80}, {-330, 0});
  pu::UIButton* fb = MakeButton("FacebookButton", view, {140, 80}, {-450, -140});
  Term("Label", fb->GetGameObject(), {140, 80}, {0, 0}, "MENU_LOGIN_FACEBOOK");
  top->_facebookButton = fb;
  logic->fbLoginButton = fb;

  pu::UIButton* soft = MakeButton("SoftButton", view, {240, 100}, {-110, 0});
  manager->softBt = soft;
  manager->softMoneyTexts.emplace_back(Text("SoftText", soft->GetGameObject(), {200, 80}, {0, 0}, "0"));
  manager->softCanvas = soft->GetGameObject()->AddComponent<pu::Canvas>();
  pu::UIButton* hard = MakeButton("HardButton", view, {240, 100}, {150, 0});
  manager->hardBt = hard;
  manager->hardMoneyTexts.emplace_back(Text("HardText", hard->GetGameObject(), {200, 80}, {0, 0}, "0"));
  manager->hardCanvas = hard->GetGameObject()->AddComponent<pu::Canvas>();
  logic->energyText = Text("EnergyText", view, {200, 80}, {410, 0});
  out.top = top;
}

void BuildLobby(pe::GameObject* body, MainSceneLogic* logic, MainSceneManager* manager) {
  pe::GameObject* view = MakeView("Lobby", body, {1080, 1520}, {0, 0});
  pu::View* lobby = view->GetComponent<pu::View>();
  lobby->HideOnGameEvents = {"MMClicked"};
  lobby->ShowOnGameEvents = {"GoTo Start"};
  pu::UIButton* start = MakeButton("StartButton", view, {420, 170}, {0, -560});
  Term("Label", start->GetGameObject(), {400, 120}, {0, 0}, "MENU_START");
  logic->startButton = start;
  logic->startButtonAnimator = start->GetGameObject()->AddComponent<pu::Animator>();
  manager->startBt = start;
  manager->selectedCarRpText = Text("CarRating", view, {200, 80}, {0, -340});
  pe::GameObject* starsGo = Node("CarStars", view, {400, 70}, {0, -420});
  auto* stars = starsGo->AddComponent<RpStars>();
  for (int i = 0; i < 5; ++i) {
    pe::GameObject* star = Node("Star" + std::to_string(i + 1), starsGo, {60, 60}, {-160.0f + 80.0f * i, 0});
    star->AddComponent<pu::Image>();
    star->SetActive(false);
    stars->_starFills.emplace_back(star);
  }
  manager->selectedCarRpStars = stars;
  pe::GameObject* particles = Node("Particles", view, {10, 10}, {0, 0});
  manager->particlesCanvas = particles->GetTransform();
  auto field = [&](const char* name, Vector2 at) {
    return pe::WeakRef<pu::ParticleSystemForceField>(
        Node(name, view, {10, 10}, at)->AddComponent<pu::ParticleSystemForceField>());
  };
  manager->softForceField = field("SoftField", {-110, 860});
  manager->hardForceField = field("HardField", {150, 860});
  manager->garageForceField = field("GarageField", {-405, -860});
}

void BuildBottom(pe::GameObject* root, MainSceneManager* manager, MainScene& out) {
  pe::GameObject* view = MakeView("MainBottom", root, {1080, 200}, {0, -860});
  view->GetComponent<pu::View>()->HideOnGameEvents = {"MMClicked"};
  view->GetComponent<pu::View>()->ShowOnGameEvents = {"GoTo Start"};
  auto* bar = view->AddComponent<UiMainBottom>();
  auto* group = view->AddComponent<pu::ToggleGroup>();
  pe::WeakRef<pu::Toggle>* slots[] = {&bar->locked1, &bar->leadreboard, &bar->lobby, &bar->profile};
  for (int i = 0; i < 4; ++i) {
    pe::GameObject* tab = Node(kTabNames[i], view, {270, 200}, {-405.0f + 270.0f * i, 0});
    tab->AddComponent<pu::Image>();
    auto* toggle = tab->AddComponent<pu::Toggle>();
    toggle->SetIsOn(i == UiMainBottom::LOBBY, false);
    toggle->SetGroup(group);
    *slots[i] = toggle;
    pe::GameObject* icon = Node("Icon", tab, {120, 120}, {0, 20});
    icon->AddComponent<pu::Image>()->raycastTarget = false;
    bar->iconsAnimations.emplace_back(icon->AddComponent<pu::Animator>());
    bar->iconsRects.emplace_back(pu::RectTransform::Of(icon));
    Term("Label", tab, {260, 50}, {0, -70}, kTabTerms[i]);
    pe::GameObject* badge = Node("Badge", tab, {50, 50}, {90, 70});
    badge->AddComponent<pu::Image>()->raycastTarget = false;
    bar->warningIcons.emplace_back(badge->GetComponent<pu::Image>());
    pe::WeakRef<UiMainBottom> weakBar(bar);
    toggle->onValueChanged.AddListener([weakBar, i](bool on) {
      if (!on) return;
      for (int v = 0; v < 4; ++v)
        if (v != i) pu::View::HideView(kCategory, kTabViews[v]);
      pu::View::ShowView(kCategory, kTabViews[i]);
      if (weakBar) weakBar->OnMenuBtClick(i);
    });
  }
  manager->uiMainBottom = bar;
  out.bottom = bar;
}

}  // namespace

MainScene& MainScene::Last() {
  static MainScene last;
  return last;
}

MainScene MainScene::Build() {
  MainScene out;
  pu::Canvas* canvas = pu::Canvas::CreateRoot("MainMenu");
  pe::GameObject* root = canvas->GetGameObject();
  auto* manager = root->AddComponent<MainSceneManager>();
  auto* logic = root->AddComponent<MainSceneLogic>();
  out.manager = manager;
  out.logic = logic;

  pe::GameObject* body = Node("Body", root, {1080, 1520}, {0, 0});
  out.body = pu::RectTransform::Of(body);
  BuildLobby(body, logic, manager);
  BuildTop(root, logic, manager, out);
  BuildBottom(root, manager, out);

  race::MatchmakingScreen mm = race::MatchmakingScreen::Build(pu::RectTransform::Of(root));
  logic->uiMatchMakingTop = mm.top;
  if (mm.screen && mm.screen->backBt) {
    if (auto* back = mm.screen->backBt->GetComponent<pu::UIButton>()) {
      pe::WeakRef<MainSceneLogic> weak(logic);
      back->OnClick.Action = [weak] {
        if (weak) weak->OnMMCancelClick(true);
      };
    }
  }

  pu::Canvas* discCanvas = pu::Canvas::CreateRoot("DisconnectCanvas", 40);
  pe::GameObject* indicator = Node("DisconnectIndicator", discCanvas->GetGameObject(), {120, 120}, {460, 700});
  indicator->AddComponent<pu::Image>()->raycastTarget = false;
  indicator->SetActive(false);
  logic->_disconnectIndicator = indicator;

  Last() = out;
  return out;
}

void MainScene::Register() {
  pe::SceneManager::RegisterScene(NAME, BUILD_INDEX, [](const pe::Scene&) { Build(); });
  // The showroom's backdrop and car come with the showroom; until then it is an empty scene.
  if (!pe::SceneManager::IsRegistered(TEMP_SCENE))
    pe::SceneManager::RegisterScene(TEMP_SCENE, TEMP_SCENE_INDEX, [](const pe::Scene&) {});
}

}  // namespace ui::menus
