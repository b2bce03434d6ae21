#pragma once

#include "platform/engine/component.h"
#include "platform/engine/engine_local.h"
#include "platform/engine/object.h"
#include "platform/engine/transform.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/label.h"
#include "platform/ui/toggle.h"
#include "services/main_scene_menu.h"

#include <vector>

namespace ui::menus {

class GarageMenu;
class RpStars;
class UiMainBottom;

// The menu scene's references that services and popups reach, kept for the
// run. Instance() is the first one made (nullptr while there is none);
// callers do nothing that needs it while it is absent. The menu fills the
// fields when it builds its scene.
class MainSceneManager : public platform::engine::Component, public services::IMainSceneMenu {
 public:
  static MainSceneManager* Instance() { return InstanceRef().Get(); }

  platform::engine::WeakRef<platform::ui::UIButton> startBt;
  platform::engine::WeakRef<platform::ui::Canvas> softCanvas;
  platform::engine::WeakRef<platform::ui::Canvas> hardCanvas;
  platform::engine::WeakRef<platform::engine::Transform> particlesCanvas;
  platform::engine::WeakRef<platform::ui::ParticleSystemForceField> hardForceField;
  platform::engine::WeakRef<platform::ui::ParticleSystemForceField> softForceField;
  platform::engine::WeakRef<platform::ui::ParticleSystemForceField> garageForceField;
  platform::engine::WeakRef<platform::ui::UIButton> softBt;
  platform::engine::WeakRef<platform::ui::UIButton> hardBt;
  std::vector<platform::engine::WeakRef<platform::ui::Label>> softMoneyTexts;
  std::vector<platform::engine::WeakRef<platform::ui::Label>> hardMoneyTexts;
  platform::engine::WeakRef<platform::ui::Label> selectedCarRpText;
  platform::engine::WeakRef<RpStars> selectedCarRpStars;
  platform::engine::WeakRef<::ui::menus::UiMainBottom> uiMainBottom;
  platform::engine::WeakRef<::ui::menus::GarageMenu> garageMenu;
  std::vector<platform::engine::WeakRef<services::ChestSlot>> chests;
  platform::engine::WeakRef<platform::ui::UIButton> chestVipInfo;
  platform::engine::WeakRef<services::ShopMenu> shopMenu;
  platform::engine::WeakRef<platform::ui::Toggle> shopToggle;
  // The showroom's track backdrops built so far, kept for reuse.
  std::vector<platform::engine::WeakRef<platform::engine::GameObject>> tempSceneCachedTracks;

  // Shows or hides the start button, when there is one.
  static void SetStartButtonActive(bool active);
  // Draws the currency counters with their own sort order (above a popup) or not.
  static void SetCurrencyCanvasesOnTop(bool onTop);

 // What the services reach of the menu.
  services::IGarageMenu* GarageMenu() override;
  services::IUiMainBottom* UiMainBottom() override;
  services::ChestSlot* Chest(int index) override;
  void SetChestVipInfo(bool shown, std::function<void()> onPress) override;
  services::ShopMenu* Shop() override { return shopMenu.Get(); }
  void OpenShopSection() override;
  platform::engine::Transform* ParticlesCanvas() override { return particlesCanvas.Get(); }
  platform::ui::ParticleSystemForceField* HardForceField() override { return hardForceField.Get(); }
  platform::ui::ParticleSystemForceField* SoftForceField() override { return softForceField.Get(); }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  static platform::engine::WeakRef<MainSceneManager>& InstanceRef() {
    static platform::engine::EngineLocal<platform::engine::WeakRef<MainSceneManager>> instance;
    return *instance;
  }
};

}  // namespace ui::menus
