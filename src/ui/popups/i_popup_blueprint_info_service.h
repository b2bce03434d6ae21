#pragma once

// Moved below core and services, so that the facades need nothing above them.
#include "interfaces/ui/popups/i_popup_blueprint_info_service.h"
