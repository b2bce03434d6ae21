/*
 * Keeps a player profile built from loosely typed server attributes. Apply overwrites fields from
 * a list of key and value maps, while Add increases a few of them by reward amounts. Both routes
 * pass experience through SetExp, which also derives the level and stores the two in the
 * preferences. The avatar and social setters write preferences that AvatarManager reads.
 */
#include "services/user_data.h"

#include <algorithm>

#include "core/player_prefs_helper.h"
#include "platform/engine/log.h"
#include "server_api/numeric_conversion.h"
#include "server_client/social_user_profile.h"

namespace services {

namespace {

int Int(const server_client::TrelkValue& value) {
  // Stays 0 if the conversion writes nothing, so an unusable number reads as 0.
  std::int32_t out = 0;
  server_api::NumericConversion::ToInt32(value, out);
  return out;
}

std::string Text(const server_client::TrelkValue& value) {
  if (const auto* s = value.AsString()) return *s;
  return "";
}

}  // namespace

// Entries that are not objects are skipped. "key" wins over "name" and "val" over "value" when
// both are present. Initialized becomes true even for an empty list.
void UserData::Apply(const server_client::TrelkList& attributes) {
  for (const auto& entry : attributes) {
    auto map = entry.AsObject();
    if (!map) continue;
    std::string key = map->ContainsKey("key") ? map->SafeGetString("key", "") : map->SafeGetString("name", "");
    server_client::TrelkValue value = map->ContainsKey("val") ? (*map)["val"] : (*map)["value"];
    ApplyOne(key, value);
  }
  if (TutorialState.empty()) TutorialState = "{}";
  Initialized = true;
}

// Unknown keys are ignored. Entries take effect in list order, which matters for "level" and
// "exp": with levelOf set, a later "exp" replaces the level given before it, and the other way
// round. The level is never set below 1 here.
void UserData::ApplyOne(const std::string& key, const server_client::TrelkValue& value) {
  if (key == "softMoney") mMoneySoft = Int(value);
  else if (key == "hardMoney") mMoneyHard = Int(value);
  else if (key == "avatarID") AvatarId = Int(value);
  else if (key == "energy") Energy = Int(value);
  else if (key == "fbLoginDone") fbLoginDone = Int(value);
  else if (key == "daysIngame") DaysInGame = Int(value);
  else if (key == "raceCount") RaceCount = Int(value);
  else if (key == "raceVictory") RaceVictories = Int(value);
  else if (key == "bestExp") BestExp = Int(value);
  else if (key == "boostCount") BoostCount = Int(value);
  else if (key == "fallCount") FallCount = Int(value);
  else if (key == "maxSpeed") MaxSpeed = Int(value);
  else if (key == "reactionTime") ReactionTime = Int(value);
  else if (key == "regTS") RegTimestomp = Int(value);
  else if (key == "level") Level = std::max(1, Int(value));
  else if (key == "exp") SetExp(Int(value));
  else if (key == "facebook") {
    FBBlob = Text(value);
    // An unreadable profile counts as none.
    FacebookProfile = nullptr;
    if (!FBBlob.empty()) {
      try {
        FacebookProfile = server_client::SocialUserProfile::FromJSON(FBBlob);
      } catch (const std::exception& e) {
        platform::engine::Log::Error(std::string("[UserData] facebook profile unreadable: ") + e.what());
      }
    }
  } else if (key == "tutorial") TutorialState = Text(value);
  else if (key == "debugMode") DebugMode = Int(value) > 0;
  else if (key == "avatarURL") AvatarURL = Text(value);
}

// Without levelOf only the experience is stored, and the level and threshold keep their old
// values.
void UserData::SetExp(int exp) {
  Experienece = exp;
  core::PlayerPrefsHelper::SetInt("userExp", exp);
  if (!levelOf) return;
  auto [level, threshold] = levelOf(exp);
  Level = level;
  ExperieneceForLevel = threshold;
  core::PlayerPrefsHelper::SetInt("userLevel", level);
}

// Amounts are differences and may be negative. Experience is passed on as a total, so 90 plus 20
// calls SetExp(110) and may raise the level.
void UserData::AddOne(const std::string& key, int amount) {
  if (key == "softMoney") mMoneySoft += amount;
  else if (key == "hardMoney") mMoneyHard += amount;
  else if (key == "energy") Energy += amount;
  else if (key == "exp") SetExp(Experienece + amount);
}

void UserData::Add(const server_client::TrelkObject& amounts) {
  // The presence of "key" or "name" marks the single form: {"key": "energy", "val": 5} adds 5
  // energy. Otherwise each key is an attribute itself, so {"softMoney": 100, "exp": 20} adds both.
  if (amounts.ContainsKey("key") || amounts.ContainsKey("name")) {
    std::string key = amounts.ContainsKey("key") ? amounts.SafeGetString("key", "") : amounts.SafeGetString("name", "");
    AddOne(key, Int(amounts.ContainsKey("val") ? amounts["val"] : amounts["value"]));
    return;
  }
  for (const auto& [key, value] : amounts) AddOne(key, Int(value));
}

void UserData::ClearSocial() {
  // Makes AvatarManager show the local picture at its next start instead of waiting for a social
  // profile.
  core::PlayerPrefsHelper::SetInt("IsUseLocalAvatarImage", 1);
  FacebookProfile = nullptr;
  FBBlob.clear();
}

void UserData::SetAvatarId(int id) {
  // The same preference that AvatarManager::GetUserAvatarId reads, so both agree on the chosen
  // picture.
  AvatarId = id;
  core::PlayerPrefsHelper::SetInt("AvaImageId", id);
}

}  // namespace services
