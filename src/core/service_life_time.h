#pragma once

namespace core {

enum class ServiceLifeTime {
  Singleton = 0,  // one instance, created on first resolution and cached
  Transient = 1,  // a new instance on every resolution, owned by the caller
};

}  // namespace core
