#pragma once

namespace services {

// The race scene's one switch: whether bots race. A saved asset always loads
// with the switch off; the race loaders turn it on.
class Settings {
 public:
  bool AreBotsEnabled() const { return areBotsEnabled_; }
  void SetAreBotsEnabled(bool value) { areBotsEnabled_ = value; }
  // Before the asset is written out.
  void OnBeforeSerialize() { areBotsEnabled_ = false; }
  void OnAfterDeserialize() {}

 private:
  bool areBotsEnabled_ = false;
};

}  // namespace services
