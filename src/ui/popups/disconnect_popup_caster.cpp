/*
 * Shows the connection-lost popup on request and decides when a request is refused. A cast passes
 * the open-popup and lock checks, takes an instance from the popup database, fills its labels,
 * wires its button and then shows it. Pressing that button runs the caller's callback and starts
 * the lock, which Update counts down frame by frame. InitSingleton publishes the object as
 * IDisconnectPopupCaster::Current, through which callers can reach it.
 */
#include "ui/popups/disconnect_popup_caster.h"

#include <vector>

#include "core/localization_controller.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/rect_transform.h"
#include "services/analytic_core.h"

namespace ui::popups {

namespace pe = platform::engine;
namespace pu = platform::ui;

void DisconnectPopupCaster::InitSingleton() { IDisconnectPopupCaster::Current() = this; }

void DisconnectPopupCaster::OnDestroySingleton() {
  // Clears the pointer only if it still names this object, so destroying an older caster does not
  // unregister one that has since taken its place.
  if (IDisconnectPopupCaster::Current() == this) IDisconnectPopupCaster::Current() = nullptr;
}

void DisconnectPopupCaster::Start() { DontDestroyOnLoad(GetGameObject()); }

void DisconnectPopupCaster::Update() {
  // Counting stops once the value is below 0, so it does not keep falling while no lock runs.
  if (_lockTime >= 0.0f) _lockTime -= pe::Time::DeltaTime();
}

ErrorType DisconnectPopupCaster::CastDisconnectPopup(const DisconnectPopupData& data, float lockTime) {
  pe::Log::Error("DISCONNECT_POPUP\n" + pe::Log::StackTrace());
  // An open popup is reported before the lock is looked at, so STILL_OPENED wins when both apply.
  if (disconnectPopup.IsAlive()) return ErrorType::STILL_OPENED;
  if (_lockTime > 0.0f) return ErrorType::LOCKED_BY_TIME;
  if (_disconnectPopup.empty() || !pu::PopupDatabase::Contains(_disconnectPopup)) {
    // Callers take OK as shown; say that nothing was.
    pe::Log::Error("DisconnectPopupCaster has no popup template; the connection-lost popup is not shown");
    return ErrorType::OK;
  }
  disconnectPopup = pe::WeakRef<pu::Popup>(pu::Popup::GetPopup(_disconnectPopup));
  if (!disconnectPopup.IsAlive()) return ErrorType::OK;
  SetStrings(*disconnectPopup, data);
  if (auto* button = disconnectPopup->GetGameObject()->GetComponentInChildren<pu::Button>(true)) {
    pe::WeakRef<DisconnectPopupCaster> self(this);
    auto callback = data.btCallback;
    // The lock starts at the press, not at the cast: with a lockTime of 5 and a press after 20
    // seconds, casts are refused until about second 25. It is set after the callback, so it
    // replaces a value the callback gave through LockForTime. The weak reference covers a caster
    // destroyed before the press or by the callback itself.
    button->onClick.AddListener([self, callback, lockTime] {
      if (callback) callback();
      if (self.IsAlive()) self->_lockTime = lockTime;
    });
  }
  disconnectPopup->Show();
  if (auto* analytics = services::AnalyticCore::Instance()) analytics->CastWindowShown("noConnection");
  return ErrorType::OK;
}

void DisconnectPopupCaster::KillPopup() {
  // The reference is not cleared here, so casts keep returning STILL_OPENED until the hidden popup
  // object is gone.
  if (disconnectPopup.IsAlive()) disconnectPopup->Hide();
}

std::string DisconnectPopupCaster::GetTitleString(DisonnectTitle title) {
  switch (title) {
    case DisonnectTitle::MMERROR: return "POPUP_DISCONNECT_TITLE_MMERROR";
    case DisonnectTitle::MMTIMEOUT: return "POPUP_DISCONNECT_TITLE_MMTIMEOUT";
    case DisonnectTitle::RACE: return "POPUP_DISCONNECT_TITLE_RACE";
    default: return "POPUP_DISCONNECT_TITLE";
  }
}

std::string DisconnectPopupCaster::GetNoteString(DisonnectNote note) {
  switch (note) {
    case DisonnectNote::MMERROR: return "POPUP_DISCONNECT_NOTE_MMERROR";
    case DisonnectNote::MMTIMEOUT: return "POPUP_DISCONNECT_NOTE_MMTIMEOUT";
    case DisonnectNote::RACE: return "POPUP_DISCONNECT_NOTE_RACE";
    default: return "POPUP_DISCONNECT_NOTE_DEFAULT";
  }
}

std::string DisconnectPopupCaster::GetBtnString(DisonnectBtn btn) {
  return btn == DisonnectBtn::CONNECT ? "BTN_CONNECT" : "BTN_OK";
}

void DisconnectPopupCaster::SetStrings(pu::Popup& popup, const DisconnectPopupData& data) {
  std::vector<pu::Label*> texts = popup.GetGameObject()->GetComponentsInChildren<pu::Label>(true);
  const std::string keys[] = {GetTitleString(data._disconnectTitle), GetNoteString(data._disconnectNote),
                              GetBtnString(data._disconnectBtn)};
  // Labels are matched by position, not by name, so the order in the template decides which text
  // lands where. With two labels the title and note are set and the button text is dropped; labels
  // past the third keep their own text.
  for (std::size_t i = 0; i < texts.size() && i < 3; ++i) texts[i]->SetText(core::LocalizationController::GetString(keys[i]));
}

}  // namespace ui::popups
