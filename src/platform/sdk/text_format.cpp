/*
 * Fills numbered placeholders in one left-to-right scan that both Format overloads share; they
 * differ in the lookup that turns an index into text. The string overload returns a copy of the
 * argument, the std::any overload converts it through ToText. Inserted text goes straight to the
 * output and is not scanned again, so braces inside an argument stay literal.
 */
#include "platform/sdk/text_format.h"

#include <charconv>
#include <cstdint>

namespace platform::sdk {
namespace {

template <typename Lookup>
std::string FormatWith(std::string_view pattern, std::size_t count, Lookup&& lookup) {
  std::string out;
  out.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    // Doubled braces are tested before placeholders, so "{{0}}" comes out as "{0}" instead of the
    // first argument in braces.
    if ((c == '{' || c == '}') && i + 1 < pattern.size() && pattern[i + 1] == c) {
      out += c;
      i += 2;
      continue;
    }
    if (c == '{') {
      std::size_t j = i + 1;
      std::size_t index = 0;
      bool digits = false;
      // Reads at most six digits, which keeps index from overflowing. A seventh digit is then
      // found where "}" is expected, and the text stays as written.
      while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && j - i <= 6) {
        index = index * 10 + static_cast<std::size_t>(pattern[j] - '0');
        digits = true;
        ++j;
      }
      // The range test comes before the lookup, so the lookups can index args without a check of
      // their own.
      if (digits && j < pattern.size() && pattern[j] == '}' && index < count) {
        if (const std::optional<std::string> text = lookup(index)) {
          out += *text;
          i = j + 1;
          continue;
        }
      }
    }
    // A rejected placeholder gives up just its first character and the scan resumes right behind
    // it: "{x{0}" with argument "A" becomes "{xA".
    out += c;
    ++i;
  }
  return out;
}

template <typename T>
std::string NumberText(T value) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc{} ? std::string(buf, end) : std::string();
}

}  // namespace

std::string TextFormat::Format(std::string_view pattern, std::span<const std::string> args) {
  return FormatWith(pattern, args.size(),
                    [&](std::size_t i) -> std::optional<std::string> { return args[i]; });
}

std::string TextFormat::Format(std::string_view pattern, std::span<const std::any> args) {
  return FormatWith(pattern, args.size(),
                    [&](std::size_t i) { return ToText(args[i]); });
}

std::optional<std::string> TextFormat::ToText(const std::any& v) {
  if (!v.has_value() || v.type() == typeid(std::nullptr_t)) return std::string();
  // any_cast matches the exact type without conversions, hence one line per type.
  if (const auto* s = std::any_cast<std::string>(&v)) return *s;
  if (const auto* s = std::any_cast<std::string_view>(&v)) return std::string(*s);
  if (const auto* s = std::any_cast<const char*>(&v)) return *s ? std::string(*s) : std::string();
  if (const auto* b = std::any_cast<bool>(&v)) return std::string(*b ? "True" : "False");
  if (const auto* c = std::any_cast<char>(&v)) return std::string(1, *c);
  if (const auto* n = std::any_cast<int>(&v)) return NumberText(*n);
  if (const auto* n = std::any_cast<unsigned>(&v)) return NumberText(*n);
  if (const auto* n = std::any_cast<long>(&v)) return NumberText(*n);
  if (const auto* n = std::any_cast<unsigned long>(&v)) return NumberText(*n);
  if (const auto* n = std::any_cast<long long>(&v)) return NumberText(*n);
  if (const auto* n = std::any_cast<unsigned long long>(&v)) return NumberText(*n);
  if (const auto* n = std::any_cast<short>(&v)) return NumberText(*n);
  if (const auto* n = std::any_cast<unsigned short>(&v)) return NumberText(*n);
  // Kept apart from double: 0.1f prints as "0.1", but widened it would print as
  // 0.10000000149011612.
  if (const auto* n = std::any_cast<float>(&v)) return NumberText(*n);
  if (const auto* n = std::any_cast<double>(&v)) return NumberText(*n);
  return std::nullopt;
}

}  // namespace platform::sdk
