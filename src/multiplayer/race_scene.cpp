/*
 * Assembles a race on one client: the track, screens, actors, view and presenter, car spawner and
 * event controller are created, linked to one another by hand and then switched on. The flow,
 * spawner and event objects stay inactive while their fields are filled, so none of them starts
 * running half wired. Callbacks between scene objects hold weak references and check them at each
 * use, because the target may already be destroyed when the call comes. The car factory is
 * installed on the client separately and meets the scene through the context's `built`, while a
 * small polling component reports when track and local car are both there.
 */
#include "multiplayer/race_scene.h"

#include "multiplayer/exit_command.h"
#include "multiplayer/initializer.h"
#include "multiplayer/master_client_transfer.h"
#include "multiplayer/player_attributes.h"
#include "multiplayer/norvan_event_controller.h"
#include "multiplayer/players_instantiator.h"
#include "multiplayer/sync.h"
#include "race/traffic_car_controller.h"
#include "platform/engine/game_object.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/transform.h"
#include "platform/realtime/realtime_client.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "race/car_controller.h"
#include "race/content/race_actors.h"
#include "race/content/race_content.h"
#include "race/content/traffic_content.h"
#include "race/game_presenter.h"
#include "race/game_view.h"
#include "race/level_generator.h"
#include "race/player_position_in_race.h"
#include "race/race_coroutine_controller.h"
#include "race/race_server_link.h"
#include "race/race_context.h"
#include "race/race_screens.h"
#include "race/camera_anchor.h"
#include "race/camera_follow.h"
#include "race/traffic_controller.h"
#include "core/player_prefs_helper.h"

namespace multiplayer {

namespace en = platform::engine;
namespace rt = platform::realtime;

namespace {

// Reports the scene ready once the track is laid out and the local car is in
// place: "raceReady" online, the tutorial's start view offline.
class RaceSceneReadiness final : public en::Component {
 public:
  en::WeakRef<race::LevelGenerator> generator;
  en::WeakRef<race::GamePresenter> presenter;
  en::WeakRef<PlayersInstantiator> spawner;
  bool reported = false;

