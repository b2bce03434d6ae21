/*
 * Builds the race track in code and stores the builders under resource paths. Small helpers create
 * child objects, colliders, meshes and lanes under a parent, and the block builders call them with
 * block coordinates, where x and z lie along the ground and y is up. Gameplay parts (connectors,
 * triggers, spawn points, lanes) and road visuals are separate builders for the corner, the
 * straights and the starting block, while the finish blocks carry both. RegisterRaceContent has to
 * run before anything is loaded by these paths; BuildTrackScene then creates the starting and
 * finish blocks and hands them to the generator.
 */
#include "race/content/race_content.h"
#include "race/content/traffic_content.h"

#include <cmath>
#include <string>

#include "platform/engine/resources.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/mesh_renderer.h"
#include "platform/ui/animator.h"
#include "race/acceleration.h"
#include "race/block_controller.h"
#include "race/content/car_content.h"
#include "race/disable_area.h"
#include "race/finish_fireworks.h"
#include "race/finish_line.h"
#include "race/coin_controller.h"
#include "race/coins_generator.h"
#include "race/level_generator.h"
#include "race/next_block_handler.h"
#include "race/obstacle_generator.h"
#include "race/pool_manager.h"
#include "race/race_context.h"
#include "race/track_block_disabler.h"
#include "race/track_options.h"
#include "race/track_visual_controller.h"

