/*
 * Sets up the scenes of a race and the objects they share. RegisterScenes makes a realtime client
 * and registers one factory per scene; the factories read the shared state through State() when
 * they run, not when they are registered. The server link forwards calls to the game server's room
 * and user modules and does nothing when a module is absent. The first RaceLoader or RaceScene
 * factory to run creates the link, and later ones reuse it until RegisterScenes drops it.
 */
#include "multiplayer/game_rooms.h"

#include <memory>
#include <vector>

#include "core/app_config.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/race_scene_destroyer.h"
#include "multiplayer/network_controller.h"
#include "multiplayer/race_loader.h"
#include "multiplayer/race_scene.h"
#include "multiplayer/so_installer.h"
#include "multiplayer/tutorial_race_loader.h"
#include "multiplayer/waiting_room_controller.h"
#include "platform/engine/engine_local.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene_manager.h"
#include "race/content/car_content.h"
#include "race/content/race_content.h"
#include "platform/realtime/realtime_client.h"
#include "server_api/trelk_api.h"
#include "server_api/trelk_api_module_room.h"
#include "server_api/trelk_api_module_user_attr.h"
#include "server_client/trelk_auth_communicator.h"
#include "server_client/trelk_communicator.h"
#include "services/analytic_core.h"
#include "services/velkor_player.h"

