#pragma once

#include "platform/engine/object.h"
#include "core/main_controller.h"
