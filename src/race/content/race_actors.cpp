/*
 * Creates the objects that accompany a race (standings, traffic, camera rig) and connects them to
 * the level generator and the race context. The Build functions make the objects and set the
 * generator's callbacks; the Install functions then wrap the context's callbacks, calling the
 * earlier handler first and adding their own work after it. The callbacks hold weak references, so
 * one that fires after its target is gone skips that part. Each install adds another layer, so a
 * context should go through it once.
 */
#include "race/content/race_actors.h"

#include <string>
#include <vector>

#include "core/player_prefs_helper.h"
#include "platform/engine/game_object.h"
#include "platform/engine/quaternion.h"
#include "platform/engine/resources.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "race/camera_anchor.h"
#include "race/camera_boost_effect.h"
#include "race/camera_follow.h"
#include "race/camera_shaker.h"
#include "race/bot_pacing.h"
#include "race/car_controller.h"
#include "race/car_tutorial_hints.h"
#include "race/content/race_content.h"
#include "race/content/traffic_content.h"
#include "race/level_generator.h"
#include "race/player_position_in_race.h"
#include "race/race_context.h"
#include "race/traffic_controller.h"

namespace race::content {

using platform::engine::GameObject;
using platform::engine::Transform;
using platform::engine::WeakRef;

// Uses the camera passed in, else the one found by name, else a new one. The effect and follow
// components are added without a check, so a camera should pass through here once.
RaceCamera BuildRaceCamera(LevelGenerator* generator, GameObject* cam) {
  RaceCamera out;
  GameObject* rig = GameObject::Create("CameraAnchor");
  rig->GetTransform()->SetPosition({0.0f, kRoadHeight, 0.0f});
  out.anchor = rig->AddComponent<CameraAnchor>();
  GameObject* firstLook = GameObject::Create("FirstLookTarget");
  firstLook->GetTransform()->SetPosition({-36.0f, kRoadHeight, 36.0f});
  // Gives the anchor something to look at before the track has queued any target.
  out.anchor->_lookTarget = firstLook->GetTransform();
  if (!cam) cam = GameObject::Find("CustomizableCamera");
  if (!cam) cam = GameObject::Create("CustomizableCamera");
  cam->GetTransform()->SetPosition({0.0f, kRoadHeight + 18.0f, -24.0f});
  // Looking down at the car from behind and above; the follow camera turns it
  // about y only and keeps this pitch.
  cam->GetTransform()->SetRotation(platform::engine::Quaternion::Euler(30.0f, 0.0f, 0.0f));
  // A reused object may already have its camera, and that one is kept.
  if (!cam->GetComponent<platform::render::Camera>()) cam->AddComponent<platform::render::Camera>();
  // The sun the skins turn and colour.
  if (!platform::render::Light::Sun()) {
    GameObject* sun = GameObject::Create("Directional Light");
    sun->GetTransform()->SetRotation(platform::engine::Quaternion::Euler(50.0f, -30.0f, 0.0f));
    sun->AddComponent<platform::render::Light>();
  }
  out.boost = cam->AddComponent<CameraBoostEffect>();
  out.follow = cam->AddComponent<CameraFollow>();
  // The camera follows the rig and not a car; the anchor on that rig learns its car once the local
  // player is added.
  out.follow->_target = rig->GetTransform();
  // Far and quick enough that the car stays in view through a drift.
  out.follow->_distanceAway = 20.0f;
  out.follow->_distanceUp = 13.0f;
  out.follow->_speed = 4.0f;
  out.follow->_smooth = 5.0f;
  GameObject* shake = GameObject::Create("CameraShake", cam->GetTransform());
  out.shaker = shake->AddComponent<CameraShaker>();
  if (generator) {
    // Hints are possible only on a generator that has a tutorial object.
    out.tutorialHints = generator->_tutorObject != nullptr;
    WeakRef<CameraAnchor> anchor = out.anchor;
    generator->enqueueLookTarget = [anchor](Transform* t) {
      if (auto* a = anchor.Get()) a->EnqueueLookTarget(t);
    };
  }
  return out;
}

void InstallCameraAndDrivers(const RaceCamera& camera, RaceContext& context) {
  BotPacing::Install(context);
  WeakRef<CameraAnchor> anchor = camera.anchor;
  WeakRef<CameraBoostEffect> boost = camera.boost;
  WeakRef<CameraShaker> shaker = camera.shaker;
  // Copied out before the member is overwritten; a lambda that read context.addPlayer itself would
  // end up calling itself.
  auto addPlayer = context.addPlayer;
  const bool hints = camera.tutorialHints;
  context.addPlayer = [addPlayer, anchor, hints](CarController& car) {
    if (addPlayer) addPlayer(car);
    // Only the local player's car takes the anchor, so bots and remote cars cannot pull the camera
    // away.
    if (car.IsLocalPlayer())
      if (auto* a = anchor.Get()) a->Car = car.GetTransform();
    if (car.IsBotNamed()) BotDriver::Attach(car);
    // The stored value is read as each car is added, not at install time, so it must be set before
    // the cars arrive.
    if (hints && core::PlayerPrefsHelper::GetInt("tutor", 0) == 1) CarTutorialHints::Install(car);
  };
  auto cast = context.requestCameraBoost;
  context.requestCameraBoost = [cast, boost] {
    // The handler that was there before still runs, and runs first; the effect only gets a flag
    // raised.
    if (cast) cast();
    if (auto* b = boost.Get()) b->cast = true;
  };
  auto shake = context.setCameraShake;
  context.setCameraShake = [shake, shaker](bool on) {
    if (shake) shake(on);
    if (auto* s = shaker.Get()) s->shouldShake = on;
  };
  auto look = context.enqueueLookTarget;
  context.enqueueLookTarget = [look, anchor](Transform* target) {
    if (look) look(target);
    if (auto* a = anchor.Get()) a->EnqueueLookTarget(target);
  };
  auto moveOn = context.allowLookTargetSwitch;
  context.allowLookTargetSwitch = [moveOn, anchor] {
    if (moveOn) moveOn();
    if (auto* a = anchor.Get()) a->CanSwitchLookTarget = true;
  };
}

RaceActors BuildRaceActors(LevelGenerator* generator) {
  RaceActors out;
  out.standings = GameObject::Create("PlayerPositionInRace")->AddComponent<PlayerPositionInRace>();
  out.traffic = GameObject::Create("TrafficController")->AddComponent<TrafficController>();
  out.traffic->_trafficCarTargetPrefab = platform::engine::Resources::LoadPrefab(kTrafficCarTargetPath);
  out.traffic->_trafficActivationDistance = 70.0f;
  // Standings are created before traffic so that they can be handed over here.
  out.traffic->_playerPositionInRace = out.standings;
  RaceCamera cam = BuildRaceCamera(generator);
  out.anchor = cam.anchor;
  out.follow = cam.follow;
  out.boost = cam.boost;
  out.shaker = cam.shaker;
  // Without a generator the actors still exist, but no track points, splines or spawns reach them.
  // With one, this has to happen before it lays the track, or whatever it reports earlier is lost.
  if (generator) {
    WeakRef<PlayerPositionInRace> standings = out.standings;
    WeakRef<TrafficController> traffic = out.traffic;
    generator->addCalculatingPoint = [standings](Transform* p) {
      if (auto* s = standings.Get()) s->AddCalculatingPoint(p);
    };
    generator->createSpline = [traffic](const std::vector<Transform*>& roots, TrafficSideType side) {
      if (auto* t = traffic.Get()) t->CreateSpline(roots, side);
    };
    generator->addTrafficSpawn = [traffic](const TrafficCarSpawnData& data) {
      if (auto* t = traffic.Get()) t->carTrafficSpawnDataList.push_back(data);
    };
  }
  return out;
}

void InstallRaceActors(const RaceActors& actors, RaceContext& context) {
  WeakRef<PlayerPositionInRace> standings = actors.standings;
  WeakRef<TrafficController> traffic = actors.traffic;
  // Standings already set on the context stay, though the callbacks below use those from the
  // actors.
  if (!context.standings) context.standings = actors.standings;
  auto addPlayer = context.addPlayer;
  // The camera install at the end wraps this again, so a new car passes the earlier handler, then
  // the standings, then the camera, bot driver and hints.
  context.addPlayer = [addPlayer, standings](CarController& car) {
    if (addPlayer) addPlayer(car);
    if (auto* s = standings.Get()) s->AddPlayer(car.GetTransform());
  };
  auto leader = context.setTrafficLeader;
  context.setTrafficLeader = [leader, traffic](Transform* car) {
    if (leader) leader(car);
    if (auto* t = traffic.Get()) t->SET_FAKE_LEADER(car);
  };
  // Filled in only when nothing supplies progress yet. Once the standings are gone a car's
  // progress reads as 0.
  if (!context.carProgress)
    context.carProgress = [standings](const CarController& car) {
      auto* s = standings.Get();
      return s ? s->GetCarProgress(static_cast<const platform::engine::Component&>(car).GetTransform()) : 0.0f;
    };
  // The hints flag is passed as true, so on this path the stored "tutor" value alone decides
  // whether a car gets them.
  InstallCameraAndDrivers(RaceCamera{actors.anchor, actors.follow, actors.boost, actors.shaker, true}, context);
}

}  // namespace race::content
