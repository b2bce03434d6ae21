/*
 * Moves each account through the logic trees, holding one state per tree: the current node, its
 * counters and the time it was entered. The public calls all go through Settled first, which
 * starts newly available trees and moves past timers that have run out, so they act on up-to-date
 * nodes. Leave is the one way out of a node: it grants the rewards, records the exit for the
 * caller and saves the state. The caller's exits list grows in the order the nodes were left.
 */
#include "logic_trees.h"

#include <algorithm>

namespace game_server {

using server_client::TrelkList;
using server_client::TrelkObject;

namespace {

// An operator not listed here, ">=" included, compares as "at least".
bool Compare(std::int64_t value, const std::string& op, std::int64_t target) {
  if (op == "<=") return value <= target;
  if (op == "<") return value < target;
  if (op == ">") return value > target;
  if (op == "==" || op == "=") return value == target;
  return value >= target;
}

// Bounds a chain of timers that all ran out while nobody looked.
constexpr int kMaxSettleSteps = 64;

}  // namespace

const LogicTreeDef* LogicTrees::Tree(std::int32_t id) const {
  for (const auto& t : tables_.Logic())
    if (t.id == id) return &t;
  return nullptr;
}

// All requirements must hold, and a node without any passes. A requirement of a type other than
// "attr" counts as not met, which keeps its tree from starting.
bool LogicTrees::RequiresHold(std::int64_t account, const LogicNodeDef& node) {
  for (const auto& r : node.requires_) {
    if (r.type != "attr") return false;
    if (!Compare(store_.IntAttribute(account, r.name), r.op, r.value)) return false;
  }
  return true;
}

// Leaves the current node by success or failure, applying only the results marked for that
// outcome. `at` is the moment the node ended, which may lie before the present when a timer ran
// out unseen. A state whose node is not in the tree is left untouched.
void LogicTrees::Leave(std::int64_t account, const LogicTreeDef& tree, LogicState& state, bool failed,
                       std::int64_t at, std::vector<LogicExit>& exits) {
  const LogicNodeDef* node = tree.Node(state.nodeID);
  if (!node) return;
  LogicExit exit{node->id, tree.id, node->name, std::make_shared<TrelkList>()};
  std::int32_t next = 0;
  for (const auto& r : node->results) {
    if (r.onFail != failed) continue;
    // A goto is not a reward, so it stays out of the reported results. If several apply, the last
    // one wins.
    if (r.type == "goto") {
      next = r.nodeID;
      continue;
    }
    if (r.type == "hardMoney" || r.type == "softMoney") {
      store_.SetAttribute(account, r.type, store_.IntAttribute(account, r.type) + r.amount);
    } else {
      // Rewards of kinds the server does not hand out yet are reported only.
    }
    exit.results->push_back(std::make_shared<TrelkObject>(
        TrelkObject{{"type", r.type}, {"itemID", r.itemID}, {"amount", r.amount}}));
  }
  const bool socialReward = std::any_of(node->vars.begin(), node->vars.end(), [](const LogicVarDef& v) {
    return v.name == "fb_login";
  });
  if (socialReward && !failed) store_.SetAttribute(account, "fbLoginDone", 1);
  exits.push_back(std::move(exit));
  // Without a goto to an existing node the state stays where it is, counters and entry time
  // included, though the exit is still reported. Settled relies on the unchanged nodeID to stop.
  if (next != 0 && tree.Node(next)) {
    state.nodeID = next;
    state.vars.clear();
    state.enteredTs = at;
  }
  store_.SaveLogic(account, state);
}

// Brings the account's trees up to `now` and returns their states ordered by tree id. Starting a
// tree or leaving a node is saved on the spot, so callers need to save only their own later
// changes.
std::vector<LogicState> LogicTrees::Settled(std::int64_t account, std::int64_t now, std::vector<LogicExit>& exits) {
  std::vector<LogicState> states = store_.Logic(account);
  for (const auto& tree : tables_.Logic()) {
    const bool known = std::any_of(states.begin(), states.end(), [&](const LogicState& s) { return s.treeID == tree.id; });
    const LogicNodeDef* entry = tree.Node(tree.entryNodeID);
    // A tree starts once its entry node's requirements hold. Until then it has no state and is
    // tried again on the next call.
    if (known || !entry || !RequiresHold(account, *entry)) continue;
    LogicState state{tree.id, tree.entryNodeID, {}, now};
    store_.SaveLogic(account, state);
    states.push_back(state);
  }
  for (auto& state : states) {
    const LogicTreeDef* tree = Tree(state.treeID);
    if (!tree) continue;
    // Each step counts from the previous timer's end, not from now. A node entered at 1000 with a
    // 60 s timer, seen at 1100, is left at 1060; if the next has 30 s, it ends at 1090 and is left
    // in the same pass.
    for (int step = 0; step < kMaxSettleSteps; ++step) {
      const LogicNodeDef* node = tree->Node(state.nodeID);
      const LogicCheckDef* time = node ? node->TimeCheck() : nullptr;
      if (!time || now < state.enteredTs + time->value) break;
      const std::int32_t before = state.nodeID;
      // A timer's end is the node's success; a timeout's is its failure.
      Leave(account, *tree, state, time->type == "timeout", state.enteredTs + time->value, exits);
      // Covers a node with no usable goto as well as one that leads back to itself; either is left
      // at most once per call.
      if (state.nodeID == before) break;
    }
  }
  std::sort(states.begin(), states.end(), [](const LogicState& a, const LogicState& b) { return a.treeID < b.treeID; });
  return states;
}

// Lists the current node of each settled tree with its variables. States whose tree or node is no
// longer in the tables are skipped.
server_client::TrelkListPtr LogicTrees::Report(std::int64_t account, std::int64_t now, std::vector<LogicExit>& exits) {
  auto list = std::make_shared<TrelkList>();
  for (const auto& state : Settled(account, now, exits)) {
    const LogicTreeDef* tree = Tree(state.treeID);
    const LogicNodeDef* node = tree ? tree->Node(state.nodeID) : nullptr;
    if (!node) continue;
    auto vars = std::make_shared<TrelkList>();
    for (const auto& v : node->vars) {
      std::int64_t value = 0;
      if (v.type == "attr") {
        value = store_.IntAttribute(account, v.name);
      } else if (auto it = state.vars.find(v.name); it != state.vars.end()) {
        value = it->second;
      }
      // The target of the "relative" check on this variable serves as its maximum; a variable
      // without such a check shows 1.
      std::int32_t maxValue = 1;
      for (const auto& c : node->checks)
        if (c.type == "relative" && c.name == v.name) maxValue = c.value;
      vars->push_back(std::make_shared<TrelkObject>(TrelkObject{{"type", v.type},
                                                                {"name", v.name},
                                                                {"value", static_cast<std::int32_t>(value)},
                                                                {"maxValue", maxValue},
                                                                {"condValue", v.condValue}}));
    }
    if (const LogicCheckDef* time = node->TimeCheck()) {
      // Settling has moved every run-out timer on, so at least 1 s is left;
      // a 0 would make the client ask again at once.
      const std::int64_t left = std::max<std::int64_t>(1, state.enteredTs + time->value - now);
      vars->push_back(std::make_shared<TrelkObject>(TrelkObject{{"type", time->type},
                                                                {"name", ""},
                                                                {"value", static_cast<std::int32_t>(left)},
                                                                {"maxValue", time->value},
                                                                {"condValue", 0.0}}));
    }
    auto nodeMap = std::make_shared<TrelkObject>(
        TrelkObject{{"id", node->id}, {"completion", 0}, {"vars", std::move(vars)}});
    list->push_back(std::make_shared<TrelkObject>(TrelkObject{{"id", tree->id}, {"node", std::move(nodeMap)}}));
  }
  return list;
}

// Adds to the named counter in each tree whose current node counts it, or only in `tree_id` when
// given. One call can therefore complete nodes in several trees.
void LogicTrees::IncVar(std::int64_t account, const std::string& name, std::optional<std::int32_t> tree_id,
                        std::int64_t amount, std::int64_t now, std::vector<LogicExit>& exits) {
  for (auto& state : Settled(account, now, exits)) {
    if (tree_id && state.treeID != *tree_id) continue;
    const LogicTreeDef* tree = Tree(state.treeID);
    const LogicNodeDef* node = tree ? tree->Node(state.nodeID) : nullptr;
    if (!node) continue;
    const bool counts = std::any_of(node->vars.begin(), node->vars.end(), [&](const LogicVarDef& v) {
      return v.name == name && (v.type == "counter" || v.type == "condCounter");
    });
    if (!counts) continue;
    std::int64_t& value = state.vars[name];
    // Capped because Report sends the value as a 32-bit integer.
    value = std::min<std::int64_t>(value + amount, INT32_MAX);
    bool met = false;
    bool blocked = false;
    // Completion needs at least one "relative" check and no failing one. With targets a >= 3 and b
    // >= 1, a at 3 and b not yet counted, b reads as 0 and the node stays. Time checks are ignored
    // here since Settled handles them, while a check of any other type blocks completion.
    for (const auto& c : node->checks) {
      if (c.type == "relative") {
        auto it = state.vars.find(c.name);
        const bool ok = Compare(it == state.vars.end() ? 0 : it->second, c.op, c.value);
        met = met || ok;
        blocked = blocked || !ok;
      } else if (c.type != "timer" && c.type != "timeout") {
        blocked = true;
      }
    }
    // A node with hasConfirm stays put even when its checks are met, with the count saved, until
    // Confirm is called.
    if (met && !blocked && !node->hasConfirm) {
      Leave(account, *tree, state, false, now, exits);
    } else {
      store_.SaveLogic(account, state);
    }
  }
}

// The node is judged after settling, so a request that arrives once a timer has run out applies to
// the following node. Returns false when the account has no state for the tree or its node does
// not let the client fail it.
bool LogicTrees::Fail(std::int64_t account, std::int32_t tree_id, std::int64_t now, std::vector<LogicExit>& exits) {
  for (auto& state : Settled(account, now, exits)) {
    if (state.treeID != tree_id) continue;
    const LogicTreeDef* tree = Tree(tree_id);
    const LogicNodeDef* node = tree ? tree->Node(state.nodeID) : nullptr;
    if (!node || !node->canClientFail) return false;
    Leave(account, *tree, state, true, now, exits);
    return true;
  }
  return false;
}

// Works like Fail but leaves by success, and only from a node that has hasConfirm set.
bool LogicTrees::Confirm(std::int64_t account, std::int32_t tree_id, std::int64_t now, std::vector<LogicExit>& exits) {
  for (auto& state : Settled(account, now, exits)) {
    if (state.treeID != tree_id) continue;
    const LogicTreeDef* tree = Tree(tree_id);
    const LogicNodeDef* node = tree ? tree->Node(state.nodeID) : nullptr;
    if (!node || !node->hasConfirm) return false;
    Leave(account, *tree, state, false, now, exits);
    return true;
  }
  return false;
}

}  // namespace game_server
