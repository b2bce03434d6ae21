#include "ui/menus/main_scene.h"

#include "platform/ui/ui_events.h"

#include <string>

#include "platform/engine/game_object.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/toggle.h"
#include "platform/ui/view.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/progress_bar.h"
#include "race/content/car_content.h"
#include "race/race_screens.h"
#include "services/chest_slot.h"
#include "services/leaderboard_manager.h"
#include "services/leaderboard_result_handler.h"
#include "ui/menus/garage_menu.h"
#include "ui/menus/garage_tiles.h"
#include "race/ui_match_making.h"
#include "platform/ui/popup.h"
#include "interfaces/ui/menus/avatar_collection.h"
#include "ui/menus/asset_storages.h"
#include "ui/menus/avatar_manager.h"
#include "ui/menus/level_progress_controller.h"
#include "ui/menus/level_up_handler.h"
#include "ui/menus/leaderboard_screen.h"
#include "ui/menus/localized_label.h"
#include "ui/menus/profile.h"
#include "ui/menus/main_scene_logic.h"
#include "ui/menus/main_scene_manager.h"
#include "ui/menus/menu_bars.h"
#include "ui/menus/rp_stars.h"
#include "ui/menus/shop_screen.h"
#include "ui/menus/temp_scene.h"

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
  // The search screen's own top bar takes its place until the menu is back.
  view->GetComponent<pu::View>()->HideOnGameEvents = {"MMClicked"};
  view->GetComponent<pu::View>()->ShowOnGameEvents = {"GoTo Start"};
  auto* top = view->AddComponent<UiMainTopBehaviour>();
  top->_avatarImage = Node("Avatar", view, {140, 140}, {-450, 0})->AddComponent<pu::Image>();
  top->_levelText = Text("Level", view, {100, 80}, {-330, 0});
  pu::UIButton* fb = MakeButton("FacebookButton", view, {140, 80}, {-450, -140});
  Term("Label", fb->GetGameObject(), {140, 80}, {0, 0}, "MENU_LOGIN_FACEBOOK");
  top->_facebookButton = fb;
  logic->fbLoginButton = fb;

  // A counter's picture tells which one it is; taps go to its button.
  auto icon = [](pe::GameObject* parent, const char* picture, Vector2 at) {
    Node("Icon", parent, {60, 60}, at)->AddComponent<pu::Image>(pe::Sprite::Named(picture, 128, 128))->raycastTarget = false;
  };
  pu::UIButton* soft = MakeButton("SoftButton", view, {240, 100}, {-110, 0});
  icon(soft->GetGameObject(), "coins", {-85, 0});
  manager->softBt = soft;
  manager->softMoneyTexts.emplace_back(Text("SoftText", soft->GetGameObject(), {200, 80}, {0, 0}, "0"));
  manager->softCanvas = soft->GetGameObject()->AddComponent<pu::Canvas>();
  pu::UIButton* hard = MakeButton("HardButton", view, {240, 100}, {150, 0});
  icon(hard->GetGameObject(), "gems", {-85, 0});
  manager->hardBt = hard;
  manager->hardMoneyTexts.emplace_back(Text("HardText", hard->GetGameObject(), {200, 80}, {0, 0}, "0"));
  manager->hardCanvas = hard->GetGameObject()->AddComponent<pu::Canvas>();
  icon(view, "energy", {300, 0});
  logic->energyText = Text("EnergyText", view, {200, 80}, {410, 0});
  out.top = top;
}

void BuildChests(pe::GameObject* lobby, MainSceneManager* manager);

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
  BuildChests(view, manager);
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

