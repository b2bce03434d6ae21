#pragma once

#include <any>
#include <cstddef>
#include <optional>
#include <string>
#include <typeinfo>

#include "interfaces/ui/popups/i_popup.h"

namespace ui::popups {

// Positional popup arguments, read as the callers box them. A value argument
// (int, bool) must be boxed as exactly that type; a record may also be none
// (an empty slot). A wrong or missing argument throws std::bad_any_cast.
template <class T>
T ValueArg(const PopupArgs& args, std::size_t index) {
  if (index >= args.size()) throw std::bad_any_cast();
  return std::any_cast<T>(args[index]);
}

// A record argument: nullopt when the slot is empty.
template <class T>
std::optional<T> RecordArg(const PopupArgs& args, std::size_t index) {
  if (index >= args.size()) throw std::bad_any_cast();
  const std::any& a = args[index];
  if (!a.has_value()) return std::nullopt;
  return std::any_cast<T>(a);
}

// Text, also from a literal; an empty slot reads as "".
inline std::string StringArg(const PopupArgs& args, std::size_t index) {
  if (index >= args.size()) throw std::bad_any_cast();
  const std::any& a = args[index];
  if (!a.has_value()) return {};
  if (const auto* s = std::any_cast<std::string>(&a)) return *s;
  if (const auto* c = std::any_cast<const char*>(&a)) return *c ? std::string(*c) : std::string();
  throw std::bad_any_cast();
}

}  // namespace ui::popups
