#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "core/mono_singleton.h"
#include "platform/engine/component.h"
#include "platform/engine/engine_local.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/resources.h"
#include "platform/engine/routine.h"
#include "platform/ui/animator.h"
#include "platform/ui/ui_element.h"
#include "services/main_scene_menu.h"
#include "ui/menus/menu_context.h"

namespace ui::menus {

// The backdrop templates, each named after a track skin, one "Default".
class TempSceneVisualStorageSO {
 public:
  static constexpr const char* kResourcePath = "TempSceneVisualStorage";
  struct Block {
    std::string name;
    platform::engine::Prefab* prefab = nullptr;
  };
  std::vector<Block> Blocks;
  static TempSceneVisualStorageSO* Instance() {
    return platform::engine::Resources::Load<TempSceneVisualStorageSO>(kResourcePath);
  }
};

// The stand: the skin's decoration, and the model container it lends the garage.
class TempSceneCar : public platform::engine::Component {
 public:
  platform::engine::WeakRef<platform::engine::Transform> CarContainer;
  platform::engine::WeakRef<platform::ui::ParticleSystem> upgradeAnim, openCarAnim;
  platform::engine::WeakRef<platform::engine::GameObject> currentVisual;

  void ChangeVisual();

 protected:
  void Start() override;
};

// The selected car on the stand, with its paint.
class TempSceneCarController : public platform::engine::Component,
                               public services::ITempSceneCarController,
                               public platform::ui::UiElement {
 public:
  platform::engine::WeakRef<platform::engine::Transform> root;
  std::string currentCar;
  platform::engine::WeakRef<platform::engine::GameObject> car;

  platform::engine::Routine SetCar(std::string carName) override;
  void FixCar();
  void SetCarColor(int colorId);
  const char* Kind() const override { return "CarDisplay"; }
  void DescribeState(std::string& out) const override;

 protected:
  void OnEnable() override;
  void OnDestroy() override;
};

// The skin's backdrop behind the stand; built backdrops are cached on the
// menu's holder and reused by later loads of the showroom.
class TempSceneManager : public platform::engine::Component, public WithMenuContext {
 public:
  static TempSceneManager* Instance() { return InstanceRef().Get(); }
  platform::engine::WeakRef<platform::engine::Transform> tempTrackRoot;
  std::vector<platform::engine::Prefab*> firstLoadTemplates;
  platform::engine::WeakRef<platform::engine::GameObject> currentTrack;

  void ChangeVisual();
  static platform::engine::Vector3 BackdropPosition(const std::string& name);

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  // The editor's templates, built once into the cache on the first load.
  void CacheFirstLoad();
  platform::engine::GameObject* CreateBackdrop(const std::string& skin);
  static platform::engine::WeakRef<TempSceneManager>& InstanceRef() {
    static platform::engine::EngineLocal<platform::engine::WeakRef<TempSceneManager>> instance;
    return *instance;
  }
};

// The camera zoom steps.
class LerpCameraZoom : public platform::engine::Component, public platform::ui::UiElement {
 public:
  float FOVS[3] = {45, 30, 15};
  float speed = 2;
  int FOVpos = 0;
  bool zoomIn = false, zoomOut = false;
  float fieldOfView = 45;

  void ZoomIn() {
    FOVpos = std::min(FOVpos + 1, 2);
    zoomIn = true;
  }
  void ZoomOut() {
    FOVpos = std::max(FOVpos - 1, 0);
    zoomOut = true;
  }
  const char* Kind() const override { return "CameraZoom"; }
  void DescribeState(std::string& out) const override;

 protected:
  void Update() override;
};

// Builds the showroom scene "TempScene".
void BuildTempScene(const std::shared_ptr<MenuContext>& context);

}  // namespace ui::menus