void BuildChests(pe::GameObject* lobby, MainSceneManager* manager) {
  pe::GameObject* row = Node("Chests", lobby, {1040, 260}, {0, -150});
  for (int i = 0; i < 4; ++i) {
    pe::GameObject* node = Node("ChestSlot" + std::to_string(i + 1), row, {240, 240}, {-390.0f + 260.0f * i, 0});
    node->AddComponent<pu::Image>();
    auto* slot = node->AddComponent<services::ChestSlot>();
    auto state = [&](const char* name) {
      pe::GameObject* go = Node(name, node, {240, 240});
      go->SetActive(false);
      return pe::WeakRef<pe::GameObject>(go);
    };
    slot->available = state("Available");
    slot->unavailable = state("Unavailable");
    slot->unlocking = state("Unlocking");
    slot->ready = state("Ready");
    slot->vip = state("Vip");
    slot->button = node->AddComponent<pu::UIButton>();
    slot->timer = Text("Timer", node, {220, 50}, {0, -90});
    slot->chestSlots.emplace_back(Node("Anchor", node, {10, 10})->GetTransform());
    // A won chest's flight ends on its slot, which it then frees.
    auto* landed = node->AddComponent<pu::GameEventListener>();
    landed->Event.AddListener([weak = pe::WeakRef<services::ChestSlot>(slot)](const std::string&) {
      if (weak) weak->UnlockSlot();
    });
    // It listens from its enable: enabled again once it knows its event.
    landed->SetEnabled(false);
    landed->GameEvent = "ShakeChestSlot" + std::to_string(i + 1);
    landed->SetEnabled(true);
    manager->chests.emplace_back(slot);
  }
  pu::UIButton* vipInfo = MakeButton("VipInfo", row, {80, 80}, {480, 120});
  vipInfo->GetGameObject()->SetActive(false);
  manager->chestVipInfo = vipInfo;
}

