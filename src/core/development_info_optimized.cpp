/*
 * Measures the frame rate in a routine that Start launches in test mode only; otherwise the label
 * is hidden and nothing is measured.
 */
#include "core/development_info_optimized.h"

#include <charconv>
#include <string>

#include "core/debug_mode.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"

namespace core {

namespace pe = platform::engine;

void DevelopmentInfoOptimized::Start() {
  pe::GameObject* label = textFPS ? textFPS->GetGameObject() : nullptr;
  if (DebugMode::InTestMode()) {
    StartCoroutine(FpsRoutine());
    if (label) label->SetActive(true);
  } else if (label) {
    label->SetActive(false);
  }
}

pe::Routine DevelopmentInfoOptimized::FpsRoutine() {
  while (true) {
    const float dt = pe::Time::DeltaTime();
    // A zero frame time gives 0 instead of a division by zero; 0.02 s gives about 50.
    fps = dt > 0.0f ? 1.0f / dt : 0.0f;
    if (auto* label = textFPS.Get()) {
      char buf[32];
      auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, fps);
      label->SetText(ec == std::errc() ? std::string(buf, ptr) : std::string("0"));
    }
    co_await pe::WaitForSeconds{1.0f};
  }
}

}  // namespace core
