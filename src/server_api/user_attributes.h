#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "server_api/user_attribute.h"
#include "server_client/trelk_value.h"

namespace server_api {

// The signed-in player's server attributes, each under its server key. The
// twelve synced ones send "attr.set" through the facade's attribute module
// when assigned a changed value; the other seventeen only change this copy.
// Reading `k()` gives the value; `k(v)` assigns (synced: Set<K>(v, true)).
class UserAttributes {
 public:
  // Same shape as TrelkApiModuleUserAttr::SetCallback.
  using SetCallback =
      std::function<void(const std::string& errorCode, const std::string& key, const server_client::TrelkValue& val)>;

  // Local attributes.
  std::int32_t softMoney() const { return _softMoney; }
  void softMoney(std::int32_t v) { SetSoftMoney(v); }
  void SetSoftMoney(std::int32_t val) { _softMoney = val; }
  std::int32_t hardMoney() const { return _hardMoney; }
  void hardMoney(std::int32_t v) { SetHardMoney(v); }
  void SetHardMoney(std::int32_t val) { _hardMoney = val; }
  std::int32_t level() const { return _level; }
  void level(std::int32_t v) { SetLevel(v); }
  void SetLevel(std::int32_t val) { _level = val; }
  std::int32_t exp() const { return _exp; }
  void exp(std::int32_t v) { SetExp(v); }
  void SetExp(std::int32_t val) { _exp = val; }
  std::int32_t daysIngame() const { return _daysIngame; }
  void daysIngame(std::int32_t v) { SetDaysIngame(v); }
  void SetDaysIngame(std::int32_t val) { _daysIngame = val; }
  std::int32_t maxSpeed() const { return _maxSpeed; }
  void maxSpeed(std::int32_t v) { SetMaxSpeed(v); }
  void SetMaxSpeed(std::int32_t val) { _maxSpeed = val; }
  std::int32_t reactionTime() const { return _reactionTime; }
  void reactionTime(std::int32_t v) { SetReactionTime(v); }
  void SetReactionTime(std::int32_t val) { _reactionTime = val; }
  std::int32_t energy() const { return _energy; }
  void energy(std::int32_t v) { SetEnergy(v); }
  void SetEnergy(std::int32_t val) { _energy = val; }
  std::int32_t raceWinConsecutive() const { return _raceWinConsecutive; }
  void raceWinConsecutive(std::int32_t v) { SetRaceWinConsecutive(v); }
  void SetRaceWinConsecutive(std::int32_t val) { _raceWinConsecutive = val; }
  std::int32_t numPayments() const { return _numPayments; }
  void numPayments(std::int32_t v) { SetNumPayments(v); }
  void SetNumPayments(std::int32_t val) { _numPayments = val; }
  std::int32_t avatarID() const { return _avatarID; }
  void avatarID(std::int32_t v) { SetAvatarID(v); }
  void SetAvatarID(std::int32_t val) { _avatarID = val; }
  std::int32_t fbLoginDone() const { return _fbLoginDone; }
  void fbLoginDone(std::int32_t v) { SetFbLoginDone(v); }
  void SetFbLoginDone(std::int32_t val) { _fbLoginDone = val; }
  std::int32_t regTS() const { return _regTS; }
  void regTS(std::int32_t v) { SetRegTS(v); }
  void SetRegTS(std::int32_t val) { _regTS = val; }
  std::int32_t raceLoseConsecutive() const { return _raceLoseConsecutive; }
  void raceLoseConsecutive(std::int32_t v) { SetRaceLoseConsecutive(v); }
  void SetRaceLoseConsecutive(std::int32_t val) { _raceLoseConsecutive = val; }
  std::int32_t energyTS() const { return _energyTS; }
  void energyTS(std::int32_t v) { SetEnergyTS(v); }
  void SetEnergyTS(std::int32_t val) { _energyTS = val; }
  std::int32_t vipTS() const { return _vipTS; }
  void vipTS(std::int32_t v) { SetVipTS(v); }
  void SetVipTS(std::int32_t val) { _vipTS = val; }
  std::int32_t vipDays() const { return _vipDays; }
  void vipDays(std::int32_t v) { SetVipDays(v); }
  void SetVipDays(std::int32_t val) { _vipDays = val; }

