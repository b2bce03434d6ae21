#pragma once

#include "ui/popups/disconnect_popup_caster.h"
