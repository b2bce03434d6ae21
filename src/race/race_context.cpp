/*
 * Creates a game object, attaches a RaceContext and returns the component.
 */
#include "race/race_context.h"

#include "platform/engine/game_object.h"

namespace race {

RaceContext* RaceContext::Create() {
  return platform::engine::GameObject::Create("RaceContext")->AddComponent<RaceContext>();
}

}  // namespace race
