/*
 * Logs one hint at start and takes no picture itself.
 */
#include "core/capture_screenshot_playmode.h"

#include "platform/engine/log.h"

namespace core {

void CaptureScreenshotPlaymode::Start() { platform::engine::Log::Info("Use the Inspector to take a screenshot"); }

}  // namespace core