// The garage: the grid of tiles on the left of the details, the three part
// slots and the car actions.
void BuildGarage(pe::GameObject* body, MainSceneManager* manager) {
  pe::GameObject* view = MakeView("Garage", body, {1080, 1520}, {0, 0}, true);
  auto* garage = view->AddComponent<GarageMenu>();
  pe::GameObject* grid = Node("CarGrid", view, {470, 660}, {-270, -430});
  auto* layout = grid->AddComponent<pu::GridLayoutGroup>();
  layout->cellSize = {150, 150};
  garage->gridSpacing = 10;
  layout->spacing2 = {10, garage->gridSpacing};
  layout->constraintCount = 3;
  garage->_carItemRootScroll = pu::RectTransform::Of(grid);
  garage->carItemRootScroll = pu::RectTransform::Of(grid);

  garage->_carNameText = Text("CarName", view, {600, 80}, {0, 700});
  garage->_rpText = Text("GarageRating", view, {160, 60}, {-380, 620});
  pe::GameObject* starsGo = Node("Stars", view, {400, 60}, {0, 620});
  auto* stars = starsGo->AddComponent<RpStars>();
  for (int i = 0; i < 5; ++i) {
    pe::GameObject* star = Node("Star" + std::to_string(i + 1), starsGo, {60, 60}, {-160.0f + 80.0f * i, 0});
    star->SetActive(false);
    stars->_starFills.emplace_back(star);
  }
  garage->_rpStars = stars;
  garage->_maxSpeedText = Text("MaxSpeed", view, {160, 60}, {-300, 540}, "0");
  garage->_accelerationText = Text("Acceleration", view, {160, 60}, {0, 540}, "0");
  garage->_steeringText = Text("Steering", view, {160, 60}, {300, 540}, "0");
  garage->_engineIcon = Node("EngineIcon", view, {90, 90}, {-300, 440})->AddComponent<pu::Image>();
  garage->_transmissionIcon = Node("TransmissionIcon", view, {90, 90}, {0, 440})->AddComponent<pu::Image>();
  garage->_wheelIcon = Node("WheelIcon", view, {90, 90}, {300, 440})->AddComponent<pu::Image>();
  garage->_blueprintCountText = Text("Blueprints", view, {200, 60}, {-300, 360});
  garage->_blueprintCountAddText = Text("BlueprintsNeeded", view, {200, 60}, {-300, 300});
  auto* state = Node("StateBar", view, {900, 30}, {0, 250})->AddComponent<pu::ProgressBar>();
  state->MaxValue = 9;
  garage->_stateProgressor = state;
  garage->_upgradingPopupText = Text("TimerCaption", view, {400, 50}, {0, 200});
  garage->_partInstallingTimeText = Text("InstallTime", view, {200, 50}, {-200, 150});
  garage->_upgradeTimeText = Text("UpgradeTime", view, {200, 50}, {200, 150});

  // The car's actions in a centred row: only those its state allows are shown.
  pe::GameObject* buttons = Node("Buttons", view, {1000, 120}, {0, 60});
  auto* row = buttons->AddComponent<pu::HorizontalLayoutGroup>();
  row->spacing = 20;
  row->centre = true;
  garage->_buttonsRect = pu::RectTransform::Of(buttons);
  auto action = [&](const char* name, float x, const char* priceName, pe::WeakRef<pu::Label>* price) {
    pu::UIButton* b = MakeButton(name, buttons, {180, 110}, {x, 0});
    if (price) *price = Text(priceName, b->GetGameObject(), {160, 50}, {0, -20});
    return pe::WeakRef<pu::UIButton>(b);
  };
  garage->_assembleButton = action("AssembleButton", -400, "Price", &garage->_assemblyPriceText);
  garage->_upgradeButton = action("UpgradeButton", -200, "Price", &garage->_upgradePriceText);
  garage->_upgradeBoostHardButton = action("UpgradeBoostHardButton", 0, "Price", &garage->_speedUpPriceText);
  garage->_upgradeBoostAdButton = action("UpgradeBoostAdButton", 200, "", nullptr);
  garage->_paintButton = action("PaintButton", 400, "", nullptr);
  garage->_upgradePriceAddText = Text("UpgradePriceAdd", view, {160, 50}, {-200, -10});

  pe::GameObject* parts = Node("Parts", view, {1000, 140}, {0, -20});
  garage->_scrollViewParts = parts;
  auto* partsBar = Node("PartsBar", parts, {900, 20}, {0, 60})->AddComponent<pu::ProgressBar>();
  garage->_partsProgressor = partsBar;
  for (int i = 0; i < 3; ++i) {
    pe::GameObject* node = Node("PartSlot" + std::to_string(i + 1), parts, {320, 120}, {-330.0f + 330.0f * i, -10});
    auto* slot = node->AddComponent<PartSlot>();
    slot->installButton = MakeButton("Install", node, {100, 50}, {-100, -30});
    slot->installPriceText = Text("InstallPrice", slot->installButton->GetGameObject(), {90, 40}, {0, 0});
    slot->speedUpButton = MakeButton("SpeedUp", node, {100, 50}, {0, -30});
    slot->speedUpPriceText = Text("SpeedUpPrice", slot->speedUpButton->GetGameObject(), {90, 40}, {0, 0});
    slot->speedUpAdButton = MakeButton("SpeedUpAd", node, {100, 50}, {100, -30});
    slot->materialImage = Node("Material", node, {60, 60}, {-120, 30})->AddComponent<pu::Image>();
    slot->rarityImage = Node("Rarity", node, {70, 70}, {-120, 30})->AddComponent<pu::Image>();
    slot->rarityImage->raycastTarget = false;
    slot->bonusText = Text("Bonus", node, {80, 40}, {-40, 30});
    slot->materialCurrentCountText = Text("Have", node, {60, 40}, {30, 30});
    slot->materialMaxCountText = Text("Need", node, {60, 40}, {90, 30});
    slot->timerText = Text("Timer", node, {160, 40}, {0, 0});
    slot->materialProgressor = Node("MaterialBar", node, {300, 10}, {0, 55})->AddComponent<pu::ProgressBar>();
    auto* slotState = Node("SlotState", node, {300, 10}, {0, -55})->AddComponent<pu::ProgressBar>();
    slotState->MaxValue = 5;
    slot->stateProgressor = slotState;
    garage->_partSlots.emplace_back(slot);
    pe::GameObject* anim = Node("InstallAnim" + std::to_string(i + 1), parts, {10, 10});
    anim->SetActive(false);
    garage->_partInstallAnims.emplace_back(anim);
  }
  pe::GameObject* panel = Node("PartUpgradePanel", view, {600, 80}, {0, -160});
  panel->SetActive(false);
  garage->_partUpgradePanel = panel;
  garage->upgradeAnim = Node("UpgradeFx", view, {10, 10})->AddComponent<pu::ParticleSystem>();
  garage->openCarAnim = Node("OpenCarFx", view, {10, 10})->AddComponent<pu::ParticleSystem>();
  // The model stand until the showroom hands over its own.
  garage->carContainer = pe::GameObject::Create("GarageCarContainer")->GetTransform();
  pe::Object::DontDestroyOnLoad(garage->carContainer->GetGameObject());
  manager->garageMenu = garage;
}

