#pragma once

#include <memory>

#include "interfaces/core/i_disposable.h"
#include "interfaces/core/type_token.h"
#include "interfaces/ui/popups/i_popup.h"

namespace ui::popups {

// Opens and closes popups by their key interface (the container's token of it).
class IPopupService : public core::IDisposable {
 public:
  // Asks the factory for the popup service registered under `type` and shows it.
  virtual void ShowPopup(core::TypeToken type, const PopupArgs& args) = 0;
  virtual void HidePopup(core::TypeToken type) = 0;
  virtual std::shared_ptr<IPopup> GetPopup(core::TypeToken type) = 0;

  template <class Key>
  void ShowPopup(const PopupArgs& args = {}) {
    ShowPopup(core::TypeToken::Of<Key>(), args);
  }
  template <class Key>
  void HidePopup() {
    HidePopup(core::TypeToken::Of<Key>());
  }
  template <class Key>
  std::shared_ptr<Key> GetPopup() {
    return std::dynamic_pointer_cast<Key>(GetPopup(core::TypeToken::Of<Key>()));
  }
};

}  // namespace ui::popups
