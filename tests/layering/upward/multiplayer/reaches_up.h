#pragma once

#include "race/car_controller.h"
#include "ui/menus/main_scene.h"
