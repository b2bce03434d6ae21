#pragma once

namespace core::Velkor {

// Setting key names. Most are used in the engine's store as they stand;
// "LastStartTime" and "StartsCount" go through PlayerPrefsHelper and so get
// its prefix.
struct Prefs {
  static constexpr const char* PREFIX = "com.velkor.app.";
  static constexpr const char* LOCALE = "com.velkor.app.Locale";
  static constexpr const char* FIRST_SESSION_FINISHED = "com.velkor.app.FirstSessionFinished";
  static constexpr const char* POLICY_APPROVED = "com.velkor.app.PolicyApproved";
  static constexpr const char* SOUND_ENABLED = "com.velkor.app.SoundEnabled";
  static constexpr const char* MUSIC_ENABLED = "com.velkor.app.MusicEnabled";
  static constexpr const char* CONVERT_TO_MILES = "com.velkor.app.ConvertToMiles";
  static constexpr const char* SELECTED_CAR_IND = "com.velkor.app.SelectedCarInd";
  static constexpr const char* CAR_PAINT_DATA = "com.velkor.app.CarPaintData";
  static constexpr const char* LAST_START_TIME = "LastStartTime";
  static constexpr const char* STARTS_COUNT = "StartsCount";
  static constexpr const char* FB_REWARD = "FbReward";
  static constexpr float KM_TO_MILES = 0.62137097f;

  // Deletes the unprefixed player choices from the engine's store.
  static void DeleteAll();
};

}  // namespace core::Velkor
