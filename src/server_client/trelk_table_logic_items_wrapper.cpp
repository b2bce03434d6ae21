/*
 * Builds the rows of the logic table from a parsed message map by looking up each field by its
 * key. FromTableData finds the list of trees and hands each one to ReadTree, which passes its
 * nodes to ReadNode, which in turn fills the four row lists through the small Read functions.
 * Single values go through Convert and nested lists of maps through ForEachMap. A format error
 * raised at any depth leaves FromTableData as an exception, and the half-built wrapper is
 * destroyed on the way.
 */
#include "server_client/trelk_table_logic_items_wrapper.h"

#include <string>
#include <string_view>

namespace server_client {

namespace {

// A missing key or a null keeps the field's default.
template <class T>
void Convert(const TrelkObject& map, std::string_view key, T& out) {
  const TrelkValue* v = map.Find(key);
  if (v == nullptr || v->IsNull()) return;
  if constexpr (std::is_same_v<T, std::string>) {
    // Text fields take the text form of whatever is stored, so they cannot fail: the integer 5
    // gives "5" and a nested map gives its kind's name.
    out = v->ToText();
  } else if (!v->TryConvert(out)) {
    // Reached when a stored value does not fit the field, for example 3000000000 for a 32-bit
    // integer.
    throw TrelkTableLogicFormatError("logic table: \"" + std::string(key) + "\" cannot be converted from \"" +
                                     v->ToText() + "\"");
  }
}

// The reference outlives the local pointer because `element` still shares the map, so `element`
// must stay alive and unchanged while the result is used.
const TrelkObject& RequireMap(const TrelkValue& element, std::string_view what) {
  TrelkObjectPtr map = element.AsObject();
  if (!map) throw TrelkTableLogicFormatError("logic table: an element of \"" + std::string(what) + "\" is not a map");
  return *map;
}

// Calls `each` with every element of map[key] that is a map; a value that is
// not a list gives nothing.
template <class F>
void ForEachMap(const TrelkObject& map, std::string_view key, F&& each) {
  const TrelkValue* v = map.Find(key);
  TrelkListPtr list = v ? v->AsList() : nullptr;
  if (!list) return;
  // A null element counts as not being a map, so it raises the error instead of being skipped.
  for (const TrelkValue& element : *list) each(RequireMap(element, key));
}

// The type text is not checked here, and a row without some keys is accepted with those fields at
// their defaults.
TrelkTableLogicRawNodeRequire ReadRequire(const TrelkObject& m) {
  TrelkTableLogicRawNodeRequire r;
  Convert(m, "type", r.type);
  Convert(m, "name", r.name);
  Convert(m, "itemID", r.itemID);
  Convert(m, "operator", r.operator_);
  Convert(m, "value", r.value);
  return r;
}

TrelkTableLogicRawNodeVar ReadVar(const TrelkObject& m) {
  TrelkTableLogicRawNodeVar r;
  Convert(m, "type", r.type);
  Convert(m, "name", r.name);
  Convert(m, "operator", r.operator_);
  Convert(m, "value", r.value);
  Convert(m, "condValue", r.condValue);
  return r;
}

TrelkTableLogicRawNodeCheck ReadCheck(const TrelkObject& m) {
  TrelkTableLogicRawNodeCheck r;
  Convert(m, "type", r.type);
  Convert(m, "name", r.name);
  Convert(m, "operator", r.operator_);
  Convert(m, "value", r.value);
  return r;
}

TrelkTableLogicRawNodeResult ReadResult(const TrelkObject& m) {
  TrelkTableLogicRawNodeResult r;
  Convert(m, "type", r.type);
  Convert(m, "name", r.name);
  Convert(m, "stringID", r.stringID);
  Convert(m, "value", r.value);
  Convert(m, "itemID", r.itemID);
  Convert(m, "amount", r.amount);
  Convert(m, "custom", r.custom);
  Convert(m, "nodeID", r.nodeID);
  Convert(m, "onFail", r.onFail);
  return r;
}

// Appends to the node's lists without clearing them, so `node` must be freshly made.
void ReadNode(const TrelkObject& m, TrelkTableLogicNode& node) {
  Convert(m, "id", node.id);
  Convert(m, "name", node.name);
  Convert(m, "stringID", node.stringID);
  Convert(m, "note", node.note);
  Convert(m, "hasConfirm", node.hasConfirm);
  Convert(m, "canClientFail", node.canClientFail);
  Convert(m, "sendProgress", node.sendProgress);
  ForEachMap(m, "requires", [&](const TrelkObject& e) { node.requires_.push_back(ReadRequire(e)); });
  ForEachMap(m, "vars", [&](const TrelkObject& e) { node.vars.push_back(ReadVar(e)); });
  ForEachMap(m, "checks", [&](const TrelkObject& e) { node.checks.push_back(ReadCheck(e)); });
  ForEachMap(m, "results", [&](const TrelkObject& e) { node.results.push_back(ReadResult(e)); });
}

void ReadTree(const TrelkObject& m, TrelkTableLogicItem& tree) {
  Convert(m, "id", tree.id);
  Convert(m, "name", tree.name);
  Convert(m, "stringID", tree.stringID);
  Convert(m, "entryNodeID", tree.entryNodeID);
  Convert(m, "parentID", tree.parentID);
  if (const TrelkValue* tags = m.Find("tags")) {
    if (TrelkListPtr list = tags->AsList()) {
      // Tags are kept as text whatever their kind; a null tag becomes an empty string and keeps
      // its place.
      for (const TrelkValue& tag : *list) tree.tags.push_back(tag.ToText());
    }
  }
  ForEachMap(m, "nodes", [&](const TrelkObject& e) {
    // The node is filled in place, and the reference stays valid because ReadNode adds nothing to
    // tree.nodes.
    tree.nodes.emplace_back();
    ReadNode(e, tree.nodes.back());
  });
}

}  // namespace

std::unique_ptr<TrelkTableLogicItemsWrapper> TrelkTableLogicItemsWrapper::FromTableData(
    const TrelkObjectPtr& table_data) {
  if (!table_data) return nullptr;
  const TrelkValue* listValue = table_data->Find("list");
  TrelkListPtr list = listValue ? listValue->AsList() : nullptr;
  if (!list) return nullptr;
  auto wrapper = std::make_unique<TrelkTableLogicItemsWrapper>();
  // One row is added per element, so this size is exact and the rows are not moved while the list
  // grows.
  wrapper->list.reserve(list->size());
  for (const TrelkValue& element : *list) {
    const TrelkObject& tree = RequireMap(element, "list");
    wrapper->list.emplace_back();
    ReadTree(tree, wrapper->list.back());
  }
  // Rows keep the order of the file, and repeated ids are not merged.
  return wrapper;
}

}  // namespace server_client
