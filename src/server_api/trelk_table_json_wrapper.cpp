/*
 * Turns table text into a JSON document under an element budget and copies single columns out of
 * it with type and range checks. Parse feeds the parser's events through a counting builder, so an
 * oversized document stops part way. The Read overloads and ReadMap share one lookup, which treats
 * a missing key and a null alike, and one error path, which names the column.
 */
#include "server_api/trelk_table_json_wrapper.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "server_client/json_decoder.h"

namespace server_api::table_json {

namespace {

// The pointer refers into `row`, so it is valid only while the row is alive and unchanged.
const Json* Find(const Json& row, std::string_view key) {
  const auto it = row.find(key);
  if (it == row.end() || it->is_null()) return nullptr;
  return &*it;
}

[[noreturn]] void Mismatch(std::string_view key, std::string_view expected, const Json& value) {
  throw TrelkTableFormatError("column \"" + std::string(key) + "\": expected " + std::string(expected) +
                              ", got " + value.type_name());
}

}  // namespace

namespace {

// Builds the document as Json::parse does, counting its values on the way:
// every value but the document itself is an array element or a member.
// (The parser's own callback hook rescans a parent at every closing brace,
// which a table of many rows cannot afford.)
class BudgetedDocument {
 public:
  // `true` makes the builder throw on malformed text instead of only marking the result as
  // discarded.
  explicit BudgetedDocument(Json& doc) : dom_(doc, true) {}

  bool null() { return Spend() && dom_.null(); }
  bool boolean(bool v) { return Spend() && dom_.boolean(v); }
  bool number_integer(Json::number_integer_t v) { return Spend() && dom_.number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return Spend() && dom_.number_unsigned(v); }
  bool number_float(Json::number_float_t v, const Json::string_t& text) {
    return Spend() && dom_.number_float(v, text);
  }
  bool string(Json::string_t& v) { return Spend() && dom_.string(v); }
  bool binary(Json::binary_t& v) { return Spend() && dom_.binary(v); }
  bool start_object(std::size_t n) { return Spend() && dom_.start_object(n); }
  // Keys and closing brackets are free: a member is paid for by its value, so {"a": 1} costs two,
  // the object and the 1.
  bool key(Json::string_t& k) { return dom_.key(k); }
  bool end_object() { return dom_.end_object(); }
  bool start_array(std::size_t n) { return Spend() && dom_.start_array(n); }
  bool end_array() { return dom_.end_array(); }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
    return dom_.parse_error(position, token, error);
  }

 private:
  static constexpr std::uint64_t kBudget = server_client::JSONDecoder::kMaxElements;

  bool Spend() {
    // The extra one pays for the document itself. With a budget of 3, [1, 2, 3] spends 4 and
    // passes, while a fourth element makes it 5 and throws.
    if (++values_ > kBudget + 1) throw TrelkTableFormatError("more than " + std::to_string(kBudget) + " elements");
    return true;
  }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  std::uint64_t values_ = 0;
};

}  // namespace

Json Parse(std::string_view text) {
  Json doc;
  BudgetedDocument builder(doc);
  // The result can be ignored because both malformed text and an overspent budget leave by
  // exception.
  Json::sax_parse(text, &builder);
  return doc;
}

void Read(const Json& row, std::string_view key, std::int32_t& out) {
  const Json* v = Find(row, key);
  if (!v) return;
  constexpr auto lo = std::numeric_limits<std::int32_t>::min();
  constexpr auto hi = std::numeric_limits<std::int32_t>::max();
  // Must come before the is_number_integer test, which is also true for unsigned values; read as
  // int64, a huge unsigned value could wrap into range.
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    // 2147483647 still fits; 2147483648 is refused rather than wrapped to a negative number.
    if (u > static_cast<std::uint64_t>(hi)) Mismatch(key, "a 32-bit integer", *v);
    out = static_cast<std::int32_t>(u);
  } else if (v->is_number_integer()) {
    const auto i = v->get<std::int64_t>();
    if (i < lo || i > hi) Mismatch(key, "a 32-bit integer", *v);
    out = static_cast<std::int32_t>(i);
  } else if (v->is_number_float()) {
    // 3.0 is an integer written by a tool that only knows doubles; 2.5 is not.
    const double d = v->get<double>();
    // The range is checked before the cast, since casting a double that does not fit an int32 is
    // undefined behaviour. Both limits are exact as doubles.
    if (!std::isfinite(d) || d != std::trunc(d) || d < lo || d > hi) Mismatch(key, "an integer", *v);
    out = static_cast<std::int32_t>(d);
  } else {
    Mismatch(key, "an integer", *v);
  }
}

void Read(const Json& row, std::string_view key, float& out) {
  const Json* v = Find(row, key);
  if (!v) return;
  if (!v->is_number()) Mismatch(key, "a number", *v);
  // A double beyond a float's range has no float to become.
  const double d = v->get<double>();
  // The sign is dropped first, so 1e39 and -1e39 are both refused.
  if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) Mismatch(key, "a float", *v);
  out = static_cast<float>(d);
}

void Read(const Json& row, std::string_view key, std::string& out) {
  const Json* v = Find(row, key);
  if (!v) return;
  if (!v->is_string()) Mismatch(key, "a string", *v);
  out = v->get<std::string>();
}

// Copies the whole object, so `out` stays usable after the document is gone.
void ReadMap(const Json& row, std::string_view key, Json& out) {
  const Json* v = Find(row, key);
  if (!v) return;
  if (!v->is_object()) Mismatch(key, "an object", *v);
  out = *v;
}

void RequireObject(const Json& value, std::string_view what) {
  if (!value.is_object()) {
    throw TrelkTableFormatError(std::string(what) + " is not an object but " + value.type_name());
  }
}

}  // namespace server_api::table_json
