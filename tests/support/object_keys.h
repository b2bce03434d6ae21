#pragma once

#include <string>
#include <vector>

#include "server_client/trelk_object.h"

namespace test_support {

// The keys of `map` in its own order (the order it is written in).
inline std::vector<std::string> Keys(const server_client::TrelkObject& map) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  return keys;
}

}  // namespace test_support
