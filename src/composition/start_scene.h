#pragma once

#include <memory>

#include "platform/engine/scene_manager.h"

namespace composition {

class SubContainerSO;

// The start scene: name "Start", build index 0.
inline constexpr const char* kStartSceneName = "Start";
inline constexpr int kStartSceneIndex = 0;

// The game's registration asset, loaded (and enabled) on first use.
std::shared_ptr<SubContainerSO> GameSubContainer();

// Puts the composition root, with the game's registration asset, into the
// scene being built.
void BuildStartScene(const platform::engine::Scene& scene);

// Registers "Start" (build index 0) with BuildStartScene.
void RegisterStartScene();

}  // namespace composition
