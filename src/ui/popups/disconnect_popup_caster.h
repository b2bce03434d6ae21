#pragma once

#include <string>

#include "core/mono_singleton.h"
#include "interfaces/ui/popups/disconnect_popup_data.h"
#include "platform/engine/object.h"
#include "platform/ui/popup.h"

namespace ui::popups {

// The one connection-lost popup of the game, kept across scene loads. It
// never shows two at once and refuses casts while a lock time runs. The
// scene gives it its template: the name of a popup whose first three labels
// are the title, the note and the button text, and whose first button runs
// the caller's action.
class DisconnectPopupCaster : public core::MonoSingleton<DisconnectPopupCaster>, public IDisconnectPopupCaster {
 public:
  // The popup template's name in the popup database; empty when absent.
  std::string _disconnectPopup;
  // The instance of the last successful cast.
  platform::engine::WeakRef<platform::ui::Popup> disconnectPopup;
  // Casts are refused while above 0.
  float _lockTime = 0.0f;

  ErrorType CastDisconnectPopup(const DisconnectPopupData& data, float lockTime) override;
  void KillPopup();
  void LockForTime(float seconds) { _lockTime = seconds; }

  static std::string GetTitleString(DisonnectTitle title);
  static std::string GetNoteString(DisonnectNote note);
  static std::string GetBtnString(DisonnectBtn btn);
  static void SetStrings(platform::ui::Popup& popup, const DisconnectPopupData& data);

  // The game's connection-lost popup layout, under this name.
  static constexpr const char* kTemplateName = "PopupDisconnect";
  static void RegisterTemplate();

 protected:
  void InitSingleton() override;
  void OnDestroySingleton() override;
  void Start() override;
  void Update() override;
};

}  // namespace ui::popups
