#pragma once

#include <any>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace core {

// Typed picking of positional arguments (event payloads, spawn data, popup arguments).
class ExtensionMethods {
 public:
  // The index-th non-null element whose type is T, as T; T{} when there is none.
  // std::any keeps no type hierarchy, so an element matches only when it holds a T
  // (a null pointer of type T counts as null); for std::string a C string or a
  // string_view element is a text too; Get<std::any> matches every non-null element.
  template <typename T>
  static T Get(std::span<const std::any> parameters, int index) {
    if (index < 0) return T{};
    int count = 0;
    for (const std::any& element : parameters) {
      if (IsNull(element)) continue;
      if constexpr (std::is_same_v<T, std::any>) {
        if (count++ == index) return element;
      } else if (const T* value = std::any_cast<T>(&element)) {
        if constexpr (std::is_pointer_v<T> || IsSharedPtr<T>::value) {
          if (*value == nullptr) continue;
        }
        if (count++ == index) return *value;
      } else if constexpr (std::is_same_v<T, std::string>) {
        if (const auto* view = std::any_cast<std::string_view>(&element)) {
          if (count++ == index) return std::string(*view);
        } else if (const auto* chars = std::any_cast<const char*>(&element)) {
          if (count++ == index) return std::string(*chars);
        }
      }
    }
    return T{};
  }

  template <typename T>
  static T Get(const std::vector<std::any>& parameters, int index) {
    return Get<T>(std::span<const std::any>(parameters), index);
  }

  // Empty, a held nullptr or a null C string: what a boxed null looks like here.
  static bool IsNull(const std::any& element) {
    if (!element.has_value() || element.type() == typeid(std::nullptr_t)) return true;
    const auto* chars = std::any_cast<const char*>(&element);
    return chars && *chars == nullptr;
  }

 private:
  template <typename T>
  struct IsSharedPtr : std::false_type {};
  template <typename U>
  struct IsSharedPtr<std::shared_ptr<U>> : std::true_type {};
};

}  // namespace core