  // Synced attributes. An unchanged value calls `callback` at once with "ok"
  // and sends nothing; a changed one is stored and, with `send`, goes to the
  // server (the callback then gets the server's answer).
  std::int32_t raceCount() const { return _raceCount; }
  void raceCount(std::int32_t v) { SetRaceCount(v, true); }
  void SetRaceCount(std::int32_t val, bool send = false, SetCallback callback = {});
  std::int32_t selectedCarID() const { return _selectedCarID; }
  void selectedCarID(std::int32_t v) { SetSelectedCarID(v, true); }
  void SetSelectedCarID(std::int32_t val, bool send = false, SetCallback callback = {});
  std::int32_t selectedTrackID() const { return _selectedTrackID; }
  void selectedTrackID(std::int32_t v) { SetSelectedTrackID(v, true); }
  void SetSelectedTrackID(std::int32_t val, bool send = false, SetCallback callback = {});
  const std::string& facebook() const { return _facebook; }
  void facebook(std::string v) { SetFacebook(std::move(v), true); }
  void SetFacebook(std::string val, bool send = false, SetCallback callback = {});
  // Free values compare by identity: an equal but distinct map is a change.
  const server_client::TrelkValue& tutorial() const { return _tutorial; }
  void tutorial(server_client::TrelkValue v) { SetTutorial(std::move(v), true); }
  void SetTutorial(server_client::TrelkValue val, bool send = false, SetCallback callback = {});
  std::int32_t advertisingID() const { return _advertisingID; }
  void advertisingID(std::int32_t v) { SetAdvertisingID(v, true); }
  void SetAdvertisingID(std::int32_t val, bool send = false, SetCallback callback = {});
  const std::string& avatarURL() const { return _avatarURL; }
  void avatarURL(std::string v) { SetAvatarURL(std::move(v), true); }
  void SetAvatarURL(std::string val, bool send = false, SetCallback callback = {});
  const server_client::TrelkValue& facebookBlob() const { return _facebookBlob; }
  void facebookBlob(server_client::TrelkValue v) { SetFacebookBlob(std::move(v), true); }
  void SetFacebookBlob(server_client::TrelkValue val, bool send = false, SetCallback callback = {});
  std::int32_t bestExp() const { return _bestExp; }
  void bestExp(std::int32_t v) { SetBestExp(v, true); }
  void SetBestExp(std::int32_t val, bool send = false, SetCallback callback = {});
  std::int32_t boostCount() const { return _boostCount; }
  void boostCount(std::int32_t v) { SetBoostCount(v, true); }
  void SetBoostCount(std::int32_t val, bool send = false, SetCallback callback = {});
  std::int32_t fallCount() const { return _fallCount; }
  void fallCount(std::int32_t v) { SetFallCount(v, true); }
  void SetFallCount(std::int32_t val, bool send = false, SetCallback callback = {});
  std::int32_t raceVictory() const { return _raceVictory; }
  void raceVictory(std::int32_t v) { SetRaceVictory(v, true); }
  void SetRaceVictory(std::int32_t val, bool send = false, SetCallback callback = {});

  // Writes each entry into the attribute its key names (unknown keys are
  // skipped, a repeated key keeps the last value). Sends nothing, also for
  // synced attributes. A value that fails the numeric conversion is skipped
  // with a logged line and the rest still apply.
  void Update(const std::vector<UserAttribute>& data);
  // A missing list changes nothing.
  void Update(const std::vector<UserAttribute>* data) {
    if (data) Update(*data);
  }

  // A stand-in (what a facade gives without its service) keeps values
  // locally and never sends: a synced setter only logs and answers "notReady".
  void MarkStandIn() { standIn_ = true; }
  bool IsStandIn() const { return standIn_; }

 private:
  bool standIn_ = false;
  struct Slot;
  static const Slot* FindSlot(std::string_view key);

  // Sets a synced field (an int, a text or a value); an unchanged value only
  // calls back "ok".
  template <class T>
  void SetSynced(T UserAttributes::*field, std::string_view key, T val, bool send, SetCallback& callback);
  void Send(std::string_view key, server_client::TrelkValue val, bool send, SetCallback& callback);

  std::int32_t _softMoney = 0;
  std::int32_t _hardMoney = 0;
  std::int32_t _level = 0;
  std::int32_t _exp = 0;
  std::int32_t _raceCount = 0;
  std::int32_t _daysIngame = 0;
  std::int32_t _maxSpeed = 0;
  std::int32_t _reactionTime = 0;
  std::int32_t _energy = 0;
  std::int32_t _selectedCarID = 0;
  std::int32_t _selectedTrackID = 0;
  std::string _facebook;
  server_client::TrelkValue _tutorial;
  std::int32_t _raceWinConsecutive = 0;
  std::int32_t _numPayments = 0;
  std::int32_t _advertisingID = 0;
  std::int32_t _avatarID = 0;
  std::string _avatarURL;
  server_client::TrelkValue _facebookBlob;
  std::int32_t _bestExp = 0;
  std::int32_t _boostCount = 0;
  std::int32_t _fallCount = 0;
  std::int32_t _fbLoginDone = 0;
  std::int32_t _regTS = 0;
  std::int32_t _raceLoseConsecutive = 0;
  std::int32_t _raceVictory = 0;
  std::int32_t _energyTS = 0;
  std::int32_t _vipTS = 0;
  std::int32_t _vipDays = 0;
};

}  // namespace server_api
