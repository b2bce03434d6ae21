#pragma once

#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/subscriptions.h"

namespace platform::ui {
class Label;
}
namespace server_client {
class TrelkObject;
}

namespace race {

class CarController;
class PlayerPositionInRace;

// The marker over a car: its place number over the local car, a crown over
// whichever car leads. Reads the standings twice a second until its car
// finishes; the game server's final place replaces it when it arrives.
class CarPlaceView final : public platform::engine::Component {
 public:
  platform::engine::WeakRef<platform::ui::Label> _place;
  platform::engine::WeakRef<PlayerPositionInRace> _playerPositionInRace;
  platform::engine::WeakRef<platform::engine::GameObject> _crown;
  platform::engine::WeakRef<CarController> _carController;
  platform::engine::RoutineHandle _placeSetterRoutine;
  bool _disabled = false;

  void Init();
  void UpdatePlace(bool forceUpdate, int forcePlace);
  void Disable();
  void Enable();
  void HideCrown();

  void OnPlayerIsFinished(const std::string& name);
  void OnTrelkPlayerFinished(const std::shared_ptr<server_client::TrelkObject>& data);

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  platform::engine::Routine PlaceLoop();
  PlayerPositionInRace* Standings();
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace race
