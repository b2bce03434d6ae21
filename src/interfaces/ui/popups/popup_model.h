#pragma once

#include <utility>

#include "interfaces/core/type_token.h"
#include "interfaces/ui/popups/i_popup.h"

namespace ui::popups {

// A queued popup request: the popup's key interface and its arguments.
struct PopupModel {
  PopupModel(core::TypeToken type, PopupArgs data = {}) : popupType(type), popupData(std::move(data)) {}
  template <class Key>
  static PopupModel Of(PopupArgs data = {}) {
    return PopupModel(core::TypeToken::Of<Key>(), std::move(data));
  }

  core::TypeToken popupType;
  PopupArgs popupData;
};

}  // namespace ui::popups
