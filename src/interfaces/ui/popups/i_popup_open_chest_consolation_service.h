#pragma once

#include "interfaces/ui/popups/i_popup.h"

namespace ui::popups {

// The popup's own name starts "Сonsolation" with a Cyrillic Es; the C++ name
// keeps the ASCII letter.
// Key of its popup: the container registers the popup service under it.
class IPopupOpenChestConsolationService : public IPopup {};

}  // namespace ui::popups