// The profile: statistics, avatar and name, and the hidden level-prize track.
void BuildProfile(pe::GameObject* body, pe::GameObject* root, MainScene& out) {
  pe::GameObject* view = MakeView("Profile", body, {1080, 1520}, {0, 0}, true);
  auto* profile = view->AddComponent<UiProfileBehaviour>();
  profile->_avatarButton = MakeButton("ProfileAvatar", view, {220, 220}, {-350, 560});
  profile->_avatarImage = profile->_avatarButton->GetGameObject()->GetComponent<pu::Image>();
  pe::GameObject* mark = Node("AvatarMark", profile->_avatarButton->GetGameObject(), {50, 50}, {90, 90});
  mark->SetActive(false);
  profile->_avatarMark = mark;
  profile->_nameButton = MakeButton("ProfileNameButton", view, {500, 100}, {150, 600});
  profile->_nameText = Text("ProfileName", profile->_nameButton->GetGameObject(), {480, 80}, {0, 0});
  profile->_nameText->SetRichText(false);
  profile->_optionsButton = MakeButton("OptionsButton", view, {100, 100}, {465, 705});
  Node("Icon", profile->_optionsButton->GetGameObject(), {80, 80})
      ->AddComponent<pu::Image>(pe::Sprite::Named("options", 128, 128))
      ->raycastTarget = false;
  const std::pair<const char*, pe::WeakRef<pu::Label>*> stats[] = {
      {"ProfileLevel", &profile->_levelText},       {"ProfileExperience", &profile->_experienceText},
      {"ProfileRaces", &profile->_raceCount},       {"ProfileVictories", &profile->_victoryCount},
      {"ProfileWinRate", &profile->_winrate},       {"ProfileRecord", &profile->_recordTime},
      {"ProfileBoosts", &profile->_boostCount},     {"ProfileFalls", &profile->_fallCount},
      {"ProfileReaction", &profile->_reaction}};
  float y = 420;
  for (const auto& [name, label] : stats) {
    *label = Text(name, view, {700, 70}, {0, y});
    y -= 80;
  }
  auto* avatars = AvatarManager::Instance();
  avatars->ProfileAvatarImage = profile->_avatarImage;
  if (out.top) avatars->MainTopAvatarImage = out.top->_avatarImage;

  // The track itself stays hidden in play; its popups and unlocks are what the player sees.
  pe::GameObject* trackHolder = Node("LevelTrack", view, {1080, 160}, {0, -500});
  auto* slider = trackHolder->AddComponent<UiProgressSlider>();
  pe::GameObject* prizes = Node("Prizes", trackHolder, {1080, 108}, {0, 0});
  slider->prizesRoot = pu::RectTransform::Of(prizes);
  slider->contentRoot = pu::RectTransform::Of(prizes);
  slider->starParticles = Node("Stars", trackHolder, {10, 10})->AddComponent<pu::ParticleSystem>();
  trackHolder->SetActive(false);
  pe::GameObject* controllerGo = Node("LevelProgress", root, {10, 10});
  auto* controller = controllerGo->AddComponent<LevelProgressController>();
  controller->uiController = slider;
  controllerGo->AddComponent<LevelUpHandler>()->controller = controller;
}

