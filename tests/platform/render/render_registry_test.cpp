/*
 * Checks that the render registry, the main camera choice and the paint colour follow changes made
 * through the engine's objects. Each test starts an engine driver, builds a few objects, changes
 * them by switching, deactivating or destroying, and then reads the result back from the registry
 * or the component. Registry sizes are compared exactly, which works only because the driver is
 * made anew for each test or table case and no earlier meshes are left over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_registry.h"
#include "support/engine_driver.h"

namespace {

using platform::engine::GameObject;
using platform::engine::Object;
using platform::render::MeshRenderer;
using platform::render::RenderRegistry;

// Compares addresses only and does not read through m.
bool Listed(const MeshRenderer* m) {
  const auto& list = RenderRegistry::Current().meshes;
  return std::find(list.begin(), list.end(), m) != list.end();
}

// The registry is what the renderer draws: it must follow every way a mesh
// is switched on and off, and never keep a gone one.
TEST(RenderRegistry, HoldsExactlyTheMeshesThatAreOnAndAlive) {
  struct Case {
    std::string what;
    // Every change gets the parent, the child and the mesh, so one signature serves switches made
    // at any of the three levels.
    std::function<void(GameObject* parent, GameObject* child, MeshRenderer* mesh)> change;
    bool listed;
  };
  const std::vector<Case> cases = {
      {"as made", [](GameObject*, GameObject*, MeshRenderer*) {}, true},
      {"renderer switched off", [](GameObject*, GameObject*, MeshRenderer* m) { m->SetEnabled(false); }, false},
      {"off and on again",
       [](GameObject*, GameObject*, MeshRenderer* m) {
         m->SetEnabled(false);
         m->SetEnabled(true);
       },
       true},
      {"parent deactivated", [](GameObject* p, GameObject*, MeshRenderer*) { p->SetActive(false); }, false},
      {"object deactivated then reactivated",
       [](GameObject*, GameObject* c, MeshRenderer*) {
         c->SetActive(false);
         c->SetActive(true);
       },
       true},
      {"renderer off under an inactive parent that comes back",
       [](GameObject* p, GameObject*, MeshRenderer* m) {
         // The renderer goes off while its object is already inactive. When the parent comes back,
         // the renderer's own switch must still keep it out.
         p->SetActive(false);
         m->SetEnabled(false);
         p->SetActive(true);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::EngineDriver driver;
    GameObject* parent = GameObject::Create("Block");
    GameObject* child = GameObject::Create("Road", parent->GetTransform());
    auto* mesh = child->AddComponent<MeshRenderer>();
    // Others around it, so a swap-remove that loses its place shows.
    for (int i = 0; i < 3; ++i) GameObject::Create("Other" + std::to_string(i))->AddComponent<MeshRenderer>();
    c.change(parent, child, mesh);
    EXPECT_EQ(Listed(mesh), c.listed);
    // The three others plus the mesh under test make 4 when it is listed and 3 when it is not.
    EXPECT_EQ(RenderRegistry::Current().meshes.size(), c.listed ? 4u : 3u);
  }
}

TEST(RenderRegistry, ADestroyedObjectLeavesNoMeshBehind) {
  test_support::EngineDriver driver;
  GameObject* car = GameObject::Create("Car");
  // The meshes sit on children and the car itself has none, so destroying it has to reach down the
  // hierarchy.
  GameObject::Create("Body", car->GetTransform())->AddComponent<MeshRenderer>();
  GameObject::Create("Wheel", car->GetTransform())->AddComponent<MeshRenderer>();
  auto* kept = GameObject::Create("Road")->AddComponent<MeshRenderer>();
  Object::Destroy(car);
  // The destruction gets a whole frame to take effect before the registry is read.
  driver.Frame();
  ASSERT_EQ(RenderRegistry::Current().meshes.size(), 1u);
  EXPECT_EQ(RenderRegistry::Current().meshes.front(), kept);
}

TEST(RenderRegistry, TheMainCameraIsTheEnabledOneOfTheHighestDepth) {
  test_support::EngineDriver driver;
  EXPECT_EQ(platform::render::Camera::Main(), nullptr);
  auto* low = GameObject::Create("Low")->AddComponent<platform::render::Camera>();
  auto* high = GameObject::Create("High")->AddComponent<platform::render::Camera>();
  // Set after both cameras exist, so Main has to compare depths as they are when it is asked, not
  // as they were when a camera was added.
  high->depth = 1.0f;
  EXPECT_EQ(platform::render::Camera::Main(), high);
  high->SetEnabled(false);
  EXPECT_EQ(platform::render::Camera::Main(), low);
  EXPECT_EQ(platform::render::Light::Sun(), nullptr);
}

// A painted part takes the texel its offset points at, through the same
// column sums the game's paint uses (offset = column / strip width).
TEST(MeshRenderer, PaintColourIsTheTexelAtTheOffsetTimesTheColour) {
  test_support::EngineDriver driver;
  std::vector<std::uint8_t> rgba;
  // Red names the column: texel x holds x * 8, from 0 up to 31 * 8 = 248, which still fits a byte.
  for (int x = 0; x < 32; ++x) rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x * 8), 0, 255, 255});
  auto* mesh = GameObject::Create("Body")->AddComponent<MeshRenderer>();
  EXPECT_EQ(mesh->PaintColor(), mesh->color) << "no texture: the colour alone";
  mesh->mainTexture = std::make_shared<platform::engine::Texture>(32, 1, rgba);
  for (int column : {0, 1, 6, 31}) {
    SCOPED_TRACE(column);
    // Dividing by 32.2 instead of 32 lands a little short of the column: 6 / 32.2 * 32 = 5.96.
    // Cutting that down would pick texel 5, while the expected red of 48 needs the nearest one, 6.
    mesh->mainTextureOffset = {static_cast<float>(column) / 32.2f, 0.0f};
    EXPECT_NEAR(mesh->PaintColor().r, static_cast<float>(column * 8) / 255.0f, 1e-4);
  }
  mesh->color = {0.5f, 1, 1, 1};
  // 1.1875 wraps to 0.1875, and 0.1875 * 32 = 6, so the texel's red is 48. Half of it is left
  // after the tint, 24 / 255.
  mesh->mainTextureOffset = {1.0f + 6.0f / 32.0f, 0.0f};
  EXPECT_NEAR(mesh->PaintColor().r, 0.5f * 48.0f / 255.0f, 1e-4) << "the offset wraps and the colour tints";
}

}  // namespace
