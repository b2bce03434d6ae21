/*
 * SetUp resets the process-wide registries and installs the test doubles, StartMenu builds the
 * container, starts recording events and loads the scene, and TearDown takes the global hooks out
 * again. The fakes are fixture members, so a test can script them before StartMenu and read what
 * they recorded afterwards. Input enters through TapNode or invoked events and takes effect as the
 * driver runs, while results are read from the screen dump, the view registry and the bus. A
 * derived fixture can bring its own popup layer by overriding the two virtual hooks.
 */
#pragma once

// The menu scene "Main" built headless with its services: the facades over a
// container of scripted fakes, the real counter service, a fake clock.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/common_controller.h"
#include "core/coroutine_controller.h"
#include "core/di_container.h"
#include "core/di_service.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/game_controller.h"
#include "core/localization_controller.h"
#include "core/main_controller.h"
#include "core/player_prefs_helper.h"
#include "core/service_provider.h"
#include "menu_fakes.h"
#include "ui_nodes.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "platform/sdk/analytics_sdk.h"
#include "platform/sdk/localization_package.h"
#include "platform/ui/label.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/tween.h"
#include "platform/ui/ui_dump.h"
#include "platform/ui/view.h"
#include "services/analytic_core.h"
#include "support/engine_driver.h"
#include "support/ui_pointer.h"
#include "ui/menus/main_scene.h"
#include "ui/menus/main_scene_logic.h"
#include "ui/menus/main_scene_manager.h"
#include "ui/menus/main_scene_service.h"
#include "ui/menus/menu_bars.h"
#include "ui/menus/menu_context.h"

namespace menu_test {

namespace pe = platform::engine;
namespace pu = platform::ui;

class MainSceneFixture : public ::testing::Test {
 protected:
  // Members are built in declaration order. The folder is declared before the driver, so its path
  // is ready here; swapping the two would read an unbuilt object.
  MainSceneFixture() : driver(ConfigIn(data.Path())) {}

  static pe::EngineConfig ConfigIn(const std::filesystem::path& folder) {
    pe::EngineConfig config;
    config.persistentDataPath = folder;
    config.streamingAssetsPath = std::filesystem::current_path() / "package";  // tests run in the build folder
    return config;
  }

  test_support::TempFolder data;
  test_support::EngineDriver driver;
  core::DIService registry;
  std::shared_ptr<core::DIContainer> container;
  std::shared_ptr<platform::sdk::ScriptedAnalyticsSdk> analytics;
  // Shared pointers let the container and the test hold the same object, so changes made by a test
  // reach the menu.
  std::shared_ptr<FakeCharacterService> character = std::make_shared<FakeCharacterService>();
  std::shared_ptr<FakeGarageService> garage = std::make_shared<FakeGarageService>();
  std::shared_ptr<FakePopupService> popups = std::make_shared<FakePopupService>();
  std::shared_ptr<FakePopupQueue> queue = std::make_shared<FakePopupQueue>();
  std::shared_ptr<FakeLeaderboardService> boards = std::make_shared<FakeLeaderboardService>();
  FakeDisconnectCaster caster;
  bool connected = true;
  // Empty stands apart from false: the menu is then given no login state at all.
  std::optional<bool> socialLoggedIn = std::nullopt;
  // What the menu is built with, as the game builds it; tests put their sources in.
  std::shared_ptr<ui::menus::MenuContext> menu = std::make_shared<ui::menus::MenuContext>();
  std::vector<std::string> bus;  // the menu's events, in order
  // Stays 0 until StartMenu adds the scene listener, and TearDown takes 0 to mean that there is
  // nothing to remove.
  int sceneHook_ = 0;

  void SetUp() override {
    // Listeners and coroutines live in process-wide state, so leftovers from an earlier test could
    // otherwise run against this one.
    core::EventController::RemoveAll();
    core::CoroutineController::Reset();
    services::AnalyticCore::ResetProcessState();
    analytics = std::make_shared<platform::sdk::ScriptedAnalyticsSdk>();
    services::AnalyticCore::SetSdk(analytics);
    // The shipped term tables, in English.
    auto& terms = platform::sdk::LocalizationPackage::Instance();
    terms.Clear();
    terms.LoadShippedLanguages();
    core::LocalizationController::SetLanguage("", "en", false, true);
    // The global pointer refers to a member of this fixture, so TearDown has to set it back to
    // null before the fixture goes away.
    ui::popups::IDisconnectPopupCaster::Current() = &caster;
    // Both sources read the members at the moment of the call, so a test can change them while the
    // menu is running.
    menu->sources.connected = [this] { return connected; };
    menu->sources.socialLoggedIn = [this] { return socialLoggedIn; };
  }

