#pragma once

#include <typeindex>
#include <typeinfo>

#include "ui/popups/i_popup.h"

namespace ui::popups {

// A queued popup request: the popup's key interface and its arguments.
struct PopupModel {
  PopupModel(std::type_index type, PopupArgs data = {}) : popupType(type), popupData(std::move(data)) {}
  template <class Key>
  static PopupModel Of(PopupArgs data = {}) {
    return PopupModel(typeid(Key), std::move(data));
  }

  std::type_index popupType;
  PopupArgs popupData;
};

}  // namespace ui::popups
