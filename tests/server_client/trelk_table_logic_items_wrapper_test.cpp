/*
 * Checks how logic tables turn from JSON into typed trees of nodes, vars, checks and results. Text
 * goes through TrelkObject::FromJSONString and then FromTableData, which answers in three ways: a
 * filled wrapper, null when there is no usable list, or an exception when an element is malformed.
 * A second stage, TrelkTableLogicNodeVar::FromRaw, turns a raw var or check into the subclass
 * named by its type text, or null. One test reads the project's real table, so it depends on that
 * file's content.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "server_client/trelk_object.h"
#include "server_client/trelk_table_logic_items_wrapper.h"
#include "server_client/trelk_table_logic_node_var.h"
#include "support/project_files.h"

namespace server_client {
namespace {

// The reader may return a null map, for the text "null", and FromTableData accepts that. Parser
// errors pass through to the test.
std::unique_ptr<TrelkTableLogicItemsWrapper> Parse(std::string_view json) {
  return TrelkTableLogicItemsWrapper::FromTableData(TrelkObject::FromJSONString(json));
}

TEST(TrelkTableLogicItemsWrapperTest, ReadsTheProjectLogicTable) {
  const auto path = test_support::ProjectFile("data/tables/src/Logic.json");
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function instead of a string.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto w = Parse(text);
  ASSERT_TRUE(w);
  // This and the later size checks are ASSERT because the elements are indexed right after, and a
  // short list would be read out of bounds.
  ASSERT_EQ(w->list.size(), 3u);

  const auto& daily = w->list[1];
  EXPECT_EQ(daily.id, 2);
  EXPECT_EQ(daily.name, "dailyWins");
  EXPECT_EQ(daily.entryNodeID, 201);
  EXPECT_EQ(daily.tags, (std::vector<std::string>{"daily", "quest"}));
  ASSERT_EQ(daily.nodes.size(), 2u);
  const auto& run = daily.nodes[0];
  EXPECT_EQ(run.id, 201);
  EXPECT_TRUE(run.sendProgress);
  EXPECT_FALSE(run.hasConfirm);
  ASSERT_EQ(run.requires_.size(), 1u);
  EXPECT_EQ(run.requires_[0].operator_, ">=");
  EXPECT_EQ(run.requires_[0].value, 2);
  ASSERT_EQ(run.vars.size(), 2u);
  EXPECT_EQ(run.vars[0].type, "condCounter");
  EXPECT_FLOAT_EQ(run.vars[0].condValue, 1.0f);
  ASSERT_EQ(run.checks.size(), 2u);
  EXPECT_EQ(run.checks[1].type, "timeout");
  EXPECT_EQ(run.checks[1].value, 86400);
  ASSERT_EQ(run.results.size(), 4u);
  EXPECT_EQ(run.results[1].itemID, 2);
  EXPECT_EQ(run.results[3].nodeID, 202);
  EXPECT_TRUE(run.results[3].onFail);

  // Every var and check of the project's trees has a typed description.
  int described = 0;
  for (const auto& tree : w->list) {
    for (const auto& node : tree.nodes) {
      for (const auto& v : node.vars) described += TrelkTableLogicNodeVar::FromRaw(v) != nullptr;
      for (const auto& c : node.checks) described += TrelkTableLogicNodeVar::FromRaw(c) != nullptr;
    }
  }
  // The total is tied to Logic.json, so adding a var or check of a known type there changes it.
  EXPECT_EQ(described, 10);
}

TEST(TrelkTableLogicItemsWrapperTest, ShapesWithoutAUsableList) {
  auto empty = Parse(R"({"list": []})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->list.empty());
  // An empty list is a valid table without trees, whereas a missing list or a map in its place
  // gives no wrapper at all.
  EXPECT_EQ(Parse("{}"), nullptr);
  EXPECT_EQ(Parse(R"({"list": {"id": 1}})"), nullptr);
  EXPECT_EQ(TrelkTableLogicItemsWrapper::FromTableData(nullptr), nullptr);
}

TEST(TrelkTableLogicItemsWrapperTest, ConvertsValuesLeniently) {
  // Fields go through lenient conversion: "7" becomes 7, 2.6 becomes 3, the number 12 becomes
  // text, and 1 or "true" sets a flag.
  auto w = Parse(R"({"list": [{"id": "7", "entryNodeID": 2.6, "tags": [1, true, "x"], "nodes": [
      {"id": 70, "hasConfirm": 1, "canClientFail": "true", "sendProgress": 0, "name": 12,
       "vars": [{"type": "counter", "value": "5", "condValue": 2}],
       "checks": "not a list"}]}]})");
  ASSERT_TRUE(w);
  const auto& tree = w->list.at(0);
  EXPECT_EQ(tree.id, 7);
  EXPECT_EQ(tree.entryNodeID, 3);  // nearest integer
  EXPECT_EQ(tree.tags, (std::vector<std::string>{"1", "True", "x"}));
  const auto& node = tree.nodes.at(0);
  EXPECT_TRUE(node.hasConfirm);
  EXPECT_TRUE(node.canClientFail);
  EXPECT_FALSE(node.sendProgress);
  EXPECT_EQ(node.name, "12");
  EXPECT_EQ(node.vars.at(0).value, 5);
  EXPECT_FLOAT_EQ(node.vars.at(0).condValue, 2.0f);
  // Lists are present even when the file has none or not a list.
  EXPECT_TRUE(node.requires_.empty());
  EXPECT_TRUE(node.checks.empty());
  EXPECT_TRUE(node.results.empty());

  // A field that should be a list but is not reads as empty, and the rest of the tree is kept.
  auto noNodes = Parse(R"({"list": [{"id": 1, "nodes": 5, "tags": "a"}]})");
  ASSERT_TRUE(noNodes);
  EXPECT_TRUE(noNodes->list[0].nodes.empty());
  EXPECT_TRUE(noNodes->list[0].tags.empty());
}

TEST(TrelkTableLogicItemsWrapperTest, StructuralFaultsAbortTheParse) {
  // Leniency ends inside a real list: one element that is not a map aborts the whole parse, at any
  // depth, even after good elements. So does a present value that cannot be converted, such as
  // "abc" for an id, although a missing field is accepted.
  const char* cases[] = {
      R"({"list": [{"id": 1}, 5]})",
      R"({"list": [null]})",
      R"({"list": [{"id": 1, "nodes": [{"id": 2}, "x"]}]})",
      R"({"list": [{"id": 1, "nodes": [{"id": 2, "results": [{"nodeID": 3}, []]}]}]})",
      R"({"list": [{"id": "abc"}]})",
      R"({"list": [{"id": 1, "nodes": [{"hasConfirm": "maybe"}]}]})",
  };
  for (const char* text : cases) {
    EXPECT_THROW(Parse(text), TrelkTableLogicFormatError) << text;
  }
}

TEST(TrelkTableLogicItemsWrapperTest, TypedDescriptionsByKind) {
  // The initializers follow the field order: type, name, operator, value and then condValue, which
  // raw checks do not have.
  TrelkTableLogicRawNodeVar var{"condCounter", "place", "<=", 4, 1.5f};
  auto cond = std::dynamic_pointer_cast<TrelkTableLogicNodeVarCondCounter>(TrelkTableLogicNodeVar::FromRaw(var));
  ASSERT_TRUE(cond);
  EXPECT_EQ(cond->name, "place");
  EXPECT_EQ(cond->operator_, "<=");
  EXPECT_FLOAT_EQ(cond->condValue, 1.5f);

  var = {"client", "seen", "", 1, 0.0f};
  auto client = std::dynamic_pointer_cast<TrelkTableLogicNodeVarClient>(TrelkTableLogicNodeVar::FromRaw(var));
  ASSERT_TRUE(client);
  EXPECT_EQ(client->value, 1);
  var.type = "attr";
  EXPECT_TRUE(std::dynamic_pointer_cast<TrelkTableLogicNodeVarAttr>(TrelkTableLogicNodeVar::FromRaw(var)));
  var.type = "counter";
  EXPECT_TRUE(std::dynamic_pointer_cast<TrelkTableLogicNodeVarCounter>(TrelkTableLogicNodeVar::FromRaw(var)));
  // Type names match by exact case. "timer" is refused too, because it is known for checks but not
  // for vars.
  for (const char* other : {"Attr", "COUNTER", "timer", ""}) {
    var.type = other;
    EXPECT_EQ(TrelkTableLogicNodeVar::FromRaw(var), nullptr) << other;
  }

  TrelkTableLogicRawNodeCheck check{"timer", "ignored", "", 3600};
  auto timer = std::dynamic_pointer_cast<TrelkTableLogicNodeVarTimer>(TrelkTableLogicNodeVar::FromRaw(check));
  ASSERT_TRUE(timer);
  EXPECT_EQ(timer->value, 3600);
  // The name in the raw check is dropped for a timer, which carries just its duration in value.
  EXPECT_EQ(timer->name, "");
  check.type = "timeout";
  auto timeout = TrelkTableLogicNodeVar::FromRaw(check);
  // A timeout also passes a cast to the timer class, so code that tells the two apart has to test
  // for the timeout first.
  ASSERT_TRUE(std::dynamic_pointer_cast<TrelkTableLogicNodeVarTimeout>(timeout));
  EXPECT_TRUE(std::dynamic_pointer_cast<TrelkTableLogicNodeVarTimer>(timeout));  // a timeout is a timer
  check = {"relative", "wins", ">=", 3};
  auto rel = std::dynamic_pointer_cast<TrelkTableLogicNodeVarCheckRelative>(TrelkTableLogicNodeVar::FromRaw(check));
  ASSERT_TRUE(rel);
  EXPECT_EQ(rel->name, "wins");
  EXPECT_EQ(rel->value, 3);
  check = {"paymentItemStringID", "starter_pack", "", 0};
  auto pay = TrelkTableLogicNodeVar::FromRaw(check);
  ASSERT_TRUE(std::dynamic_pointer_cast<TrelkTableLogicNodeVarPaymentItemStringID>(pay));
  EXPECT_EQ(pay->name, "starter_pack");
  // The reverse also holds: "counter" is a var type, and the overload for checks does not accept
  // it.
  check.type = "counter";
  EXPECT_EQ(TrelkTableLogicNodeVar::FromRaw(check), nullptr);
}

}  // namespace
}  // namespace server_client