void RegisterPrizePopups() {
  for (const char* name : {LevelProgressController::PRIZE_POPUP, LevelProgressController::DESCRIPTION_POPUP}) {
    if (pu::PopupDatabase::Contains(name)) continue;
    pu::PopupDatabase::Register(name, [](pe::GameObject& popupRoot) {
      auto* container = popupRoot.GetComponent<pu::Popup>()->Container();
      pe::GameObject* panel = pu::CreateNode("PrizePanel", pu::RectTransform::Of(container), {800, 700});
      panel->AddComponent<pu::Image>();
      auto* content = panel->AddComponent<UiPrizePopup>();
      auto part = [panel](const char* n) {
        pe::GameObject* go = pu::CreateNode(n, pu::RectTransform::Of(panel), {300, 300});
        go->SetActive(false);
        return pe::WeakRef<pe::GameObject>(go);
      };
      content->locationObj = part("Location");
      content->carObj = part("Car");
      content->paintObj = part("Paint");
      content->avatarObj = part("AvatarPrize");
      for (int i = 1; i <= 3; ++i)
        content->locationIcons.push_back(part(("LocationIcon" + std::to_string(i)).c_str()));
      auto* title = pu::CreateNode("PrizeTitle", pu::RectTransform::Of(panel), {700, 80})->AddComponent<pu::Label>(
          "MENU_PRIZE_TITLE");
      pu::RectTransform::Of(title->GetGameObject())->SetAnchoredPosition({0, 280});
      content->texts.emplace_back(title);
      pe::GameObject* ok = pu::CreateNode("PrizeOk", pu::RectTransform::Of(panel), {240, 100});
      pu::RectTransform::Of(ok)->SetAnchoredPosition({0, -280});
      ok->AddComponent<pu::Image>();
      ok->AddComponent<pu::UIButton>();
    });
  }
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
  RegisterAssets();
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
  BuildGarage(body, manager);
  {
    pe::GameObject* holder = Node("LeaderboardScreen", body, {1080, 1520}, {0, 0});
    pe::GameObject* board = MakeView("Leaderboard", holder, {1080, 1520}, {0, 0}, true);
    BuildLeaderboardScreen(holder, board);
    pe::WeakRef<UiLeaderboardBehaviour> screen(holder->GetComponent<UiLeaderboardBehaviour>());
    // The screen's open event: its place check and countdown.
    board->GetComponent<pu::View>()->OnShowStarted = [screen] {
      if (screen) screen->OnLeaderboardOpen();
    };
  }
  BuildTop(root, logic, manager, out);
  BuildProfile(body, root, out);
  BuildBottom(root, manager, out);
  if (out.bottom) ShopScreen::Build(body, out.bottom->GetGameObject(), manager, out.bottom.Get());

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

  // The boards' refreshes and the announcement of finished runs. The manager
  // keeps its object (the handler with it) once the menu scene goes.
  pe::GameObject* boards = pe::GameObject::Create("Leaderboards");
  boards->AddComponent<services::LeaderboardResultHandler>();
  boards->AddComponent<services::LeaderboardManager>();

  Last() = out;
  return out;
}

