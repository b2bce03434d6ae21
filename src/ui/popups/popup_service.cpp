/*
 * Forwards show and hide requests to the popup service the factory returns for a type key. Without
 * a factory, or when it returns null, a request does nothing.
 */
#include "ui/popups/popup_service.h"

#include <utility>

namespace ui::popups {

PopupService::PopupService(std::shared_ptr<core::IFactoryService<IPopup>> factoryService)
    : _factoryService(std::move(factoryService)) {}

void PopupService::ShowPopup(core::TypeToken type, const PopupArgs& args) {
  if (auto popup = GetPopup(type)) popup->ShowPopup(args);
}

void PopupService::HidePopup(core::TypeToken type) {
  if (auto popup = GetPopup(type)) popup->HidePopup();
}

std::shared_ptr<IPopup> PopupService::GetPopup(core::TypeToken type) {
  return _factoryService ? _factoryService->GetService(type) : nullptr;
}

}  // namespace ui::popups
