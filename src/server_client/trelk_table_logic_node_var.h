#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "server_client/trelk_table_logic_raw_node_check.h"
#include "server_client/trelk_table_logic_raw_node_var.h"

namespace server_client {

// Typed description of a node variable or check, made from its raw row by the
// kind text in `type` (compared exactly). The client stores these and
// evaluates none; only the timer kinds matter to it (the node's time limit).
class TrelkTableLogicNodeVar {
 public:
  virtual ~TrelkTableLogicNodeVar() = default;

  std::string type;
  std::string name;

  // nullptr for a kind not listed below.
  static std::shared_ptr<TrelkTableLogicNodeVar> FromRaw(const TrelkTableLogicRawNodeVar& raw);
  static std::shared_ptr<TrelkTableLogicNodeVar> FromRaw(const TrelkTableLogicRawNodeCheck& raw);
};

// var "attr"
class TrelkTableLogicNodeVarAttr final : public TrelkTableLogicNodeVar {};

// var "client"
class TrelkTableLogicNodeVarClient final : public TrelkTableLogicNodeVar {
 public:
  std::int32_t value = 0;
};

// var "counter"
class TrelkTableLogicNodeVarCounter final : public TrelkTableLogicNodeVar {};

// var "condCounter"
class TrelkTableLogicNodeVarCondCounter final : public TrelkTableLogicNodeVar {
 public:
  std::string operator_;  // key "operator"
  float condValue = 0.0f;
};

// check "relative"
class TrelkTableLogicNodeVarCheckRelative final : public TrelkTableLogicNodeVar {
 public:
  std::string operator_;  // key "operator"
  std::int32_t value = 0;
};

// check "timer": `value` is the node's time limit in seconds; no name.
class TrelkTableLogicNodeVarTimer : public TrelkTableLogicNodeVar {
 public:
  std::int32_t value = 0;
};

// check "timeout": a timer whose end fails the node.
class TrelkTableLogicNodeVarTimeout final : public TrelkTableLogicNodeVarTimer {};

// check "paymentItemStringID"
class TrelkTableLogicNodeVarPaymentItemStringID final : public TrelkTableLogicNodeVar {};

}  // namespace server_client