void MainScene::RegisterAssets() {
  namespace pr = pe;
  // The pictures are the shipped set (data/pictures): each sprite carries its
  // picture's name.
  if (!pr::Resources::Exists(AvatarCollection::RESOURCE_PATH)) {
    auto avatars = std::make_shared<AvatarCollection>();
    for (int id = 1; id <= AvatarManager::kAvatars; ++id) {
      const std::string name = "avatar" + std::to_string(id);
      avatars->List.push_back({id, pe::Sprite::Named(name, 128, 128), name});
    }
    pr::Resources::Register(AvatarCollection::RESOURCE_PATH, avatars);
  }
  if (!pr::Resources::Exists(CarIconStorageSO::kResourcePath)) {
    auto icons = std::make_shared<CarIconStorageSO>();
    for (std::string_view car : race::content::kCarNames) {
      const std::string name = std::string(car) + " Icon";
      icons->_icons.push_back({name, pe::Sprite::Named(name, 256, 160)});
    }
    pr::Resources::Register(CarIconStorageSO::kResourcePath, icons);
  }
  if (!pr::Resources::Exists(CarGradeIconStorageSO::kResourcePath)) {
    auto grades = std::make_shared<CarGradeIconStorageSO>();
    for (int g = 1; g <= 5; ++g) {
      const std::string grade = "_grade" + std::to_string(g);
      grades->Engines.push_back(pe::Sprite::Named("engine" + grade, 128, 128));
      grades->Transmissions.push_back(pe::Sprite::Named("transmission" + grade, 128, 128));
      grades->Wheels.push_back(pe::Sprite::Named("wheel" + grade, 128, 128));
    }
    pr::Resources::Register(CarGradeIconStorageSO::kResourcePath, grades);
  }
  if (!pr::Resources::Exists(TempSceneVisualStorageSO::kResourcePath)) {
    auto backdrops = std::make_shared<TempSceneVisualStorageSO>();
    for (const char* name : {"Default", "Variant1", "Variant2", "Variant3"})
      backdrops->Blocks.push_back({name, pr::Resources::RegisterPrefab(std::string("TempScene/Backdrops/") + name,
                                                                        [](pe::GameObject& go) {
                                                                          go.AddComponent<pu::Animator>();
                                                                        })});
    pr::Resources::Register(TempSceneVisualStorageSO::kResourcePath, backdrops);
  }
  // Materials: one icon per part (engine, transmission, wheel), by the icon
  // number of the material's string id; one colour per grade.
  if (!pr::Resources::Exists(MaterialsIconsStorageSO::kResourcePath)) {
    auto icons = std::make_shared<MaterialsIconsStorageSO>();
    for (int part = 1; part <= 3; ++part)
      icons->MaterialIcons.push_back(pe::Sprite::Named("material" + std::to_string(part), 128, 128));
    pr::Resources::Register(MaterialsIconsStorageSO::kResourcePath, icons);
  }
  if (!pr::Resources::Exists(GradeColorStorageSO::kResourcePath)) {
    auto grades = std::make_shared<GradeColorStorageSO>();
    grades->Colors = {pe::Color(0.62f, 0.62f, 0.62f, 1.0f), pe::Color(0.30f, 0.69f, 0.31f, 1.0f),
                      pe::Color(0.13f, 0.59f, 0.95f, 1.0f), pe::Color(0.61f, 0.15f, 0.69f, 1.0f),
                      pe::Color(1.0f, 0.60f, 0.0f, 1.0f)};
    pr::Resources::Register(GradeColorStorageSO::kResourcePath, grades);
  }
  RegisterPrizePopups();
  RegisterProfilePopups();
  if (!pr::Resources::Exists(GarageMenu::kTilePrefab))
    pr::Resources::RegisterPrefab(GarageMenu::kTilePrefab, &CarGarageItem::BuildTemplate);
}

void MainScene::Register() {
  pe::SceneManager::RegisterScene(NAME, BUILD_INDEX, [](const pe::Scene&) { Build(); });
  pe::SceneManager::RegisterScene(TEMP_SCENE, TEMP_SCENE_INDEX, [](const pe::Scene&) {
    RegisterAssets();
    BuildTempScene();
  });
}

}  // namespace ui::menus
