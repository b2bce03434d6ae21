#pragma once

#include <any>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sdk {

// Fills "{0}", "{1}", ... placeholders of a display text. Texts come from translation
// files and downloads, so they are never used as a printf format: a placeholder
// without an argument, or anything that is not a plain "{n}", stays as written;
// "{{" and "}}" stand for literal braces.
class TextFormat {
 public:
  static std::string Format(std::string_view pattern, std::span<const std::string> args);
  static std::string Format(std::string_view pattern, std::span<const std::any> args);
  static std::string Format(std::string_view pattern, std::initializer_list<std::string> args) {
    return Format(pattern, std::span<const std::string>(args.begin(), args.size()));
  }

  // Display text of a positional argument: numbers in the C locale, booleans as
  // "True"/"False", empty for a null; nullopt for a type it does not know.
  static std::optional<std::string> ToText(const std::any& value);
};

}  // namespace platform::sdk
