/*
 * Builds the "Start" scene in code instead of from a scene file. RegisterStartScene hands the
 * builder to the scene manager; the builder first installs the hooks through which the core
 * reaches analytics and networking, then creates the scene's objects in a deliberate order. The
 * scene can be built more than once in a run, so the registration asset is cached and some
 * long-lived objects are created only when none exists.
 */
#include "composition/start_scene.h"

#include <vector>

#include "core/app_config.h"
#include "composition/composition_root.h"
#include "composition/start_scene_manager.h"
#include "composition/startup_tutorial_fix.h"
#include "composition/sub_container.h"
#include "core/locale_manager.h"
#include "core/player_prefs_helper.h"
#include "core/restarter.h"
#include "multiplayer/game_rooms.h"
#include "platform/engine/game_object.h"
#include "platform/engine/resources.h"
#include "platform/realtime/realtime_client.h"
#include "server_api/trelk_api.h"
#include "services/analytic_core.h"
#include "services/car_paint_storage_so.h"
#include "services/chest_prefab_storage_so.h"
#include "services/push_notifications_manager.h"
#include "ui/popups/disconnect_popup_caster.h"
#include "ui/popups/popup_layouts.h"

namespace composition {

namespace engine = platform::engine;

namespace {
constexpr const char* kAssetPath = "SubContainer";
}

std::shared_ptr<SubContainerSO> GameSubContainer() {
  // One asset per engine, kept by its resources; reloading "Start" reuses it.
  if (auto* loaded = engine::Resources::Load<std::shared_ptr<SubContainerSO>>(kAssetPath)) return *loaded;
  auto asset = std::static_pointer_cast<SubContainerSO>(SubContainerSO::Load<SubContainer>());
  // Load returns a pointer to the stored type, and here that type is itself a shared_ptr, hence
  // the double wrapping. The entry shares ownership, so the asset outlives any root that uses it.
  engine::Resources::Register(kAssetPath, std::make_shared<std::shared_ptr<SubContainerSO>>(asset));
  return asset;
}

namespace {
// Hooks the core leaves for the services; each start sets them again.
void WireServices() {
  // The callbacks look the analytics instance up on each call instead of capturing it. They can
  // therefore be installed before AnalyticCore is created below, and a report made while there is
  // none is dropped.
  core::AppConfig::SetAnalytics(core::AppConfig::Analytics{
      [](std::string_view type) {
        if (auto* analytics = services::AnalyticCore::Instance()) analytics->CastDataLoaded(std::string(type));
      },
      [](const std::string& name, const std::string& value) {
        services::AnalyticCore::Sdk().SetUserProperty(name, value);
      }});
  core::LocaleManager::SetErrorReporter([](const std::string& logh, const std::string& stackTrace) {
    if (auto* analytics = services::AnalyticCore::Instance()) analytics->CastError(logh, stackTrace);
  });
  core::Restarter::KeepType<CompositionRoot>();
  core::Restarter::KeepType<services::AnalyticCore>();
  core::Restarter::KeepType<services::PushNotificationsManager>();
  // The callbacks are matched to the hooks by position, so their order must not change: leave the
  // server room, tell whether the client is connected, leave the game room, disconnect, report the
  // restart. Each checks that its object exists, so a restart before any connection does nothing
  // there.
  core::Restarter::SetHooks(core::Restarter::Hooks{
      [] {
        if (const auto& room = server_api::TrelkApi::Room()) room->Leave();
      },
      [] {
        auto* client = multiplayer::GameRooms::Client();
        // No client at all counts as not connected.
        return client && client->IsConnected();
      },
      [] {
        if (auto* client = multiplayer::GameRooms::Client(); client && client->InRoom()) client->LeaveRoom(false);
      },
      [] {
        if (auto* client = multiplayer::GameRooms::Client()) client->Disconnect();
      },
      [] {
        if (auto* analytics = services::AnalyticCore::Instance()) analytics->CastSoftRestart();
      }});
}
}  // namespace

void BuildStartScene(const engine::Scene&) {
  WireServices();
  // First, so that it wakes before anything that reads a setting; the copy
  // a reloaded "Start" brings removes itself.
  engine::GameObject::Create("PlayerPrefsHelper")->AddComponent<core::PlayerPrefsHelper>();
  std::vector<std::shared_ptr<SubContainerSO>> assets{GameSubContainer()};
  // Needs no check for an existing root: a second one finds the first in its Awake and destroys
  // itself.
  engine::GameObject::Create("CompositionRoot")->AddComponent<CompositionRoot>(std::move(assets));
  // Comes before StartSceneManager, whose Awake reports the preloader through
  // AnalyticCore::Instance() and skips the report when that is null.
  engine::GameObject::Create("AnalyticCore")->AddComponent<services::AnalyticCore>();
  engine::GameObject::Create("StartSceneManager")->AddComponent<StartSceneManager>();
  engine::GameObject::Create("InitScene")->AddComponent<InitScene>();
  engine::GameObject::Create("StartupTutorialFix")->AddComponent<StartupTutorialFix>();
  // Persistent once made: a soft restart keeps the one there.
  if (!engine::Object::FindObjectOfType<services::PushNotificationsManager>(true))
    engine::GameObject::Create("PushNotificationsManager")->AddComponent<services::PushNotificationsManager>();
  // The popups' layouts, and the connection-lost popup's owner with its
  // template; the owner outlives the scene.
  ui::popups::RegisterPopupLayouts();
  services::ChestPrefabStorageSO::RegisterDefault();
  services::CarPaintStorageSO::RegisterDefault();
  // The search passes true, as for the push manager above, and a caster that is found keeps the
  // template name it was given earlier.
  if (!engine::Object::FindObjectOfType<ui::popups::DisconnectPopupCaster>(true)) {
    auto* caster = engine::GameObject::Create("DisconnectPopupCaster")->AddComponent<ui::popups::DisconnectPopupCaster>();
    // Assigned after AddComponent returns, so code that runs while the component is being added
    // does not see the name yet.
    caster->_disconnectPopup = ui::popups::DisconnectPopupCaster::kTemplateName;
  }
}

void RegisterStartScene() { engine::SceneManager::RegisterScene(kStartSceneName, kStartSceneIndex, &BuildStartScene); }

}  // namespace composition
