#pragma once

#include <exception>
#include <string>

#include "platform/engine/event.h"

namespace server_client {

// The client library's events are the engine's events: connecting and
// raising are safe from any thread.
template <class... Args>
using TrelkEvent = platform::engine::Event<Args...>;
using platform::engine::Connection;
using platform::engine::ScopedConnection;

// The message of a caught failure, for log lines.
inline std::string ErrorMessage(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
  return "";
}

}  // namespace server_client
