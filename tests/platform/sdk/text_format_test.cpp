/*
 * Checks how numbered placeholders in a pattern are replaced, first with string arguments and then
 * with std::any values of mixed types. Whatever can't be filled has to come out exactly as it was
 * written, so a bad pattern never loses text.
 */
#include "platform/sdk/text_format.h"

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

namespace platform::sdk {
namespace {

using namespace std::string_literals;

TEST(TextFormatTest, FillsPlaceholdersAndLeavesTheRest) {
  struct Case {
    const char* pattern;
    std::vector<std::string> args;
    const char* out;
  };
  // Only plain digits between single braces count as a placeholder. The twenty-digit index is
  // larger than a 64-bit integer can hold, so it must stay as text and not wrap round to a valid
  // index.
  const Case cases[] = {
      {"{0} {1}", {"Level", "7"}, "Level 7"},
      {"{1}-{0}-{1}", {"a", "b"}, "b-a-b"},
      {"Get {0} coins, {1}", {"50"}, "Get 50 coins, {1}"},  // no argument: kept
      {"{{0}} is {0}", {"x"}, "{0} is x"},
      {"{ 0} {0 } {-1} {x} {0:N2} {0,5}", {"v"}, "{ 0} {0 } {-1} {x} {0:N2} {0,5}"},
      {"%s %d %n {", {"v"}, "%s %d %n {"},  // printf directives are plain text
      {"unclosed {0", {"v"}, "unclosed {0"},
      {"}", {}, "}"},
      {"{99999999999999999999}", {"v"}, "{99999999999999999999}"},
      {"", {"v"}, ""},
      {"{0}", {"{1}"}, "{1}"},  // an argument is never formatted again
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextFormat::Format(c.pattern, std::span<const std::string>(c.args)), c.out)
        << "pattern: " << c.pattern;
  }
}

TEST(TextFormatTest, PositionalArgumentsOfAnyType) {
  // The s suffix stores a std::string, not a const char*.
  const std::vector<std::any> args{7, "name"s, 2.5f, true, std::any{}, 12345678901LL, 0.1};
  EXPECT_EQ(TextFormat::Format("{0}|{1}|{2}|{3}|[{4}]|{5}|{6}", std::span<const std::any>(args)),
            "7|name|2.5|True|[]|12345678901|0.1");
  // A type with no text form leaves its placeholder as written.
  struct Opaque {};
  const std::vector<std::any> odd{Opaque{}};
  EXPECT_EQ(TextFormat::Format("x{0}", std::span<const std::any>(odd)), "x{0}");
}

}  // namespace
}  // namespace platform::sdk
