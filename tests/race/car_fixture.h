#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/player_prefs_helper.h"
#include "platform/engine/input.h"
#include "platform/engine/quaternion.h"
#include "platform/engine/random.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/realtime/network_view.h"
#include "platform/realtime/realtime_client.h"
#include "race/block_controller.h"
#include "race/car_animator.h"
#include "race/car_controller.h"
#include "race/content/car_content.h"
#include "race/content/race_content.h"
#include "race/race_context.h"
#include "race_fixture.h"

namespace race_test {

namespace en = platform::engine;
namespace rt = platform::realtime;

// Sets the tag on an object tree, as the spawner does for a car.
inline void TagTree(en::Transform* t, const std::string& tag) {
  t->GetGameObject()->SetTag(tag);
  for (en::Transform* c : t->Children()) TagTree(c, tag);
}

// The tutorial track laid out, an offline room to spawn cars in, and the
// bus events a race raises, recorded.
class CarRun {
 public:
  explicit CarRun(bool withTrack = true, std::uint32_t seed = 99,
                  std::optional<race::LevelGenerationRoot> description = std::nullopt)
      : track(withTrack ? Track(seed, description ? *description : TutorialRoot()) : nullptr) {
    if (!withTrack) {
      driver_ = std::make_unique<test_support::EngineDriver>();
      en::Random::InitState(seed);
      race::content::RegisterRaceContent();
    }
    // The race scene's context, as the track builder makes it; the cars
    // spawned here get it.
    context = track ? track->scene.context : race::RaceContext::Create();
    core::PlayerPrefsHelper::SetInt("tutor", 0);
    // The skin's lighting looks for the race camera by name.
    en::GameObject::Create("CustomizableCamera");
    client = rt::CreateClient(nullptr);
    client->SetOfflineMode(true);
    for (int i = 0; i < 20 && !client->IsConnectedAndReady(); ++i) Driver().Frame();
    client->CreateRoom("race", {});
    for (int i = 0; i < 20 && !client->InRoom(); ++i) Driver().Frame();
    EXPECT_TRUE(client->InRoom());
    using core::EventController;
    EventController::AddListener(core::EventMessage::PlayerIsFinished, this,
                                 [this](const std::string& name) { finished.push_back(name); });
    EventController::AddListener(core::EventMessage::LocalFinish, this,
                                 [this](const std::string& name, int id) { localFinishes.push_back({name, id}); });
  }
  ~CarRun() {
    cars.clear();
    core::EventController::RemoveAll();
    race::CarController::_tutorialBotDeadCount() = 0;
  }
  CarRun(const CarRun&) = delete;
  CarRun& operator=(const CarRun&) = delete;

  test_support::EngineDriver& Driver() { return track ? track->driver : *driver_; }

  // A car of the offline room at `pos` facing `yaw`, named and tagged as the
  // spawner would, initialised as a player car (or a bot).
  race::CarController* Spawn(const std::string& name, const std::string& tag, en::Vector3 pos, float yaw = 0.0f,
                             int playerIndex = 0, bool bot = false) {
    en::GameObject* go = client->Instantiate("NorvanPrefabs/CarVariants/Car Hatch", pos,
                                             en::Quaternion::Euler(0.0f, yaw, 0.0f), {name, playerIndex});
    EXPECT_NE(go, nullptr);
    if (!go) return nullptr;
    go->SetName(name);
    TagTree(go->GetTransform(), tag);
    auto* car = go->GetComponent<race::CarController>();
    car->context = context;
    car->PlayerIndex = playerIndex;
    car->TrelkPlayerId = bot ? -1 : 42;
    car->InitCar(1.0f, 1.0f, 1.0f, true, race::BotBehaviourType::DEFAULT, bot);
    cars.emplace_back(car);
    return car;
  }

  void StartRace() { core::EventController::Invoke(core::EventMessage::GameStateChange, true); }

  // One frame with a tap (pointer down this frame) or without.
  void Frame(bool tap = false) {
    en::Input::FeedPointer(0, tap);
    Driver().Frame();
  }

  std::unique_ptr<TrackRun> track;
  race::RaceContext* context = nullptr;
  std::unique_ptr<rt::IRealtimeClient> client;
  std::vector<en::WeakRef<race::CarController>> cars;
  std::vector<std::string> finished;
  std::vector<std::pair<std::string, int>> localFinishes;

 private:
  static std::unique_ptr<TrackRun> Track(std::uint32_t seed, race::LevelGenerationRoot description) {
    auto run = std::make_unique<TrackRun>(std::move(description), true, seed);
    EXPECT_TRUE(run->Generator().LaidOut());
    return run;
  }
  std::unique_ptr<test_support::EngineDriver> driver_;
};

// Corner b of the staircase is a left corner (north to west) for even b and
// a right one (west to north) for odd b. Metres still to go before the
// centre line of its exit leg, along the car's travel.
inline float DistanceToExitLine(int b, const en::Vector3& p) {
  const auto [x, z] = CornerAt(b);
  return b % 2 == 0 ? z - p.z : p.x - x;
}

// Where the player taps: the turn's forward travel at speed v (turn length
// 1) plus the drift momentum's share, the middle of the road's window.
inline float TapDistance(float v) { return 0.39f * v - 1.8f + 0.052f * v; }

// A trigger box standing on its own, for the car to drive into.
inline en::GameObject* TriggerBox(const std::string& name, en::Vector3 centre, en::Vector3 size) {
  en::GameObject* go = en::GameObject::Create(name);
  go->GetTransform()->SetPosition(centre);
  auto* box = go->AddComponent<platform::physics::BoxCollider>();
  box->SetSize(size);
  box->SetIsTrigger(true);
  return go;
}

inline void Teleport(race::CarController* car, en::Vector3 p) { car->_rigidbody->SetPosition(p); }

}  // namespace race_test
