/*
 * Turns a loosely typed server value into an int32 or a float, with null read as 0 and failure
 * reported by the return value.
 */
#include "server_api/numeric_conversion.h"

#include <cmath>
#include <limits>

namespace server_api {

bool NumericConversion::ToInt32(const server_client::TrelkValue& value, std::int32_t& out) {
  if (value.IsNull()) {
    out = 0;
    return true;
  }
  // Text must be a decimal integer: "7.5" is refused rather than rounded.
  return value.TryConvert(out);
}

bool NumericConversion::ToFloat(const server_client::TrelkValue& value, float& out) {
  if (value.IsNull()) {
    out = 0.0f;
    return true;
  }
  double d = 0;
  if (!value.TryConvert(d)) return false;
  // Refuses finite values a float can't hold, such as 1e39; an infinity or NaN that gets this far
  // goes on to the cast.
  if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return false;
  out = static_cast<float>(d);
  return true;
}

}  // namespace server_api
