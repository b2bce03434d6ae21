/*
 * At start, outside test mode, deactivates each listed object that still exists.
 */
#include "core/block_test_view.h"

#include "core/debug_mode.h"

namespace core {

void BlockTestView::Start() {
  if (DebugMode::InTestMode()) return;
  for (auto& text : texts)
    if (auto* go = text.Get()) go->SetActive(false);
}

}  // namespace core
