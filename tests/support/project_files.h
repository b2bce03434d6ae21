#pragma once

// Files of the source tree and of the build, found from the running
// executable upwards (the build folder sits inside the tree).

#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

// The nearest `relative` above the executable; `relative` itself when none.
inline std::filesystem::path FoundUpwards(const std::string& relative) {
  std::error_code ec;
  auto dir = std::filesystem::canonical("/proc/self/exe", ec).parent_path();
  for (; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path())
    if (std::filesystem::exists(dir / relative, ec)) return dir / relative;
  return relative;
}

}  // namespace test_support
