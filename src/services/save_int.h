#pragma once

#include <cstdint>
#include <random>

namespace services {

// An integer kept masked in memory, so a memory scanner does not find the
// plain value. Behaves like an int.
class SaveInt {
 public:
  SaveInt(int value = 0) : key_(NewKey()) { Set(value); }
  SaveInt(const SaveInt& other) : SaveInt(other.Get()) {}
  SaveInt& operator=(const SaveInt& other) {
    Set(other.Get());
    return *this;
  }
  SaveInt& operator=(int value) {
    Set(value);
    return *this;
  }

  int Get() const { return static_cast<int>(masked_ ^ key_); }
  operator int() const { return Get(); }

  SaveInt& operator+=(int v) { return *this = Get() + v; }
  SaveInt& operator-=(int v) { return *this = Get() - v; }
  SaveInt& operator*=(int v) { return *this = Get() * v; }
  SaveInt& operator/=(int v) { return *this = Get() / v; }
  SaveInt& operator++() { return *this += 1; }
  SaveInt& operator--() { return *this -= 1; }

  friend bool operator==(const SaveInt& a, const SaveInt& b) { return a.Get() == b.Get(); }
  friend auto operator<=>(const SaveInt& a, const SaveInt& b) { return a.Get() <=> b.Get(); }

 private:
  static std::uint32_t NewKey() {
    static thread_local std::mt19937 random{std::random_device{}()};
    return random();
  }
  void Set(int value) {
    // A new mask on every write.
    key_ = NewKey();
    masked_ = static_cast<std::uint32_t>(value) ^ key_;
  }
  std::uint32_t key_;
  std::uint32_t masked_ = 0;
};

}  // namespace services