 protected:
  // Polling lets the layout and the car creation finish in either order. A destroyed or not yet
  // assigned reference reads as null and just means another frame of waiting.
  void Update() override {
    if (reported) return;
    auto* gen = generator.Get();
    auto* p = presenter.Get();
    auto* s = spawner.Get();
    if (!gen || !p || !s || !gen->LaidOut() || !s->localCarCreated) return;
    // Set before the call, so the report goes out once even if the presenter's handler leads back
    // here.
    reported = true;
    // A missing "tutor" entry reads as 0 and takes the ordinary race path.
    if (core::PlayerPrefsHelper::GetInt("tutor", 0) == 1) p->AllowTutor();
    else p->OnLoadComplete();
  }
};

en::Transform* Point(const std::string& name, en::Vector3 at) {
  en::GameObject* go = en::GameObject::Create(name);
  go->GetTransform()->SetPosition(at);
  return go->GetTransform();
}

}  // namespace

void InstallCarFactory(rt::IRealtimeClient& client, const RaceSceneContext& scenes,
                       std::function<bool(int id)> isLineUpId) {
  // `scenes` is captured by reference, so each creation sees the scene built last at that moment,
  // not the one known at installation. `isLineUpId` is copied into the factory.
  client.SetObjectFactory([&scenes, isLineUpId](const std::string& path, const en::Vector3& pos,
                                                const en::Quaternion& rot) -> en::GameObject* {
    en::Prefab* prefab = en::Resources::LoadPrefab(path);
    // A path with no prefab, or a failed instantiation, is passed back to the client as null.
    if (!prefab) return nullptr;
    en::GameObject* go = en::Object::Instantiate(prefab, pos, rot);
    if (!go) return nullptr;
    if (auto* car = go->GetComponent<race::CarController>()) {
      // Null when no scene is built or the last one is gone; the car is still made, with a null
      // context and no standings.
      race::RaceContext* scene = scenes.built.Get();
      car->context = scene;
      // The presence checks keep a prefab that already carries these components from getting a
      // second copy. A Sync found on the prefab keeps its own id check and standings, as only one
      // added here is configured.
      if (!go->GetComponent<Initializer>()) go->AddComponent<Initializer>();
      if (!go->GetComponent<Sync>()) {
        auto* sync = go->AddComponent<Sync>();
        sync->isLineUpId = isLineUpId;
        if (scene) sync->_playerPositionInRace = scene->standings;
      }
    } else if (go->GetComponent<race::TrafficCarController>() && !go->GetComponent<TrafficCarSync>()) {
      go->AddComponent<TrafficCarSync>();
    }
    return go;
  });
}

RaceSceneObjects BuildRaceScene(RaceSceneContext& ctx) {
  RaceSceneObjects out;
  en::GameObject::Create("RaceRoutines")->AddComponent<race::Game::CoroutineController>();
  auto* canvas = platform::ui::RectTransform::Of(platform::ui::Canvas::CreateRoot("RaceCanvas"));
  race::RaceScreens screens = race::RaceScreens::Build(canvas);

  race::content::TrackScene track = race::content::BuildTrackScene(false);
  race::RaceContext* scene = track.context;
  // Published before the spawner is enabled, so that the cars the factory makes for this scene get
  // this context and not the previous one.
  ctx.built = scene;
  out.context = scene;
  race::LevelGenerator* gen = track.generator;
  rt::IRealtimeClient* client = ctx.client;
  // Without a client this instance counts as the master. The raw pointer is captured, so the
  // client must outlive the generator.
  gen->isMasterClient = [client] { return !client || client->IsMasterClient(); };
  out.generator = gen;
  // Assigned only when set, which leaves the generator's own source in place otherwise.
  if (ctx.descriptionSource) gen->descriptionSource = ctx.descriptionSource;

  // Resources outlive a scene, so a later race in the same process finds the traffic prefab
  // registered and skips this.
  if (!en::Resources::Exists(race::content::kTrafficCarTargetPath)) race::content::RegisterTrafficContent();
  race::content::RaceActors actors = race::content::BuildRaceActors(gen);
  race::PlayerPositionInRace* standings = actors.standings;
  race::TrafficController* traffic = actors.traffic;
  standings->_client = client;
  traffic->_client = client;
  out.standings = standings;
  out.traffic = traffic;

  auto* flowGo = en::GameObject::Create("GameFlow");
  // Deactivated before the components are added, as view and presenter refer to each other and
  // need both ends set first.
  flowGo->SetActive(false);
  auto* view = flowGo->AddComponent<race::GameView>();
  auto* presenter = flowGo->AddComponent<race::GamePresenter>();
  view->client = client;
  view->server = ctx.server;
  view->uiRace = screens.race;
  view->uiResults = screens.results;
  view->uiResultPersonal = screens.personal;
  view->gamePresenter = presenter;
  view->matchmakingStartData = ctx.lineUp;
  view->_notificationText = en::GameObject::Create("NotificationText");
  view->_light = en::GameObject::Create("Light");
  // Once the standings are gone, progress reads as 0. The presenter receives a copy of this same
  // callable further down.
  view->localProgress = [ref = en::WeakRef<race::PlayerPositionInRace>(standings)] {
    auto* s = ref.Get();
    return s ? s->GetRaceProgress() : 0.0f;
  };
  view->makeExitCommand = [client](float delay) -> std::unique_ptr<race::IGameCommand> {
    return std::make_unique<ExitCommand>(delay, client);
  };
  // A win raises the player's count of won races, which sizes later line-ups.
  view->raceVictory = [] {
    // Attributes are fetched at each call, since they may be absent: reads then give 0 and the
    // write is dropped.
    auto attrs = PlayerAttributes();
    return attrs ? attrs->raceVictory() : 0;
  };
  view->setRaceVictory = [](int v) {
    if (auto attrs = PlayerAttributes()) attrs->raceVictory(v);
  };
  view->bestExp = [] {
    auto attrs = PlayerAttributes();
    return attrs ? attrs->bestExp() : 0;
  };
  presenter->gameView = view;
  presenter->_gameView = view;
  presenter->client = client;
  presenter->server = ctx.server;
  presenter->localProgress = view->localProgress;
  // A race nobody can finish is left through the race's connection-lost popup.
  gen->onNoFinish = [p = en::WeakRef<race::GamePresenter>(presenter)] {
    if (auto* pr = p.Get()) pr->CastDisconnectPopup();
  };
  out.presenter = presenter;
  out.view = view;

  auto* spawnerGo = en::GameObject::Create("PlayersInstantiator");
  spawnerGo->SetActive(false);
  auto* spawner = spawnerGo->AddComponent<PlayersInstantiator>();
  spawner->client = client;
  spawner->_trafficController = traffic;
  std::vector<en::WeakRef<en::Transform>> grid;
  const float y = race::kRoadHeight;
  // Two columns at x -3 and 3, two rows 7 units apart: slot 2 at (-3, -87) stands straight behind
  // slot 0 at (-3, -80). The same four points serve as the race, first-race and second-race grids.
  const en::Vector3 slots[] = {{-3, y, -80}, {3, y, -80}, {-3, y, -87}, {3, y, -87}};
  for (int i = 0; i < 4; ++i) grid.emplace_back(Point("SpawnPoint" + std::to_string(i), slots[i]));
  spawner->_raceSpawnPoints = grid;
  // The tutorial's own: the player in the middle, an opponent either side
  // of it a little behind (opponent 2 at [0], opponent 1 at [2]).
  const en::Vector3 tutorial[] = {{-4, y, -84}, {0, y, -80}, {4, y, -84}, {0, y, -90}};
  for (int i = 0; i < 4; ++i)
    spawner->_tutorialSpawnPoints.emplace_back(Point("TutorialSpawnPoint" + std::to_string(i), tutorial[i]));
  spawner->_firstRaceSpawnPoints = grid;
  spawner->_secondRaceSpawnPoints = grid;
  // The line-up and the player name are copied, so later changes to the context do not reach this
  // spawner.
  const services::MatchmakingStartData lineUp = ctx.lineUp;
  spawner->lineUp = [lineUp] { return lineUp; };
  spawner->playerName = [name = ctx.playerName] { return name; };
  race::IRaceServerLink* server = ctx.server;
  spawner->userId = [server] { return server ? server->UserId() : 0; };
  spawner->onCarCreated = ctx.onCarCreated;
  out.spawner = spawner;

  auto* eventsGo = en::GameObject::Create("NorvanEventController");
  eventsGo->SetActive(false);
  auto* events = eventsGo->AddComponent<NorvanEventController>();
  events->client = client;
  events->_playersInstantiator = spawner;
  // Unlike the line-up, this points into the context itself, so the context has to stay alive as
  // long as the controller does.
  events->_settings = &ctx.settings;
  events->_levelGenerator = gen;
  events->_playerPositionInRace = standings;
  events->_trafficController = traffic;
  // Must follow the assignments above, or they would overwrite what was injected, and must precede
  // activation, so the controller starts with its final bindings.
  if (ctx.injection) ctx.injection->InjectGameObject(eventsGo);
  out.events = events;

  // Set up before it is enabled, which is when it registers with the client.
  auto* transferGo = en::GameObject::Create("MasterClientTransfer");
  transferGo->SetActive(false);
  transferGo->AddComponent<MasterClientTransfer>()->client = client;
  transferGo->SetActive(true);

  // This object is active from the start, which is harmless: its update returns early until all
  // three references are filled.
  auto* readiness = en::GameObject::Create("RaceSceneReadiness")->AddComponent<RaceSceneReadiness>();
  readiness->generator = gen;
  readiness->presenter = presenter;
  readiness->spawner = spawner;

  scene->gameView = view;
  // These hooks are in place before the spawner is switched on, so the first car created already
  // finds them.
  scene->addPlayer = [p = en::WeakRef<race::GamePresenter>(presenter)](race::CarController& car) {
    if (auto* pr = p.Get()) pr->Players.emplace_back(car.GetTransform());
  };
  scene->addCoin = [p = en::WeakRef<race::GamePresenter>(presenter)] {
    if (auto* pr = p.Get()) pr->AddCoin();
  };
  scene->addUserFall = [p = en::WeakRef<race::GamePresenter>(presenter)] {
    if (auto* pr = p.Get()) ++pr->userFallCount;
  };
  race::content::InstallRaceActors(actors, *scene);
  spawner->setCameraCar = [anchor = en::WeakRef<race::CameraAnchor>(actors.anchor)](en::Transform* car) {
    if (auto* a = anchor.Get()) a->Car = car;
  };
  // The camera waits behind and above the local car for the start.
  if (actors.follow) spawner->_cameraFollow = actors.follow->GetTransform();

  // The generator builds the map first; the protocol and the spawner start after it.
  gen->GetGameObject()->SetActive(true);
  flowGo->SetActive(true);
  spawnerGo->SetActive(true);
  eventsGo->SetActive(true);
  return out;
}

void RegisterRaceScene(RaceSceneContext& context, std::function<void(const RaceSceneObjects&)> built) {
  // Runs on each load of the scene, and each run replaces `context.built`. `built` is called after
  // everything has been activated, so its listener sees components that may already have started.
  en::SceneManager::RegisterScene("RaceScene", 2, [&context, built](const en::Scene&) {
    RaceSceneObjects objects = BuildRaceScene(context);
    if (built) built(objects);
  });
}

}  // namespace multiplayer
