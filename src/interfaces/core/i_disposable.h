#pragma once

namespace core {

// Something that releases what it holds when its owner lets it go.
class IDisposable {
 public:
  virtual ~IDisposable() = default;
  virtual void Dispose() = 0;
};

}  // namespace core
