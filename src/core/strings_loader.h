#pragma once

#include <optional>
#include <string>

#include "platform/engine/component.h"

namespace core {

// Loads the built-in strings resource of the locale when it wakes.
class StringsLoader : public platform::engine::Component {
 public:
  std::string Locale;

  // The resource holding the strings of `locale` ("ru" -> "ru_strings"): a text
  // resource of that name, else the shipped file "localization/<name>.txt".
  static std::optional<std::string> LoadStringsResource(const std::string& locale);

 protected:
  void Awake() override;
};

}  // namespace core
