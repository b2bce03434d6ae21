#pragma once

#include "interfaces/ui/popups/i_popup_service.h"
#include "ui/menus/ui_leaderboard_top_behaviour.h"
#include "multiplayer/race_loader.h"
