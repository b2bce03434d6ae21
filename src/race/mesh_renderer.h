#pragma once

#include <memory>
#include <string>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/vector2.h"
#include "platform/engine/vector3.h"

namespace race {

// A drawn mesh as far as the race cares: it can be switched off and it has a
// size. The headless engine draws nothing, so the size is authored with the
// content rather than measured from a mesh.
class MeshRenderer final : public platform::engine::Component {
 public:
  // Local bounds size of the mesh.
  platform::engine::Vector3 size = platform::engine::Vector3::one();
  // Its material's colour (the hit blink fades it).
  platform::engine::Color color = platform::engine::Color::white();
  // Its material's main texture offset (a car's paint is a column of its body strip).
  platform::engine::Vector2 mainTextureOffset;

  // World bounds size (upright meshes: local size times the lossy scale).
  platform::engine::Vector3 WorldBoundsSize() const {
    return platform::engine::Vector3::Scale(size, GetTransform()->LossyScale());
  }

 protected:
  std::unique_ptr<platform::engine::Component> Clone() const override {
    auto c = std::make_unique<MeshRenderer>();
    c->size = size;
    c->color = color;
    c->mainTextureOffset = mainTextureOffset;
    return c;
  }
};

// Paints a car body: its renderer's texture offset, and a pair of door
// children (child 0 and 1, or 2 and 3, when the first's name holds "door")
// with it.
inline void PaintCarBody(platform::engine::GameObject* body, platform::engine::Vector2 offset) {
  if (!body) return;
  auto paint = [&offset](platform::engine::GameObject* go) {
    if (auto* renderer = go->GetComponent<MeshRenderer>()) renderer->mainTextureOffset = offset;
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
