/*
 * Keeps a car's place marker current: a crown for first place, or a number when the local player
 * is lower. A coroutine polls the standings every half second, and a player-finished event runs
 * the same refresh in between. Once the car has finished, those refreshes leave the marker alone,
 * and only a pushed race result carrying the car's id can still change it.
 */
#include "race/car_place_view.h"

#include <string>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/engine/log.h"
#include "platform/ui/label.h"
#include "race/car_controller.h"
#include "race/player_position_in_race.h"
#include "race/race_context.h"
#include "race/race_result.h"
#include "server_client/trelk_object.h"

namespace race {

using core::EventController;
using core::EventMessage;

namespace {

void Show(platform::engine::GameObject* go, bool on) {
  if (go) go->SetActive(on);
}

}  // namespace

// Looked up again whenever the cached reference is empty, so it stays null until the car has its
// race context.
PlayerPositionInRace* CarPlaceView::Standings() {
  if (!_playerPositionInRace)
    if (auto* car = GetComponent<CarController>())
      if (RaceContext* scene = car->context.Get()) _playerPositionInRace = scene->standings;
  return _playerPositionInRace.Get();
}

void CarPlaceView::Start() {
  // The car starts its marker with itself.
  if (!_placeSetterRoutine) Init();
}

void CarPlaceView::OnEnable() {
  subscriptions_ += EventController::Listen<&CarPlaceView::OnPlayerIsFinished>(EventMessage::PlayerIsFinished, this);
  subscriptions_ += EventController::Listen<&CarPlaceView::OnTrelkPlayerFinished>(EventMessage::OnGameFinish, this);
}

void CarPlaceView::OnDisable() { subscriptions_.Clear(); }

void CarPlaceView::Init() {
  _carController = GetComponent<CarController>();
  if (auto* label = _place.Get()) Show(label->GetGameObject(), false);
  if (_disabled) return;
  // Stopping the earlier loop first means repeated calls leave one loop polling.
  _placeSetterRoutine.Stop();
  _placeSetterRoutine = StartCoroutine(PlaceLoop());
}

platform::engine::Routine CarPlaceView::PlaceLoop() {
  while (true) {
    UpdatePlace(false, 0);
    co_await platform::engine::WaitForSecondsRealtime{0.5f};
  }
}

// A forced call passes the finished check, but still does nothing while disabled or without sorted
// positions.
void CarPlaceView::UpdatePlace(bool forceUpdate, int forcePlace) {
  if (_disabled) return;
  CarController* car = _carController.Get();
  if (car && car->CarHasFinished() && !forceUpdate) return;
  PlayerPositionInRace* standings = Standings();
  if (!standings || !standings->SortedPositions) return;
  int place = standings->PlaceOf(GetGameObject()->Name());
  if (forceUpdate) place = forcePlace;
  platform::engine::GameObject* number = _place ? _place->GetGameObject() : nullptr;
  // In third, the local player's car shows 3 and no crown; in first, the crown replaces the
  // number. Other cars, bots included, never show a number.
  if (CompareTag("LocalPlayer") && !CompareTag("Bot")) {
    if (place == 1) {
      Show(number, false);
      Show(_crown.Get(), true);
    } else {
      Show(_crown.Get(), false);
      if (auto* label = _place.Get()) label->SetText(std::to_string(place));
      Show(number, true);
    }
    return;
  }
  Show(number, false);
  Show(_crown.Get(), place == 1);
}

void CarPlaceView::Disable() {
  if (auto* label = _place.Get()) Show(label->GetGameObject(), false);
  HideCrown();
  // The loop keeps running, but this flag makes each UpdatePlace return early, so the marker stays
  // hidden until Enable.
  _disabled = true;
}

void CarPlaceView::Enable() {
  _disabled = false;
  UpdatePlace(false, 0);
}

void CarPlaceView::HideCrown() { Show(_crown.Get(), false); }

void CarPlaceView::OnPlayerIsFinished(const std::string&) { UpdatePlace(false, 0); }

void CarPlaceView::OnTrelkPlayerFinished(const std::shared_ptr<server_client::TrelkObject>& data) {
  if (!data) return;
  std::optional<RaceResult> result = RaceResult::FromPush(*data);
  if (!result) return;
  const int carId = _carController ? _carController->TrelkPlayerId : 0;
  platform::engine::Log::Info("OnTrelkPlayerFinished finished id = " + std::to_string(result->id) +
                              ", car id = " + std::to_string(carId) + ", place = " + std::to_string(result->place));
  // A pushed place of 2 is shown as 2, whatever the standings say.
  if (result->id == carId) UpdatePlace(true, result->place);
}

}  // namespace race
