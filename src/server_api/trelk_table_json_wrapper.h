#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server_client/i_trelk_table_items_list_wrapper.h"

namespace server_api {

// A table file whose JSON does not fit its row type (a text where a number is
// due, a row that is not an object, ...). The loader counts it as a failed
// read of that file.
class TrelkTableFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace table_json {

// Keeps the key order of nested maps, so a map written back reads as it came.
using Json = nlohmann::ordered_json;

// The document of a table file. Past the JSON reader's element budget the file
// is refused with TrelkTableFormatError before it is built any further.
Json Parse(std::string_view text);

// Each reader fills `out` from row[key]. A missing key or a JSON null keeps
// what `out` holds (the column's default); a value of the wrong JSON type
// raises TrelkTableFormatError. Undeclared keys are never looked at.
void Read(const Json& row, std::string_view key, std::int32_t& out);
void Read(const Json& row, std::string_view key, float& out);
void Read(const Json& row, std::string_view key, std::string& out);
// A map column: a JSON object, kept whole with everything nested in it.
void ReadMap(const Json& row, std::string_view key, Json& out);
void RequireObject(const Json& value, std::string_view what);

}  // namespace table_json

// Wrapper of one table file mapped onto its row type: members by exact key,
// undeclared keys ignored, missing keys keep their defaults. `Row` needs an
// overload `ReadRow(const table_json::Json&, Row&)` in its namespace.
template <class Row>
class TrelkTableJsonWrapper final : public server_client::ITrelkTableItemsListWrapper<Row> {
 public:
  std::optional<std::vector<Row>> list;

  std::vector<Row>* GetList() override { return list ? &*list : nullptr; }
  void SetList(std::optional<std::vector<Row>> rows) override { list = std::move(rows); }

  // nullptr for a document that is JSON null. Raises nlohmann::json's
  // parse_error on malformed text and TrelkTableFormatError on a mismatch or
  // a file over the element budget.
  static std::unique_ptr<TrelkTableJsonWrapper> FromJSON(std::string_view text) {
    const table_json::Json doc = table_json::Parse(text);
    if (doc.is_null()) return nullptr;
    table_json::RequireObject(doc, "table file");
    auto wrapper = std::make_unique<TrelkTableJsonWrapper>();
    const auto it = doc.find("list");
    if (it == doc.end() || it->is_null()) return wrapper;
    if (!it->is_array()) throw TrelkTableFormatError("\"list\" is not an array");
    std::vector<Row> rows;
    rows.reserve(it->size());
    for (const auto& element : *it) {
      table_json::RequireObject(element, "row");
      Row row;
      table_json::Read(element, "id", row.id);
      ReadRow(element, row);
      rows.push_back(std::move(row));
    }
    wrapper->list = std::move(rows);
    return wrapper;
  }
};

}  // namespace server_api
