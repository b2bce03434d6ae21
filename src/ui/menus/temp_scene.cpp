/*
 * Builds and runs the menu's showroom: a stand with the selected car on it, a backdrop that
 * follows the track skin, and a camera with stepped zoom. BuildTempScene creates the objects and
 * links them through the menu context; the components then do their own set-up in Start or
 * OnEnable. The car display waits for a selected car, loads its model, strips it of race parts and
 * paints it. Backdrops are kept in a list on the main scene manager and outlive the scene, so a
 * later visit can show one again without making it.
 */
#include "ui/menus/temp_scene.h"

#include <algorithm>
#include <cmath>

#include "core/coroutine_controller.h"
#include "core/game_controller.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/quaternion.h"
#include "platform/engine/time.h"
#include "platform/ui/dump_format.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/mesh_renderer.h"
#include "race/car_paint.h"
#include "race/car_controller.h"
#include "race/obstacle_handler.h"
#include "race/track_visual_controller.h"
#include "services/car_paint_storage_so.h"
#include "ui/menus/garage_menu.h"
#include "ui/menus/main_scene_manager.h"
#include "ui/menus/object_rotator.h"
#include "ui/menus/temp_scene_camera_controller.h"

namespace ui::menus {

namespace pe = platform::engine;
namespace pu = platform::ui;

namespace {
constexpr const char* kTag = "<color=cyan>[TempScene]: </color>";
constexpr const char* kDecorations = "Prefabs/TrackCustomisation/";

std::string SkinName() { return race::TrackVisualController::CurrentVisualString(); }

pe::GameObject* CreateDecoration(pe::Transform* parent) {
  // The skin's own decoration is tried first and the default one second. Callers have to accept
  // null when neither loads.
  pe::Prefab* prefab = pe::Resources::LoadPrefab(kDecorations + SkinName());
  if (!prefab) prefab = pe::Resources::LoadPrefab(std::string(kDecorations) + "Default");
  if (!prefab) {
    pe::Log::Warning(std::string(kTag) + "no stand decoration for " + SkinName());
    return nullptr;
  }
  return pe::Object::Instantiate(prefab, parent);
}

// The model becomes a still showroom piece.
void Strip(pe::GameObject* go) {
  // Generic because each lookup returns a different pointer type; a part the model lacks comes in
  // as null and is passed over.
  auto strip = [](auto* c) {
    if (c) pe::Object::DestroyImmediate(c);
  };
  strip(go->GetComponent<race::CarController>());
  strip(go->GetComponent<race::ObstacleHandler>());
  strip(go->GetComponent<race::Blinking>());
  strip(go->GetComponent<pu::Animator>());
  if (auto* canvas = go->GetComponentInChildren<pu::Canvas>(true)) canvas->GetGameObject()->SetActive(false);
  if (auto* particles = go->GetComponentInChildren<pu::ParticleSystem>(true)) particles->Play();
}
}  // namespace

// --- stand

void TempSceneCar::Start() {
  // The garage plays its effects on this stand, so it gets the stand's container and particle
  // systems. With no manager or garage the stand still gets its decoration.
  if (MainSceneManager* m = MainSceneManager::Instance())
    if (auto* garage = m->garageMenu.Get()) {
      garage->carContainer = CarContainer;
      garage->upgradeAnim = upgradeAnim;
      garage->openCarAnim = openCarAnim;
    }
  currentVisual = CreateDecoration(GetTransform());
}

void TempSceneCar::ChangeVisual() {
  // The old decoration goes first, so if no new one can be made the stand is left bare. The
  // backdrop, in contrast, stays until its successor exists.
  if (currentVisual) Destroy(currentVisual.Get());
  currentVisual = CreateDecoration(GetTransform());
}

// --- car display

void TempSceneCarController::OnEnable() {
  services::ITempSceneCarController::Current() = this;
  pe::WeakRef<TempSceneCarController> self(this);
  // The lambda captures nothing and takes the display as a parameter, because a coroutine's
  // parameters are kept in its frame, while captures would die with the lambda object at the end
  // of this statement.
  core::CoroutineController::StartCoroutine(
      [](pe::WeakRef<TempSceneCarController> display) -> pe::Routine {
        auto selected = [] {
          auto* game = core::GameController::Instance();
          return game && game->GetSelectedCarData() != nullptr;
        };
        co_await pe::WaitUntil(selected);
        // The wait may last many frames, and the display can be destroyed in the meantime.
        if (!display) co_return;
        std::string name = core::GameController::Instance()->GetSelectedCarData()->stringId;
        core::CoroutineController::StartCoroutine(display->SetCar(name), "SetTempCar");
      }(self),
      "TempSceneCarInit");
}

void TempSceneCarController::OnDestroy() {
  // Cleared only if it still points here, so that destroying an old display does not unregister a
  // newer one.
  if (services::ITempSceneCarController::Current() == this) services::ITempSceneCarController::Current() = nullptr;
}

pe::Routine TempSceneCarController::SetCar(std::string carName) {
  pe::WeakRef<TempSceneCarController> self(this);
  // The name is taken by value so that it lives through this wait. The wait runs on real time, and
  // afterwards the display itself may be gone, so it is checked before a member is touched.
  co_await pe::WaitForSecondsRealtime{0.5f};
  if (!self || carName.empty()) co_return;
  // Asking for the car already shown skips the reload but still reaches FixCar, which is how a
  // changed colour gets applied.
  if (carName != currentCar) {
    pe::Prefab* model = pe::Resources::LoadPrefab(std::string(GarageMenu::kCarFolder) + carName);
    if (!model) {
      pe::Log::Warning(std::string(kTag) + "no model for " + carName + "; the shown car stays");
      co_return;
    }
    // The old car is removed only now that the new model has loaded; a failed load has already
    // returned with the shown car in place.
    if (car) Destroy(car.Get());
    if (!root) root = GetTransform();
    car = pe::Object::Instantiate(model, root.Get());
    currentCar = carName;
  }
  FixCar();
}

void TempSceneCarController::FixCar() {
  if (!root) root = GetTransform();
  // Goes over all children of the root, not just the current car. Repeating it on a stripped model
  // finds no more components to remove.
  for (int i = 0; i < root->ChildCount(); ++i) Strip(root->GetChild(i)->GetGameObject());
  auto* game = core::GameController::Instance();
  auto selected = game ? game->GetSelectedCarData() : nullptr;
  if (!selected) return;  // nothing selected: no paint
  SetCarColor(selected->currentColorId);
}

void TempSceneCarController::SetCarColor(int colorId) {
  // The body is taken to be the model's first child, so a model without children cannot be
  // painted.
  if (!car || car->GetTransform()->ChildCount() == 0) return;
  std::optional<services::CarColor> color = services::CarPaintStorageSO::GetColor(colorId);
  if (!color) return;
  const float x = static_cast<float>(color->CarMatOffset) / services::CarColor::kTextureStrip;
  pe::Transform* body = car->GetTransform()->GetChild(0);
  auto paint = [x](pe::Transform* t) {
    // An existing paint component is reused, so repainting does not pile up more of them.
    auto* p = t->GetGameObject()->GetComponent<CarBodyPaint>();
    if (!p) p = t->GetGameObject()->AddComponent<CarBodyPaint>();
    p->texture = "pixeled";
    p->offsetX = x;
  };
  paint(body);
  // The drawn body takes the same column of its paint strip.
  race::PaintCarBody(body->GetGameObject(), {x, 0.0f});
  // Doors are expected in pairs, at children 0 and 1 and at 2 and 3. Only the first of a pair is
  // checked for "door" in its name; the second is painted along with it. A body with three
  // children can match the first pair only, since the second needs at least four.
  for (int first : {0, 2})
    if (body->ChildCount() > first + 1 &&
        body->GetChild(first)->GetGameObject()->Name().find("door") != std::string::npos) {
      paint(body->GetChild(first));
      paint(body->GetChild(first + 1));
    }
}

// --- backdrops

pe::Vector3 TempSceneManager::BackdropPosition(const std::string& name) {
  // Backdrops with "Variant" in their name stand at a different depth from the others; the match
  // is case-sensitive.
  return {-4.3f, -3.4f, name.find("Variant") != std::string::npos ? 80.7f : 128.7f};
}

void TempSceneManager::Awake() {
  // The first manager to wake keeps the slot; a later one does not replace it.
  if (!InstanceRef()) InstanceRef() = pe::WeakRef<TempSceneManager>(this);
}

void TempSceneManager::CacheFirstLoad() {
  MainSceneManager* m = MainSceneManager::Instance();
  // A filled list means the backdrops survive from an earlier visit, so they are not created
  // twice.
  if (!m || !m->tempSceneCachedTracks.empty()) return;
  for (pe::Prefab* prefab : firstLoadTemplates) {
    if (!prefab) continue;
    pe::GameObject* go = pe::Object::Instantiate(prefab, tempTrackRoot ? tempTrackRoot.Get() : GetTransform());
    go->SetActive(false);
    go->GetTransform()->SetPosition(BackdropPosition(go->Name()));
    // Detached before it is marked to outlive the scene, so that it no longer hangs from an object
    // that belongs to the scene.
    go->GetTransform()->SetParent(nullptr);
    DontDestroyOnLoad(go);
    m->tempSceneCachedTracks.emplace_back(go);
  }
}

pe::GameObject* TempSceneManager::CreateBackdrop(const std::string& skin) {
  TempSceneVisualStorageSO* storage = TempSceneVisualStorageSO::Instance();
  if (!storage) return nullptr;
  const TempSceneVisualStorageSO::Block* block = nullptr;
  for (const auto& b : storage->Blocks)
    if (b.name == skin) block = &b;
  // The default block is looked for only if no block has the skin's name. A block that is found
  // but has no prefab does not fall back: it gives null, as a missing one does.
  if (!block)
    for (const auto& b : storage->Blocks)
      if (b.name == "Default") block = &b;
  if (!block || !block->prefab) {
    pe::Log::Warning(std::string(kTag) + "no backdrop for " + skin + "; the previous one stays");
    return nullptr;
  }
  pe::GameObject* go = pe::Object::Instantiate(block->prefab);
  // Start looks for a cached backdrop by name, so the copy has to carry its block's name.
  go->SetName(block->name);
  go->SetActive(true);
  go->GetTransform()->SetPosition(BackdropPosition(skin));
  DontDestroyOnLoad(go);
  if (MainSceneManager* m = MainSceneManager::Instance()) m->tempSceneCachedTracks.emplace_back(go);
  return go;
}

void TempSceneManager::Start() {
  CacheFirstLoad();
  MainSceneManager* m = MainSceneManager::Instance();
  const std::string skin = SkinName();
  if (m) {
    for (auto& cached : m->tempSceneCachedTracks)
      if (cached) DontDestroyOnLoad(cached.Get());
    // The skin only has to occur somewhere in the name, and the first match in the list wins.
    for (auto& cached : m->tempSceneCachedTracks)
      if (cached && cached->Name().find(skin) != std::string::npos) {
        currentTrack = cached;
        break;
      }
  }
  if (currentTrack) currentTrack->SetActive(true);
  else currentTrack = CreateBackdrop(skin);
  // The skin switch of the track reaches the showroom through this hook.
  race::TrackVisualController* skins = Context().TrackSkins();
  if (skins) {
    // The skin controller keeps this hook, so it holds the manager weakly. One unlock changes both
    // the backdrop and the stand's decoration.
    pe::WeakRef<TempSceneManager> self(this);
    skins->visualUnlocked = [self] {
      if (!self) return;
      self->ChangeVisual();
      if (auto stand = self->Context().stand) stand->ChangeVisual();
    };
  }
}

void TempSceneManager::ChangeVisual() {
  // The new backdrop is made before the old one is hidden, so a failure leaves the old one
  // showing. The old one is switched off, not destroyed, because the cache may still hold it.
  pe::GameObject* next = CreateBackdrop(SkinName());
  if (!next) return;
  if (currentTrack) currentTrack->SetActive(false);
  currentTrack = next;
}

void TempSceneManager::OnDestroy() {
  if (InstanceRef().Get() == this) InstanceRef() = nullptr;
  // The backdrop outlives the scene, so it would stay visible in the next one if it were not
  // hidden here.
  if (currentTrack) currentTrack->SetActive(false);
}

void LerpCameraZoom::DescribeState(std::string& out) const {
  out += " step=" + std::to_string(FOVpos) + " fov=" + platform::ui::FormatNumber(fieldOfView);
}

void TempSceneCarController::DescribeState(std::string& out) const {
  out += " car=" + (currentCar.empty() ? std::string("none") : platform::ui::Quote(currentCar));
}

void LerpCameraZoom::Update() {
  // The primary button steps in, the secondary one out.
  if (pe::Input::GetMouseButtonDown(0)) ZoomIn();
  if (pe::Input::GetMouseButtonDown(1)) ZoomOut();
  const float t = speed * pe::Time::DeltaTime();
  // Closes a share t of the gap to the chosen step: from 45 towards 30 with t = 0.2 gives 42.
  // Within 0.01 it lands on the exact value and the flag drops. If both flags are up, the view
  // moves twice in one frame.
  auto step = [&](bool& flag) {
    if (!flag) return;
    fieldOfView = fieldOfView + (FOVS[FOVpos] - fieldOfView) * std::min(1.0f, t);
    if (std::fabs(fieldOfView - FOVS[FOVpos]) < 0.01f) {
      fieldOfView = FOVS[FOVpos];
      flag = false;
    }
  };
  step(zoomIn);
  step(zoomOut);
  // Written on every update, zooming or not, so a field of view set directly on the camera does
  // not last.
  if (auto* camera = GetComponent<platform::render::Camera>()) camera->fieldOfView = fieldOfView;
}

void BuildTempScene(const std::shared_ptr<MenuContext>& context) {
  pe::GameObject* camera = pe::GameObject::Create("CustomizableCamera");
  // In front of the stand, a little above it, the car in the upper half of
  // the screen between the menu's bars.
  camera->GetTransform()->SetPosition({6.5f, 5.0f, 13.0f});
  camera->GetTransform()->LookAt(pe::Vector3{0.0f, -1.6f, 0.0f});
  camera->AddComponent<platform::render::Camera>()->fieldOfView = 45.0f;
  camera->AddComponent<LerpCameraZoom>();
  // A light is added only when there is no sun yet, which avoids lighting the stand twice.
  if (!platform::render::Light::Sun()) {
    pe::GameObject* sun = pe::GameObject::Create("Directional Light");
    sun->GetTransform()->SetRotation(pe::Quaternion::Euler(45.0f, -35.0f, 0.0f));
    sun->AddComponent<platform::render::Light>();
  }
  pe::GameObject* stand = pe::GameObject::Create("Stand");
  // The turntable the car stands on.
  pe::GameObject* plate = pe::GameObject::Create("Turntable", stand->GetTransform());
  auto* plateMesh = plate->AddComponent<platform::render::MeshRenderer>();
  plateMesh->shape = platform::render::MeshShape::Cylinder;
  plateMesh->size = {7.0f, 0.3f, 7.0f};
  // Half the plate's height below zero, so that its top face lies at y = 0, level with the stand's
  // origin.
  plateMesh->center = {0.0f, -0.15f, 0.0f};
  plateMesh->color = pe::Color(0.78f, 0.80f, 0.84f);
  auto* standCar = stand->AddComponent<TempSceneCar>();
  // The stand is a turntable: it spins slowly and a drag turns it by hand.
  stand->AddComponent<ObjectRotator>();
  pe::GameObject* container = pe::GameObject::Create("CarContainer");
  container->GetTransform()->SetParent(stand->GetTransform());
  standCar->CarContainer = container->GetTransform();
  for (auto [name, slot] : {std::pair{"UpgradeFx", &standCar->upgradeAnim}, std::pair{"OpenCarFx", &standCar->openCarAnim}}) {
    pe::GameObject* fx = pe::GameObject::Create(name);
    fx->GetTransform()->SetParent(stand->GetTransform());
    *slot = fx->AddComponent<pu::ParticleSystem>();
  }
  pe::GameObject* display = pe::GameObject::Create("ShowroomCar");
  // Parented to the stand so that the car turns with it; the camera and the backdrops are kept
  // outside and stay still.
  display->GetTransform()->SetParent(stand->GetTransform());
  auto* shown = display->AddComponent<TempSceneCarController>();
  pe::GameObject* backdrops = pe::GameObject::Create("Backdrops");
  auto* manager = backdrops->AddComponent<TempSceneManager>();
  manager->tempTrackRoot = backdrops->GetTransform();
  // The manager's Start reads the track skins from this context, so it must be set before Start
  // runs.
  manager->SetMenuContext(context);
  context->stand = standCar;
  context->showroomCar = shown;
  // Behind the full-screen tabs the stand and its car go dark.
  auto* switcher = TempSceneCameraController::Instance();
  // The list is replaced and not added to, so after a rebuild it holds just the new stand.
  switcher->objects = {pe::WeakRef<pe::GameObject>(stand)};
}

}  // namespace ui::menus