  void TearDown() override {
    if (sceneHook_) pe::SceneManager::SceneLoaded().Remove(sceneHook_);
    // Null when a test ends without having called StartMenu.
    if (container) container->ReleaseAll();
    ui::popups::IDisconnectPopupCaster::Current() = nullptr;
    // The recorders added in StartMenu capture this fixture, so they must be gone before it is
    // destroyed.
    core::EventController::RemoveAll();
    core::CoroutineController::Reset();
    services::AnalyticCore::ResetProcessState();
    platform::sdk::LocalizationPackage::Instance().Clear();
  }

  // The container, then "Main" loaded and its first frames run.
  void StartMenu(int tutor = 0) {
    // Written before the scene loads, because the menu chooses between the lobby and the tutorial
    // race as it starts.
    core::PlayerPrefsHelper::SetInt("tutor", tutor);
    registry.Register<core::CommonController>();
    registry.Register<core::GameController>();
    registry.Register<core::MainController>();
    registry.RegisterInstance<services::ICharacterService>(character);
    registry.RegisterInstance<services::IGarageService>(garage);
    RegisterPopups();
    registry.RegisterInstance<services::ILeaderboardService>(boards);
    registry.Register<ui::menus::IMainSceneService, ui::menus::MainSceneService>();
    container = registry.GenerateContainer();
    // The provider wraps the finished container, so this one registration can only come after
    // GenerateContainer.
    registry.RegisterInstance<core::IServiceProvider>(std::make_shared<core::ServiceProvider>(*container));
    AfterContainer();
    // The results are dropped on purpose: resolving is done for its effect, before the scene loads
    // and begins to send events.
    container->Resolve<core::CommonController>();
    container->Resolve<core::GameController>();
    container->Resolve<core::MainController>();
    container->Resolve<ui::menus::IMainSceneService>();
    // Added before the scene loads, so the events of the start are caught. Just the names listed
    // here reach the bus; a test that counts another event must add it, or Count gives 0.
    for (std::string_view e : {core::EventMessage::StartMatchmakingClick, core::EventMessage::MainSceneLoaded,
                               core::EventMessage::OnMainSceneLoaded, core::EventMessage::OnGarageOpened,
                               core::EventMessage::OnGarageClosed, core::EventMessage::NotEnoughSoft,
                               core::EventMessage::NotEnoughHard}) {
      // The lambda keeps its own string, so the recorded name does not depend on the loop
      // variable.
      std::string name(e);
      core::EventController::AddListener(e, static_cast<void*>(nullptr), [this, name] { bus.push_back(name); });
    }
    // The scene is loaded by name below, so it has to be registered first.
    ui::menus::MainScene::Register(menu);
    // As the composition root tells the services.
    sceneHook_ = pe::SceneManager::SceneLoaded().Add([](pe::Scene scene, pe::LoadSceneMode) {
      core::EventController::Invoke(core::EventMessage::OnSceneLoaded, scene.BuildIndex());
    });
    pe::SceneManager::LoadScene(ui::menus::MainScene::NAME);
    driver.Frame();
  }

  // The popup layer the menu talks to: scripted fakes unless a test brings the real one.
  virtual void RegisterPopups() {
    // Registered as instances, so the lists a test reads belong to the very objects the menu
    // calls.
    registry.RegisterInstance<ui::popups::IPopupService>(popups);
    registry.RegisterInstance<ui::popups::IMainScenePopupService>(queue);
  }
  // Runs when the container exists but before the services below are resolved, the last point at
  // which a derived fixture can step in ahead of them.
  virtual void AfterContainer() {}

  ui::menus::MainScene& Menu() { return menu->scene; }
  // Dereferences the pointer without a check, so start the menu first.
  ui::menus::MainSceneLogic& Logic() { return *Menu().logic; }
  int Count(std::string_view event) const {
    int n = 0;
    for (const auto& e : bus) n += e == event;
    return n;
  }

  static std::string Line(std::string_view name) { return menu_test::DumpLine(name); }
  // The text a dumped label shows ("<absent>" when the node is not on screen).
  static std::string Shown(std::string_view name) {
    // The marker text=" is 6 characters long. With the marker at 20 and the closing quote at 28,
    // the result starts at 26 and has 28 - 20 - 6 = 2 characters, such as "10". A node that is on
    // screen without a text gives "<no text>".
    std::string line = Line(name);
    if (line.empty()) return "<absent>";
    std::size_t at = line.find("text=\"");
    if (at == std::string::npos) return "<no text>";
    std::size_t end = line.find('"', at + 6);
    return line.substr(at + 6, end - at - 6);
  }
  static bool Visible(const char* view) { return pu::View::IsViewVisible("Vireka", view); }

  void TapNode(std::string_view name) { menu_test::TapNode(driver, name); }
  static pe::GameObject* Find(std::string_view name) { return menu_test::FindNode(name); }
  // Lets views and tweens finish.
  void Settle(double seconds = 0.5) { driver.RunFor(seconds); }
};

}  // namespace menu_test
