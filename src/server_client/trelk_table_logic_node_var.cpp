/*
 * Picks the typed class for a raw variable or check row from its type text and copies over the
 * fields that class has. The two overloads know separate sets of kinds, so "timer" is found for a
 * check but gives nullptr for a variable.
 */
#include "server_client/trelk_table_logic_node_var.h"

namespace server_client {

namespace {

// Returns the concrete type so that the caller can still set that kind's own fields before the
// pointer is converted to the base class.
template <class T>
std::shared_ptr<T> Make(const std::string& type, const std::string& name) {
  auto v = std::make_shared<T>();
  v->type = type;
  v->name = name;
  return v;
}

}  // namespace

std::shared_ptr<TrelkTableLogicNodeVar> TrelkTableLogicNodeVar::FromRaw(const TrelkTableLogicRawNodeVar& raw) {
  if (raw.type == "attr") return Make<TrelkTableLogicNodeVarAttr>(raw.type, raw.name);
  if (raw.type == "client") {
    auto v = Make<TrelkTableLogicNodeVarClient>(raw.type, raw.name);
    v->value = raw.value;
    return v;
  }
  if (raw.type == "counter") return Make<TrelkTableLogicNodeVarCounter>(raw.type, raw.name);
  if (raw.type == "condCounter") {
    auto v = Make<TrelkTableLogicNodeVarCondCounter>(raw.type, raw.name);
    v->operator_ = raw.operator_;
    // This kind carries its threshold in condValue; the raw row's integer value is dropped.
    v->condValue = raw.condValue;
    return v;
  }
  return nullptr;
}

std::shared_ptr<TrelkTableLogicNodeVar> TrelkTableLogicNodeVar::FromRaw(const TrelkTableLogicRawNodeCheck& raw) {
  if (raw.type == "relative") {
    auto v = Make<TrelkTableLogicNodeVarCheckRelative>(raw.type, raw.name);
    v->operator_ = raw.operator_;
    v->value = raw.value;
    return v;
  }
  // Timers carry no name: the server reports their remaining time under "".
  if (raw.type == "timer") {
    auto v = Make<TrelkTableLogicNodeVarTimer>(raw.type, std::string());
    v->value = raw.value;
    return v;
  }
  if (raw.type == "timeout") {
    // The class derives from the timer class, so code that casts to the timer also matches a
    // timeout and must test for the timeout first to tell them apart.
    auto v = Make<TrelkTableLogicNodeVarTimeout>(raw.type, std::string());
    v->value = raw.value;
    return v;
  }
  if (raw.type == "paymentItemStringID") return Make<TrelkTableLogicNodeVarPaymentItemStringID>(raw.type, raw.name);
  return nullptr;
}

}  // namespace server_client
