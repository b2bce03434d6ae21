/*
 * Runs server values of many kinds through the two numeric conversions and checks both outcomes of
 * a call, the returned flag and the output argument. Both tests walk a table of rows in which an
 * empty expected value stands for a refused conversion. The target holds a marker before the call,
 * so a write made on the way to a failure is noticed too.
 */
#include "server_api/numeric_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "server_client/trelk_object.h"

namespace server_api {
namespace {

using server_client::TrelkList;
using server_client::TrelkObject;
using server_client::TrelkValue;

// A value past the int32 range is refused, not wrapped or clamped: 2147483647 passes and
// 2147483648 fails. Fractions round to the nearest integer and ties go to the even one, so 7.5 and
// 8.5 both give 8. Text gets no rounding, so "7.5" is refused.
TEST(NumericConversionTest, ToInt32) {
  struct Case {
    const char* what;
    TrelkValue value;
    std::optional<std::int32_t> expected;  // none: a conversion error
  };
  const Case cases[] = {
      {"null", TrelkValue(), 0},
      {"true", TrelkValue(true), 1},
      {"false", TrelkValue(false), 0},
      {"int32", TrelkValue(-17), -17},
      {"int64 in range", TrelkValue(std::int64_t{2147483647}), 2147483647},
      {"int64 out of range", TrelkValue(std::int64_t{2147483648}), std::nullopt},
      {"uint16", TrelkValue(std::uint16_t{65535}), 65535},
      {"uint64 out of range", TrelkValue(std::uint64_t{1} << 40), std::nullopt},
      {"7.5 to even", TrelkValue(7.5), 8},
      {"8.5 to even", TrelkValue(8.5), 8},
      {"-2.5 to even", TrelkValue(-2.5), -2},
      {"float 2.4", TrelkValue(2.4f), 2},
      {"double too large", TrelkValue(1e10), std::nullopt},
      {"text", TrelkValue("120"), 120},
      {"signed text", TrelkValue("-42"), -42},
      {"decimal text", TrelkValue("7.5"), std::nullopt},
      {"word", TrelkValue("many"), std::nullopt},
      {"map", TrelkValue(TrelkObject{{"a", 1}}), std::nullopt},
      {"list", TrelkValue(TrelkList{1}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No row expects 99, so a conversion that stored 0 and then failed would be caught.
    std::int32_t out = 99;
    bool ok = NumericConversion::ToInt32(c.value, out);
    EXPECT_EQ(ok, c.expected.has_value());
    EXPECT_EQ(out, c.expected.value_or(99)) << "a failed conversion leaves the target alone";
  }
}

// Text may hold a fraction or an exponent here: "2.5e1" gives 25. A double beyond the float range,
// such as 1e300, is refused and does not become infinity.
TEST(NumericConversionTest, ToFloat) {
  struct Case {
    const char* what;
    TrelkValue value;
    std::optional<float> expected;
  };
  const Case cases[] = {
      {"null", TrelkValue(), 0.0f},
      {"true", TrelkValue(true), 1.0f},
      {"int", TrelkValue(3), 3.0f},
      {"double", TrelkValue(1.5), 1.5f},
      {"text", TrelkValue("1.25"), 1.25f},
      {"exponent text", TrelkValue("2.5e1"), 25.0f},
      {"past float range", TrelkValue(1e300), std::nullopt},
      {"word", TrelkValue("fast"), std::nullopt},
      {"map", TrelkValue(TrelkObject{}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float out = -1.0f;
    bool ok = NumericConversion::ToFloat(c.value, out);
    EXPECT_EQ(ok, c.expected.has_value());
    // Exact comparison is fine because the expected values, such as 1.25 and 25, have exact binary
    // forms.
    EXPECT_EQ(out, c.expected.value_or(-1.0f));
  }
}

}  // namespace
}  // namespace server_api
