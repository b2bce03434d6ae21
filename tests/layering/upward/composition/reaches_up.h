#pragma once

#include "ui/menus/main_scene.h"
#include "app/journey.h"
