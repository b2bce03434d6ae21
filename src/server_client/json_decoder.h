#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server_client/json_tokenizer.h"
#include "server_client/trelk_value.h"

namespace server_client {

namespace detail {
class MessageArena;
}

// Recursive-descent JSON reader: objects become TrelkObject maps, arrays
// lists, numbers int32, int64 or float. Parses on construction and raises
// TrelkObjectJSONParserError on malformed input.
class JSONDecoder {
 public:
  // Deeper documents are refused rather than risking the stack.
  static constexpr int kMaxDepth = 512;
  // Array elements and object members one text may hold, the budget of a
  // MessagePack frame: a packed file of a few KB could otherwise unfold into
  // millions of maps.
  static constexpr std::uint64_t kMaxElements = 1'000'000;

  JSONDecoder(std::string_view text, bool strict);

  const TrelkValue& getValue() const noexcept { return value_; }

 private:
  void parse();
  TrelkValue parseValue(int depth);
  TrelkValue text(std::string_view s);
  TrelkValue parseObject(int depth);
  TrelkValue parseArray(int depth);
  void nextToken() { hasToken_ = tokenizer_.getNextToken(token_); }
  bool at(JSONTokenType type) const { return hasToken_ && token_.type == type; }
  [[noreturn]] void expected(std::string_view what) const;
  void spend() {
    if (++elements_ > kMaxElements) [[unlikely]] tooMany();
  }
  [[noreturn]] void tooMany() const;

  bool strict_;
  JSONTokenizer tokenizer_;
  JSONToken token_;
  bool hasToken_ = false;
  std::uint64_t elements_ = 0;
  // The members and elements of the objects and arrays under way, innermost
  // last: each is built once its size is known. Keys point into the input,
  // or into `keys_` where they had to be decoded.
  std::vector<std::pair<std::string_view, TrelkValue>> members_;
  std::vector<TrelkValue> items_;
  std::deque<std::string> keys_;
  // Blocks of a large text's maps, lists and long texts, while it is parsed.
  detail::MessageArena* arena_ = nullptr;
  TrelkValue value_;
};

}  // namespace server_client
