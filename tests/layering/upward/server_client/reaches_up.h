#pragma once

  #  include "services/i_server_service.h"
