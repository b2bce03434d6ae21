/*
 * Replaces Russian letters with Latin ones by table lookup, unless the stored locale is "ru". The
 * text is decoded into code points first, because the case of a multi-letter replacement depends
 * on the character after it. Characters outside the table pass through, while a malformed byte
 * comes out as an encoded U+FFFD.
 */
#include "core/translit.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "core/utils_text.h"
#include "platform/engine/engine.h"
#include "platform/engine/settings_store.h"

namespace core {
namespace {

struct Entry {
  char32_t capital;
  char32_t small;
  const char* replacement;  // upper-case form
};

// 33 letter pairs, 66 entries; the small letter takes the replacement in lower case.
constexpr Entry kEntries[] = {
    {U'А', U'а', "A"},  {U'Б', U'б', "B"},  {U'В', U'в', "V"},    {U'Г', U'г', "G"},
    {U'Д', U'д', "D"},  {U'Е', U'е', "E"},  {U'Ё', U'ё', "E"},    {U'Ж', U'ж', "ZH"},
    {U'З', U'з', "Z"},  {U'И', U'и', "I"},  {U'Й', U'й', "Y"},    {U'К', U'к', "K"},
    {U'Л', U'л', "L"},  {U'М', U'м', "M"},  {U'Н', U'н', "N"},    {U'О', U'о', "O"},
    {U'П', U'п', "P"},  {U'Р', U'р', "R"},  {U'С', U'с', "S"},    {U'Т', U'т', "T"},
    {U'У', U'у', "U"},  {U'Ф', U'ф', "F"},  {U'Х', U'х', "KH"},   {U'Ц', U'ц', "TS"},
    {U'Ч', U'ч', "CH"}, {U'Ш', U'ш', "SH"}, {U'Щ', U'щ', "SHCH"}, {U'Ъ', U'ъ', "'"},
    {U'Ы', U'ы', "Y"},  {U'Ь', U'ь', ""},   {U'Э', U'э', "E"},    {U'Ю', U'ю', "YU"},
    {U'Я', U'я', "YA"},
};

struct Replacement {
  std::string text;
  bool upper;  // the source letter is a capital
};

// Built once, on first use. Both cases of a letter get their own entry, so the lookup needs no
// case conversion.
const std::unordered_map<char32_t, Replacement>& Table() {
  static const std::unordered_map<char32_t, Replacement> table = [] {
    std::unordered_map<char32_t, Replacement> t;
    for (const Entry& e : kEntries) {
      std::string lower;
      for (const char* p = e.replacement; *p; ++p) {
        // ASCII small letters lie 32 above the capitals; the apostrophe is not a letter and stays
        // as it is.
        lower += (*p >= 'A' && *p <= 'Z') ? static_cast<char>(*p + 32) : *p;
      }
      t[e.capital] = {e.replacement, true};
      t[e.small] = {lower, false};
    }
    return t;
  }();
  return table;
}


}  // namespace

std::string Translit::Transliterate(std::string_view str) {
  // Read straight from the engine's store, without the settings prefix.
  if (platform::engine::Engine* engine = platform::engine::Engine::Current()) {
    if (engine->Settings().GetString(kLocaleSettingKey, "") == "ru") return std::string(str);
  }
  if (str.empty()) return "";
  return TransliterateText(str);
}

std::string Translit::TransliterateText(std::string_view str) {
  std::vector<char32_t> cps;
  cps.reserve(str.size());
  for (std::size_t pos = 0; pos < str.size();) cps.push_back(text::DecodeUtf8(str, pos));

  const auto& table = Table();
  std::string out;
  out.reserve(str.size());
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const auto it = table.find(cps[i]);
    if (it == table.end()) {
      text::AppendUtf8(out, cps[i]);
      continue;
    }
    const Replacement& r = it->second;
    // Characters without case equal their own ToLower and count as lower here: "Щ 1" gives "Shch
    // 1". "ЩУКА" gives "SHCHUKA", and a Щ at the very end gives "SHCH".
    const bool next_is_lower = i + 1 < cps.size() && text::ToLower(cps[i + 1]) == cps[i + 1];
    // The size test also keeps Ь, whose replacement is empty, away from r.text[0].
    if (r.text.size() > 1 && r.upper && next_is_lower) {
      // A capital digraph before a small letter reads as a name: "Щука" -> "Shchuka".
      out += r.text[0];
      for (std::size_t k = 1; k < r.text.size(); ++k) {
        const char c = r.text[k];
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
      }
    } else {
      out += r.text;
    }
  }
  return out;
}

}  // namespace core
