#pragma once

// A headless menu with the popup layer: the container with the popup
// factory, the popup service and the queue, driven by a fake clock.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/coroutine_controller.h"
#include "core/di_container.h"
#include "core/di_service.h"
#include "core/event_controller.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/transform.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/popup.h"
#include "platform/ui/rect_transform.h"
#include "platform/sdk/analytics_sdk.h"
#include "platform/sdk/localization_package.h"
#include "core/localization_controller.h"
#include "services/analytic_core.h"
#include "support/engine_driver.h"
#include "support/ui_pointer.h"
#include "core/common_controller.h"
#include "core/game_controller.h"
#include "core/main_controller.h"
#include "core/service_provider.h"
#include "core/wall_clock.h"
#include <chrono>
#include "platform/engine/resources.h"
#include "platform/engine/sprite.h"
#include "platform/ui/canvas.h"
#include "services/chest_prefab_storage_so.h"
#include "ui/menus/asset_storages.h"
#include "ui/menus/main_scene_manager.h"
#include "ui/popups/main_scene_popup_service.h"
#include "ui/popups/popup_layouts.h"
#include "popup_fakes.h"
#include "ui/popups/popup_factory_service.h"
#include "ui/popups/popup_service.h"

namespace popup_test {

namespace pe = platform::engine;
namespace pu = platform::ui;

class PopupFixture : public ::testing::Test {
 protected:
  PopupFixture() : driver(ConfigIn(data.Path())) {}

  test_support::TempFolder data;
  test_support::EngineDriver driver;
  core::DIService registry;
  std::shared_ptr<core::DIContainer> container;
  std::shared_ptr<platform::sdk::ScriptedAnalyticsSdk> analytics;

  static platform::engine::EngineConfig ConfigIn(const std::filesystem::path& folder) {
    platform::engine::EngineConfig config;
    config.persistentDataPath = folder;
    return config;
  }
  // Every key translates to "<KEY>" unless the test sets its own term.
  static void Translate(const std::string& key, const std::string& text = "") {
    platform::sdk::LocalizationPackage::Instance().SetTerm("en", key, text.empty() ? "<" + key + ">" : text);
    core::LocalizationController::SetLanguage("", "en", false, true);
  }

  void SetUp() override {
    core::EventController::RemoveAll();
    core::CoroutineController::Reset();
    services::AnalyticCore::ResetProcessState();
    platform::sdk::LocalizationPackage::Instance().Clear();
    analytics = std::make_shared<platform::sdk::ScriptedAnalyticsSdk>();
    services::AnalyticCore::SetSdk(analytics);
    pe::SceneManager::RegisterScene("Main", 1, [](const pe::Scene&) {});
    pe::SceneManager::LoadScene("Main");
    driver.Frame();
  }
  void TearDown() override {
    if (container) container->ReleaseAll();
    ui::popups::IPopupGameServer::Set(nullptr);
    core::WallClock::Set(nullptr);
    core::EventController::RemoveAll();
    core::CoroutineController::Reset();
    services::AnalyticCore::ResetProcessState();
    platform::sdk::LocalizationPackage::Instance().Clear();
  }

