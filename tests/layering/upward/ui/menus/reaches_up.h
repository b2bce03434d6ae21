#pragma once

#include "interfaces/ui/popups/i_popup_service.h"
#include "ui/popups/popup_chest_info.h"
