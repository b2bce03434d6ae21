/*
 * Registers the first live manager in two static slots, one for menu code and one for services,
 * and gives access to the menu's objects through them. Lookups return null and setters do nothing
 * when their target is gone, so callers need no check of their own before a setter.
 */
#include "ui/menus/main_scene_manager.h"

#include "platform/engine/game_object.h"
#include "services/chest_slot.h"
#include "ui/menus/garage_menu.h"
#include "ui/menus/menu_bars.h"

namespace ui::menus {

void MainSceneManager::Awake() {
  // The first one made wins.
  if (!InstanceRef().IsAlive()) InstanceRef() = platform::engine::WeakRef<MainSceneManager>(this);
  // The manager outlives scene changes but the objects it refers to may not, which is why the
  // references are tested at each use.
  DontDestroyOnLoad(GetGameObject());
  // A menu set up by someone else keeps its place.
  if (InstanceRef().Get() == this && !services::IMainSceneMenu::Current()) services::IMainSceneMenu::Current() = this;
}

void MainSceneManager::OnDestroy() {
  // Each slot is emptied only if it still points here, so destroying a later manager leaves the
  // first one registered.
  if (InstanceRef().Get() == this) InstanceRef() = nullptr;
  if (services::IMainSceneMenu::Current() == this) services::IMainSceneMenu::Current() = nullptr;
}

services::IGarageMenu* MainSceneManager::GarageMenu() { return garageMenu.Get(); }

services::IUiMainBottom* MainSceneManager::UiMainBottom() { return uiMainBottom.Get(); }

services::ChestSlot* MainSceneManager::Chest(int index) {
  if (index < 0 || index >= static_cast<int>(chests.size())) return nullptr;
  return chests[index].Get();
}

void MainSceneManager::SetChestVipInfo(bool shown, std::function<void()> onPress) {
  if (!chestVipInfo) return;
  chestVipInfo->GetGameObject()->SetActive(shown);
  // Hiding also drops the handler, which releases whatever the callback captured.
  chestVipInfo->OnPress.Action = shown ? std::move(onPress) : nullptr;
}

void MainSceneManager::OpenShopSection() {
  if (!shopToggle) return;
  // Going off and then on makes the second call a real change even when the shop toggle was
  // already on.
  shopToggle->SetIsOn(false, false);
  shopToggle->SetIsOn(true);
}

void MainSceneManager::SetStartButtonActive(bool active) {
  MainSceneManager* m = Instance();
  if (m && m->startBt.IsAlive()) m->startBt->GetGameObject()->SetActive(active);
}

void MainSceneManager::SetCurrencyCanvasesOnTop(bool onTop) {
  MainSceneManager* m = Instance();
  if (!m) return;
  if (m->softCanvas.IsAlive()) m->softCanvas->overrideSorting = onTop;
  if (m->hardCanvas.IsAlive()) m->hardCanvas->overrideSorting = onTop;
}

}  // namespace ui::menus
