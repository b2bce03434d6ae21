#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace core {

// Reader of the INI-like strings resource: "[section]" headers, "key = value" entries,
// ";" and "#" comments, "\n" in values for line breaks. Section and key names compare
// without regard to letter case; the unnamed section "" always exists.
class IniReader {
 public:
  // A map that compares keys case-insensitively and remembers the first-stored order
  // and spelling of each key.
  template <typename V>
  class CaseInsensitiveMap {
   public:
    V* Find(std::string_view key);
    const V* Find(std::string_view key) const;
    // Inserts or returns the existing value for `key`.
    V& operator[](std::string_view key);
    const std::deque<std::pair<std::string, V>>& Entries() const { return entries_; }
    std::size_t Size() const { return entries_.size(); }

   private:
    std::deque<std::pair<std::string, V>> entries_;  // deque: references stay valid
    std::unordered_map<std::string, std::size_t> index_;  // folded key -> position
  };

  using Section = CaseInsensitiveMap<std::string>;

  explicit IniReader(std::string_view txt);

  std::string GetValue(std::string_view key) const;
  std::string GetValue(std::string_view key, std::string_view section) const;
  std::string GetValue(std::string_view key, std::string_view section,
                       std::string_view default_value) const;
  std::vector<std::string> GetKeys(std::string_view section) const;
  std::vector<std::string> GetSections() const;

  const CaseInsensitiveMap<Section>& ini() const { return ini_; }

 private:
  CaseInsensitiveMap<Section> ini_;
};

}  // namespace core
