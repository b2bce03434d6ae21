#pragma once

#include "core/mono_singleton.h"
#include "platform/engine/object.h"
#include "platform/ui/graphic.h"

namespace ui::menus {

// The full-screen input blocker of the menu: while locked, a non-drawing
// graphic above the menu's canvases (below the popups) takes all touches. One on/off state, no
// count: one unlock frees the input however many locks came before.
//   core::MonoSingleton<EasyInputLocker>::Instance()->LockInput();
class EasyInputLocker : public core::MonoSingleton<EasyInputLocker> {
 public:
  // Made on first use when the scene gives none.
  platform::engine::WeakRef<platform::ui::NonDrawingGraphic> inputLocker;

  void LockInput();
  void UnlockInput();
  bool IsLocked() const;

 protected:
  void InitSingleton() override;
  void OnDestroySingleton() override;

 private:
  platform::ui::NonDrawingGraphic* Blocker();
  platform::engine::WeakRef<platform::engine::GameObject> ownBlocker_;
};

}  // namespace ui::menus
