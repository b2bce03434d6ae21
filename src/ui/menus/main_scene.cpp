/*
 * Builds the menu scene in code and registers the scenes and assets it needs. Register ties both
 * scene builders to one shared MenuContext; when "Main" loads, Build creates the canvases and
 * screens, wires their callbacks and fills the context. Only then is the context handed to the
 * components, which find each other through it. RegisterAssets runs ahead of either scene's
 * objects and can be repeated.
 */
#include "ui/menus/main_scene.h"

#include <string>

#include "platform/engine/game_object.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/view.h"
#include "race/content/car_content.h"
#include "race/race_screens.h"
#include "services/leaderboard_manager.h"
#include "services/leaderboard_result_handler.h"
#include "ui/menus/garage_menu.h"
#include "ui/menus/garage_tiles.h"
#include "race/ui_match_making.h"
#include "platform/ui/popup.h"
#include "interfaces/ui/menus/avatar_collection.h"
#include "ui/menus/asset_storages.h"
#include "ui/menus/avatar_manager.h"
#include "ui/menus/layouts/menu_layouts.h"
#include "ui/menus/level_progress_controller.h"
#include "ui/menus/leaderboard_screen.h"
#include "ui/menus/profile.h"
#include "ui/menus/main_scene_logic.h"
#include "ui/menus/main_scene_manager.h"
#include "ui/menus/menu_context.h"
#include "ui/menus/menu_bars.h"
#include "ui/menus/shop_screen.h"
#include "ui/menus/temp_scene.h"

