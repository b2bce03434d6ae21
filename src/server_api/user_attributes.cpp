/*
 * Keeps the player's attributes as plain fields and moves values between them and the server.
 * Incoming entries go through Update, which finds the field for a key with FindSlot and writes it
 * directly, so a refresh is never sent back. Outgoing changes go through a public setter to
 * SetSynced, which stores a changed value, and then to Send, which passes it to the facade's
 * attribute module. The slot table and the setters each spell the key, and the two spellings must
 * agree.
 */
#include "server_api/user_attributes.h"

#include <array>
#include <string>

#include "platform/engine/log.h"
#include "server_api/numeric_conversion.h"
#include "server_api/trelk_api.h"
#include "server_api/trelk_api_module_user_attr.h"

namespace server_api {

using server_client::TrelkValue;

// Ties a server key to the field that holds it. Only the pointer that matches `kind` is set, and
// Update follows it without a null check, so a wrong kind would dereference a null member pointer.
struct UserAttributes::Slot {
  enum class Kind { Int, Text, Value };
  std::string_view key;
  Kind kind;
  std::int32_t UserAttributes::*intField = nullptr;
  std::string UserAttributes::*textField = nullptr;
  TrelkValue UserAttributes::*valueField = nullptr;
};

const UserAttributes::Slot* UserAttributes::FindSlot(std::string_view key) {
  using K = Slot::Kind;
  using U = UserAttributes;
  // The nullptrs skip the pointers of the other kinds, so a Text row fills the second and a Value
  // row the third. Keep the array size equal to the number of rows: a spare element would have an
  // empty key and no field, and an entry with an empty key would match it.
  static const std::array<Slot, 29> kSlots{{
      {"softMoney", K::Int, &U::_softMoney},
      {"hardMoney", K::Int, &U::_hardMoney},
      {"level", K::Int, &U::_level},
      {"exp", K::Int, &U::_exp},
      {"raceCount", K::Int, &U::_raceCount},
      {"daysIngame", K::Int, &U::_daysIngame},
      {"maxSpeed", K::Int, &U::_maxSpeed},
      {"reactionTime", K::Int, &U::_reactionTime},
      {"energy", K::Int, &U::_energy},
      {"selectedCarID", K::Int, &U::_selectedCarID},
      {"selectedTrackID", K::Int, &U::_selectedTrackID},
      {"facebook", K::Text, nullptr, &U::_facebook},
      {"tutorial", K::Value, nullptr, nullptr, &U::_tutorial},
      {"raceWinConsecutive", K::Int, &U::_raceWinConsecutive},
      {"numPayments", K::Int, &U::_numPayments},
      {"advertisingID", K::Int, &U::_advertisingID},
      {"avatarID", K::Int, &U::_avatarID},
      {"avatarURL", K::Text, nullptr, &U::_avatarURL},
      {"facebookBlob", K::Value, nullptr, nullptr, &U::_facebookBlob},
      {"bestExp", K::Int, &U::_bestExp},
      {"boostCount", K::Int, &U::_boostCount},
      {"fallCount", K::Int, &U::_fallCount},
      {"fbLoginDone", K::Int, &U::_fbLoginDone},
      {"regTS", K::Int, &U::_regTS},
      {"raceLoseConsecutive", K::Int, &U::_raceLoseConsecutive},
      {"raceVictory", K::Int, &U::_raceVictory},
      {"energyTS", K::Int, &U::_energyTS},
      {"vipTS", K::Int, &U::_vipTS},
      {"vipDays", K::Int, &U::_vipDays},
  }};
  // Exact, case-sensitive match. The table is static, so the returned pointer stays valid after
  // the call.
  for (const Slot& s : kSlots)
    if (s.key == key) return &s;
  return nullptr;
}

void UserAttributes::Update(const std::vector<UserAttribute>& data) {
  for (const UserAttribute& entry : data) {
    const Slot* slot = FindSlot(entry.key);
    if (!slot) continue;
    switch (slot->kind) {
      case Slot::Kind::Int: {
        // Converted into a local first, so a failed conversion leaves the field at its old value.
        std::int32_t v = 0;
        if (!NumericConversion::ToInt32(entry.val, v)) {
          // One bad value must not keep the rest of the refresh (and its
          // callback) from happening.
          platform::engine::Log::Warning("[UserAttributes] Update - skipped \"" + entry.key +
                                         "\": not a 32-bit number: " +
                                         server_client::TrelkObject::ConvertToJSONString(entry.val));
          // Leaves the switch as well and goes on with the next entry.
          continue;
        }
        this->*(slot->intField) = v;
        break;
      }
      case Slot::Kind::Text:
        this->*(slot->textField) = entry.val.ToText();
        break;
      case Slot::Kind::Value:
        this->*(slot->valueField) = entry.val;
        break;
    }
  }
}

// SetSynced has stored the value before this runs, so returning early still leaves the change in
// the local copy. With `send` false the callback is not called.
void UserAttributes::Send(std::string_view key, TrelkValue val, bool send, SetCallback& callback) {
  if (!send) return;
  if (standIn_) {
    platform::engine::Log::Warning("[UserAttributes] " + std::string(key) +
                                   " is not sent: these attributes stand in for a missing service");
    if (callback) callback("notReady", std::string(key), val);
    return;
  }
  // Without the module (before the facade starts or after it stops) the new
  // value stays local.
  if (const auto& module = TrelkApi::UserAttr()) module->Set(std::string(key), std::move(val), std::move(callback));
}

template <class T>
void UserAttributes::SetSynced(T UserAttributes::*field, std::string_view key, T val, bool send,
                               SetCallback& callback) {
  if (this->*field == val) {
    if (callback) callback("ok", std::string(key), TrelkValue(this->*field));
    return;
  }
  // Stored before the server answers: going from 5 to 6, the field reads 6 at once, and nothing
  // here puts 5 back if the server refuses. `val` is moved from, so Send gets its value from the
  // field.
  this->*field = std::move(val);
  Send(key, TrelkValue(this->*field), send, callback);
}

void UserAttributes::SetRaceCount(std::int32_t val, bool send, SetCallback callback) {
  SetSynced(&UserAttributes::_raceCount, "raceCount", val, send, callback);
}
void UserAttributes::SetSelectedCarID(std::int32_t val, bool send, SetCallback callback) {
  SetSynced(&UserAttributes::_selectedCarID, "selectedCarID", val, send, callback);
}
void UserAttributes::SetSelectedTrackID(std::int32_t val, bool send, SetCallback callback) {
  SetSynced(&UserAttributes::_selectedTrackID, "selectedTrackID", val, send, callback);
}
void UserAttributes::SetFacebook(std::string val, bool send, SetCallback callback) {
  SetSynced(&UserAttributes::_facebook, "facebook", std::move(val), send, callback);
}
void UserAttributes::SetTutorial(TrelkValue val, bool send, SetCallback callback) {
  SetSynced(&UserAttributes::_tutorial, "tutorial", std::move(val), send, callback);
}
void UserAttributes::SetAdvertisingID(std::int32_t val, bool send, SetCallback callback) {
  SetSynced(&UserAttributes::_advertisingID, "advertisingID", val, send, callback);
}
void UserAttributes::SetAvatarURL(std::string val, bool send, SetCallback callback) {
  SetSynced(&UserAttributes::_avatarURL, "avatarURL", std::move(val), send, callback);
}
void UserAttributes::SetFacebookBlob(TrelkValue val, bool send, SetCallback callback) {
  SetSynced(&UserAttributes::_facebookBlob, "facebookBlob", std::move(val), send, callback);
}
// Stores whatever it is given, a lower value included; no maximum is kept here.
void UserAttributes::SetBestExp(std::int32_t val, bool send, SetCallback callback) {
  SetSynced(&UserAttributes::_bestExp, "bestExp", val, send, callback);
}
void UserAttributes::SetBoostCount(std::int32_t val, bool send, SetCallback callback) {
  SetSynced(&UserAttributes::_boostCount, "boostCount", val, send, callback);
}
void UserAttributes::SetFallCount(std::int32_t val, bool send, SetCallback callback) {
  SetSynced(&UserAttributes::_fallCount, "fallCount", val, send, callback);
}
// Takes the new total, not an increment: passing 3 twice stores 3, and the second call only
// answers "ok".
void UserAttributes::SetRaceVictory(std::int32_t val, bool send, SetCallback callback) {
  SetSynced(&UserAttributes::_raceVictory, "raceVictory", val, send, callback);
}

}  // namespace server_api
