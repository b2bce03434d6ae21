#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "server_client/trelk_value.h"

namespace server_client {

// Raised by the JSON reader; the message names the fault, the position (in
// UTF-16 code units) and the whole input.
class TrelkObjectJSONParserError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// NULL and NAN are macros of the C library, hence the suffix on those two.
enum class JSONTokenType {
  UNKNOWN = 0,
  COMMA = 1,
  LEFT_BRACE = 2,
  RIGHT_BRACE = 3,
  LEFT_BRACKET = 4,
  RIGHT_BRACKET = 5,
  COLON = 6,
  TRUE = 7,
  FALSE = 8,
  NULL_TOKEN = 9,
  STRING = 10,
  NUMBER = 11,
  NAN_TOKEN = 12,
};

struct JSONToken {
  JSONTokenType type = JSONTokenType::UNKNOWN;
  // The boolean, null, the number (int32, int64 or float) or a float NaN;
  // punctuation and texts leave it as it was.
  TrelkValue value;
  // A text's decoded bytes: the input itself where it needs no decoding, else
  // (`decoded`) the tokenizer's own copy, valid until the next text.
  std::string_view text;
  bool decoded = false;

  // The token as error messages name it.
  std::string ToText() const;
};

// Hand-written scanner over UTF-8 text. `ch` is the current character (a code
// point); `loc` is the byte index of the next one.
class JSONTokenizer {
 public:
  JSONTokenizer(std::string_view jsonString, bool strict);

  // Reads the next token into `token`; false at the end of the input.
  bool getNextToken(JSONToken& token);

  [[noreturn]] void parseError(std::string_view message) const;
  // The same error without the input: a text refused for its size may be
  // megabytes long.
  [[noreturn]] void limitError(std::string_view message) const;

 private:
  void nextChar();
  void skipIgnored();
  bool skipWhite();
  bool skipComments();
  void readString(JSONToken& token);
  void decodeString(JSONToken& token);
  void readNumber(JSONToken& token);
  bool readPlainNumber(JSONToken& token);
  void readKeyword(std::string_view word, std::string_view error);
  void appendCurrent(std::string& out) const;
  std::string errorAt(std::string_view message) const;

  std::string_view jsonString_;
  std::size_t loc_ = 0;
  std::size_t cur_ = 0;  // byte index of `ch_`
  char32_t ch_ = 0;
  bool atEnd_ = false;
  bool strict_;
  std::string decoded_;  // a text with escapes or bad bytes, decoded
};

}  // namespace server_client
