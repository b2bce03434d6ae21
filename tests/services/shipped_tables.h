#pragma once

// Values the source tree's design tables hold, for checks that the game's
// own assets cover them.

#include <nlohmann/json.hpp>

#include <set>
#include <string>

#include "support/design_tables_fixture.h"
#include "support/project_files.h"

namespace services::testing {

// Every value of the integer column `column` over the rows of `table`.
inline std::set<int> ShippedColumn(const std::string& table, const std::string& column) {
  const auto file = test_support::ProjectFile("data/tables/src/" + table + ".json");
  const auto doc = nlohmann::json::parse(test_support::ReadTextFile(file));
  std::set<int> values;
  for (const auto& row : doc.at("list")) values.insert(row.at(column).get<int>());
  return values;
}

}  // namespace services::testing
