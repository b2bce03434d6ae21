#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "server_client/trelk_object.h"
#include "server_client/trelk_value.h"

namespace server_client {
class SocialUserProfile;
}

namespace services {

// A player profile model beside the attribute model; the running game uses
// the character service instead. Main thread.
class UserData {
 public:
  struct FbUserData {
    struct Data {
      int height = 0;
      bool is_silhouette = false;
      std::string url;
      int width = 0;
    };
    struct Picture {
      Data data;
    };
    std::string first_name;
    std::string id;
    Picture picture;
  };
  // {level, next threshold} for an experience; set when the tables are loaded.
  using LevelOf = std::function<std::array<int, 2>(int exp)>;

  explicit UserData(int id) : Id(id) {}

  // Applies attribute maps {"key"/"name", "val"/"value"}.
  void Apply(const server_client::TrelkList& attributes);
  // Adds one attribute map's value, or every key of a reward map.
  void Add(const server_client::TrelkObject& amounts);
  void ClearSocial();
  void SetAvatarId(int id);

  LevelOf levelOf;

  bool Initialized = false;
  int Id = 0;
  std::string FBBlob;
  int RaceCount = 0, RaceVictories = 0, BestExp = 0, FallCount = 0, BoostCount = 0, fbLoginDone = 0, MaxSpeed = 0,
      ReactionTime = 0;
  std::string AvatarURL;
  int AvatarId = 1;
  std::string mCombinedID;
  int RegTimestomp = 0, mMoneySoft = 0, mMoneyHard = 0, Experienece = 0, ExperieneceForLevel = 0, Level = 1;
  int Energy = 0;
  int DaysInGame = 1;
  float VipTimeLeft = 0.0f;
  std::shared_ptr<server_client::SocialUserProfile> FacebookProfile;
  std::string TutorialState;
  bool DebugMode = false;

 private:
  void ApplyOne(const std::string& key, const server_client::TrelkValue& value);
  void SetExp(int exp);
  void AddOne(const std::string& key, int amount);
};

}  // namespace services
