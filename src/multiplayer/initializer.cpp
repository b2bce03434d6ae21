/*
 * Applies the name and player index from the network creation data to the new object; a value that
 * is absent leaves the object as it was.
 */
#include "multiplayer/initializer.h"

#include "platform/engine/game_object.h"
#include "race/car_controller.h"

namespace multiplayer {

namespace rt = platform::realtime;

void Initializer::OnNetworkInstantiate(const rt::MessageInfo& info) {
  if (!info.view) return;
  const rt::ValueArray& data = info.view->InstantiationData();
  if (auto name = rt::NthOf<std::string>(data, 0)) GetGameObject()->SetName(*name);
  if (auto index = rt::NthOf<std::int32_t>(data, 0))
    if (auto* car = GetComponent<race::CarController>()) car->PlayerIndex = *index;
}

}  // namespace multiplayer
