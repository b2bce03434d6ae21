/*
 * Registers the start scene with a builder that creates one object carrying the CompositionRoot
 * component and hands it the game's sub-container asset. The asset is built on the first request
 * and then found again through the engine's resources.
 */
#include "core/composition/start_scene.h"

#include <vector>

#include "core/composition/composition_root.h"
#include "core/composition/sub_container.h"
#include "platform/engine/game_object.h"
#include "platform/engine/resources.h"

namespace core::composition {

namespace engine = platform::engine;

namespace {
constexpr const char* kAssetPath = "SubContainer";
}

std::shared_ptr<SubContainerSO> GameSubContainer() {
  // One asset per engine, kept by its resources; reloading "Start" reuses it.
  if (auto* loaded = engine::Resources::Load<std::shared_ptr<SubContainerSO>>(kAssetPath)) return *loaded;
  auto asset = std::static_pointer_cast<SubContainerSO>(SubContainerSO::Load<SubContainer>());
  // Stored as a shared pointer inside a shared pointer, matching the type the Load call above asks
  // for.
  engine::Resources::Register(kAssetPath, std::make_shared<std::shared_ptr<SubContainerSO>>(asset));
  return asset;
}

void BuildStartScene(const engine::Scene&) {
  std::vector<std::shared_ptr<SubContainerSO>> assets{GameSubContainer()};
  engine::GameObject::Create("CompositionRoot")->AddComponent<CompositionRoot>(std::move(assets));
}

void RegisterStartScene() { engine::SceneManager::RegisterScene(kStartSceneName, kStartSceneIndex, &BuildStartScene); }

}  // namespace core::composition
