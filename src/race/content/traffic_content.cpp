/*
 * Builds the traffic templates in code and registers each one under its resource path as a builder
 * callback that fills a root object with components and children. The van builder loads the
 * waypoint template by its path, so RegisterTrafficContent registers the waypoint before the van
 * variants. The tutorial's trigger boxes carry their meaning in their tags alone, and no script is
 * attached to them here.
 */
#include "race/content/traffic_content.h"

#include <iterator>
#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/resources.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/realtime/network_view.h"
#include "platform/render/mesh_renderer.h"
#include "platform/ui/animator.h"
#include "race/content/race_content.h"
#include "race/side_detection.h"
#include "race/traffic_car_controller.h"
#include "race/traffic_car_target.h"
#include "race/traffic_controller.h"

namespace race::content {

using platform::engine::GameObject;
using platform::engine::Resources;
using platform::engine::Vector3;

namespace {

// Traffic is plainer than the racers: white, yellow, blue and green vans.
constexpr platform::engine::Color kTrafficColors[] = {
    {0.92f, 0.92f, 0.90f}, {0.98f, 0.78f, 0.12f}, {0.22f, 0.42f, 0.78f}, {0.30f, 0.62f, 0.36f}};

// The variant is 1-based and the colours repeat after four: variants 1 and 5 both give index 0,
// white, and variant 8 gives 7 % 4 = 3, green.
void BuildTrafficCar(GameObject& root, int variant) {
  root.AddComponent<platform::realtime::NetworkView>();
  auto* body = root.AddComponent<platform::physics::Rigidbody>();
  // With gravity off and rotation frozen, physics alone neither pulls the van down nor spins it
  // when it is hit.
  body->SetUseGravity(false);
  body->SetMass(400.0f);
  body->SetConstraints(platform::physics::RigidbodyConstraints::FreezeRotation);
  auto* box = root.AddComponent<platform::physics::BoxCollider>();
  box->SetSize({2.0f, 1.6f, 4.6f});
  // A centre at half the height puts the box's bottom at the root's origin (0.8 - 0.8 = 0). The
  // mesh below repeats this size and centre, so change both together to keep the seen and the
  // solid shape equal.
  box->SetCenter({0.0f, 0.8f, 0.0f});
  GameObject* model = GameObject::Create("Model", root.GetTransform());
  auto* mesh = model->AddComponent<platform::render::MeshRenderer>();
  mesh->shape = platform::render::MeshShape::Car;
  mesh->size = {2.0f, 1.6f, 4.6f};
  mesh->center = {0.0f, 0.8f, 0.0f};
  mesh->color = kTrafficColors[static_cast<std::size_t>(variant - 1) % std::size(kTrafficColors)];
  GameObject* spark = GameObject::Create("Sparks", model->GetTransform());
  auto* car = root.AddComponent<TrafficCarController>();
  car->_maxSpeed = 40.0f;
  car->_carAcceleration = 5.0f;
  car->_deceleration = 10.0f;
  car->_carModelObjectTransform = model->GetTransform();
  car->_sparkFx = spark->AddComponent<platform::ui::ParticleSystem>();
  car->_trafficCarTargetPrefab = Resources::LoadPrefab(kTrafficCarTargetPath);
  // The contact rules' side triggers, under the model as on race cars.
  struct Side {
    const char* name;
    Vector3 centre, size;
  };
  // Each trigger straddles a face of the body box: the front one is centred at half the 4.6 length
  // and is 1.0 deep, so it spans z 1.8 to 2.8 and reaches past the nose.
  const Side sides[] = {{"FrontSide", {0, 0.8f, 2.3f}, {1.8f, 1.0f, 1.0f}},
                        {"BackSide", {0, 0.8f, -2.3f}, {1.8f, 1.0f, 1.0f}},
                        {"LeftSide", {-1.0f, 0.8f, 0}, {0.6f, 1.0f, 3.4f}},
                        {"RightSide", {1.0f, 0.8f, 0}, {0.6f, 1.0f, 3.4f}}};
  for (const Side& s : sides) {
    GameObject* side = GameObject::Create(s.name, model->GetTransform());
    side->GetTransform()->SetLocalPosition(s.centre);
    auto* trigger = side->AddComponent<platform::physics::BoxCollider>();
    trigger->SetSize(s.size);
    trigger->SetIsTrigger(true);
    // The trigger sits on a grandchild of the root, so it is handed the controller directly.
    side->AddComponent<SideDetection>()->_trafficCarController = car;
  }
}

}  // namespace

// Trigger boxes across the road of the fixed tutorial layout: the turn
// hints sit 14.3 m before each of the first four exit lines, the bots'
// drift points where their turns land on the exit leg's centre, and the
// two scripted crashes on the straights before corners 2 and 3.
void BuildTutorialTriggers(GameObject& root) {
  struct Box {
    const char* tag;
    float x, z;
    bool north;  // on a northbound leg (else westbound)
  };
  // The drift points lie 7 m before the leg they turn onto: z -7 for the westbound leg at z 0, x
  // -65 for the northbound leg at x -72. A change to the corner layout has to move these numbers
  // too.
  const Box boxes[] = {
      {"TutorAccel", 0, -70, true},        {"TimeStop", 0, -13.3f, true},       {"TimeStop", -58.7f, 0, false},
      {"TimeStop", -72, 58.7f, true},      {"TimeStop", -130.7f, 72, false},    {"BotDriftTrigger", 0, -7, true},
      {"BotDriftTrigger", -65, 0, false},  {"BotDriftTrigger", -72, 65, true},  {"BotDriftTrigger", -137, 72, false},
      {"BotDriftTrigger", -144, 137, true}, {"PreKillBot1", -72, 30, true},     {"PreKillBot2", -108, 72, false},
  };
  for (const Box& b : boxes) {
    GameObject* go = GameObject::Create(b.tag, root.GetTransform());
    go->SetTag(b.tag);
    // The 5 m tall box is centred 2 m above the road, so it reaches from half a metre below the
    // surface to 4.5 m above it.
    go->GetTransform()->SetLocalPosition({b.x, kRoadHeight + 2.0f, b.z});
    auto* box = go->AddComponent<platform::physics::BoxCollider>();
    // The 15 m side lies across the travel direction: along x on a northbound leg, along z on a
    // westbound one.
    box->SetSize(b.north ? Vector3{15, 5, 2} : Vector3{2, 5, 15});
    box->SetIsTrigger(true);
  }
}

void RegisterTrafficContent() {
  Resources::RegisterPrefab(std::string(kTutorialTriggersPath), BuildTutorialTriggers);
  Resources::RegisterPrefab(std::string(kTrafficCarTargetPath), [](GameObject& root) {
    root.AddComponent<TrafficCarTarget>()->_margin = 0.0f;
  });
  // The loop variable is captured by value because the stored callback can run after the loop has
  // moved on.
  for (int v = 1; v <= TrafficController::kVariantCount; ++v)
    Resources::RegisterPrefab(TrafficCarVariantPath(v), [v](GameObject& root) { BuildTrafficCar(root, v); });
}

}  // namespace race::content
