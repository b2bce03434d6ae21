/*
 * Checks the limits of the JSON layer under the typed tables: which numbers a float column
 * accepts, and how many elements a file may hold. Read fills one cell and Parse a whole document,
 * and both signal refusal with TrelkTableFormatError. The float rule is checked on TrelkValue too,
 * where refusal is a false return.
 */
#include "server_api/trelk_table_json_wrapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "server_client/json_decoder.h"
#include "server_client/trelk_value.h"

namespace server_api::table_json {
namespace {

struct FloatCell {
  const char* json;
  bool refused;
  // Not looked at when refused is set.
  float value;
};

// A float column takes any number a float can hold and refuses the rest.
TEST(TableCellTest, FloatColumnsRefuseNumbersBeyondAFloat) {
  // The largest float is about 3.4028e38, so -3.4e38 fits and 1e39 does not. The largest unsigned
  // 64-bit integer is accepted although it gets rounded: range matters here, not exactness.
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
  // Starts away from zero, so that a failed conversion which wrote 0 would show.
  float out = 1.0f;
  EXPECT_FALSE(server_client::TrelkValue(1e300).TryConvert(out));
  EXPECT_EQ(out, 1.0f);
  EXPECT_TRUE(server_client::TrelkValue(0.5).TryConvert(out));
  EXPECT_EQ(out, 0.5f);
  double wide = 0.0;
  EXPECT_TRUE(server_client::TrelkValue(1e300).TryConvert(wide));
}

// The typed mapper keeps the JSON reader's budget: array elements and
// members, however they nest.
TEST(TableFileTest, AFileOverTheElementBudgetIsRefused) {
  const std::size_t budget = server_client::JSONDecoder::kMaxElements;
  auto rows = [](std::size_t n, std::string_view row) {
    std::string s = R"({"list":[)";
    for (std::size_t i = 0; i < n; ++i) {
      if (i) s += ',';
      s += row;
    }
    return s + "]}";
  };
  struct Case {
    const char* name;
    std::string text;
    bool refused;
  };
  // The "list" member itself counts as one, so budget - 1 empty rows just fit. With an even
  // budget, budget / 2 rows of one member each come to budget + 1.
  const Case cases[] = {
      {"exactly the budget", rows(budget - 1, "{}"), false},
      {"one over", rows(budget, "{}"), true},
      {"members count as elements", rows(budget / 2, R"({"id":1})"), true},
      {"nested arrays", rows(2, "[" + rows(budget / 2, "0") + "]"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.refused) {
      EXPECT_THROW(Parse(c.text), TrelkTableFormatError);
    } else {
      EXPECT_EQ(Parse(c.text).at("list").size(), budget - 1);
    }
  }
}

}  // namespace
}  // namespace server_api::table_json
