#pragma once

#include "composition/sub_container.h"
