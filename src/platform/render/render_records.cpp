// The render records' own hooks: each keeps itself in the engine's registry
// while it is enabled.

#include <cmath>

#include "platform/engine/engine_local.h"
#include "platform/engine/transform.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_registry.h"

namespace platform::render {

// The static is built on the first call, so no hook can reach it before it exists. The enable and
// disable hooks, Main and Sun all go through here.
RenderRegistry& RenderRegistry::Current() {
  static engine::EngineLocal<RenderRegistry> registry;
  return *registry;
}

Camera* Camera::Main() {
  Camera* best = nullptr;
  // The highest depth wins, and on a tie the camera earlier in the list stays, since the
  // comparison is strict. With no enabled camera the result is nullptr.
  for (Camera* c : RenderRegistry::Current().cameras)
    if (!best || c->depth > best->depth) best = c;
  return best;
}

Mat4 Camera::ViewProjection(float aspect) const {
  const engine::Transform* t = GetTransform();
  return PerspectiveMatrix(fieldOfView, aspect, nearClipPlane, farClipPlane) * ViewMatrix(t->Position(), t->Rotation());
}

// Maps x and y from -1..1 to 0..1, so a point straight ahead gives 0.5, 0.5. Values outside that
// range are off the view, and a z of zero or less means the point is not in front of the camera,
// where x and y must not be trusted.
engine::Vector3 Camera::WorldToViewportPoint(const engine::Vector3& world, float aspect) const {
  float w = 0.0f;
  const engine::Vector3 ndc = ViewProjection(aspect).TransformPoint(world, &w);
  // The projection's w is the depth along the view.
  return {ndc.x * 0.5f + 0.5f, ndc.y * 0.5f + 0.5f, w};
}

void Camera::OnEnable() { RenderRegistry::Add(RenderRegistry::Current().cameras, this); }
void Camera::OnDisable() { RenderRegistry::Remove(RenderRegistry::Current().cameras, this); }

// Copies the settings field by field, so a new field has to be added here or clones silently get
// its default. The clone is not registered here; that is left to its own OnEnable.
std::unique_ptr<engine::Component> Camera::Clone() const {
  auto c = std::make_unique<Camera>();
  c->backgroundColor = backgroundColor;
  c->fieldOfView = fieldOfView;
  c->nearClipPlane = nearClipPlane;
  c->farClipPlane = farClipPlane;
  c->depth = depth;
  return c;
}

Light* Light::Sun() {
  const auto& lights = RenderRegistry::Current().lights;
  // Takes the head of the list without comparing intensity or any other setting.
  return lights.empty() ? nullptr : lights.front();
}

void Light::OnEnable() { RenderRegistry::Add(RenderRegistry::Current().lights, this); }
void Light::OnDisable() { RenderRegistry::Remove(RenderRegistry::Current().lights, this); }

std::unique_ptr<engine::Component> Light::Clone() const {
  auto c = std::make_unique<Light>();
  c->color = color;
  c->intensity = intensity;
  c->shadowStrength = shadowStrength;
  return c;
}

engine::Color MeshRenderer::PaintColor() const {
  const engine::Texture* t = mainTexture.get();
  // Without a usable texture the plain colour stands. The size check also protects the remainder
  // by the width below.
  if (!t || t->Width() <= 0 || t->Height() <= 0) return color;
  // The painted parts sit at the middle of the texture's first texel.
  const float u = mainTextureOffset.x - std::floor(mainTextureOffset.x);
  // Taking off the floor wraps the offset into one repeat, so -0.25 becomes 0.75. At width 4 an
  // offset of 0.25 picks column 1, while 0.9 rounds up to 4 and the remainder brings it back to
  // column 0.
  const int x = static_cast<int>(std::floor(u * static_cast<float>(t->Width()) + 0.5f)) % t->Width();
  const std::uint32_t p = t->GetPixel(x, 0);
  // Red sits in the top byte, then green and blue. The lowest byte is ignored and the texel counts
  // as opaque, so a texture cannot fade the mesh.
  const engine::Color texel(static_cast<float>(p >> 24) / 255.0f, static_cast<float>((p >> 16) & 0xff) / 255.0f,
                            static_cast<float>((p >> 8) & 0xff) / 255.0f, 1.0f);
  return texel * color;
}

void MeshRenderer::OnEnable() { RenderRegistry::Add(RenderRegistry::Current().meshes, this); }
void MeshRenderer::OnDisable() { RenderRegistry::Remove(RenderRegistry::Current().meshes, this); }

// registryIndex_ is deliberately not among the copied fields: it belongs to the original's place
// in the registry, and the clone starts at -1.
std::unique_ptr<engine::Component> MeshRenderer::Clone() const {
  auto c = std::make_unique<MeshRenderer>();
  c->shape = shape;
  c->size = size;
  c->center = center;
  c->color = color;
  c->mainTexture = mainTexture;
  c->mainTextureOffset = mainTextureOffset;
  c->spin = spin;
  return c;
}

}  // namespace platform::render
