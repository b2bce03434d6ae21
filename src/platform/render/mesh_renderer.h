#pragma once

#include <cstdint>
#include <memory>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/texture.h"
#include "platform/engine/transform.h"
#include "platform/engine/vector2.h"
#include "platform/engine/vector3.h"

namespace platform::render {

// The shapes the renderer can draw. Every one is generated in code and fills
// the renderer's local bounds (size, about center).
enum class MeshShape : std::uint8_t {
  Box,
  // Upright: its axis along y.
  Cylinder,
  // A flat round face towards z (a coin, a wheel seen from the side).
  Disc,
  // A pointed cone along y, with a square foot.
  Cone,
  // A low-poly car facing +z: painted body and roof, dark windows, wheels, lights.
  Car,
  // A flat pad with arrows pointing to +z.
  Arrows,
  // A flat black and white chequered strip (the finish line).
  Chequer,
  // A downward arrow head (a marker hovering over a car).
  Marker,
};

// A drawn mesh: its shape, size and colour. Switching it off (SetEnabled) or
// its object hides it; the renderer draws every enabled one of the scene.
class MeshRenderer : public engine::Component {
 public:
  MeshShape shape = MeshShape::Box;
  // Local bounds size of the mesh.
  engine::Vector3 size = engine::Vector3::one();
  // Local centre of the bounds.
  engine::Vector3 center;
  // Its material's colour; alpha below one half hides it (the hit blink
  // fades it).
  engine::Color color = engine::Color::white();
  // Its material's main texture: the painted parts take the colour of the
  // texel at the main texture offset (a car's paint is a column of its strip).
  engine::TexturePtr mainTexture;
  engine::Vector2 mainTextureOffset;
  // Degrees a second it turns about its up axis as drawn (a coin's spin),
  // on the engine's scaled clock; the object itself does not turn.
  float spin = 0.0f;

  // World bounds size (upright meshes: local size times the lossy scale).
  engine::Vector3 WorldBoundsSize() const {
    return engine::Vector3::Scale(size, GetTransform()->LossyScale());
  }
  // The colour the painted parts are drawn in: the colour times the texel.
  engine::Color PaintColor() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  std::unique_ptr<engine::Component> Clone() const override;

 private:
  friend struct RenderRegistry;
  int registryIndex_ = -1;
};

}  // namespace platform::render
