#pragma once

// Moved below the services, so that the garage service can build it.
#include "services/car_data.h"
