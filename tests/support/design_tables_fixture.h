#pragma once

// Helpers for tests of the design-table loader: the project's table sources,
// the client configuration's address rotation, and frame driving while
// loopback transfers run.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/engine/gzip.h"
#include "support/engine_driver.h"
#include "support/project_files.h"

namespace test_support {

// The thirteen tables in the order the game loads them.
inline const std::vector<std::string>& DesignTableNames() {
  static const std::vector<std::string> names = {
      "Experience", "Tracks",   "TracksDesc", "Cars",           "Chests", "CarsGrades", "Materials",
      "MaterialGradeDirector", "SmartBlueprintDirector", "Parts", "CurrencyConvert", "Items", "Logic"};
  return names;
}

// data/tables/src of the source tree.
inline std::filesystem::path ProjectTablesSource() { return SourceFolder() / "data/tables/src"; }

// The build's shipped-data folder, where the build packs the tables.
inline std::filesystem::path BuildPackageFolder() { return PackageFolder(); }

inline std::string ReadTextFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::uint8_t> GzipText(const std::string& text) {
  auto out = platform::engine::GzipCompress(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return out ? *out : std::vector<std::uint8_t>{};
}

inline std::vector<std::uint8_t> ProjectTableGzip(const std::string& name) {
  return GzipText(ReadTextFile(ProjectTablesSource() / (name + ".json")));
}

inline void WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The table addresses with the client configuration's rotation: reading the
// current address settles a fresh index on the first; `next` moves on, wrapping.
struct TablesUrls {
  std::vector<std::string> urls;
  int index = -1;
  std::optional<std::string> Get(bool next) {
    if (urls.empty()) return std::nullopt;
    if (next) index = index >= static_cast<int>(urls.size()) - 1 ? 0 : index + 1;
    if (index < 0) index = 0;
    return urls[static_cast<std::size_t>(index)];
  }
};

// One frame of the fake clock, then a moment of real time for loopback
// transfers on their worker threads.
inline void StepWithTransfers(EngineDriver& driver, double seconds = EngineDriver::kFrame) {
  driver.Frame(seconds);
  std::this_thread::sleep_for(std::chrono::microseconds(300));
}

// Frames until `done` holds; false after `maxFrames`.
inline bool RunFramesUntil(EngineDriver& driver, const std::function<bool()>& done,
                           double seconds = EngineDriver::kFrame, int maxFrames = 5000) {
  for (int i = 0; i < maxFrames; ++i) {
    if (done()) return true;
    StepWithTransfers(driver, seconds);
  }
  return done();
}

}  // namespace test_support
