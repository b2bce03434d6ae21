/*
 * Turns JSON text into a tree of TrelkValue in one pass, during construction. The constructor
 * picks the plain heap or a MessageArena by text size, then parseValue, parseObject and parseArray
 * call each other over the one token held in token_. Members and elements of unfinished containers
 * wait on two shared stacks, members_ and items_, until their number is known and the container
 * can be built in one go. A fault is thrown out of the constructor, so a decoder that exists holds
 * a whole value.
 */
#include "server_client/json_decoder.h"

#include <string>

#include "server_client/trelk_object.h"
#include "server_client/trelk_object_builder.h"

namespace server_client {

namespace {

using Build = detail::TrelkObjectBuilder;

// Below this a text holds a handful of maps: the heap serves them as fast.
constexpr std::size_t kArenaTextBytes = 4096;
// A std::string holds this much without the heap.
constexpr std::size_t kInlineText = 15;

}  // namespace

JSONDecoder::JSONDecoder(std::string_view text, bool strict)
    : strict_(strict), tokenizer_(text, strict) {
  if (text.size() < kArenaTextBytes) {
    parse();
  } else {
    // Only while parsing: the arena is also the thread's for lists.
    detail::MessageArena arena;
    arena_ = &arena;
    parse();
    arena_ = nullptr;
  }
  members_ = {};
  items_ = {};
  keys_.clear();
  // Strict reading takes one more token, so "1 2" is refused while trailing white space and
  // comments pass. Otherwise the rest is never looked at and "1 2" gives 1.
  if (strict_) {
    nextToken();
    if (hasToken_) tokenizer_.parseError("Unexpected characters left in input stream!");
  }
}

void JSONDecoder::parse() {
  nextToken();
  value_ = parseValue(0);
}

void JSONDecoder::expected(std::string_view what) const {
  // Input that ends inside an object or array reads as an early end.
  if (!hasToken_) tokenizer_.parseError("Unexpected end of input");
  tokenizer_.parseError(std::string(what) + token_.ToText());
}

void JSONDecoder::tooMany() const {
  tokenizer_.limitError("More than " + std::to_string(kMaxElements) + " elements");
}

TrelkValue JSONDecoder::text(std::string_view s) {
  // An arena block serves only texts too long for a std::string's inline room and small enough for
  // the arena's largest block; other texts become std::string.
  if (arena_ != nullptr && s.size() > kInlineText &&
      detail::SharedText::BlockBytes(s.size()) <= detail::MessageArena::kLargestBlock) {
    void* block = arena_->Allocate(detail::SharedText::BlockBytes(s.size()));
    return Build::Value<detail::SharedText>(block, s.data(), static_cast<std::uint32_t>(s.size()));
  }
  return Build::Value<std::string>(s);
}

// Entered with token_ on the value's first token and left with it on the last; the caller then
// fetches the separator.
TrelkValue JSONDecoder::parseValue(int depth) {
  if (!hasToken_) tokenizer_.parseError("Unexpected end of input");
  switch (token_.type) {
    case JSONTokenType::LEFT_BRACE: return parseObject(depth + 1);
    case JSONTokenType::LEFT_BRACKET: return parseArray(depth + 1);
    case JSONTokenType::STRING: return text(token_.text);
    case JSONTokenType::NUMBER:
    case JSONTokenType::TRUE:
    case JSONTokenType::FALSE:
    case JSONTokenType::NULL_TOKEN:
      return std::move(token_.value);
    case JSONTokenType::NAN_TOKEN:
      if (strict_) tokenizer_.parseError("Unexpected " + token_.ToText());
      return std::move(token_.value);
    default:
      tokenizer_.parseError("Unexpected " + token_.ToText());
  }
}

TrelkValue JSONDecoder::parseObject(int depth) {
  // The outermost container has depth 1, so 512 levels pass and the 513th is refused.
  if (depth > kMaxDepth) tokenizer_.parseError("Nesting too deep");
  nextToken();
  if (at(JSONTokenType::RIGHT_BRACE)) return Build::Value<TrelkObjectPtr>(Build::MakeWithRoom(0, arena_));
  if (!strict_ && at(JSONTokenType::COMMA)) {
    nextToken();
    if (!at(JSONTokenType::RIGHT_BRACE)) expected("Leading commas are not supported.  Expecting '}' but found ");
    return Build::Value<TrelkObjectPtr>(Build::MakeWithRoom(0, arena_));
  }
  // Nested objects push above this mark and cut back to it before they return. In
  // {"x":1,"a":{"b":2}} the inner object starts at 1, takes slot 1 for "b", then frees it for "a".
  const std::size_t first = members_.size();
  for (;;) {
    if (!at(JSONTokenType::STRING)) expected("Expecting string but found ");
    spend();
    std::string_view key = token_.text;
    // A decoded key lives in the tokenizer's buffer, which the next decoded text overwrites, so it
    // is copied; a deque grows at its end without moving its strings, which keeps earlier views
    // valid.
    if (token_.decoded) key = keys_.emplace_back(key);
    nextToken();
    if (!at(JSONTokenType::COLON)) expected("Expecting : but found ");
    nextToken();
    TrelkValue value = parseValue(depth);
    members_.emplace_back(key, std::move(value));
    nextToken();
    if (at(JSONTokenType::RIGHT_BRACE)) break;
    if (!at(JSONTokenType::COMMA)) expected("Expecting } or , but found ");
    nextToken();
    if (!strict_ && at(JSONTokenType::RIGHT_BRACE)) break;
  }
  // A repeated key replaces the value where the key first stood.
  TrelkObjectPtr map = Build::MakeWithRoom(static_cast<std::uint32_t>(members_.size() - first), arena_);
  for (std::size_t i = first; i < members_.size(); ++i) Build::Add(*map, members_[i].first, std::move(members_[i].second));
  members_.resize(first);
  return Build::Value<TrelkObjectPtr>(std::move(map));
}

TrelkValue JSONDecoder::parseArray(int depth) {
  if (depth > kMaxDepth) tokenizer_.parseError("Nesting too deep");
  nextToken();
  if (at(JSONTokenType::RIGHT_BRACKET)) return Build::Value<TrelkListPtr>(Build::MakeList(arena_));
  if (!strict_ && at(JSONTokenType::COMMA)) {
    nextToken();
    if (!at(JSONTokenType::RIGHT_BRACKET)) expected("Leading commas are not supported. Expecting ']' but found ");
    return Build::Value<TrelkListPtr>(Build::MakeList(arena_));
  }
  const std::size_t first = items_.size();
  for (;;) {
    spend();
    TrelkValue value = parseValue(depth);
    items_.push_back(std::move(value));
    nextToken();
    if (at(JSONTokenType::RIGHT_BRACKET)) break;
    if (!at(JSONTokenType::COMMA)) expected("Expecting ] or , but found ");
    nextToken();
    // A trailing comma is accepted when not strict: [1,2,] has two elements, while [1,,2] fails in
    // parseValue.
    if (!strict_ && at(JSONTokenType::RIGHT_BRACKET)) break;
  }
  TrelkListPtr list = Build::MakeList(arena_);
  list->reserve(items_.size() - first);
  for (std::size_t i = first; i < items_.size(); ++i) list->push_back(std::move(items_[i]));
  items_.resize(first);
  return Build::Value<TrelkListPtr>(std::move(list));
}

}  // namespace server_client
