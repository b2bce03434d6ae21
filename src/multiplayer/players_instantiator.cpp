/*
 * Places the racers' cars on the start grid. On start it picks the spawn point set and reads the
 * start places from the room's properties; once those are written, a coroutine creates the local
 * car. Bots come later through StartCreateBots, whose coroutine waits for the same places and
 * fills the slots after the room's members. Both routines share the places, the spawn points and
 * the one-real-player flag, so these must be set before a car is made. Values about the player
 * come from a callback if one is set, then from the game's controllers, then from a plain default.
 */
#include "multiplayer/players_instantiator.h"

#include <algorithm>
#include <set>

#include "core/debug_mode.h"
#include "core/game_controller.h"
#include "multiplayer/player_attributes.h"
#include "core/player_prefs_helper.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/transform.h"
#include "platform/realtime/realtime_client.h"
#include "race/car_animator.h"
#include "race/car_controller.h"
#include "race/car_paint.h"
#include "race/traffic_controller.h"
#include "server_api/trelk_api.h"
#include "server_api/trelk_tables.h"
#include "server_api/user_attributes.h"
#include "services/car_data.h"
#include "services/car_paint_storage_so.h"

namespace multiplayer {

namespace en = platform::engine;
namespace rt = platform::realtime;
using core::PlayerPrefsHelper;

// Without a client nothing is subscribed, and a client assigned later is not picked up until the
// component is enabled again.
void PlayersInstantiator::OnEnable() {
  if (client) subscriptions_ += client->Listen(this);
}

void PlayersInstantiator::OnDisable() { subscriptions_.Clear(); }

// The spawn set must be chosen before GetPlaces, because GetPlaces can start CreatePlayer, which
// gives up when _spawnPoints is empty.
void PlayersInstantiator::Start() {
  SetDifficultyLevel();
  if (PlayerPrefsHelper::GetInt("tutor", 0) == 1) tutorialRace = true;
  if (!tutorialRace) {
    SetOnePlayer();
    const int wins = RaceVictory();
    // No wins picks the first-race set, one win the second-race set, and any other count the
    // regular one. An empty special set also falls back to the regular one.
    const auto& set = wins == 0 ? _firstRaceSpawnPoints : wins == 1 ? _secondRaceSpawnPoints : _raceSpawnPoints;
    _spawnPoints = set.empty() ? _raceSpawnPoints : set;
    carId = PlayerPrefsHelper::GetInt("visualCarId", -99);
    trackId = PlayerPrefsHelper::GetInt("trackId", trackId);
    GetPlaces();
    // Needs trackId from the lines above. With no track stored it stays -99, the multiplier is 1
    // and traffic gets 0.5.
    if (auto* traffic = _trafficController.Get()) traffic->_defaultTrafficMaxSpeedMulti = GetBotCarSpeedMulti() * 0.5f;
    return;
  }
  _spawnPoints = _tutorialSpawnPoints;
  // The tutorial doesn't wait for the room's places. With these, slot 0 stands on point 1, which
  // leaves points 2 and 0 to CreateTutorialOpponents.
  places = {1, 0, 2, 3};
  // Set before the coroutine starts, since CreatePlayer clears it; setting it afterwards could
  // leave it true for good and block GetPlaces from starting another attempt.
  creatingPlayer_ = true;
  StartCoroutine(CreatePlayer());
  if (auto* traffic = _trafficController.Get()) traffic->_defaultTrafficMaxSpeedMulti = GetBotCarSpeedMulti() * 0.5f;
}

// Writes the clamped value back, so later readers find it within 1 to 10: a stored 0 becomes 1 and
// a stored 25 becomes 10.
void PlayersInstantiator::SetDifficultyLevel() {
  const float level = std::clamp(PlayerPrefsHelper::GetFloat("difficultyLevel", 1.0f), 1.0f, 10.0f);
  PlayerPrefsHelper::SetFloat("difficultyLevel", level);
  en::Log::Error("difficultyLevel = " + std::to_string(level));
}

// Returns an empty line-up when neither source has one; SetOnePlayer then counts no real player
// and CreateBots makes no bots.
services::MatchmakingStartData PlayersInstantiator::LineUp() const {
  if (lineUp) return lineUp();
  if (auto* game = core::GameController::Instance())
    if (auto data = game->MatchmakingUsersData()) return *data;
  return {};
}

// The game's data is copied as a whole or not at all: without a selected car the SpawnCar defaults
// stand, a "Car Hatch" with multipliers of 1.
SpawnCar PlayersInstantiator::SelectedCar() const {
  if (selectedCar) return selectedCar();
  SpawnCar car;
  if (auto* game = core::GameController::Instance())
    if (auto data = game->GetSelectedCarData()) {
      car.templateName = data->stringId;
      car.colorId = data->currentColorId;
      car.speed = data->physicsSpeed;
      car.accel = data->physicsAccel;
      car.handling = data->physicsHandling;
    }
  return car;
}

// Zero without attributes, which makes Start use the first-race spawn points.
int PlayersInstantiator::RaceVictory() const {
  if (raceVictory) return raceVictory();
  auto attrs = PlayerAttributes();
  return attrs ? attrs->raceVictory() : 0;
}

// Level 1 without attributes, so bots are drawn from the low-level lists.
int PlayersInstantiator::PlayerLevel() const {
  if (playerLevel) return playerLevel();
  auto attrs = PlayerAttributes();
  return attrs ? attrs->level() : 1;
}

// May return an empty name; CreateBots then draws from the behaviour lists instead.
std::string PlayersInstantiator::RandomGarageCar() const {
  if (randomCarName) return randomCarName();
  auto* game = core::GameController::Instance();
  return game ? game->GetRandomCarName() : std::string();
}

void PlayersInstantiator::SetOnePlayer() {
  const auto users = LineUp().users;
  // True for exactly one user who isn't a bot; an empty line-up gives false. The flag is passed to
  // InitCar and decides how CreateBots picks bot cars and their multipliers.
  _oneRealPlayer = std::count_if(users.begin(), users.end(), [](const auto& u) { return !u.isBot; }) == 1;
  en::Log::Info(std::string("One real player = ") + (_oneRealPlayer ? "True" : "False"));
}

void PlayersInstantiator::GetPlaces() {
  if (!client || !client->CurrentRoom()) return;
  const auto& props = client->CurrentRoom()->CustomProperties();
  // Starts from zeros, so a missing or wrongly typed property reads as place 0. PlacesWritten
  // takes zeros in both of the first two slots as "not written yet": {0, 0, 0, 0} waits, while {0,
  // 1, 2, 3} goes on.
  std::vector<int> read(4, 0);
  for (int i = 0; i < 4; ++i) {
    auto it = props.find("startPlace" + std::to_string(i));
    if (it != props.end())
      if (auto v = rt::ValueAs<std::int32_t>(it->second)) read[static_cast<std::size_t>(i)] = *v;
  }
  places = read;
  if (!PlacesWritten()) return;
  // One local car per race, however often the places change.
  if (localCarCreated || creatingPlayer_) return;
  creatingPlayer_ = true;
  StartCoroutine(CreatePlayer());
}

void PlayersInstantiator::OnRoomPropertiesUpdate(const rt::Properties& changed) {
  // Only startPlace0 triggers a reread, so whoever writes the places has to include it in the same
  // update as the others.
  if (changed.contains("startPlace0")) GetPlaces();
}

// Maps a slot to its place and the place to a point of the current set. Places {1, 0, 2, 3} put
// slot 0 on point 1 and slot 1 on point 0.
en::Transform* PlayersInstantiator::SpawnPointOf(std::size_t slot) const {
  if (slot >= places.size() || slot >= 4) return nullptr;
  const int place = places[slot];
  // A place outside the set, or taken by an earlier slot, falls back to the
  // slot's own index.
  bool duplicate = false;
  // Only earlier slots are compared, so the first slot to claim a place keeps it.
  for (std::size_t k = 0; k < slot; ++k)
    if (places[k] == place) duplicate = true;
  int use = place;
  if (place < 0 || place >= static_cast<int>(_spawnPoints.size()) || duplicate) {
    en::Log::Warning("[PlayersInstantiator] start place " + std::to_string(place) + " of slot " +
                     std::to_string(slot) + " refused");
    use = static_cast<int>(slot);
  }
  // The fallback index needs its own check: slot 3 in a set of three points has no place to stand.
  // Callers must also expect null from a point that no longer exists.
  if (use < 0 || use >= static_cast<int>(_spawnPoints.size())) return nullptr;
  return _spawnPoints[static_cast<std::size_t>(use)].Get();
}

// Goes through the whole subtree, not just the root, and overwrites tags the children had.
void PlayersInstantiator::SetTagRecursively(en::GameObject* obj, const std::string& tag) {
  if (!obj) return;
  obj->SetTag(tag);
  for (en::Transform* c : obj->GetTransform()->Children())
    if (c) SetTagRecursively(c->GetGameObject(), tag);
}

void PlayersInstantiator::SetLayerRecursively(en::GameObject* obj, int layer) {
  if (!obj) return;
  obj->SetLayer(layer);
  for (en::Transform* c : obj->GetTransform()->Children())
    if (c) SetLayerRecursively(c->GetGameObject(), layer);
}

namespace {
// The car's body is taken to be the first child of the created object. Null for a missing object
// or one without children, which SetCarColor accepts.
en::GameObject* FirstChild(en::GameObject* go) {
  en::Transform* t = go ? go->GetTransform() : nullptr;
  return t && t->ChildCount() > 0 ? t->GetChild(0)->GetGameObject() : nullptr;
}
}  // namespace

bool PlayersInstantiator::SetCarColor(en::GameObject* body, int colorInd) {
  if (!body) return false;
  const std::optional<services::CarColor> color = services::CarPaintStorageSO::GetColor(colorInd);
  if (!color) return false;
  // The palette gives a column offset in texture units; dividing by the strip's width turns it
  // into a fraction of the texture. The vertical offset stays 0.
  race::PaintCarBody(body, {static_cast<float>(color->CarMatOffset) / services::CarColor::kTextureStrip, 0.0f});
  return true;
}

// Polls until the places are written, then creates the local car once. The early returns before
// the car exists leave localCarCreated false, so a later places update can start another attempt.
en::Routine PlayersInstantiator::CreatePlayer() {
  while (!PlacesWritten()) co_await en::WaitForSecondsRealtime{0.1f};
  // Cleared before the checks, so an attempt that ends in one of them doesn't block the next.
  creatingPlayer_ = false;
  // Checked after the wait because the room may have been left, or the car made, in the meantime.
  if (localCarCreated || !client || !client->CurrentRoom() || _spawnPoints.empty()) co_return;
  const auto players = client->PlayerList();
  // The local player's position in the list is its grid slot; it stays 0 if no entry is marked
  // local.
  std::size_t index = 0;
  for (std::size_t i = 0; i < players.size(); ++i)
    if (players[i]->isLocal) index = i;
  SpawnCar car = tutorialRace ? tutorialUserCar : SelectedCar();
  // The debug values replace the driving multipliers but not the model or paint, and leave the
  // tutorial car alone.
  if (!tutorialRace && core::DebugMode::CarDebug) {
    car.speed = core::DebugMode::PhysSpeed;
    car.accel = core::DebugMode::PhysAccel;
    car.handling = core::DebugMode::PhysHandling;
  }
  en::Log::Error("User car specs: " + car.templateName + " " + std::to_string(car.colorId));
  en::Transform* spawn = SpawnPointOf(index);
  if (!spawn) co_return;
  const std::string name = playerName ? playerName() : std::string("Player");
  // Actor 1 is assumed without a local player; the number less one goes into the creation data, so
  // actor 1 sends 0.
  const int actor = client->LocalPlayer() ? client->LocalPlayer()->actorNumber : 1;
  en::GameObject* go = client->Instantiate(kCarFolder + car.templateName, spawn->Position(), en::Quaternion::identity(),
                                           {name, std::int32_t{actor - 1}, name});
  if (!go) co_return;
  // Set only once the object exists; from here on GetPlaces starts no second car.
  localCarCreated = true;
  auto* controller = go->GetComponent<race::CarController>();
  // Tag, layer and camera first: nothing after them may leave the car half set up.
  SetLayerRecursively(go, 8);
  SetTagRecursively(go, "LocalPlayer");
  if (setCameraCar) setCameraCar(go->GetTransform());
  if (auto* follow = _cameraFollow.Get()) follow->SetPosition(go->GetTransform()->Position() + en::Vector3{0, 20, -20});
  SetCarColor(FirstChild(go), car.colorId);
  if (controller) {
    // The last argument is false here and true for the bots of CreateBots.
    controller->InitCar(car.speed, car.accel, car.handling, _oneRealPlayer, race::BotBehaviourType::DEFAULT, false);
    controller->TrelkPlayerId = userId ? userId() : 0;
    // Called last, so the listener gets a car already tagged, painted and initialised.
    if (onCarCreated) onCarCreated(*controller);
  }
}

void PlayersInstantiator::StartCreateBots() {
  if (botsCreated) return;
  // Set before the coroutine runs and never reset here, so repeated calls do nothing even when
  // CreateBots returned without making a car.
  botsCreated = true;
  StartCoroutine(CreateBots());
}

// Line-up ids -3 to -1 choose the driving style; any other id drives as DEFAULT.
race::BotBehaviourType PlayersInstantiator::GetBotBehaviourByTrelkInd(int id) {
  switch (id) {
    case -3: return race::BotBehaviourType::LEADER;
    case -2: return race::BotBehaviourType::DEFAULT;
    case -1: return race::BotBehaviourType::BEHIND;
    default: return race::BotBehaviourType::DEFAULT;
  }
}

std::string PlayersInstantiator::GetCarByBotBehaviour(race::BotBehaviourType type) {
  // Levels 1 to 4 use the low lists, 5 to 9 the middle ones, 10 to 14 the normal ones and 15
  // upwards the high ones. The chosen tier is copied over LeaderCars, DefaultCars and BehindCars
  // on each call, so values put there by hand are lost.
  const int level = PlayerLevel();
  if (level < 5) {
    LeaderCars = LeaderCarsLowLevel, DefaultCars = DefaultCarsLowLevel, BehindCars = BehindCarsLowLevel;
  } else if (level < 10) {
    LeaderCars = LeaderCarsMidLevel, DefaultCars = DefaultCarsMidLevel, BehindCars = BehindCarsMidLevel;
  } else if (level < 15) {
    LeaderCars = LeaderCarsNormalLevel, DefaultCars = DefaultCarsNormalLevel, BehindCars = BehindCarsNormalLevel;
  } else {
    LeaderCars = LeaderCarsHighLevel, DefaultCars = DefaultCarsHighLevel, BehindCars = BehindCarsHighLevel;
  }
  const std::vector<std::string>* list = &DefaultCars;
  if (type == race::BotBehaviourType::BEHIND || type == race::BotBehaviourType::MUCH_BEHIND) list = &BehindCars;
  if (type == race::BotBehaviourType::LEADER || type == race::BotBehaviourType::FAILED_LEADER) list = &LeaderCars;
  // An empty list would leave no valid index to draw.
  if (list->empty()) return "Car Hatch";
  // The upper bound is exclusive. Repeated names raise a model's odds: the low leader list holds
  // two Coupes and three Sedans, so a Sedan comes up three times in five.
  return (*list)[static_cast<std::size_t>(en::Random::Range(0, static_cast<int>(list->size())))];
}

// Returns 1 when there is no track, no table or no row, so callers can multiply without a check.
float PlayersInstantiator::GetBotCarSpeedMulti() const {
  if (trackId == -99) return 1.0f;
  if (botsSpeedMaxOf) return botsSpeedMaxOf(trackId).value_or(1.0f);
  const auto& tables = server_api::TrelkApi::Tables();
  if (!tables) return 1.0f;
  auto row = tables->Tracks.Get(trackId);
  return row ? row->botsSpeedMax : 1.0f;
}

en::Routine PlayersInstantiator::CreateBots() {
  while (!PlacesWritten()) co_await en::WaitForSecondsRealtime{0.1f};
  if (!client || !client->CurrentRoom()) co_return;
  if (tutorialRace) {
    CreateTutorialOpponents();
    co_return;
  }
  const std::size_t members = client->PlayerList().size();
  // Four members fill the grid and leave no slot for a bot.
  if (members > 3) co_return;
  // Colours run from 1 to 22, as the upper bound is exclusive.
  int colour = en::Random::Range(1, 23);
  const SpawnCar base = SelectedCar();
  std::size_t c = 0;
  for (const auto& user : LineUp().users) {
    if (!user.isBot) continue;
    // Bots take the slots behind the members: with one member, slots 1, 2 and 3. The counter rises
    // even if the bot can't be placed, so the bots after it keep their slots.
    const std::size_t slot = members + c++;
    en::Transform* spawn = SpawnPointOf(slot);
    if (!spawn) {
      en::Log::Warning("[PlayersInstantiator] no start place for bot slot " + std::to_string(slot));
      continue;
    }
    const race::BotBehaviourType behaviour = GetBotBehaviourByTrelkInd(user.id);
    const std::string name = "Bot " + std::to_string(user.id);
    // Against a single real player the car fits the bot's behaviour; among several it comes from
    // the garage, with the behaviour lists as the fallback for an empty name.
    std::string templateName = _oneRealPlayer ? GetCarByBotBehaviour(behaviour) : RandomGarageCar();
    if (templateName.empty()) templateName = GetCarByBotBehaviour(behaviour);
    // The number in the creation data counts down from 3 in bot order: 3, 2, 1.
    en::GameObject* go = client->InstantiateRoomObject(kCarFolder + templateName, spawn->Position(),
                                                       en::Quaternion::identity(),
                                                       {name, std::int32_t{3 - static_cast<int>(c - 1)}, name});
    if (!go) continue;
    SetTagRecursively(go, "Bot");
    auto* controller = go->GetComponent<race::CarController>();
    if (!controller) continue;
    controller->TrelkPlayerId = user.id;
    float speed = base.speed, accel = base.accel, handling = base.handling;
    // With one real player the bots keep that player's own multipliers. Otherwise each value is
    // drawn separately within 20 percent either way, so a speed of 1.0 becomes 0.8 to 1.2.
    if (!_oneRealPlayer) {
      speed *= en::Random::Range(0.8f, 1.2f);
      accel *= en::Random::Range(0.8f, 1.2f);
      handling *= en::Random::Range(0.8f, 1.2f);
    }
    en::Log::Error("Bot car specs: " + std::to_string(user.id) + " " + templateName + " " + std::to_string(colour));
    controller->InitCar(speed, accel, handling, _oneRealPlayer, behaviour, true);
    if (!SetCarColor(FirstChild(go), colour)) en::Log::Error("Color = " + std::to_string(colour));
    if (onCarCreated) onCarCreated(*controller);
    // Steps of 3 to 5 wrap round within 1 to 22: 21 plus 4 gives 25, which becomes 3. The first
    // three bots are at most 10 steps apart and so never share a colour.
    colour += en::Random::Range(3, 6);
    if (colour >= 23) colour -= 22;
  }
}

// Reads _tutorialSpawnPoints directly instead of going through SpawnPointOf; the client was
// already checked by CreateBots.
void PlayersInstantiator::CreateTutorialOpponents() {
  // Opponent 1 stands on point 2 and opponent 2 on point 0; point 1 is the player's.
  const int spawnOf[] = {2, 0};
  // Stops at two opponents, or earlier if opponentsCars is shorter. Their ids are -1 and -2, and
  // their creation data carries 3 and 2.
  for (int i = 1; i <= 2 && i <= static_cast<int>(opponentsCars.size()); ++i) {
    const int point = spawnOf[i - 1];
    if (point >= static_cast<int>(_tutorialSpawnPoints.size())) continue;
    en::Transform* spawn = _tutorialSpawnPoints[static_cast<std::size_t>(point)].Get();
    if (!spawn) continue;
    const SpawnCar& car = opponentsCars[static_cast<std::size_t>(i - 1)];
    en::GameObject* go = client->InstantiateRoomObject(kCarFolder + car.templateName, spawn->Position(),
                                                       en::Quaternion::identity(),
                                                       {"Bot" + std::to_string(i), std::int32_t{4 - i}});
    if (!go) continue;
    SetTagRecursively(go, "Bot");
    auto* controller = go->GetComponent<race::CarController>();
    if (!controller) continue;
    controller->TrelkPlayerId = -i;
    if (i == 2) controller->InitCar(0.7f, 0.5f, 1.0f, true, race::BotBehaviourType::DEFAULT, false);
    SetCarColor(FirstChild(go), car.colorId);
    if (onCarCreated) onCarCreated(*controller);
  }
}

}  // namespace multiplayer
