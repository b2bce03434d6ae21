#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace composition {

// An empty marker of the start scene.
class InitScene : public platform::engine::Component {};

// Keeps its object alive into the first-run tutorial.
class StartupTutorialFix : public platform::engine::Component {
 public:
  // Persistent across scene loads while the first-run tutorial is pending.
  void Init();
  // Hides after 0.5 s and removes its object after 10 s.
  void HideView();
  InitScene* Scene() const { return initScene_.Get(); }

 protected:
  void Start() override;

 private:
  void Hide() {}
  platform::engine::Routine HideLater();
  platform::engine::WeakRef<InitScene> initScene_;
};

}  // namespace composition
