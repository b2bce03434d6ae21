#pragma once

// Moved below core and services, so that the facades need nothing above them.
#include "interfaces/ui/menus/i_main_scene_service.h"
