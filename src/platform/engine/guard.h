#pragma once

#include <exception>

namespace platform::engine::detail {

void LogFailure(const char* what, const char* message);

// Runs a hook and logs what it throws, so one failing hook never ends the frame.
template <class F>
void Guard(const char* what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    LogFailure(what, e.what());
  } catch (...) {
    LogFailure(what, "unknown failure");
  }
}

}  // namespace platform::engine::detail
