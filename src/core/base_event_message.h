/*
 * Compile-time event names shared by senders and listeners of the event bus; SubContainerSO, for
 * one, listens for the pre-load and pre-unload names and raises the loaded and unloaded names in
 * answer.
 */
#pragma once

#include <string_view>

namespace core {

// Lifecycle names raised by the composition root.
class BaseEventMessage {
 public:
  static constexpr std::string_view ON_APPLICATION_PAUSE = "OnApplicationPause";
  static constexpr std::string_view ON_APPLICATION_FOCUS = "OnApplicationFocus";
  static constexpr std::string_view ON_SCENE_LOADED = "OnSceneLoaded";
  static constexpr std::string_view ON_SCENE_UNLOADED = "OnSceneUnloaded";
  static constexpr std::string_view ON_PRE_LOADED_SCENE = "OnPreLoadedScene";
  static constexpr std::string_view ON_PRE_UNLOADED_SCENE = "OnPreUnLoadedScene";
};

}  // namespace core
