#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "services/car_paint_storage_so.h"

namespace ui::menus {

// One colour cell of a paint picker: its swatch, available or locked look,
// the picked and stored marks, and the unlock animation of a new group.
class UiColorItem : public platform::engine::Component {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  // The names are spelled so.
  Ref<platform::engine::GameObject> avaliable, unavaliable, unlockAnim, selected, saved;
  std::vector<Ref<platform::ui::Image>> colorIcons;
  services::CarPaintColor carColor;
  Ref<platform::ui::UIButton> button;

  static constexpr float kUnlockDelay = 1.0f;

  void Init(const services::CarPaintColor& color, int selectedColor, int openedGroup);
  void SetState(bool state);
  void SetSelected(bool state) { Show(selected, state); }
  void SetSaved(bool state) { Show(saved, state); }
  void StartUnlockAnim();
  bool IsSelected() const { return selected.IsAlive() && selected->ActiveSelf(); }
  bool IsSaved() const { return saved.IsAlive() && saved->ActiveSelf(); }

 private:
  static void Show(const Ref<platform::engine::GameObject>& go, bool on) {
    if (go.IsAlive()) go->SetActive(on);
  }
};

}  // namespace ui::menus
