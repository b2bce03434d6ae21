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
#include "ui/popups/main_scene_popup_service.h"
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
    core::EventController::RemoveAll();
    core::CoroutineController::Reset();
    services::AnalyticCore::ResetProcessState();
    platform::sdk::LocalizationPackage::Instance().Clear();
  }

  // Registers the popup layer; call after the test's own registrations.
  void Build() {
    registry.Register<ui::popups::IPopupService, ui::popups::PopupService>();
    registry.Register<ui::popups::IMainScenePopupService, ui::popups::MainScenePopupService>();
    container = registry.GenerateContainer();
    registry.RegisterInstance<core::IFactoryService<ui::popups::IPopup>>(
        std::make_shared<ui::popups::PopupFactoryService>(*container));
  }
  template <class T>
  std::shared_ptr<T> Get() {
    return container->Resolve<T>();
  }
  std::shared_ptr<ui::popups::IPopupService> Popups() { return Get<ui::popups::IPopupService>(); }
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
};

}  // namespace popup_test
