#pragma once

#include "interfaces/ui/popups/i_popup.h"

namespace ui::popups {

// Key of its popup: the container registers the popup service under it.
class IPopupNoSpaceService : public IPopup {};

}  // namespace ui::popups
