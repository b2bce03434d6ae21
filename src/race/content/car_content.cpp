/*
 * Builds the car template in code: physics, body mesh, side triggers, effects, markers and the
 * components that drive them. RegisterCarContent binds one builder, BuildCar, to each model path,
 * so the templates differ only in name. BuildCar creates the controller early because the later
 * parts are wired to it by pointer, and it tags the whole hierarchy at the end. PlaceNumber stands
 * apart from that hierarchy: its label lives on a screen canvas and follows the car by projection.
 */
#include "race/content/car_content.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/texture.h"
#include "platform/engine/transform.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/camera.h"
#include "platform/render/mesh_renderer.h"
#include "platform/ui/canvas.h"
#include "platform/ui/label.h"
#include "platform/ui/animator.h"
#include "platform/ui/label.h"
#include "race/car_animator.h"
#include "race/car_controller.h"
#include "race/car_place_view.h"
#include "race/obstacle_handler.h"
#include "race/side_detection.h"

namespace race::content {

namespace {

using platform::engine::GameObject;
using platform::engine::Transform;
using platform::engine::Vector3;
using platform::render::MeshRenderer;

GameObject* Child(GameObject& parent, std::string name, Vector3 local) {
  GameObject* go = GameObject::Create(std::move(name), parent.GetTransform());
  go->GetTransform()->SetLocalPosition(local);
  return go;
}

platform::ui::ParticleSystem* Fx(GameObject& root, std::string name) {
  return Child(root, std::move(name), Vector3::zero())->AddComponent<platform::ui::ParticleSystem>();
}

// Covers the whole subtree, so the side triggers and markers carry the same tag as the root.
void Tag(Transform* t, const std::string& tag) {
  t->GetGameObject()->SetTag(tag);
  for (Transform* child : t->Children()) Tag(child, tag);
}

// The body's paint strip: column 0 the unpainted red, columns 1 to 24 the
// palette's colours round the hue circle, the rest a few classic ones.
platform::engine::TexturePtr PaintStrip() {
  // Built on the first call and shared by the cars built after it.
  static const platform::engine::TexturePtr strip = [] {
    std::vector<std::uint8_t> rgba;
    auto put = [&](float r, float g, float b) {
      // Maps 0..1 to a byte with rounding: 0.92 * 255 = 234.6 becomes 235. Values outside that
      // range would not fit the byte.
      for (float v : {r, g, b}) rgba.push_back(static_cast<std::uint8_t>(std::lround(v * 255.0f)));
      rgba.push_back(255);
    };
    put(0.86f, 0.12f, 0.12f);
    for (int i = 0; i < 24; ++i) {
      // Hue i / 24 at a car paint's saturation and brightness.
      const float h = static_cast<float>(i) / 24.0f * 6.0f, s = 0.78f, v = 0.92f;
      // Hue to RGB: h runs from 0 to below 6, c is the spread between the strongest and weakest
      // channel, x the channel in between and m the base added to all three.
      const float c = v * s, x = c * (1.0f - std::fabs(std::fmod(h, 2.0f) - 1.0f)), m = v - c;
      const float rgb[6][3] = {{c, x, 0}, {x, c, 0}, {0, c, x}, {0, x, c}, {x, 0, c}, {c, 0, x}};
      // The whole part of h picks the row. Example: i = 6 gives h = 1.5 and row 1, {x, c, 0}, with
      // c about 0.72, x 0.36 and m 0.20, so the colour is about (0.56, 0.92, 0.20).
      const int k = static_cast<int>(h) % 6;
      put(rgb[k][0] + m, rgb[k][1] + m, rgb[k][2] + m);
    }
    for (const auto& c : {std::array<float, 3>{0.95f, 0.95f, 0.95f}, {0.12f, 0.12f, 0.14f}, {0.70f, 0.72f, 0.76f},
                          {0.98f, 0.80f, 0.10f}, {0.10f, 0.30f, 0.75f}, {0.05f, 0.55f, 0.30f}, {0.55f, 0.10f, 0.45f}})
      put(c[0], c[1], c[2]);
    // The width must equal the number of colours put above: 1 + 24 + 7 = 32. A colour added in the
    // middle would also shift the columns after it.
    return std::make_shared<platform::engine::Texture>(32, 1, std::move(rgba));
  }();
  return strip;
}

// The canvas is found again by this name, so cars in one scene share it.
constexpr const char* kMarkerCanvas = "CarMarkers";
// Height above the car's origin, used for both the crown and the projected number.
constexpr float kMarkerHeight = 3.4f;

// The place number over a car: a label on the screen where the point above
// the car is seen, on one canvas under the race's screens, made and dropped
// with its car. The car's place marker shows and hides it.
class PlaceNumber final : public platform::engine::Component {
 public:
  // Weak, because the label belongs to the canvas and can go before the car does.
  platform::engine::WeakRef<platform::ui::Label> label;

