#include "ui/menus/main_scene_manager.h"

#include "platform/engine/game_object.h"

namespace ui::menus {

void MainSceneManager::Awake() {
  // The first one made wins.
  if (!InstanceRef().IsAlive()) InstanceRef() = platform::engine::WeakRef<MainSceneManager>(this);
  DontDestroyOnLoad(GetGameObject());
}

void MainSceneManager::OnDestroy() {
  if (InstanceRef().Get() == this) InstanceRef() = nullptr;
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
