#pragma once

#include "platform/engine/event.h"

namespace platform::engine {

// The engine's notifications (scene loaded, ...) are plain events.
template <class... Args>
using EngineEvent = Event<Args...>;

}  // namespace platform::engine
