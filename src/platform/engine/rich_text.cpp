/*
 * Scans the text once from left to right, copying plain characters and turning known tags into
 * terminal styles or dropping them. A stack of open colours and two nesting counters let a closing
 * tag restore the style that was in force outside it. Without a terminal the tags are tracked in
 * the same way, but no escape codes are written.
 */
#include "platform/engine/rich_text.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

namespace platform::engine {
namespace {

struct Named {
  std::string_view name;
  std::string_view code;
};

// The engine's named colours, as near as a 16-colour terminal gets.
constexpr std::array<Named, 14> kColours{{
    {"black", "30"},  {"red", "91"},     {"green", "92"},   {"yellow", "93"}, {"blue", "94"},
    {"magenta", "95"}, {"cyan", "96"},   {"white", "97"},   {"grey", "90"},   {"gray", "90"},
    {"orange", "38;5;208"}, {"lime", "92"}, {"brown", "33"}, {"purple", "35"},
}};

bool Hex(std::string_view s, std::uint8_t& out) {
  unsigned v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  // Parsing must consume the whole string, so "1g" fails instead of giving 1. Callers pass two
  // digits, so the value fits a byte.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  out = static_cast<std::uint8_t>(v);
  return true;
}

// The SGR parameters of a colour value ("cyan", "#00ffff", "#00ffffff"); empty if unknown.
std::string ColourCode(std::string_view value) {
  // One pair of matching quotes is removed, so "'red'" and "red" give the same result.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  // "#00ffff" gives "38;2;0;255;255". In the nine-character form the last two digits are alpha,
  // which is neither used nor checked.
  if (!value.empty() && value.front() == '#' && (value.size() == 7 || value.size() == 9)) {
    std::uint8_t r, g, b;
    if (Hex(value.substr(1, 2), r) && Hex(value.substr(3, 2), g) && Hex(value.substr(5, 2), b))
      return "38;2;" + std::to_string(r) + ";" + std::to_string(g) + ";" + std::to_string(b);
    return {};
  }
  for (const Named& c : kColours)
    if (c.name == value) return std::string(c.code);
  return {};
}

}  // namespace

std::string RenderRichText(std::string_view text, bool terminal) {
  std::string out;
  out.reserve(text.size());
  std::vector<std::string> colours;  // open colour tags, innermost last
  int bold = 0, italic = 0;
  bool styled = false;
  auto sgr = [&](std::string_view code) {
    if (!terminal) return;
    out += "\x1b[";
    out += code;
    out += 'm';
    styled = true;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '<') {
      out += text[i++];
      continue;
    }
    const std::size_t close = text.find('>', i);
    // With no '>' left, no later tag can be complete either, so the rest is copied as it is.
    if (close == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    const std::string_view tag = text.substr(i + 1, close - i - 1);
    bool known = true;
    if (tag.starts_with("color=")) {
      std::string code = ColourCode(tag.substr(6));
      if (code.empty()) code = "39";  // an unknown colour keeps the default
      // Unknown colours are pushed too, so that their closing tag pops their own entry and not the
      // enclosing colour.
      colours.push_back(code);
      sgr(code);
    } else if (tag == "/color") {
      if (!colours.empty()) colours.pop_back();
      // Returns to the enclosing colour: in "<color=red><color=blue>x</color>" the codes are 91,
      // 94, then 91 again.
      sgr(colours.empty() ? "39" : colours.back());
    } else if (tag == "b") {
      // Only the outermost tag writes a code, so in "<b><b>x</b>y</b>" the y is still bold. A
      // stray closing tag leaves the counter at 0.
      if (bold++ == 0) sgr("1");
    } else if (tag == "/b") {
      if (bold > 0 && --bold == 0) sgr("22");
    } else if (tag == "i") {
      if (italic++ == 0) sgr("3");
    } else if (tag == "/i") {
      if (italic > 0 && --italic == 0) sgr("23");
    } else if (tag.starts_with("size=") || tag == "/size") {
      // A terminal has one size.
    } else {
      known = false;
    }
    if (known) {
      i = close + 1;
    } else {
      // Only the '<' is copied, and scanning goes on right after it. In "<<b>" the first try sees
      // the unknown tag "<b", and the next finds "<b>".
      out += '<';
      ++i;
    }
  }
  // Resets styles that the text left open, so they do not run on into later output.
  if (styled) out += "\x1b[0m";
  return out;
}

}  // namespace platform::engine
