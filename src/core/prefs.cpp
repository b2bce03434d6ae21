/*
 * Clears six saved settings from the engine's store; locale, policy approval, car paint and the
 * start records stay.
 */
#include "core/prefs.h"

#include "platform/engine/settings_store.h"

namespace core::Velkor {

void Prefs::DeleteAll() {
  auto& store = platform::engine::SettingsStore::Current();
  for (const char* key : {FIRST_SESSION_FINISHED, SOUND_ENABLED, MUSIC_ENABLED, CONVERT_TO_MILES, SELECTED_CAR_IND,
                          FB_REWARD})
    store.DeleteKey(key);
}

}  // namespace core::Velkor
