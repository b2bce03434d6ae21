#pragma once

#include <map>

namespace core {

// A map of maps: the outer key picks an inner map, created empty on first use.
template <class T1, class T2, class T3>
class MultiKeyDictionary : public std::map<T1, std::map<T2, T3>> {
 public:
  // The inner map of key1; an absent key1 gets a new, stored, empty map.
  std::map<T2, T3>& operator[](const T1& key1) { return std::map<T1, std::map<T2, T3>>::operator[](key1); }

  bool ContainsKey(const T1& key1, const T2& key2) const {
    auto it = this->find(key1);
    return it != this->end() && it->second.count(key2) != 0;
  }
  bool ContainsKey(const T1& key1) const { return this->count(key1) != 0; }
};

}  // namespace core