  std::shared_ptr<ScriptedGameServer> server = std::make_shared<ScriptedGameServer>();
  std::shared_ptr<FakeCharacterService> character = std::make_shared<FakeCharacterService>();
  std::shared_ptr<FakeAdService> ads = std::make_shared<FakeAdService>();
  std::shared_ptr<FakeGarageService> garage = std::make_shared<FakeGarageService>();
  std::shared_ptr<FakeChestService> chestSlots = std::make_shared<FakeChestService>();
  std::shared_ptr<FakeShopService> shop = std::make_shared<FakeShopService>();
  // The calendar clock the popups read (UTC), moved with Advance().
  std::chrono::system_clock::time_point utcNow = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
  // Moves the calendar and the engine clocks together, frame by frame.
  void Advance(double seconds) {
    const int frames = static_cast<int>(seconds / test_support::EngineDriver::kFrame + 0.5);
    const auto start = utcNow;
    for (int i = 1; i <= frames; ++i) {
      utcNow = start + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                           std::chrono::duration<double>(seconds * i / frames));
      driver.Frame();
    }
  }
  std::int64_t UtcSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(utcNow.time_since_epoch()).count();
  }
  pe::WeakRef<ui::menus::MainSceneManager> manager;
  // Off: the popup database holds only what the test registers.
  bool registerLayouts = true;

  // Registers the popup layer, the facades and the fakes; call after the
  // test's own registrations.
  void Build() {
    registry.Register<ui::popups::IPopupService, ui::popups::PopupService>();
    registry.Register<ui::popups::IMainScenePopupService, ui::popups::MainScenePopupService>();
    registry.Register<core::CommonController>();
    registry.Register<core::GameController>();
    registry.Register<core::MainController>();
    registry.RegisterInstance<services::ICharacterService>(character);
    registry.RegisterInstance<services::IAdService>(ads);
    registry.RegisterInstance<services::IGarageService>(garage);
    registry.RegisterInstance<services::IChestService>(chestSlots);
    registry.RegisterInstance<services::IShopService>(shop);
    core::WallClock::Set([this] { return utcNow; });
    container = registry.GenerateContainer();
    registry.RegisterInstance<core::IServiceProvider>(std::make_shared<core::ServiceProvider>(*container));
    registry.RegisterInstance<core::IFactoryService<ui::popups::IPopup>>(
        std::make_shared<ui::popups::PopupFactoryService>(*container));
    container->Resolve<core::CommonController>();
    container->Resolve<core::GameController>();
    container->Resolve<core::MainController>();
    ui::popups::IPopupGameServer::Set(server);
    if (registerLayouts) ui::popups::RegisterPopupLayouts();
    RegisterAssets();
    BuildMenu();
  }

  // Three chest models, five grade colours, ten material icons.
  static void RegisterAssets() {
    auto chests = std::make_shared<services::ChestPrefabStorageSO>();
    for (int i = 1; i <= 3; ++i)
      chests->ChestPrefabs.push_back(pe::Resources::RegisterPrefab(
          "Chests/Chest" + std::to_string(i), [i](pe::GameObject& root) {
            root.SetName("ChestModel" + std::to_string(i));
            root.AddComponent<pu::Animator>();
          }));
    pe::Resources::Register(services::ChestPrefabStorageSO::kResourcePath, chests);
    auto colors = std::make_shared<ui::menus::GradeColorStorageSO>();
    for (int g = 1; g <= 5; ++g) colors->Colors.push_back(pe::Color(0.1f * g, 0, 0, 1));
    pe::Resources::Register(ui::menus::GradeColorStorageSO::kResourcePath, colors);
    auto icons = std::make_shared<ui::menus::MaterialsIconsStorageSO>();
    for (int i = 0; i < 10; ++i) icons->MaterialIcons.push_back(pe::Sprite::Named("material" + std::to_string(i + 1), 64, 64));
    pe::Resources::Register(ui::menus::MaterialsIconsStorageSO::kResourcePath, icons);
  }

  // The menu's start button, currency canvases, particle canvas and force fields.
  void BuildMenu() {
    auto* go = pe::GameObject::Create("MainSceneManager");
    auto* m = go->AddComponent<ui::menus::MainSceneManager>();
    manager = pe::WeakRef<ui::menus::MainSceneManager>(m);
    auto* menu = pu::RectTransform::Of(pu::Canvas::CreateRoot("MenuCanvas"));
    m->startBt = pe::WeakRef<pu::UIButton>(pu::CreateNode("StartButton", menu, {300, 100})->AddComponent<pu::UIButton>());
    m->softCanvas = pe::WeakRef<pu::Canvas>(pu::CreateNode("Soft", menu, {100, 100})->AddComponent<pu::Canvas>());
    m->hardCanvas = pe::WeakRef<pu::Canvas>(pu::CreateNode("Hard", menu, {100, 100})->AddComponent<pu::Canvas>());
    m->particlesCanvas = pe::WeakRef<pe::Transform>(pu::CreateNode("Particles", menu, {10, 10})->GetTransform());
    auto field = [&](const char* name) {
      return pe::WeakRef<pu::ParticleSystemForceField>(
          pu::CreateNode(name, menu, {10, 10})->AddComponent<pu::ParticleSystemForceField>());
    };
    m->softForceField = field("SoftField");
    m->hardForceField = field("HardField");
    m->garageForceField = field("GarageField");
  }
  // One property of the analytics events of a name, in order.
  std::vector<std::string> Events(const std::string& name, const std::string& key) const {
    std::vector<std::string> out;
    for (const auto& e : analytics->Named(name)) {
      const auto* v = e.Find(key);
      if (!v) out.push_back("<none>");
      else if (const auto* s = std::get_if<std::string>(v)) out.push_back(*s);
      else if (const auto* i = std::get_if<std::int64_t>(v)) out.push_back(std::to_string(*i));
      else out.push_back("?");
    }
    return out;
  }
  // The name of the first child of a node ("" when it has none).
  static std::string FirstChild(pe::GameObject* go) {
    if (!go || go->GetTransform()->ChildCount() == 0) return "";
    return go->GetTransform()->GetChild(0)->GetGameObject()->Name();
  }
  bool StartButtonShown() const { return manager->startBt->GetGameObject()->ActiveSelf(); }
  template <class T>
  std::shared_ptr<T> Get() {
    return container->Resolve<T>();
  }
  std::shared_ptr<ui::popups::IPopupService> Popups() { return Get<ui::popups::IPopupService>(); }
  // The shown object of the popup behind Key, and a view on it.
  template <class Key>
  pe::GameObject* Shown() {
    return Popups()->GetPopup<Key>()->Popup();
  }
  template <class View, class Key>
  View* ViewOf() {
    pe::GameObject* go = Shown<Key>();
    return go ? go->GetComponent<View>() : nullptr;
  }
  std::shared_ptr<ui::popups::MainScenePopupService> Queue() {
    return std::dynamic_pointer_cast<ui::popups::MainScenePopupService>(Get<ui::popups::IMainScenePopupService>());
  }

  // Lets a show or hide animation finish.
  void Settle() { driver.RunFor(0.4); }

  // The named node of the open popup (a path under the popup's root).
  static pe::GameObject* Node(pe::GameObject* popup, std::string_view path) {
    if (!popup) return nullptr;
    pe::Transform* t = popup->GetTransform()->Find(path);
    return t ? t->GetGameObject() : nullptr;
  }
  static std::string Text(pe::GameObject* popup, std::string_view path) {
    pe::GameObject* go = Node(popup, path);
    auto* label = go ? go->GetComponent<pu::Label>() : nullptr;
    return label ? label->Text() : "<no label>";
  }
  // Taps the middle of a node through the hit test.
  void TapNode(pe::GameObject* go) {
    ASSERT_NE(go, nullptr);
    pe::Rect r = pu::RectTransform::Of(go)->WorldRect();
    test_support::Tap(driver, {r.x + r.width / 2, r.y + r.height / 2});
  }
  void TapNode(pe::GameObject* popup, std::string_view path) { TapNode(Node(popup, path)); }
  // A tap on the overlay, outside any content (the bottom-left corner).
  void TapOverlay() { test_support::Tap(driver, {5, 5}); }
  // How a player leaves the open popup: once it has come in, a tap beside its panel.
  void Leave() {
    Settle();
    TapOverlay();
    Settle();
  }
};

}  // namespace popup_test
