#pragma once

#include "ui/popups/i_popup.h"
