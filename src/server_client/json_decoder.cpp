#include "server_client/json_decoder.h"

#include <string>

#include "server_client/trelk_object.h"

namespace server_client {

JSONDecoder::JSONDecoder(std::string_view text, bool strict) : strict_(strict), tokenizer_(text, strict) {
  nextToken();
  value_ = parseValue(0);
  if (strict_) {
    nextToken();
    if (hasToken_) tokenizer_.parseError("Unexpected characters left in input stream!");
  }
}

void JSONDecoder::expected(std::string_view what) const {
  // Input that ends inside an object or array reads as an early end.
  if (!hasToken_) tokenizer_.parseError("Unexpected end of input");
  tokenizer_.parseError(std::string(what) + token_.value.ToText());
}

void JSONDecoder::tooMany() const {
  tokenizer_.limitError("More than " + std::to_string(kMaxElements) + " elements");
}

TrelkValue JSONDecoder::parseValue(int depth) {
  if (!hasToken_) tokenizer_.parseError("Unexpected end of input");
  switch (token_.type) {
    case JSONTokenType::LEFT_BRACE: return parseObject(depth + 1);
    case JSONTokenType::LEFT_BRACKET: return parseArray(depth + 1);
    case JSONTokenType::STRING:
    case JSONTokenType::NUMBER:
    case JSONTokenType::TRUE:
    case JSONTokenType::FALSE:
    case JSONTokenType::NULL_TOKEN:
      return std::move(token_.value);
    case JSONTokenType::NAN_TOKEN:
      if (strict_) tokenizer_.parseError("Unexpected " + token_.value.ToText());
      return std::move(token_.value);
    default:
      tokenizer_.parseError("Unexpected " + token_.value.ToText());
  }
}

TrelkValue JSONDecoder::parseObject(int depth) {
  if (depth > kMaxDepth) tokenizer_.parseError("Nesting too deep");
  auto map = std::make_shared<TrelkObject>();
  nextToken();
  if (at(JSONTokenType::RIGHT_BRACE)) return TrelkValue(std::move(map));
  if (!strict_ && at(JSONTokenType::COMMA)) {
    nextToken();
    if (!at(JSONTokenType::RIGHT_BRACE)) expected("Leading commas are not supported.  Expecting '}' but found ");
    return TrelkValue(std::move(map));
  }
  for (;;) {
    if (!at(JSONTokenType::STRING)) expected("Expecting string but found ");
    spend();
    std::string key = std::move(*token_.value.AsString());
    nextToken();
    if (!at(JSONTokenType::COLON)) expected("Expecting : but found ");
    nextToken();
    TrelkValue value = parseValue(depth);
    map->Set(std::move(key), std::move(value));
    nextToken();
    if (at(JSONTokenType::RIGHT_BRACE)) break;
    if (!at(JSONTokenType::COMMA)) expected("Expecting } or , but found ");
    nextToken();
    if (!strict_ && at(JSONTokenType::RIGHT_BRACE)) break;
  }
  return TrelkValue(std::move(map));
}

TrelkValue JSONDecoder::parseArray(int depth) {
  if (depth > kMaxDepth) tokenizer_.parseError("Nesting too deep");
  auto list = std::make_shared<TrelkList>();
  nextToken();
  if (at(JSONTokenType::RIGHT_BRACKET)) return TrelkValue(std::move(list));
  if (!strict_ && at(JSONTokenType::COMMA)) {
    nextToken();
    if (!at(JSONTokenType::RIGHT_BRACKET)) expected("Leading commas are not supported. Expecting ']' but found ");
    return TrelkValue(std::move(list));
  }
  for (;;) {
    spend();
    list->push_back(parseValue(depth));
    nextToken();
    if (at(JSONTokenType::RIGHT_BRACKET)) break;
    if (!at(JSONTokenType::COMMA)) expected("Expecting ] or , but found ");
    nextToken();
    if (!strict_ && at(JSONTokenType::RIGHT_BRACKET)) break;
  }
  return TrelkValue(std::move(list));
}

}  // namespace server_client