namespace multiplayer {

namespace en = platform::engine;
namespace rt = platform::realtime;
using server_api::TrelkApi;
using server_client::TrelkCommunicator;

// The room events are hooked up only here, so a link built while there is no room module never
// raises RoomDead or UserLeft. That is why the link is made inside the scene factories rather than
// at registration. The handlers capture this, so their subscriptions are kept in the link itself.
TrelkRaceServerLink::TrelkRaceServerLink() {
  if (const auto& room = TrelkApi::Room()) {
    subscriptions_ += room->Dead().Connect([this](const std::string& code) { RoomDead.Raise(code); });
    subscriptions_ += room->Left().Connect([this](const std::string& code, std::int32_t id) { UserLeft.Raise(code, id); });
  }
}


bool TrelkRaceServerLink::Connected() const {
  auto* c = TrelkCommunicator::Instance();
  return c && c->Connected();
}

bool TrelkRaceServerLink::RoomJoined() const {
  auto* c = TrelkCommunicator::Instance();
  // An empty optional, when the join state is not known, counts as not joined.
  return c && c->RoomJoined().value_or(false);
}

std::int32_t TrelkRaceServerLink::UserId() const {
  auto* c = TrelkCommunicator::Instance();
  // 0 stands for having no communicator to ask.
  return c ? c->Auth().UserID() : 0;
}

void TrelkRaceServerLink::GameReady() {
  if (const auto& room = TrelkApi::Room())
    room->GameReady([](const std::string& code) { en::Log::Info("Старт. " + code); });
}

void TrelkRaceServerLink::GameFinish(std::int32_t targetID, std::int32_t time, std::int32_t points) {
  if (const auto& room = TrelkApi::Room())
    room->GameFinish(targetID, time, points,
                     [](const std::string& code, std::int32_t, std::int32_t, std::int32_t) {
                       en::Log::Info("Финиш. " + code);
                     });
}

void TrelkRaceServerLink::GameSetOwner() {
  if (const auto& room = TrelkApi::Room()) room->GameSetOwner();
}

void TrelkRaceServerLink::Leave() {
  if (const auto& room = TrelkApi::Room()) room->Leave();
}

void TrelkRaceServerLink::SetUserAttr(const std::string& key, std::int64_t value) {
  if (const auto& attrs = TrelkApi::UserAttr()) attrs->Set(key, server_client::TrelkValue(value));
}

namespace {

// The realtime clients made for one engine: its scene components reach them
// until the engine itself is gone, and their room clock is the engine's, so
// they go with the engine, after its objects.
struct EngineClients {
  // Newest last. Each client sits behind its own unique_ptr, so raw pointers handed out earlier
  // stay valid when the vector grows.
  std::vector<std::unique_ptr<rt::IRealtimeClient>> made;
};

EngineClients& OwnClients() {
  static en::EngineLocal<EngineClients> clients;
  return *clients;
}

struct Rooms {
  // The running engine's newest client (owned by OwnClients()).
  rt::IRealtimeClient* client = nullptr;
  // Null until a scene factory needs it.
  std::unique_ptr<TrelkRaceServerLink> server;
  services::Settings settings;
  // The loader and race scenes' context: its one installer binds `settings`.
  en::DiContext context;
  RaceSceneContext race;
  // The installer keeps the address of `settings`, so `settings` must stay declared before
  // `context`: members are destroyed in reverse order, and the context then goes first.
  Rooms() { context.AddInstaller(std::make_shared<SOInstaller>(&settings)); }
};

Rooms& State() {
  static Rooms rooms;
  return rooms;
}

// Copies the pointers as they are now. A session taken before the server link exists keeps a null
// server, so factories that need the link create it before calling this.
RoomSession Session() {
  Rooms& r = State();
  RoomSession s;
  s.client = r.client;
  s.server = r.server.get();
  s.settings = &r.settings;
  return s;
}

}  // namespace

// Null until RegisterScenes has run for the current engine.
rt::IRealtimeClient* GameRooms::Client() {
  const auto& made = OwnClients().made;
  return made.empty() ? nullptr : made.back().get();
}

void GameRooms::RegisterScenes() {
  Rooms& r = State();
  // Back in the menu the showroom comes in beside the finished race; the race
  // scene goes once the showroom is there.
  en::SceneManager::SceneLoaded().Add([](en::Scene scene, en::LoadSceneMode) {
    if (scene.Name() == "TempScene" && en::SceneManager::GetActiveScene().Name() == "RaceScene")
      en::GameObject::Create("RaceSceneDestroyer")->AddComponent<core::RaceSceneDestroyer>();
  });
  // One client per engine (its room clock and callbacks are that engine's).
  // Rooms of bots play offline; others meet on the hub the configuration
  // names, and without one cannot connect.
  const std::string realtime = core::AppConfig::RealtimeAddress();
  auto& own = OwnClients().made;
  // Earlier clients are kept rather than replaced, because components of scenes still alive may
  // hold pointers to them.
  own.push_back(realtime.empty() ? rt::CreateClient(nullptr) : rt::CreateNetworkClient(realtime));
  r.client = own.back().get();
  en::Log::Info(realtime.empty() ? std::string("Realtime rooms: none (races of bots only)")
                                 : "Realtime rooms: " + realtime);
  InstallCarFactory(*r.client, r.race);
  // Dropping the old link makes the next scene factory build a new one, which subscribes to the
  // room module present at that time.
  r.server.reset();
  en::SceneManager::RegisterScene("RaceLoader", 3, [](const en::Scene&) {
    Rooms& rooms = State();
    if (!rooms.server) rooms.server = std::make_unique<TrelkRaceServerLink>();
    auto* go = en::GameObject::Create("RaceLoader");
    // The object stays inactive while it is put together, so that its components do not start
    // before their fields are set: NetworkController::Start, for one, reads session.client
    // straight away. SetActive(true) must remain the last step.
    go->SetActive(false);
    go->AddComponent<RaceLoader>()->session = Session();
    go->AddComponent<NetworkController>()->session = Session();
    // Injection comes after both components are added, so that it can reach each of them.
    rooms.context.InjectGameObject(go);
    go->SetActive(true);
  });
  en::SceneManager::RegisterScene("WaitingRoomScene", 4, [](const en::Scene&) {
    auto* go = en::GameObject::Create("WaitingRoomController");
    go->SetActive(false);
    // This factory creates no server link; the session carries whatever link an earlier scene left
    // in the shared state.
    go->AddComponent<WaitingRoomController>()->session = Session();
    go->SetActive(true);
  });
  en::SceneManager::RegisterScene("TutorialRaceLoader", 6, [](const en::Scene&) {
    Rooms& rooms = State();
    auto* go = en::GameObject::Create("TutorialRaceLoader");
    go->SetActive(false);
    auto* loader = go->AddComponent<TutorialRaceLoader>();
    loader->client = rooms.client;
    rooms.context.InjectGameObject(go);
    loader->playerName = services::Velkor::Player::Name();
    loader->castTutorialPrepare = [](const std::string& stage) {
      // The analytics instance is looked up on each call, not captured, and the stage is dropped
      // when there is none.
      if (auto* analytics = services::AnalyticCore::Instance()) analytics->CastTutorialPrepare(stage);
    };
    go->SetActive(true);
  });
  // The race context outlives a single registration, so its client is set again here to the one
  // just made.
  r.race.client = r.client;
  r.race.injection = &r.context;
  en::SceneManager::RegisterScene("RaceScene", 2, [](const en::Scene&) {
    Rooms& rooms = State();
    if (!rooms.server) rooms.server = std::make_unique<TrelkRaceServerLink>();
    rooms.race.server = rooms.server.get();
    // The line-up and the player name are read afresh each time the scene is built, so a second
    // race does not reuse those of the first.
    rooms.race.lineUp = Session().LineUp();
    rooms.race.playerName = services::Velkor::Player::Name();
    // One known car resource serves as the mark that the race content is registered, which keeps a
    // later race from registering it again.
    if (!en::Resources::Exists(std::string(race::content::kCarFolder) + "Car Hatch")) race::content::RegisterRaceContent();
    BuildRaceScene(rooms.race);
  });
}

}  // namespace multiplayer
