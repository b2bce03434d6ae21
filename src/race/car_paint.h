#pragma once

#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/vector2.h"
#include "platform/render/mesh_renderer.h"

namespace race {

// Paints a car body: its renderer's texture offset, and a pair of door
// children (child 0 and 1, or 2 and 3, when the first's name holds "door")
// with it.
inline void PaintCarBody(platform::engine::GameObject* body, platform::engine::Vector2 offset) {
  if (!body) return;
  auto paint = [&offset](platform::engine::GameObject* go) {
    if (auto* renderer = go->GetComponent<platform::render::MeshRenderer>()) renderer->mainTextureOffset = offset;
  };
  paint(body);
  platform::engine::Transform* t = body->GetTransform();
  for (int first : {0, 2})
    if (t->ChildCount() > first + 1 && t->GetChild(first)->GetGameObject()->Name().find("door") != std::string::npos) {
      paint(t->GetChild(first)->GetGameObject());
      paint(t->GetChild(first + 1)->GetGameObject());
    }
}

}  // namespace race
