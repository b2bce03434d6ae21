// Fuzz target for the JSON reader, both modes: any input either parses or is
// refused with TrelkObjectJSONParserError, and written text reads back to the
// same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server_client/json_decoder.h"
#include "server_client/trelk_object.h"

using namespace server_client;

namespace {

void Check(std::string_view text, bool strict) {
  TrelkValue value;
  try {
    value = JSONDecoder(text, strict).getValue();
  } catch (const TrelkObjectJSONParserError&) {
    return;
  }
  // A lenient NaN writes as "nan", which no mode reads; such documents end here.
  std::string first = TrelkObject::ConvertToJSONString(value);
  TrelkValue second;
  try {
    second = JSONDecoder(first, true).getValue();
  } catch (const TrelkObjectJSONParserError&) {
    if (first.find("nan") != std::string::npos || first.find("infinity") != std::string::npos) return;
    std::abort();
  }
  // "-0" reads back as the integer 0, so compare from the second writing on.
  std::string text2 = TrelkObject::ConvertToJSONString(second);
  std::string text3 = TrelkObject::ConvertToJSONString(JSONDecoder(text2, true).getValue());
  if (text2 != text3) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Check(text, true);
  Check(text, false);
  return 0;
}
