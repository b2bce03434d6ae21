#include "server_api/trelk_table_json_wrapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "server_client/trelk_value.h"

namespace server_api::table_json {
namespace {

struct FloatCell {
  const char* json;
  bool refused;
  float value;
};

// A float column takes any number a float can hold and refuses the rest.
TEST(TableCellTest, FloatColumnsRefuseNumbersBeyondAFloat) {
  const FloatCell cases[] = {
      {R"({"v": 2.5})", false, 2.5f},
      {R"({"v": 7})", false, 7.0f},
      {R"({"v": -3.4e38})", false, -3.4e38f},
      {R"({"v": 1e39})", true, 0.0f},
      {R"({"v": -1e300})", true, 0.0f},
      {R"({"v": 18446744073709551615})", false, 1.8446744e19f},
      {R"({"v": "2.5"})", true, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    float out = 0.0f;
    const Json row = Json::parse(c.json);
    if (c.refused) {
      EXPECT_THROW(Read(row, "v", out), TrelkTableFormatError);
      EXPECT_EQ(out, 0.0f) << "a refused cell leaves the default";
    } else {
      EXPECT_NO_THROW(Read(row, "v", out));
      EXPECT_FLOAT_EQ(out, c.value);
    }
  }
}

TEST(TableCellTest, MessageValuesOfADoubleBeyondAFloatDoNotConvert) {
  float out = 1.0f;
  EXPECT_FALSE(server_client::TrelkValue(1e300).TryConvert(out));
  EXPECT_EQ(out, 1.0f);
  EXPECT_TRUE(server_client::TrelkValue(0.5).TryConvert(out));
  EXPECT_EQ(out, 0.5f);
  double wide = 0.0;
  EXPECT_TRUE(server_client::TrelkValue(1e300).TryConvert(wide));
}

}  // namespace
}  // namespace server_api::table_json
