/*
 * Defines the stages of a coroutine and their names for text output. The switch covers the four
 * enumerators, so only a value cast from elsewhere yields "Unknown".
 */
#pragma once

#include <string_view>

namespace core {

enum class CoroutineState { Ready = 0, Running = 1, Paused = 2, Finished = 3 };

// The enumerator's name ("Finished"), for log lines.
constexpr std::string_view ToString(CoroutineState state) {
  switch (state) {
    case CoroutineState::Ready: return "Ready";
    case CoroutineState::Running: return "Running";
    case CoroutineState::Paused: return "Paused";
    case CoroutineState::Finished: return "Finished";
  }
  return "Unknown";
}

}  // namespace core
