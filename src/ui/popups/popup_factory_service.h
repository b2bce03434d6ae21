#pragma once

#include "core/abstract_factory_service.h"
#include "core/di_container.h"
#include "interfaces/ui/popups/i_popup.h"

namespace ui::popups {

// Gives the popup service registered under a key interface, made by the
// container on its first use.
class PopupFactoryService : public core::AbstractFactoryService<IPopup> {
 public:
  explicit PopupFactoryService(core::DIContainer& container) : AbstractFactoryService(container) {}
};

}  // namespace ui::popups
