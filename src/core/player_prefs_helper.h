#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "interfaces/ui/popups/i_popup.h"

namespace core {

// The settings store of all game code, over the engine's store. Keys are
// stored as "dev_" + key in test mode and "live_" + key in live mode (the
// mode read at every call), except the integer key "tutor", which is stored
// bare. Every write is saved at once and verified by reading it back; a
// write that does not land is queued and the no-space popup offers a retry.
//
// The no-space popup is the popup layer's IPopupNoSpaceService. It is shown
// with one argument, a std::function<void()> for its button; the store's
// action hides the popup and retries the queued writes.
//
// Lives on a persistent object of the "Start" scene; the copy that scene
// brings again after a soft restart removes itself. Main thread only.
class PlayerPrefsHelper : public platform::engine::Component {
 public:
  static PlayerPrefsHelper* Instance();

  static int GetInt(std::string_view key, int defaultValue = 0);
  static float GetFloat(std::string_view key, float defaultValue = 0.0f);
  static std::string GetString(std::string_view key, std::string_view defaultValue = "");
  static void SetInt(std::string_view key, int value);
  static void SetFloat(std::string_view key, float value);
  static void SetString(std::string_view key, std::string_view value);

  // The key under which the engine's store keeps an integer / a float or text.
  static std::string IntKey(std::string_view key);
  static std::string PrefixedKey(std::string_view key);

  // Queues `retry` for the stored key (replacing one queued for it) and
  // shows the no-space popup unless it is showing.
  void CastNoSpacePopup(std::string key, std::function<void()> retry);
  // Runs the queued retries once, first queued first, and empties the queue.
  void CastAllCallbacks();

  // The no-space popup; set at start-up.
  void SetNoSpacePopup(std::weak_ptr<ui::popups::IPopup> popup) { noSpacePopup = std::move(popup); }
  // Where the popup comes from when none is set; asked when a write fails.
  // By default the popup service's no-space popup, through the facade.
  void SetNoSpacePopupSource(std::function<std::shared_ptr<ui::popups::IPopup>()> source) {
    noSpacePopupSource_ = std::move(source);
  }
  // The popup's object while it shows for the store, else nullptr.
  platform::engine::GameObject* NoSpacePopupShown() const;

  std::size_t PendingRetries() const { return callbacks.size(); }

 protected:
  void Awake() override;

 private:
  static std::shared_ptr<ui::popups::IPopup> PopupServiceNoSpacePopup();

  std::vector<std::pair<std::string, std::function<void()>>> callbacks;
  std::function<std::shared_ptr<ui::popups::IPopup>()> noSpacePopupSource_ = &PopupServiceNoSpacePopup;
  std::weak_ptr<ui::popups::IPopup> noSpacePopup;
  bool popupShowing_ = false;
};

}  // namespace core
