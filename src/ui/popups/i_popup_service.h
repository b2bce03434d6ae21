#pragma once

#include <typeindex>
#include <typeinfo>

#include "ui/popups/i_popup.h"

namespace ui::popups {

// Opens and closes popups by their key interface.
class IPopupService {
 public:
  virtual ~IPopupService() = default;
  // Asks the factory for the popup service registered under `type` and shows it.
  virtual void ShowPopup(std::type_index type, const PopupArgs& args) = 0;
  virtual void HidePopup(std::type_index type) = 0;
  virtual IPopup* GetPopup(std::type_index type) = 0;
  virtual void Dispose() = 0;

  template <class Key>
  void ShowPopup(const PopupArgs& args = {}) {
    ShowPopup(typeid(Key), args);
  }
  template <class Key>
  void HidePopup() {
    HidePopup(typeid(Key));
  }
  template <class Key>
  Key* GetPopup() {
    return dynamic_cast<Key*>(GetPopup(typeid(Key)));
  }
};

}  // namespace ui::popups
