#pragma once

#include <string>

namespace core {

// Common fields of a server push record.
struct BaseResponseModel {
  std::string type;
  std::string actionID;
};

}  // namespace core
