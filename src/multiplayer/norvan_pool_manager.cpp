/*
 * Overrides a pool's two operations by throwing at once with the arguments ignored, so a caller
 * gets an exception and never a null object.
 */
#include "multiplayer/norvan_pool_manager.h"

namespace multiplayer {

platform::engine::GameObject* NorvanPoolManager::Instantiate(const std::string&, const platform::engine::Vector3&,
                                                             const platform::engine::Quaternion&) {
  throw NotImplementedError("NorvanPoolManager.Instantiate is not implemented");
}

void NorvanPoolManager::Destroy(platform::engine::GameObject*) {
  throw NotImplementedError("NorvanPoolManager.Destroy is not implemented");
}

}  // namespace multiplayer