namespace ui::menus {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;

MainScene MainScene::Build(const std::shared_ptr<MenuContext>& context) {
  // Comes first, so that icons and prefabs are registered by the time the screens are built.
  RegisterAssets();
  MainScene out;
  pu::Canvas* canvas = pu::Canvas::CreateRoot("MainMenu");
  pe::GameObject* root = canvas->GetGameObject();
  auto* manager = root->AddComponent<MainSceneManager>();
  auto* logic = root->AddComponent<MainSceneLogic>();
  out.manager = manager;
  out.logic = logic;

  pe::GameObject* body = Node("Body", root, {1080, 1520});
  out.body = pu::RectTransform::Of(body);
  layouts::BuildLobby(body, logic, manager);
  layouts::BuildGarage(body, manager);
  {
    // The behaviour sits on the holder while the view that is shown and hidden is its child, so
    // the behaviour does not depend on the view's own object.
    pe::GameObject* holder = Node("LeaderboardScreen", body, {1080, 1520});
    pe::GameObject* board = ViewNode(MainSceneLogic::CATEGORY, "Leaderboard", holder, {1080, 1520}, {0, 0}, true)
                                ->GetGameObject();
    BuildLeaderboardScreen(holder, board);
    // Looked up after BuildLeaderboardScreen has run on the holder. The weak reference keeps the
    // view's callback from reaching a destroyed screen.
    pe::WeakRef<UiLeaderboardBehaviour> screen(holder->GetComponent<UiLeaderboardBehaviour>());
    // The screen's open event: its place check and countdown.
    board->GetComponent<pu::View>()->OnShowStarted = [screen] {
      if (screen) screen->OnLeaderboardOpen();
    };
  }
  layouts::BuildMainTop(root, logic, manager, out);
  layouts::BuildProfile(body, root, out);
  layouts::BuildMainBottom(root, manager, out);
  // Needs the bottom bar's object, so it has to follow the builders that are given `out` to fill.
  if (out.bottom) ShopScreen::Build(body, out.bottom->GetGameObject(), manager, out.bottom.Get());

  race::MatchmakingScreen mm = race::MatchmakingScreen::Build(pu::RectTransform::Of(root));
  logic->uiMatchMakingTop = mm.top;
  // The back button leaves the search and, through the argument true, brings the main menu back.
  if (mm.screen && mm.screen->backBt) {
    if (auto* back = mm.screen->backBt->GetComponent<pu::UIButton>()) {
      pe::WeakRef<MainSceneLogic> weak(logic);
      back->OnClick.Action = [weak] {
        if (weak) weak->OnMMCancelClick(true);
      };
    }
  }

  // The indicator has a root canvas of its own, outside "MainMenu", which is why MainSceneLogic
  // keeps it alive separately. It starts hidden; the logic shows it when a lost connection has not
  // come back after a short wait.
  pu::Canvas* discCanvas = pu::Canvas::CreateRoot("DisconnectCanvas", 40);
  pe::GameObject* indicator = Icon("DisconnectIndicator", discCanvas, {120, 120}, {460, 700})->GetGameObject();
  indicator->SetActive(false);
  logic->_disconnectIndicator = indicator;

  // The boards' refreshes and the announcement of finished runs. The manager
  // keeps its object (the handler with it) once the menu scene goes.
  pe::GameObject* boards = pe::GameObject::Create("Leaderboards");
  auto* results = boards->AddComponent<services::LeaderboardResultHandler>();
  auto* refreshes = boards->AddComponent<services::LeaderboardManager>();
  // The manager reaches the handler through a weak reference; both sit on one object and so live
  // equally long.
  refreshes->resultHandler = pe::WeakRef<services::LeaderboardResultHandler>(results);
  context->boards = refreshes;

  // The menu's components reach each other and the game through the context.
  context->scene = out;
  context->track = root->GetComponentInChildren<LevelProgressController>(true);
  context->profile = root->GetComponentInChildren<UiProfileBehaviour>(true);
  context->leaderboard = body->GetComponentInChildren<UiLeaderboardBehaviour>(true);
  context->leaderboardTop = root->GetComponentInChildren<UiLeaderboardTopBehaviour>(true);
  context->matchmaking = mm.screen;
  // Handed out once its fields are filled, so a component that uses the context straight away
  // finds the track, profile and boards in place.
  HandInMenuContext(root, context);
  // The avatar manager is reached through its own instance, not through the root's tree, so it is
  // given the context separately.
  AvatarManager::Instance()->SetMenuContext(context);
  return out;
}

// Both scene builders call this. Each storage is registered only if its path is still free, so the
// second call keeps the assets that are already in use.
void MainScene::RegisterAssets() {
  namespace pr = pe;
  // The pictures are the shipped set (data/pictures): each sprite carries its
  // picture's name.
  if (!pr::Resources::Exists(AvatarCollection::RESOURCE_PATH)) {
    auto avatars = std::make_shared<AvatarCollection>();
    // Avatar ids count from 1, so id 1 is the picture "avatar1" and stands at index 0 of the list.
    for (int id = 1; id <= AvatarManager::kAvatars; ++id) {
      const std::string name = "avatar" + std::to_string(id);
      avatars->List.push_back({id, pe::Sprite::Named(name, 128, 128), name});
    }
    pr::Resources::Register(AvatarCollection::RESOURCE_PATH, avatars);
  }
  if (!pr::Resources::Exists(CarIconStorageSO::kResourcePath)) {
    auto icons = std::make_shared<CarIconStorageSO>();
    for (std::string_view car : race::content::kCarNames) {
      // One string serves both as the entry's key and as the picture's name, so a lookup has to
      // include the " Icon" ending.
      const std::string name = std::string(car) + " Icon";
      icons->_icons.push_back({name, pe::Sprite::Named(name, 256, 160)});
    }
    pr::Resources::Register(CarIconStorageSO::kResourcePath, icons);
  }
  if (!pr::Resources::Exists(CarGradeIconStorageSO::kResourcePath)) {
    auto grades = std::make_shared<CarGradeIconStorageSO>();
    // Pushed in grade order, so grade g stands at index g - 1: "engine_grade3" is Engines[2]. The
    // three lists stay parallel.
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
    // Each backdrop is a prefab under "TempScene/Backdrops/" holding just an animator, and is
    // listed under its short name, such as "Variant1".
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
    // Part numbers count from 1, so the icon "material1" is at index 0.
    for (int part = 1; part <= 3; ++part)
      icons->MaterialIcons.push_back(pe::Sprite::Named("material" + std::to_string(part), 128, 128));
    pr::Resources::Register(MaterialsIconsStorageSO::kResourcePath, icons);
  }
  if (!pr::Resources::Exists(GradeColorStorageSO::kResourcePath)) {
    auto grades = std::make_shared<GradeColorStorageSO>();
    // The colours follow the grade order, from grey through green, blue and purple to orange. The
    // five entries match the five grades of the part icons, so a further grade needs an entry in
    // both.
    grades->Colors = {pe::Color(0.62f, 0.62f, 0.62f, 1.0f), pe::Color(0.30f, 0.69f, 0.31f, 1.0f),
                      pe::Color(0.13f, 0.59f, 0.95f, 1.0f), pe::Color(0.61f, 0.15f, 0.69f, 1.0f),
                      pe::Color(1.0f, 0.60f, 0.0f, 1.0f)};
    pr::Resources::Register(GradeColorStorageSO::kResourcePath, grades);
  }
  layouts::RegisterPrizePopups();
  RegisterProfilePopups();
  // Registers the builder of the garage tile, unless a prefab already stands under that path.
  if (!pr::Resources::Exists(GarageMenu::kTilePrefab))
    pr::Resources::RegisterPrefab(GarageMenu::kTilePrefab, &CarGarageItem::BuildTemplate);
}

void MainScene::Register(std::shared_ptr<MenuContext> context) {
  // Replaced before the lambdas copy the pointer; otherwise they would hold null, which Build
  // dereferences.
  if (!context) context = std::make_shared<MenuContext>();
  // The lambdas share ownership of the context, so it lives as long as the registrations and both
  // scenes work on the same one. The MainScene returned by Build is dropped here; its references
  // live on in context->scene.
  pe::SceneManager::RegisterScene(NAME, BUILD_INDEX, [context](const pe::Scene&) { Build(context); });
  pe::SceneManager::RegisterScene(TEMP_SCENE, TEMP_SCENE_INDEX, [context](const pe::Scene&) {
    // Registers the assets itself, so the showroom does not depend on "Main" having been built
    // first.
    RegisterAssets();
    BuildTempScene(context);
  });
}

}  // namespace ui::menus
