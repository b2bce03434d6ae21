/*
 * Connects the logic requests to LogicTrees. Each handler checks its fields, makes one call that
 * collects node exits, and turns those exits into pushes to the same account. Every such call
 * first settles run-out timers, so even a plain "logic.get" can produce pushes.
 */
#include "logic_handlers.h"

#include "request_fields.h"

namespace game_server {

using server_client::TrelkObject;

LogicHandlers::LogicHandlers(LogicTrees& trees, AccountStore& store) : logic_(trees), store_(store) {}

void LogicHandlers::Register(Dispatch& d) {
  d.Add("logic.get", this, &LogicHandlers::LogicGet);
  d.Add("logic.incVar", this, &LogicHandlers::LogicIncVar);
  // Both requests share one handler, which tells them apart by r.type.
  d.Add("logic.fail", this, &LogicHandlers::LogicFailOrConfirm);
  d.Add("logic.confirm", this, &LogicHandlers::LogicFailOrConfirm);
}

void LogicHandlers::AppendExits(std::int64_t account, const std::vector<LogicExit>& exits, Effects& fx) {
  for (const auto& e : exits)
    fx.pushes.push_back({account, "logic.exitNode",
                         std::make_shared<TrelkObject>(TrelkObject{
                             {"id", e.nodeID}, {"treeID", e.treeID}, {"name", e.name}, {"results", e.results}})});
}

std::string LogicHandlers::LogicGet(Request& r) {
  Fields f{r.in};
  f.Bool("noDump", false);
  if (f.bad) return kBadRequest;
  std::vector<LogicExit> exits;
  r.out.Set("logic", logic_.Report(r.state.account, r.now, exits));
  AppendExits(r.state.account, exits, r.fx);
  return "ok";
}

std::string LogicHandlers::LogicIncVar(Request& r) {
  Fields f{r.in};
  const std::string* name = f.Text("name");
  const auto tree = f.Int("treeID", false);
  const auto amount = f.Int("amount", false);
  if (f.bad) return kBadRequest;
  r.out.Set("name", *name);
  // A missing amount counts as 1 further down; only an explicit zero or negative one is refused
  // here.
  if (amount && *amount <= 0) return "wrongValue";
  // The social-login reward is for an account that has a social login.
  if (*name == "fb_login" && !store_.HasBinding(r.state.account, "fb")) return "notBound";
  std::vector<LogicExit> exits;
  // Nothing comes back about whether a node counted the name, so a name that no current node uses
  // is still answered with "ok".
  logic_.IncVar(r.state.account, *name, tree, amount.value_or(1), r.now, exits);
  AppendExits(r.state.account, exits, r.fx);
  return "ok";
}

std::string LogicHandlers::LogicFailOrConfirm(Request& r) {
  Fields f{r.in};
  const auto tree = f.Int("treeID");
  if (f.bad) return kBadRequest;
  std::vector<LogicExit> exits;
  const bool done = r.type == "logic.fail" ? logic_.Fail(r.state.account, *tree, r.now, exits)
                                           : logic_.Confirm(r.state.account, *tree, r.now, exits);
  // Exits are pushed even when the answer is "wrongState": settling may already have moved and
  // saved nodes before the request itself was refused.
  AppendExits(r.state.account, exits, r.fx);
  return done ? "ok" : "wrongState";
}

}  // namespace game_server
