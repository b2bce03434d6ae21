#pragma once

#include <cstdint>

#include "server_client/trelk_value.h"

namespace server_api {

// The one conversion for values the client turns into numbers itself
// (attribute lists, game variables): null gives 0, booleans 1 or 0, integers of
// any width when in range, floating-point values rounded to the nearest
// integer with halves to even, text parsed as a decimal number in the
// invariant culture. Anything else (a map, a list, unparsable text, a value
// out of range) fails and leaves `out` as it was.
class NumericConversion {
 public:
  static bool ToInt32(const server_client::TrelkValue& value, std::int32_t& out);
  static bool ToFloat(const server_client::TrelkValue& value, float& out);
};

}  // namespace server_api
