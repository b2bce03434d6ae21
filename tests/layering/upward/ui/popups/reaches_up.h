#pragma once

#include "ui/popups/popup_service.h"
#include "composition/composition_root.h"
