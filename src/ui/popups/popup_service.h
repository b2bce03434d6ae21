#pragma once

#include <memory>

#include "core/i_factory_service.h"
#include "interfaces/core/inject.h"
#include "interfaces/ui/popups/i_popup_service.h"

namespace ui::popups {

// Dispatches to the popup service of a key interface. An unregistered key
// throws the container's error; a wrong argument throws std::bad_any_cast.
class PopupService : public IPopupService {
 public:
  using Dependencies = core::Inject<core::IFactoryService<IPopup>>;
  explicit PopupService(std::shared_ptr<core::IFactoryService<IPopup>> factoryService);

  using IPopupService::GetPopup;
  using IPopupService::HidePopup;
  using IPopupService::ShowPopup;
  void ShowPopup(core::TypeToken type, const PopupArgs& args) override;
  void HidePopup(core::TypeToken type) override;
  std::shared_ptr<IPopup> GetPopup(core::TypeToken type) override;
  void Dispose() override {}

 private:
  std::shared_ptr<core::IFactoryService<IPopup>> _factoryService;
};

}  // namespace ui::popups
