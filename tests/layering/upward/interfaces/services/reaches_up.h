#pragma once

#include "interfaces/ui/popups/i_popup.h"
#include "services/server_service.h"
