#pragma once

#include <memory>

namespace core {

// Something that releases what it holds when its owner lets it go.
class IDisposable {
 public:
  IDisposable() = default;
  // A copy is another object with a life of its own.
  IDisposable(const IDisposable&) : life_(std::make_shared<char>()) {}
  IDisposable& operator=(const IDisposable&) { return *this; }
  virtual ~IDisposable() = default;
  virtual void Dispose() = 0;

  // Expires when the object is destroyed, so that whoever holds its address
  // (a bus listener) can tell it is gone.
  std::weak_ptr<const void> Lifetime() const { return life_; }

 private:
  std::shared_ptr<const void> life_ = std::make_shared<char>();
};

}  // namespace core