namespace race::content {

namespace {

using platform::engine::Color;
using platform::engine::GameObject;
using platform::engine::Quaternion;
using platform::engine::Resources;
using platform::engine::Transform;
using platform::engine::Vector2;
using platform::engine::Vector3;
using platform::engine::WeakRef;
using platform::render::MeshRenderer;
using platform::render::MeshShape;

// The colours of the road and its furniture, as the race camera sees them.
constexpr Color kTarmac{0.26f, 0.28f, 0.32f};
constexpr Color kShoulder{0.60f, 0.62f, 0.65f};
constexpr Color kPaint{0.95f, 0.95f, 0.92f};
constexpr Color kBarrierRed{0.86f, 0.18f, 0.14f};
constexpr Color kConeOrange{1.0f, 0.45f, 0.08f};
constexpr Color kBlockerYellow{0.96f, 0.74f, 0.10f};
constexpr Color kCrateBrown{0.62f, 0.43f, 0.22f};
constexpr Color kCoinGold{1.0f, 0.80f, 0.16f};
constexpr Color kBoostCyan{0.10f, 0.82f, 1.0f};

// The road surface. Slabs 0.5 thick are centred 0.25 below this height, so their top faces lie
// exactly on it.
constexpr float kY = kRoadHeight;
// Trigger boxes stand 2 m above the road so their 5 m height covers a car.
constexpr float kBoxY = kRoadHeight + 2.0f;

// The position and yaw are relative to the parent, so they equal block coordinates only while the
// parent stands unturned at the block's origin. Under a moved or turned parent use ChildAt.
GameObject* Child(GameObject& parent, std::string name, Vector3 local, float yaw = 0.0f) {
  GameObject* go = GameObject::Create(std::move(name), parent.GetTransform());
  go->GetTransform()->SetLocalPosition(local);
  go->GetTransform()->SetLocalRotation(Quaternion::Euler(0.0f, yaw, 0.0f));
  return go;
}

// A child placed by block coordinates, under a parent that itself stands at
// (parentPos, parentYaw) in the block.
GameObject* ChildAt(GameObject& parent, std::string name, Vector3 parentPos, float parentYaw, Vector3 blockPos,
                    float blockYaw) {
  // Undoes the parent's turn so that the child ends up at blockPos. For a parent at (0, kY, -26)
  // turned 90 and a point at x -5, the offset (-5, 0, 0) becomes (0, 0, -5) in the parent's space.
  const Quaternion inv = Quaternion::Inverse(Quaternion::Euler(0.0f, parentYaw, 0.0f));
  // The added 360 keeps the dividend positive, because fmod keeps its sign: block yaw 0 under a
  // parent at 90 gives 270, not -90.
  float yaw = std::fmod(blockYaw - parentYaw + 360.0f, 360.0f);
  return Child(parent, std::move(name), inv * (blockPos - parentPos), yaw);
}

using platform::physics::BoxCollider;

// Each call adds a further collider, so one object can carry several boxes; Handler relies on
// this. The centre is in the object's own space.
BoxCollider* AddBox(GameObject& go, Vector3 size, bool trigger, Vector3 centre = Vector3::zero()) {
  auto* box = go.AddComponent<BoxCollider>();
  box->SetSize(size);
  box->SetCenter(centre);
  box->SetIsTrigger(trigger);
  return box;
}

// A trigger box of its own object.
GameObject* Box(GameObject& parent, std::string name, Vector3 centre, Vector3 size, float yaw = 0.0f) {
  GameObject* go = Child(parent, std::move(name), centre, yaw);
  AddBox(*go, size, true);
  return go;
}

// A loose roadside prop: a solid box on a body that rests until knocked.
GameObject* Prop(GameObject& parent, std::string name, Vector3 centre, Vector3 size, float yaw = 0.0f) {
  GameObject* go = Child(parent, std::move(name), centre, yaw);
  go->SetTag("Dynamic");
  AddBox(*go, size, false);
  // Without gravity the prop stays at the height it was placed at instead of dropping when the
  // block comes on.
  go->AddComponent<platform::physics::Rigidbody>()->SetUseGravity(false);
  go->AddComponent<MeshRenderer>()->size = size;
  return go;
}

// Reuses a renderer that is already there, so painting a Prop changes its shape and colour but
// keeps the size that matches its collider. On a bare object the caller sets the size through the
// returned pointer.
MeshRenderer* Paint(GameObject* go, MeshShape shape, Color color) {
  auto* m = go->GetComponent<MeshRenderer>();
  if (!m) m = go->AddComponent<MeshRenderer>();
  m->shape = shape;
  m->color = color;
  return m;
}

// A road slab: plain tarmac, so where two slabs overlap nothing flickers.
MeshRenderer* Mesh(GameObject& parent, std::string name, Vector3 centre, Vector3 size, Color color = kTarmac) {
  GameObject* go = Child(parent, std::move(name), centre);
  MeshRenderer* m = go->AddComponent<MeshRenderer>();
  m->size = size;
  m->color = color;
  return m;
}

// A painted line on the road from `a` to `b` (block coordinates, along x or z).
void Marking(GameObject& root, Vector3 a, Vector3 b, float width = 0.3f) {
  // Only x and z of the ends count. The longer extent decides the direction, so a slanted line
  // would come out as a straight strip. The start line from x -6 to 6 with width 0.6 becomes 12 by
  // 0.6. The strip is 0.02 thick and centred 0.01 up, so it rests on the road surface.
  const Vector3 mid = (a + b) * 0.5f;
  const float dx = std::fabs(b.x - a.x), dz = std::fabs(b.z - a.z);
  Mesh(root, "Marking", {mid.x, kY + 0.01f, mid.z}, {dx > dz ? dx : width, 0.02f, dx > dz ? width : dz}, kPaint);
}

// Dashes along a straight from `a` to `b`.
void Dashes(GameObject& root, Vector3 a, Vector3 b) {
  const Vector3 d = b - a;
  const float length = d.Magnitude();
  // Each full 8 units hold one dash 3 long, from 2.5 to 5.5. A 40 unit straight gets 5 dashes; the
  // corner's 28 unit leg gets 3 and leaves its last 4 units bare. Below 8 units n is 0, so the
  // loop never divides by a zero length.
  const int n = static_cast<int>(length / 8.0f);
  for (int i = 0; i < n; ++i) {
    const float t0 = (static_cast<float>(i) * 8.0f + 2.5f) / length, t1 = (static_cast<float>(i) * 8.0f + 5.5f) / length;
    Marking(root, a + d * t0, a + d * t1, 0.25f);
  }
}

// A boost pad's look: arrows along the way the car goes (its yaw in the block).
// Paints a boost pad's arrows in the boost colour of the skin of its scene
// as the pad comes on (the skin is laid before the blocks).
class BoostPadPaint final : public platform::engine::Component {
 protected:
  // Takes the first TrackOptions that belongs to the pad's own scene, skipping skins of other
  // scenes. If there is none, the arrows keep the kBoostCyan that PadLook gave them.
  void OnEnable() override {
    auto* mesh = GetComponent<MeshRenderer>();
    if (!mesh) return;
    const platform::engine::Scene scene = GetGameObject()->GetScene();
    for (const TrackOptions* skin : platform::engine::Object::FindObjectsOfType<TrackOptions>())
      if (skin->GetGameObject()->GetScene() == scene) {
        mesh->color = skin->boostColor;
        return;
      }
  }
  // The component holds no data of its own, so a fresh instance is a full copy.
  std::unique_ptr<platform::engine::Component> Clone() const override { return std::make_unique<BoostPadPaint>(); }
};

// The arrows are a child of the pad, so the pad's yaw is taken off the travel yaw. Pad 270 with
// travel 0 gives 450, which wraps to 90, and 270 + 90 points the arrows along yaw 0 again. The
// lift of 0.04 is half their thickness, so they lie on the road rather than in it.
void PadLook(GameObject* pad, float padYaw, float travelYaw) {
  GameObject* look = GameObject::Create("PadArrows", pad->GetTransform());
  look->GetTransform()->SetLocalPosition({0, 0.04f, 0});
  look->GetTransform()->SetLocalRotation(Quaternion::Euler(0, std::fmod(travelYaw - padYaw + 720.0f, 360.0f), 0));
  MeshRenderer* m = Paint(look, MeshShape::Arrows, kBoostCyan);
  m->size = {3.6f, 0.08f, 3.6f};
  look->AddComponent<BoostPadPaint>();
}

// The yaw faces out of the block at both ends: the corner's entry at z -36 is turned 180 and its
// exit at x -36 is turned 270. Keep this when moving a connector.
BlockConnectorController* Connector(GameObject& root, std::string name, Vector3 pos, float yaw, int index) {
  GameObject* go = Child(root, std::move(name), pos, yaw);
  return go->AddComponent<BlockConnectorController>(3, index);
}

// Names count up from 0 in list order. The result holds weak references to objects that live as
// children of the root.
std::vector<WeakRef<GameObject>> Points(GameObject& root, const std::string& prefix,
                                        std::initializer_list<Vector3> ps) {
  std::vector<WeakRef<GameObject>> out;
  int i = 0;
  for (const Vector3& p : ps) out.emplace_back(Child(root, prefix + std::to_string(i++), p));
  return out;
}

// A lane root at `rootPos`/`rootYaw` whose points are given in block (x, z).
Transform* Lane(GameObject& root, std::string name, Vector3 rootPos, float rootYaw,
                const std::vector<Vector2>& points) {
  // A point's Vector2 y is the block's z. ChildAt cancels the root's turn, so rootYaw changes the
  // axes of the lane and its points but not where the points stand.
  GameObject* lane = Child(root, std::move(name), rootPos, rootYaw);
  int i = 0;
  for (const Vector2& p : points) ChildAt(*lane, "P" + std::to_string(i++), rootPos, rootYaw, {p.x, kY, p.y}, rootYaw);
  return lane->GetTransform();
}

std::vector<Vector2> Line(Vector2 from, Vector2 to, float step) {
  std::vector<Vector2> out;
  const Vector2 d = to - from;
  // Rounds to whole steps so that both ends are included, which may stretch or shrink the step a
  // little. From z -100 to -10 with step 6 gives 15 steps and 16 points. The ends must be at least
  // half a step apart, since n is the divisor.
  const int n = static_cast<int>(std::lround(d.Magnitude() / step));
  for (int i = 0; i <= n; ++i) out.push_back(from + d * (static_cast<float>(i) / static_cast<float>(n)));
  return out;
}

void Append(std::vector<Vector2>& a, const std::vector<Vector2>& b) { a.insert(a.end(), b.begin(), b.end()); }

// A coin spawn group and its three alternative points, in block coordinates.
GameObject* CoinGroup(GameObject& root, std::string name, Vector3 pos, float yaw, std::initializer_list<Vector3> points,
                      float pointYaw) {
  GameObject* g = Child(root, std::move(name), pos, yaw);
  // There are three names, so a group may list at most three points.
  const char* names[] = {"L", "C", "R"};
  int i = 0;
  for (const Vector3& p : points) ChildAt(*g, names[i++], pos, yaw, p, pointYaw);
  return g;
}

BlockController* AddBlock(GameObject& root, std::string rows) {
  auto* b = root.AddComponent<BlockController>();
  b->_rows = std::move(rows);
  return b;
}

// The entry trigger: its boxes sit on the handler's own object, which gets
// their events. An inert handler keeps its box disabled.
NextBlockHandler* Handler(GameObject& root, BlockController* block, std::initializer_list<std::pair<Vector3, Vector3>> boxes,
                          bool inert = false) {
  // The object sits unturned at the block's origin, so the box centres can be given in block
  // coordinates.
  GameObject* trigger = Child(root, "BlockTrigger", Vector3::zero());
  auto* h = trigger->AddComponent<NextBlockHandler>();
  h->_blockController = block;
  for (const auto& [centre, size] : boxes) AddBox(*trigger, size, true, centre)->SetEnabled(!inert);
  return h;
}

// Fall-off strips beside the road; forward points away from it.
void FallOff(GameObject& root, std::initializer_list<std::pair<Vector3, Vector3>> boxes, std::initializer_list<float> yaws) {
  // The two lists are read in step, so there must be one yaw for each box, in the same order.
  GameObject* areas = Child(root, "FallOffAreas", Vector3::zero());
  auto yaw = yaws.begin();
  int i = 0;
  for (const auto& [centre, size] : boxes) {
    // Sizes are given along the block's axes; a quarter-turned box swaps them.
    const float y = *yaw++;
    // Comparing floats exactly works because the yaws are whole literals passed through unchanged.
    // The corner's east strip, given as 6 by 49.5, becomes a box of 49.5 by 6, which the turn of
    // 90 lays back to 6 along x and 49.5 along z.
    const bool swap = y == 90.0f || y == 270.0f;
    Box(*areas, "DisableArea" + std::to_string(i++), centre, swap ? Vector3(size.z, size.y, size.x) : size, y)
        ->AddComponent<DisableArea>();
  }
}

// Two empty holders at the block's origin, so whatever is placed under them can use block
// coordinates. The starting block makes only the Visual one, and the finish blocks have neither.
void Switched(BlockController* b, GameObject& root) {
  b->_batchRoot = Child(root, "Visual", Vector3::zero());
  b->_barrierParent = Child(root, "Barriers", Vector3::zero())->GetTransform();
}

// ---- the corner: one L, a left corner entered through connector 1 ----

void BuildCorner(GameObject& root) {
  // Inactive while it is being put together, so that the components do not come on with half their
  // fields filled.
  root.SetActive(false);
  BlockController* b = AddBlock(root, "3");
  // The legs meet at the origin: a car enters from the south heading along +z and leaves to the
  // west along -x. The other positions in this builder follow from that.
  b->_blockConnectors = {Connector(root, "Connector1", {0, 0, -36}, 180, 1),
                         Connector(root, "Connector2", {-36, 0, 0}, 270, 2)};
  Child(root, "CalculatingPoint", {0, kY, -2}, 90);
  // One box at the outer end of each leg, reaching from the connector 2 units into the block, at z
  // -36 to -34 and x -36 to -34.
  Handler(root, b, {{{0, kBoxY, -35}, {15, 5, 2}}, {{-35, kBoxY, 0}, {2, 5, 15}}});
  // The left list stands on the west leg and the right list on the south leg. Both put the two
  // places next to the centre line first (1.5 off it) and the outer two (4.5 off it) last.
  b->_leftSpawningPoints = Points(root, "LeftSpawn", {{-12, kY, -1.5f}, {-12, kY, 1.5f}, {-12, kY, -4.5f}, {-12, kY, 4.5f}});
  b->_rightSpawningPoints = Points(root, "RightSpawn", {{1.5f, kY, -12}, {-1.5f, kY, -12}, {4.5f, kY, -12}, {-4.5f, kY, -12}});
  // Each pad is turned a quarter from the driving direction, so PadLook needs the travel yaw
  // separately: 0 on the south leg and 270 on the west leg. The pads are square, so the turn does
  // not change the ground they cover.
  GameObject* pad0 = Box(root, "BoostPad0", {0, kY, -20}, {4, 1, 4}, 270);
  GameObject* pad1 = Box(root, "BoostPad1", {-20, kY, 0}, {4, 1, 4}, 0);
  PadLook(pad0, 270, 0);
  PadLook(pad1, 0, 270);
  pad0->AddComponent<Acceleration>();
  pad0->SetActive(false);
  pad1->AddComponent<Acceleration>();
  pad1->SetActive(false);
  b->_accelerationPoints = {pad0, pad1};
  // Both targets share the spot on the inside of the bend, level with the ends of both legs.
  GameObject* look0 = Child(root, "LookTarget0", {-36, kY, -36});
  GameObject* look1 = Child(root, "LookTarget1", {-36, kY, -36});
  look0->SetActive(false);
  look1->SetActive(false);
  b->_lookTargetPoints = {look0, look1};
  // Inner lane: an arc of radius 6 about (-10, -10); outer lane radius 14.
  b->_splineRoot1 = Lane(root, "SplineRoot1", {0, kY, 0}, 90,
                         {{-36, -4}, {-30, -4}, {-24, -4}, {-18, -4}, {-12, -4}, {-10, -4}, {-7.70f, -4.46f},
                          {-5.76f, -5.76f}, {-4.46f, -7.70f}, {-4, -10}, {-4, -12}, {-4, -18}, {-4, -24},
                          {-4, -30}, {-4, -36}});
  b->_splineRoot2 = Lane(root, "SplineRoot2", {0, kY, 0}, 90,
                         {{-36, 4}, {-30, 4}, {-24, 4}, {-18, 4}, {-12, 4}, {-10, 4}, {-4.64f, 2.93f},
                          {-0.10f, -0.10f}, {2.93f, -4.64f}, {4, -10}, {4, -12}, {4, -18}, {4, -24}, {4, -30},
                          {4, -36}});
  auto* coins = root.AddComponent<CoinsGenerator>();
  coins->_spawnPoints = {
      CoinGroup(root, "1", {-22, kY, 0}, 0, {{-22, kY, 5}, {-22, kY, 3}, {-22, kY, 1}}, 90),
      CoinGroup(root, "2", {0, kY, -26}, 90, {{-5, kY, -26}, {-3, kY, -26}, {-1, kY, -26}}, 0)};
  auto* obstacles = root.AddComponent<ObstacleGenerator>();
  GameObject* near1 = Child(root, "ObstacleNear1", {-20, kY, 0});
  GameObject* near2 = Child(root, "ObstacleNear2", {0, kY, -20});
  Child(*near1, "A", Vector3::zero());
  Child(*near2, "A", Vector3::zero());
  obstacles->_obstacleNearSpawnPoints = {near1, near2};
  // The coin groups already use these names, so from here on the root has two children called "1"
  // and two called "2". Reach them through the spawn point lists, not by name.
  near1->SetName("1");
  near2->SetName("2");
  Switched(b, root);
  b->_barriers = Resources::LoadPrefab("Prefabs/Props/CornerBarrierSet");
  // Covers z 2 to 6 on the west leg, which is the outer lane at z 4. It is a trigger, so it
  // reports a hit without stopping the car physically.
  GameObject* blocker = Box(root, "Blocker", {-30, 4.27f, 4}, {1.5f, 1.5f, 4});
  blocker->SetTag("Obstacle");
  Paint(blocker, MeshShape::Box, kBlockerYellow)->size = {1.5f, 1.5f, 4};
  b->_blocker = blocker;
  // The cones stand across the inner lane at z -4, with the barrier 1.5 units further along.
  // Unlike the blocker they are solid bodies that can be pushed away.
  GameObject* cones = Child(root, "Cones", Vector3::zero());
  for (float z : {-2.5f, -3.5f, -4.5f, -5.5f})
    Paint(Prop(*cones, "RoadCone", {-33, 3.92f, z}, {0.5f, 0.8f, 0.5f}), MeshShape::Cone, kConeOrange);
  Paint(Prop(*cones, "RoadBarrier", {-34.5f, 4.02f, -4}, {2, 1, 0.5f}), MeshShape::Box, kBarrierRed);
  b->_cones = cones;
  // In order: the east and north sides of the bend, then the inner sides of the south and west
  // legs. The inner strips stop at -14, where the fillet slab begins, so a car cutting the bend
  // over the fillet is not caught.
  FallOff(root,
          {{{10.5f, 4, -11.25f}, {6, 8, 49.5f}}, {{-14.25f, 4, 10.5f}, {43.5f, 8, 6}},
           {{-10.5f, 4, -25}, {6, 8, 22}}, {{-25, 4, -10.5f}, {22, 8, 6}}},
          {90, 0, 270, 180});
}

// Edge lines round a left corner whose legs come in from `south` (z) and
// leave to `west` (x), as the corner and the starting block lay them.
void CornerMarkings(GameObject& root, float south, float west) {
  // The two outer lines run on to 5.75, half a line width past 5.6, so they meet in a closed
  // corner. The inner lines stop at -14 because the fillet widens the road from there.
  Marking(root, {5.6f, kY, south}, {5.6f, kY, 5.75f});
  Marking(root, {west, kY, 5.6f}, {5.75f, kY, 5.6f});
  Marking(root, {-5.6f, kY, south}, {-5.6f, kY, -14});
  Marking(root, {west, kY, -5.6f}, {-14, kY, -5.6f});
  Dashes(root, {0, kY, south}, {0, kY, -8});
  Dashes(root, {west, kY, 0}, {-8, kY, 0});
}

// The two legs overlap in a 12 by 12 square around the origin, and the fillet fills the inside of
// the bend from -14 to -6. The shoulders' top is 0.1 below the road, so tarmac covers them
// wherever they overlap.
void BuildCornerVisual(GameObject& root) {
  Mesh(root, "RoadSouth", {0, kY - 0.25f, -15}, {12, 0.5f, 42});
  Mesh(root, "RoadWest", {-15, kY - 0.25f, 0}, {42, 0.5f, 12});
  Mesh(root, "Fillet", {-10, kY - 0.25f, -10}, {8, 0.5f, 8});
  Mesh(root, "Shoulders", {0, kY - 0.3f, 0}, {15, 0.4f, 15}, kShoulder);
  CornerMarkings(root, -36, -36);
}

// ---- the pre-finish straights ----

void BuildPreFinishNS(GameObject& root) {
  // The block starts at the origin and runs 40 units along +z. It fills the same two-entry lists
  // as the corner, but a straight has no second leg, so both entries of a pair stand in the same
  // place.
  root.SetActive(false);
  BlockController* b = AddBlock(root, "3");
  b->_blockConnectors = {Connector(root, "Connector1", {0, 0, 0}, 180, 1),
                         Connector(root, "Connector2", {0, 0, 40}, 0, 2)};
  Child(root, "CalculatingPoint", {0, kY, 4}, 90);
  // Present for InitBlock, inert: a fall here respawns on the corner before.
  Handler(root, b, {{{0, kBoxY, 38}, {15, 5, 2}}}, true);
  b->_leftSpawningPoints = Points(root, "LeftSpawn", {{-1.5f, kY, 10}, {1.5f, kY, 10}, {-4.5f, kY, 10}, {4.5f, kY, 10}});
  b->_rightSpawningPoints = Points(root, "RightSpawn", {{-1.5f, kY, 10}, {1.5f, kY, 10}, {-4.5f, kY, 10}, {4.5f, kY, 10}});
  GameObject* pad0 = Box(root, "BoostPad0", {0, kY, 20}, {4, 1, 4}, 270);
  GameObject* pad1 = Box(root, "BoostPad1", {0, kY, 20}, {4, 1, 4}, 270);
  PadLook(pad0, 270, 0);
  PadLook(pad1, 270, 0);
  pad0->AddComponent<Acceleration>();
  pad0->SetActive(false);
  pad1->AddComponent<Acceleration>();
  pad1->SetActive(false);
  b->_accelerationPoints = {pad0, pad1};
  GameObject* look0 = Child(root, "LookTarget0", {0, kY, 70});
  GameObject* look1 = Child(root, "LookTarget1", {0, kY, 70});
  look0->SetActive(false);
  look1->SetActive(false);
  b->_lookTargetPoints = {look0, look1};
  b->_splineRoot1 = Lane(root, "SplineRoot1", {0, kY, 0}, 90, Line({-4, 40}, {-4, 0}, 8));
  b->_splineRoot2 = Lane(root, "SplineRoot2", {0, kY, 0}, 90, Line({4, 40}, {4, 0}, 8));
  auto* coins = root.AddComponent<CoinsGenerator>();
  // With the car heading along +z, the points at x -5, -3 and -1 keep the coins on the left half
  // of the road.
  coins->_spawnPoints = {CoinGroup(root, "1", {0, kY, 24}, 90, {{-5, kY, 24}, {-3, kY, 24}, {-1, kY, 24}}, 0),
                         CoinGroup(root, "2", {0, kY, 24}, 90, {{-5, kY, 24}, {-3, kY, 24}, {-1, kY, 24}}, 0)};
  root.AddComponent<ObstacleGenerator>();
  Switched(b, root);
  // Empty objects keep both fields set although this block has nothing to see or hit there.
  b->_blocker = Child(root, "Blocker", Vector3::zero());
  b->_cones = Child(root, "Cones", Vector3::zero());
  FallOff(root, {{{10.5f, 4, 20}, {6, 8, 40}}, {{-10.5f, 4, 20}, {6, 8, 40}}}, {90, 270});
}

// The same straight laid along +x, so a car drives it with yaw 90. Offsets across the road move
// from x to z, and a change to one straight usually needs its counterpart here.
void BuildPreFinishEW(GameObject& root) {
  root.SetActive(false);
  BlockController* b = AddBlock(root, "3");
  b->_blockConnectors = {Connector(root, "Connector1", {0, 0, 0}, 270, 1),
                         Connector(root, "Connector2", {40, 0, 0}, 90, 2)};
  Child(root, "CalculatingPoint", {4, kY, -2}, 90);
  Handler(root, b, {{{38, kBoxY, 0}, {2, 5, 15}}}, true);
  b->_leftSpawningPoints = Points(root, "LeftSpawn", {{10, kY, -1.5f}, {10, kY, 1.5f}, {10, kY, -4.5f}, {10, kY, 4.5f}});
  b->_rightSpawningPoints = Points(root, "RightSpawn", {{10, kY, -1.5f}, {10, kY, 1.5f}, {10, kY, -4.5f}, {10, kY, 4.5f}});
  GameObject* pad0 = Box(root, "BoostPad0", {20, kY, 0}, {4, 1, 4}, 270);
  GameObject* pad1 = Box(root, "BoostPad1", {20, kY, 0}, {4, 1, 4}, 0);
  // The pads have different yaws but the arrows must agree: 90 - 270 + 720 wraps to 180 on the
  // first and 90 - 0 + 720 wraps to 90 on the second, so both point along +x.
  PadLook(pad0, 270, 90);
  PadLook(pad1, 0, 90);
  pad0->AddComponent<Acceleration>();
  pad0->SetActive(false);
  pad1->AddComponent<Acceleration>();
  pad1->SetActive(false);
  b->_accelerationPoints = {pad0, pad1};
  GameObject* look0 = Child(root, "LookTarget0", {70, kY, 0});
  GameObject* look1 = Child(root, "LookTarget1", {70, kY, 0});
  look0->SetActive(false);
  look1->SetActive(false);
  b->_lookTargetPoints = {look0, look1};
  // Six points, 8 apart, listed from x 0 to x 40. The north-south straight lists its lanes the
  // other way round, starting at z 40.
  b->_splineRoot1 = Lane(root, "SplineRoot1", {0, kY, 0}, 90, Line({0, -4}, {40, -4}, 8));
  b->_splineRoot2 = Lane(root, "SplineRoot2", {0, kY, 0}, 90, Line({0, 4}, {40, 4}, 8));
  auto* coins = root.AddComponent<CoinsGenerator>();
  coins->_spawnPoints = {CoinGroup(root, "1", {24, kY, 0}, 0, {{24, kY, 5}, {24, kY, 3}, {24, kY, 1}}, 90),
                         CoinGroup(root, "2", {24, kY, 0}, 0, {{24, kY, 5}, {24, kY, 3}, {24, kY, 1}}, 90)};
  root.AddComponent<ObstacleGenerator>();
  Switched(b, root);
  b->_blocker = Child(root, "Blocker", Vector3::zero());
  b->_cones = Child(root, "Cones", Vector3::zero());
  FallOff(root, {{{20, 4, 10.5f}, {40, 8, 6}}, {{20, 4, -10.5f}, {40, 8, 6}}}, {0, 180});
}

// The origin is at the start of the road, as in the gameplay blocks, so the slab is centred at 20
// to cover 0 to 40. Keep the two in line, because they are registered as separate prefabs.
void BuildStraightVisual(GameObject& root, bool northSouth) {
  if (northSouth) {
    Mesh(root, "Road", {0, kY - 0.25f, 20}, {12, 0.5f, 40});
    for (float x : {-5.6f, 5.6f}) Marking(root, {x, kY, 0}, {x, kY, 40});
    Dashes(root, {0, kY, 0}, {0, kY, 40});
  } else {
    Mesh(root, "Road", {20, kY - 0.25f, 0}, {40, 0.5f, 12});
    for (float z : {-5.6f, 5.6f}) Marking(root, {0, kY, z}, {40, kY, z});
    Dashes(root, {0, kY, 0}, {40, kY, 0});
  }
}

// The corner's bend with a longer south leg: the slab is centred at z -47 and 106 long, so it
// covers -100 to 6.
void BuildStartingVisual(GameObject& root) {
  Mesh(root, "RoadSouth", {0, kY - 0.25f, -47}, {12, 0.5f, 106});
  Mesh(root, "RoadWest", {-15, kY - 0.25f, 0}, {42, 0.5f, 12});
  Mesh(root, "Fillet", {-10, kY - 0.25f, -10}, {8, 0.5f, 8});
  CornerMarkings(root, -100, -36);
  // The start line across the road ahead of the grid.
  Marking(root, {-6, kY, -84}, {6, kY, -84}, 0.6f);
}

void BuildCoin(GameObject& root) {
  root.SetActive(false);
  root.SetTag("Currency");
  root.AddComponent<CoinController>();
  auto* sphere = root.AddComponent<platform::physics::SphereCollider>();
  // Reaches slightly beyond the disc, which is 1.5 across and so has a radius of 0.75.
  sphere->SetRadius(0.8f);
  sphere->SetIsTrigger(true);
  MeshRenderer* coin = Paint(Child(root, "Model", Vector3::zero()), MeshShape::Disc, kCoinGold);
  coin->size = {1.5f, 1.5f, 0.2f};
  coin->spin = 180.0f;
}

void BuildBarrierSet(GameObject& root) {
  // Each segment's right vector points away from the road.
  int n = 0;
  // The counter carries on from one row to the next, so red and white alternate over the whole
  // set, starting with red.
  auto barrier = [&](Vector3 p, float yaw) {
    Paint(Prop(root, "Barrier", p, {0.5f, 1, 3}, yaw), MeshShape::Box, n++ % 2 ? kPaint : kBarrierRed);
  };
  // Steps of 3 from -12.5 are exact in floating point, so the last value 5.5 is reached and the
  // row has seven segments. The second row has seven as well, and the turned piece closes the
  // corner between them.
  for (float z = -12.5f; z <= 5.5f; z += 3.0f) barrier({6.75f, kY + 0.5f, z}, 0);
  for (float x = 5.5f; x >= -12.5f; x -= 3.0f) barrier({x, kY + 0.5f, 6.75f}, 270);
  barrier({6.75f, kY + 0.5f, 6.75f}, 315);
}

void BuildCrate(GameObject& root) {
  root.SetActive(false);
  root.SetTag("Obstacle");
  root.AddComponent<StaticObstacleController>();
  // A trigger, so the crate reports contact but does not stop a car physically. The mesh below has
  // the same size, so what is seen is what is hit.
  AddBox(root, {2, 2, 2}, true);
  Paint(&root, MeshShape::Box, kCrateBrown)->size = {2, 2, 2};
}

// The table below fills this by position, so the order of the members matters: four colours, then
// shadow strength and intensity, then the angle.
struct Skin {
  const char* name;
  Color bg, boost, ambient, light;
  float shadow, intensity;
  Vector2 angle;
};

void RegisterSkins() {
  static const Skin skins[] = {
      {"Default", {0.53f, 0.78f, 0.95f}, {0.98f, 0.62f, 0.30f}, {0.55f, 0.57f, 0.62f}, {1, 0.96f, 0.88f}, 0.6f, 1.1f, {50, -30}},
      {"Variant1", {0.95f, 0.62f, 0.45f}, {0.60f, 0.35f, 0.95f}, {0.50f, 0.42f, 0.45f}, {1, 0.75f, 0.55f}, 0.5f, 0.9f, {20, -60}},
      {"Variant2", {0.08f, 0.10f, 0.20f}, {0.20f, 0.80f, 0.95f}, {0.20f, 0.22f, 0.30f}, {0.6f, 0.7f, 1}, 0.3f, 0.6f, {60, 20}},
      {"Variant3", {0.62f, 0.66f, 0.70f}, {0.95f, 0.85f, 0.30f}, {0.48f, 0.50f, 0.54f}, {0.85f, 0.88f, 0.95f}, 0.25f, 0.8f, {40, 45}},
  };
  for (const Skin& s : skins) {
    // Captures the skin by value, so the builder does not depend on the loop variable when it runs
    // later.
    Resources::RegisterPrefab(std::string("Prefabs/TrackCustomisation/") + s.name, [s](GameObject& root) {
      auto* o = root.AddComponent<TrackOptions>();
      o->bgColor = s.bg;
      o->boostColor = s.boost;
      o->ambientColor = s.ambient;
      o->lightColor = s.light;
      o->shadowStrength = s.shadow;
      o->lightIntensity = s.intensity;
      o->lightAngle = s.angle;
    });
  }
}

// The finish line and, at the same place, the fireworks' own trigger.
void FinishTriggers(GameObject& root, Vector3 centre, Vector3 size, Vector3 lookTarget) {
  // The chequered line on the road and an arch over it.
  const bool acrossX = size.x > size.z;
  // The wider side of the trigger tells which way the road is crossed: 15 by 3 leaves the arch
  // unturned, and 3 by 15 turns it 90. The posts stand at 7.2, outside the 12 wide road, and the
  // banner's 15 units reach exactly to their outer edges.
  GameObject* arch = Child(root, "FinishArch", {centre.x, kY, centre.z}, acrossX ? 0.0f : 90.0f);
  Paint(Child(*arch, "Chequer", {0, 0.02f, 0}), MeshShape::Chequer, Color::white())->size = {12, 0.04f, 2.5f};
  for (float x : {-7.2f, 7.2f})
    Paint(Child(*arch, "Post", {x, 3.0f, 0}), MeshShape::Box, Color(0.85f, 0.86f, 0.9f))->size = {0.6f, 6, 0.6f};
  Paint(Child(*arch, "Banner", {0, 6.2f, 0}), MeshShape::Chequer, Color::white())->size = {15, 1.4f, 0.3f};
  // The line's context is not set here; BuildTrackScene fills it in after both finish blocks are
  // built.
  auto* line = Box(root, "FinishLine", centre, size)->AddComponent<FinishLine>();
  line->_finishLookTarget = Child(root, "FinishLookTarget", lookTarget)->GetTransform();
  GameObject* fireworks = Box(root, "FinishFireworks", centre, size);
  auto* f = fireworks->AddComponent<FinishFireworks>();
  for (int i = 0; i < 3; ++i)
    f->fireworks.emplace_back(
        Child(*fireworks, "Firework" + std::to_string(i), Vector3::zero())->AddComponent<platform::ui::ParticleSystem>());
}

// The road runs from the origin towards negative z or x. A car coming in first crosses the finish
// line box, at 12 to 15 units, and only then the entry trigger at 16 to 18; keep that order when
// moving either.
void Finish(GameObject& root, bool northSouth) {
  BlockController* b = AddBlock(root, "3");
  if (northSouth) {
    b->_blockConnectors = {Connector(root, "Connector1", {0, 0, 0}, 0, 1),
                           Connector(root, "Connector2", {0, 0, -80}, 180, 2)};
    FinishTriggers(root, {0, kBoxY, -13.5f}, {15, 5, 3}, {0, kY, -100});
    Handler(root, b, {{{0, kBoxY, -17}, {15, 5, 2}}});
    Child(root, "CalculatingPoint", {0, kY, -60}, 270);
    b->_lookTargetPoints = {Child(root, "LookTarget0", {0, kY, -60}), Child(root, "LookTarget1", {0, kY, -60})};
    b->_leftSpawningPoints = Points(root, "LeftSpawn", {{-1.5f, kY, -6}, {1.5f, kY, -6}, {-4.5f, kY, -6}, {4.5f, kY, -6}});
    // Copies the references, so both lists name the same four objects and no second set is
    // created.
    b->_rightSpawningPoints = b->_leftSpawningPoints;
    b->_splineRoot1 = Lane(root, "SplineRoot1", {0, kY, 0}, 270, Line({4, -80}, {4, 0}, 8));
    b->_splineRoot2 = Lane(root, "SplineRoot2", {0, kY, 0}, 270, Line({-4, -80}, {-4, 0}, 8));
    // Ten units longer than the connector at -80, ending at -90 where the far fall-off strip
    // begins. That strip is 27 wide, so it reaches the outer edges of both side strips and leaves
    // no gap at the corners.
    Mesh(root, "Road", {0, kY - 0.25f, -45}, {12, 0.5f, 90});
    // Both sides and the far end: a car off the road before the line falls
    // and is put back on the block before, like anywhere else.
    FallOff(root, {{{10.5f, 4, -45}, {6, 8, 90}}, {{-10.5f, 4, -45}, {6, 8, 90}}, {{0, 4, -93}, {27, 8, 6}}},
            {90, 270, 180});
  } else {
    b->_blockConnectors = {Connector(root, "Connector1", {0, 0, 0}, 90, 1),
                           Connector(root, "Connector2", {-80, 0, 0}, 270, 2)};
    FinishTriggers(root, {-13.5f, kBoxY, 0}, {3, 5, 15}, {-100, kY, 0});
    Handler(root, b, {{{-17, kBoxY, 0}, {2, 5, 15}}});
    Child(root, "CalculatingPoint", {-60, kY, 0}, 270);
    b->_lookTargetPoints = {Child(root, "LookTarget0", {-60, kY, 0}), Child(root, "LookTarget1", {-60, kY, 0})};
    b->_leftSpawningPoints = Points(root, "LeftSpawn", {{-6, kY, -1.5f}, {-6, kY, 1.5f}, {-6, kY, -4.5f}, {-6, kY, 4.5f}});
    b->_rightSpawningPoints = b->_leftSpawningPoints;
    b->_splineRoot1 = Lane(root, "SplineRoot1", {0, kY, 0}, 270, Line({0, 4}, {-80, 4}, 8));
    b->_splineRoot2 = Lane(root, "SplineRoot2", {0, kY, 0}, 270, Line({0, -4}, {-80, -4}, 8));
    Mesh(root, "Road", {-45, kY - 0.25f, 0}, {90, 0.5f, 12});
    FallOff(root, {{{-45, 4, 10.5f}, {90, 8, 6}}, {{-45, 4, -10.5f}, {90, 8, 6}}, {{-93, 4, 0}, {6, 8, 27}}},
            {0, 180, 270});
  }
}

}  // namespace

void RegisterRaceContent() {
  // The barrier set first: the corner's builder looks it up.
  Resources::RegisterPrefab("Prefabs/Props/CornerBarrierSet", BuildBarrierSet);
  Resources::RegisterPrefab("Prefabs/Blocks/" + std::string(kCorner), BuildCorner);
  Resources::RegisterPrefab("Prefabs/Blocks/" + std::string(kPreFinishNS), BuildPreFinishNS);
  Resources::RegisterPrefab("Prefabs/Blocks/" + std::string(kPreFinishEW), BuildPreFinishEW);
  Resources::RegisterPrefab("Prefabs/Coins/Coin", BuildCoin);
  Resources::RegisterPrefab("Prefabs/Obstacles/StaticObstacles/Crate", BuildCrate);
  const std::string visuals = "Prefabs/TrackVisualVariants/Default/";
  // Visuals use the same block name as the gameplay prefab under another folder, so a renamed
  // block needs both entries changed. The finish blocks have no entry here because Finish lays
  // their road itself.
  Resources::RegisterPrefab(visuals + std::string(kCorner), BuildCornerVisual);
  Resources::RegisterPrefab(visuals + std::string(kPreFinishNS), [](GameObject& r) { BuildStraightVisual(r, true); });
  Resources::RegisterPrefab(visuals + std::string(kPreFinishEW), [](GameObject& r) { BuildStraightVisual(r, false); });
  Resources::RegisterPrefab(visuals + "StartingBlock", BuildStartingVisual);
  RegisterSkins();
  RegisterCarContent();
  RegisterTrafficContent();
}

// Built straight into the scene instead of being registered as a prefab. It has the corner's shape
// with the entry moved back to z -100, but no boost pads, coins, obstacles or look targets.
BlockController* BuildStartingBlock() {
  GameObject* root = GameObject::Create("StartingBlock");
  root->SetActive(false);
  BlockController* b = AddBlock(*root, "3");
  b->_startingPoint = 1;
  b->_blockConnectors = {Connector(*root, "Connector1", {0, 0, -100}, 180, 1),
                         Connector(*root, "Connector2", {-36, 0, 0}, 270, 2)};
  // Just ahead of the front grid row, so no car is inside it at the start.
  Handler(*root, b, {{{0, kBoxY, -75}, {15, 5, 2}}});
  Box(*root, "AllowDriftTrigger", {0, kBoxY, -40}, {15, 5, 2});
  b->_leftSpawningPoints =
      Points(*root, "LeftSpawn", {{-12, kY, -1.5f}, {-12, kY, 1.5f}, {-12, kY, -4.5f}, {-12, kY, 4.5f}});
  b->_rightSpawningPoints =
      Points(*root, "RightSpawn", {{-12, kY, -1.5f}, {-12, kY, 1.5f}, {-12, kY, -4.5f}, {-12, kY, 4.5f}});
  // The straight parts include their end points, so only the three inner points of the arc are
  // added by hand. That makes 16 + 3 + 5 = 24 points, with the last stretch of 26 units cut into
  // four steps of 6.5.
  std::vector<Vector2> inner = Line({-4, -100}, {-4, -10}, 6);
  Append(inner, {{-4.46f, -7.70f}, {-5.76f, -5.76f}, {-7.70f, -4.46f}});
  Append(inner, Line({-10, -4}, {-36, -4}, 6.5f));
  std::vector<Vector2> outer = Line({4, -100}, {4, -10}, 6);
  Append(outer, {{2.93f, -4.64f}, {-0.10f, -0.10f}, {-4.64f, 2.93f}});
  Append(outer, Line({-10, 4}, {-36, 4}, 6.5f));
  // Compared with the corner, the inner lane is number 2 instead of 1, the points run from entry
  // to exit, and the roots are turned 270 instead of 90.
  b->_splineRoot2 = Lane(*root, "SplineRoot2", {0, kY, 0}, 270, inner);
  b->_splineRoot1 = Lane(*root, "SplineRoot1", {0, kY, 0}, 270, outer);
  FallOff(*root,
          {{{10.5f, 4, -43.25f}, {6, 8, 113.5f}}, {{-14.25f, 4, 10.5f}, {43.5f, 8, 6}},
           {{-10.5f, 4, -57}, {6, 8, 86}}, {{-25, 4, -10.5f}, {22, 8, 6}}},
          {90, 0, 270, 180});
  b->_batchRoot = Child(*root, "Visual", Vector3::zero());
  // Switched on last, once the connectors, lanes and triggers are in place.
  root->SetActive(true);
  return b;
}

BlockController* BuildFinishBlock(std::string_view name) {
  GameObject* root = GameObject::Create(std::string(name));
  root->SetActive(false);
  // Away from the track until joined; the identity rotation is what matters.
  root->GetTransform()->SetPosition({0, -1000, 0});
  // A name other than kFinishNS gives the east-west form. The block is returned still inactive.
  Finish(*root, name == kFinishNS);
  return root->GetComponent<BlockController>();
}

TrackScene BuildTrackScene(bool startGenerator) {
  TrackScene s;
  s.context = RaceContext::Create();
  GameObject* visuals = GameObject::Create("TrackVisualController");
  s.visuals = visuals->AddComponent<TrackVisualController>();
  GameObject* pool = GameObject::Create("PoolManager");
  s.pool = pool->AddComponent<PoolManager>();
  s.startingBlock = BuildStartingBlock();
  s.finishBlocks = {BuildFinishBlock(kFinishNS), BuildFinishBlock(kFinishEW)};
  GameObject* disabler = GameObject::Create("TrackBlockDisabler");
  s.disabler = disabler->AddComponent<TrackBlockDisabler>();
  GameObject* gen = GameObject::Create("LevelGenerator");
  // With false the generator's object stays inactive, and the caller has to switch it on.
  gen->SetActive(startGenerator);
  GameObject* pivot = GameObject::Create("Connector");
  s.generator = gen->AddComponent<LevelGenerator>();
  s.generator->_startingBlock = s.startingBlock;
  s.generator->_connector = pivot->GetTransform();
  for (BlockController* f : s.finishBlocks) s.generator->_finishBlocks.emplace_back(f->GetGameObject());
  s.generator->_trackBlockDisabler = s.disabler;
  s.generator->_tutorObject = Resources::LoadPrefab(kTutorialTriggersPath);
  s.context->generator = s.generator;
  s.context->blockDisabler = s.disabler;
  // The finish blocks are still inactive, so the search must include inactive objects; without the
  // true argument it would find no finish lines and their context would stay unset.
  for (BlockController* f : s.finishBlocks)
    for (FinishLine* line : f->GetGameObject()->GetComponentsInChildren<FinishLine>(true)) line->context = s.context;
  return s;
}

}  // namespace race::content