 protected:
  void Awake() override {
    // One canvas of markers per scene: the showroom's cars keep theirs apart.
    GameObject* canvas = nullptr;
    // Inactive canvases are searched too, so a hidden one is reused and not doubled.
    for (platform::ui::Canvas* c : platform::engine::Object::FindObjectsOfType<platform::ui::Canvas>(true))
      if (c->GetGameObject()->Name() == kMarkerCanvas && c->GetGameObject()->GetScene() == GetGameObject()->GetScene())
        canvas = c->GetGameObject();
    if (!canvas) canvas = platform::ui::Canvas::CreateRoot(kMarkerCanvas, -1)->GetGameObject();
    GameObject* node = platform::ui::CreateNode("PlaceNumber", platform::ui::RectTransform::Of(canvas), {160, 120});
    auto* text = node->AddComponent<platform::ui::Label>();
    text->SetFontSize(84);
    text->SetRichText(false);
    // Starts hidden, and LateUpdate skips it until something activates it.
    node->SetActive(false);
    label = text;
    if (auto* marker = GetComponent<CarPlaceView>()) marker->_place = text;
  }
  void LateUpdate() override {
    platform::ui::Label* text = label.Get();
    if (!text || !text->GetGameObject()->ActiveSelf()) return;
    const platform::render::Camera* camera = platform::render::Camera::Main();
    if (!camera) return;
    const platform::engine::Vector2 screen = platform::ui::Screen::Size();
    const Vector3 p = camera->WorldToViewportPoint(GetTransform()->Position() + Vector3{0, kMarkerHeight, 0},
                                                   screen.x / screen.y);
    // Behind the camera: far off the screen rather than mirrored onto it.
    const bool seen = p.z > 0.0f;
    // Viewport coordinates run from 0 to 1 and the anchor position is measured from the centre,
    // hence the 0.5. On a screen 1080 wide, p.x = 0.75 lands 270 to the right. The extra 40 lifts
    // the number above the projected point.
    platform::ui::RectTransform::Of(text->GetGameObject())
        ->SetAnchoredPosition(seen ? platform::engine::Vector2{(p.x - 0.5f) * screen.x, (p.y - 0.5f) * screen.y + 40.0f}
                                   : platform::engine::Vector2{-10.0f * screen.x, 0.0f});
  }
  // The label is not a child of the car, so it would stay on the canvas if it were not destroyed
  // here.
  void OnDestroy() override {
    if (platform::ui::Label* text = label.Get()) platform::engine::Object::Destroy(text->GetGameObject());
  }
  // A fresh component without the label: a copied reference would make two cars move and destroy
  // the same one.
  std::unique_ptr<platform::engine::Component> Clone() const override { return std::make_unique<PlaceNumber>(); }
};

void BuildCar(GameObject& root) {
  auto* body = root.AddComponent<platform::physics::Rigidbody>();
  // Gravity and physical rotation are off, so a collision cannot tip or spin the car.
  body->SetUseGravity(false);
  body->SetConstraints(platform::physics::RigidbodyConstraints::FreezeRotation);
  // The solid box is also the car's own trigger for pickups and drift release.
  auto* box = root.AddComponent<platform::physics::BoxCollider>();
  box->SetSize({2.0f, 1.4f, 4.4f});
  box->SetCenter({0.0f, 0.75f, 0.0f});

  // Child 0: the body, with the side triggers directly under it.
  GameObject* model = Child(root, "Body", Vector3::zero());
  auto* mesh = model->AddComponent<MeshRenderer>();
  mesh->shape = platform::render::MeshShape::Car;
  // Same size and centre as the solid box above; change them together, or the car will collide
  // where it is not drawn.
  mesh->size = {2.0f, 1.4f, 4.4f};
  mesh->center = {0.0f, 0.75f, 0.0f};
  mesh->mainTexture = PaintStrip();

  // Added before the handler and the side triggers, which store a pointer to it.
  auto* car = root.AddComponent<CarController>();
  auto* handler = root.AddComponent<ObstacleHandler>();
  handler->_carController = car;
  auto* blinking = root.AddComponent<Blinking>();
  blinking->_meshRenderers = {mesh};
  root.AddComponent<CarAnimator>();
  car->_rigidbody = body;
  car->_anim = root.GetComponent<CarAnimator>();

  struct SideSpec {
    const char* name;
    Vector3 centre;
    Vector3 size;
  };
  // The triggers reach past the solid box, whose half length is 2.2 and half width 1.0. The front
  // one spans z 1.5 to 2.5 and the right one x 0.6 to 1.2, so they stick out by 0.3 and 0.2. A
  // larger box needs these moved outwards too.
  const SideSpec sides[] = {{"FrontSide", {0, 0.7f, 2.0f}, {1.8f, 1.0f, 1.0f}},
                            {"BackSide", {0, 0.7f, -2.0f}, {1.8f, 1.0f, 1.0f}},
                            {"LeftSide", {-0.9f, 0.7f, 0}, {0.6f, 1.0f, 3.0f}},
                            {"RightSide", {0.9f, 0.7f, 0}, {0.6f, 1.0f, 3.0f}}};
  for (const SideSpec& s : sides) {
    GameObject* side = Child(*model, s.name, s.centre);
    auto* trigger = side->AddComponent<platform::physics::BoxCollider>();
    trigger->SetSize(s.size);
    trigger->SetIsTrigger(true);
    auto* detection = side->AddComponent<SideDetection>();
    detection->_carController = car;
    detection->_obstacleHandler = handler;
  }

  car->_flareFx = Fx(root, "FlareFx");
  car->_flareEndFx = Fx(root, "FlareEndFx");
  car->_startFx = Fx(root, "StartFx");
  car->_boostFx = Fx(root, "BoostFx");
  car->_sparkFx = Fx(root, "SparkFx");
  for (const char* marker : {"Arrow", "ArrowTutorial", "CarGlow"}) {
    GameObject* m = Child(root, marker, {0, 2.5f, 0});
    m->SetActive(false);
  }
  // The names must match the list in the loop above, since the result of Find is used without a
  // test.
  car->_arrow = root.GetTransform()->Find("Arrow")->GetGameObject();
  car->_arrowTutorial = root.GetTransform()->Find("ArrowTutorial")->GetGameObject();
  car->_carGlow = root.GetTransform()->Find("CarGlow")->GetGameObject();
  car->_skidTrails = {SkidTrail{false, 0.6f}, SkidTrail{false, 0.6f}};

  // The place marker: a crown hovering over the leader, the number over the
  // local car.
  GameObject* crown = Child(root, "Crown", {0, kMarkerHeight, 0});
  auto* crownMesh = crown->AddComponent<MeshRenderer>();
  crownMesh->shape = platform::render::MeshShape::Marker;
  crownMesh->size = {1.4f, 1.0f, 1.4f};
  crownMesh->color = {1.0f, 0.78f, 0.12f, 1.0f};
  crownMesh->spin = 120.0f;
  crown->SetActive(false);
  auto* place = root.AddComponent<CarPlaceView>();
  place->_crown = crown;
  // Comes after CarPlaceView, because its Awake looks that component up to hand over the label.
  root.AddComponent<PlaceNumber>();

  // Tunables shared by every model; performance comes from the car records.
  car->_maxSpeed = 30.0f;
  car->_carAcceleration = 8.0f;
  car->_deceleration = 15.0f;
  car->_turnLength = 1.0f;
  car->_driftTime = 0.6f;
  car->_driftPower = 0.2f;
  car->_driftTimeLength = 0.6f;
  car->_driftFirtsPart = 0.3f;
  car->Turn = race::Turn::Left;

  // Runs last, since only children that already exist receive the tag.
  Tag(root.GetTransform(), "RemotePlayer");
}

}  // namespace

// Has to run before a car is loaded by path, for example "NorvanPrefabs/CarVariants/Car GT".
void RegisterCarContent() {
  for (std::string_view name : kCarNames)
    platform::engine::Resources::RegisterPrefab(std::string(kCarFolder) + std::string(name), BuildCar);
}

}  // namespace race::content
