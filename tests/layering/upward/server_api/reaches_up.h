#pragma once

#include "server_client/trelk_object.h"
#include "core/event_controller.h"
#include "services/garage_service.h"
