/*
 * Asks the engine on Awake to keep the viewer through scene loads.
 */
#include "platform/sdk/log_viewer.h"

namespace platform::sdk {

void LogViewer::Awake() { platform::engine::Object::DontDestroyOnLoad(this); }

}  // namespace platform::sdk
