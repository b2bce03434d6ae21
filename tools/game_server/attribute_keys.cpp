/*
 * Holds the fixed table of attribute keys and looks keys up in it. Each row carries the flags that
 * the attribute handlers consult before they show or write a value. A key without a row is
 * therefore unknown to them.
 */
#include "attribute_keys.h"

namespace game_server {

const std::vector<AttrKey>& AttributeKeys() {
  // Built on the first call and never changed, so pointers to its rows stay valid between calls.
  // avatarURL is the one key both client-writable and public, so text that one player sets there
  // is shown to others.
  static const std::vector<AttrKey> keys = {
      {"softMoney", AttrKind::Int, false, false},
      {"hardMoney", AttrKind::Int, false, false},
      {"level", AttrKind::Int, false, true},
      {"exp", AttrKind::Int, false, true},
      {"daysIngame", AttrKind::Int, false, false},
      {"maxSpeed", AttrKind::Int, false, false},
      {"reactionTime", AttrKind::Int, false, false},
      {"energy", AttrKind::Int, false, false},
      {"raceWinConsecutive", AttrKind::Int, false, false},
      {"numPayments", AttrKind::Int, false, false},
      {"avatarID", AttrKind::Int, false, true},
      {"fbLoginDone", AttrKind::Int, false, false},
      {"regTS", AttrKind::Int, false, false},
      {"raceLoseConsecutive", AttrKind::Int, false, false},
      {"energyTS", AttrKind::Int, false, false},
      {"vipTS", AttrKind::Int, false, false},
      {"vipDays", AttrKind::Int, false, false},
      {"raceCount", AttrKind::Int, true, false},
      {"selectedCarID", AttrKind::Int, true, false},
      {"selectedTrackID", AttrKind::Int, true, false},
      {"facebook", AttrKind::Text, true, false},
      {"tutorial", AttrKind::Free, true, false},
      {"advertisingID", AttrKind::Int, true, false},
      {"avatarURL", AttrKind::Text, true, true},
      {"facebookBlob", AttrKind::Free, true, false},
      {"bestExp", AttrKind::Int, true, false},
      {"boostCount", AttrKind::Int, true, false},
      {"fallCount", AttrKind::Int, true, false},
      {"raceVictory", AttrKind::Int, true, false},
  };
  return keys;
}

const AttrKey* FindAttributeKey(std::string_view key) {
  // An exact, case-sensitive match by linear scan; null means the key is unknown.
  for (const auto& k : AttributeKeys())
    if (k.key == key) return &k;
  return nullptr;
}

}  // namespace game_server
