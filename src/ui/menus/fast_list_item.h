#pragma once

#include <any>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/transform.h"

namespace ui::menus {

class FastListController;

// Base of a recycled row: the list moves it between screen slots and
// refills it from the data. Subclasses fill themselves in the hooks.
class FastListItem : public platform::engine::Component {
 public:
  platform::engine::WeakRef<FastListController> ListController;
  int InitialOrderIndex = 0;
  int OrderIndex = 0;

  platform::engine::Transform* CachedTransform() {
    if (!cachedTransform_) cachedTransform_ = platform::engine::WeakRef<platform::engine::Transform>(GetTransform());
    return cachedTransform_.Get();
  }

  // Fill from data row `index`.
  virtual void SetListItemData(const std::vector<std::any>& /*list*/, int /*index*/) {}
  // Fill from one record (the player's own row).
  virtual void SetListItemData(const std::any& /*data*/) {}
  virtual void ModToOutsideElement() {}
  virtual void ActivatePlaceAnimMode(int /*oldPlace*/, int /*newPlace*/) {}
  virtual void DeactivatePlaceAnimMode() {}
  virtual void ActivateOutsideAnimation(int /*startPlace*/, int /*endPlace*/) {}

 private:
  platform::engine::WeakRef<platform::engine::Transform> cachedTransform_;
};

}  // namespace ui::menus
