#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine_local.h"
#include "platform/engine/routine.h"

namespace platform::engine {
class Transform;
}
namespace platform::ui {
class ParticleSystemForceField;
}
namespace ui::menus {
class CarData;
}

namespace services {

class ChestSlot;
class ShopMenu;

// The garage screen, as the garage service drives it.
class IGarageMenu {
 public:
  virtual ~IGarageMenu() = default;
  virtual void Init(const std::vector<std::shared_ptr<ui::menus::CarData>>& cars, int selectedCarId) = 0;
  virtual void SetSelectedFrame(int carId) = 0;
  // The car framed on the screen.
  virtual int SelectedCarId() const = 0;
  // The paint picker's preview on the tile at `index` and on the garage's
  // model; a screen without them previews nothing.
  virtual void RecolorIcon(int /*index*/, int /*colorInd*/) {}
  virtual void SetCarColor(const std::shared_ptr<ui::menus::CarData>& /*car*/, int /*colorInd*/) {}
};

// The menu's bottom bar: the garage button's badge.
class IUiMainBottom {
 public:
  virtual ~IUiMainBottom() = default;
  virtual void EnableGarageMark() = 0;
  virtual void DisableGarageMark() = 0;
};

// The menu scene's objects that the services act on. The menu registers
// itself as Current() while it exists; services skip everything that needs
// it while it is absent. Every accessor may answer nullptr.
class IMainSceneMenu {
 public:
  static constexpr int kChestSlots = 4;

  virtual ~IMainSceneMenu() = default;
  virtual IGarageMenu* GarageMenu() = 0;
  virtual IUiMainBottom* UiMainBottom() = 0;
  // Slot 0 to 3; 3 is the VIP slot.
  virtual ChestSlot* Chest(int index) = 0;
  // The VIP info button beside the chests: shown with its press action, or hidden.
  virtual void SetChestVipInfo(bool shown, std::function<void()> onPress) = 0;
  virtual ShopMenu* Shop() = 0;
  // Runs the shop toggle's on action and switches it on.
  virtual void OpenShopSection() = 0;
  virtual platform::engine::Transform* ParticlesCanvas() = 0;
  virtual platform::ui::ParticleSystemForceField* HardForceField() = 0;
  virtual platform::ui::ParticleSystemForceField* SoftForceField() = 0;

  static IMainSceneMenu*& Current() {
    static platform::engine::EngineLocal<IMainSceneMenu*> current;
    return *current;
  }
};

// The showroom's car behind the menu.
class ITempSceneCarController {
 public:
  virtual ~ITempSceneCarController() = default;
  virtual platform::engine::Routine SetCar(std::string stringId) = 0;

  static ITempSceneCarController*& Current() {
    static platform::engine::EngineLocal<ITempSceneCarController*> current;
    return *current;
  }
};

}  // namespace services
