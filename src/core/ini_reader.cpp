/*
 * Parses INI text once, in the constructor, into sections that keep file order and are looked up
 * by folded name. The map pairs a deque of entries with an index from folded key to position, so
 * the two must grow together. The getters then only read, and a missing section or key gives the
 * default or an empty list.
 */
#include "core/ini_reader.h"

#include "core/utils_text.h"

namespace core {

template <typename V>
V* IniReader::CaseInsensitiveMap<V>::Find(std::string_view key) {
  const auto it = index_.find(text::FoldCase(key));
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

template <typename V>
const V* IniReader::CaseInsensitiveMap<V>::Find(std::string_view key) const {
  const auto it = index_.find(text::FoldCase(key));
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

template <typename V>
V& IniReader::CaseInsensitiveMap<V>::operator[](std::string_view key) {
  // The size taken before the insert is the position the new entry will get. With two entries
  // stored, a new key maps to 2 and is appended as entry 2; a known key in another letter case
  // finds its old position and keeps its first spelling.
  auto [it, inserted] = index_.try_emplace(text::FoldCase(key), entries_.size());
  if (inserted) entries_.emplace_back(std::string(key), V{});
  return entries_[it->second].second;
}

// The member templates are defined in this source file, so other files can link only against the
// instantiations named here. A map of another value type needs its own line.
template class IniReader::CaseInsensitiveMap<std::string>;
template class IniReader::CaseInsensitiveMap<IniReader::Section>;

namespace {

std::string ReplaceNewlineEscapes(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash before any other character, or at the very end, is copied as it is.
    if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += value[i];
    }
  }
  return out;
}

}  // namespace

IniReader::IniReader(std::string_view txt) {
  // A saved-with-BOM resource would otherwise hide its first header.
  if (txt.substr(0, 3) == "\xEF\xBB\xBF") txt.remove_prefix(3);

  // This pointer survives later insertions because appending to a deque does not move its
  // elements.
  Section* current = &ini_[""];
  std::size_t start = 0;
  // Using <= lets the last line through without a newline; start then becomes size + 1 and the
  // loop ends.
  while (start <= txt.size()) {
    std::size_t end = txt.find('\n', start);
    if (end == std::string_view::npos) end = txt.size();
    const std::string_view piece = txt.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    const std::string_view line = text::Trim(piece);
    if (line.empty()) {
      // A line of blanks is a bare key: the empty key with the empty value.
      (*current)[""] = "";
      continue;
    }
    if (line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      const std::string_view name = line.substr(1, line.size() - 2);
      Section& section = ini_[name];
      // The section keeps its original place and spelling in the list. A "[]" header does the same
      // to the unnamed section, dropping the entries read before it.
      section = Section{};  // a repeated header starts the section over
      current = &section;
      continue;
    }
    // Only the first '=' splits the line: "a=b=c" gives key "a" and value "b=c".
    const std::size_t eq = line.find('=');
    if (eq != std::string_view::npos) {
      const std::string_view key = text::Trim(line.substr(0, eq));
      (*current)[key] = ReplaceNewlineEscapes(text::Trim(line.substr(eq + 1)));
    } else {
      (*current)[line] = "";
    }
  }
}

std::string IniReader::GetValue(std::string_view key) const { return GetValue(key, "", ""); }

std::string IniReader::GetValue(std::string_view key, std::string_view section) const {
  return GetValue(key, section, "");
}

std::string IniReader::GetValue(std::string_view key, std::string_view section,
                                std::string_view default_value) const {
  if (const Section* s = ini_.Find(section)) {
    if (const std::string* value = s->Find(key)) return *value;
  }
  return std::string(default_value);
}

std::vector<std::string> IniReader::GetKeys(std::string_view section) const {
  std::vector<std::string> keys;
  if (const Section* s = ini_.Find(section)) {
    for (const auto& [key, value] : s->Entries()) keys.push_back(key);
  }
  return keys;
}

std::vector<std::string> IniReader::GetSections() const {
  std::vector<std::string> names;
  for (const auto& [name, section] : ini_.Entries()) {
    // The unnamed section always exists, so it is left out of the list; GetKeys("") still reaches
    // it.
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

}  // namespace core
