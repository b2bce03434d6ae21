#pragma once

#include <functional>

#include "platform/engine/engine_local.h"

namespace ui::popups {

// The connection-lost popup's texts, by kind (the names keep their missing c).
enum class DisonnectTitle { TITLE = 0, MMERROR = 1, MMTIMEOUT = 2, RACE = 3 };
enum class DisonnectNote { NOTE_DEFAULT = 0, MMERROR = 1, MMTIMEOUT = 2, RACE = 3 };
enum class DisonnectBtn { CONNECT = 0, OK = 1 };
// Why a cast did not show the popup.
enum class ErrorType { OK = 0, LOCKED_BY_TIME = 1, STILL_OPENED = 2 };

// What one caller wants the popup to say and do.
struct DisconnectPopupData {
  DisonnectTitle _disconnectTitle = DisonnectTitle::TITLE;
  DisonnectNote _disconnectNote = DisonnectNote::NOTE_DEFAULT;
  DisonnectBtn _disconnectBtn = DisonnectBtn::CONNECT;
  std::function<void()> btCallback;
};

// The single connection-lost popup as every subsystem calls it. The popup
// layer's caster registers itself as Current() when it wakes; until one
// exists, callers log and go on.
class IDisconnectPopupCaster {
 public:
  virtual ~IDisconnectPopupCaster() = default;
  virtual ErrorType CastDisconnectPopup(const DisconnectPopupData& data, float lockTime) = 0;

  static IDisconnectPopupCaster*& Current() {
    static platform::engine::EngineLocal<IDisconnectPopupCaster*> current;
    return *current;
  }
};

}  // namespace ui::popups
