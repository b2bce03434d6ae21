#pragma once

// Counts every heap allocation of a benchmark program by replacing the
// global operator new and delete. Include it from the one .cpp of a
// benchmark executable that reports allocations.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace bench_support {

inline std::atomic<std::size_t> g_allocations{0};

// Allocations so far.
inline std::size_t Allocations() { return g_allocations.load(std::memory_order_relaxed); }

}  // namespace bench_support

// The replacements pair malloc with free themselves; gcc cannot see that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  bench_support::g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
