#pragma once

#include <any>
#include <cstddef>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

namespace core {

// Typed picking of positional arguments (event payloads, spawn data, popup arguments).
class ExtensionMethods {
 public:
  // The index-th non-null element whose type is T, as T; T{} when there is none.
  // std::any keeps no type hierarchy, so an element matches only when it holds a T;
  // Get<std::any> matches every non-null element.
  template <typename T>
  static T Get(std::span<const std::any> parameters, int index) {
    if (index < 0) return T{};
    int count = 0;
    for (const std::any& element : parameters) {
      if (IsNull(element)) continue;
      if constexpr (std::is_same_v<T, std::any>) {
        if (count++ == index) return element;
      } else if (const T* value = std::any_cast<T>(&element)) {
        if (count++ == index) return *value;
      }
    }
    return T{};
  }

  template <typename T>
  static T Get(const std::vector<std::any>& parameters, int index) {
    return Get<T>(std::span<const std::any>(parameters), index);
  }

  // Empty, or a held nullptr: what a boxed null looks like here.
  static bool IsNull(const std::any& element) {
    return !element.has_value() || element.type() == typeid(std::nullptr_t);
  }
};

}  // namespace core
