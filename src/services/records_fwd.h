#pragma once

// Moved below core and services, so that the facades need nothing above them.
#include "interfaces/services/records_fwd.h"
