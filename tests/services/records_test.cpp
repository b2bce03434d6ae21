/*
 * Checks three small records on their own: an integer wrapper's arithmetic, a settings asset that
 * drops its bot flag on saving, and user data filled from server attribute lists and then
 * increased by rewards.
 */
#include <gtest/gtest.h>

#include "core/player_prefs_helper.h"
#include "server_client/trelk_object.h"
#include "services/save_int.h"
#include "services/settings.h"
#include "services/user_data.h"
#include "services_fixture.h"

namespace services {
namespace {

using server_client::TrelkObject;

TEST(SaveIntTest, BehavesLikeAnIntWithoutHoldingIt) {
  // The steps give 42, 50, 40, 120 and 60, so each operator has to work for the final value to
  // match.
  SaveInt a = 41;
  ++a;
  a += 8;
  a -= 10;
  a *= 3;
  a /= 2;
  EXPECT_EQ(a.Get(), 60);
  SaveInt b = a;
  EXPECT_EQ(a, b);
  EXPECT_LT(SaveInt(-5), SaveInt(3));
  SaveInt negative = -123456;
  EXPECT_EQ(static_cast<int>(negative), -123456);
}

TEST(SettingsAssetTest, ASavedAssetAlwaysLoadsWithBotsOff) {
  Settings settings;
  settings.SetAreBotsEnabled(true);
  // Saving changes the object itself, not just the written copy: the flag reads false right after.
  settings.OnBeforeSerialize();
  EXPECT_FALSE(settings.AreBotsEnabled());
}

class UserDataTest : public testing::ServicesTest {};

TEST_F(UserDataTest, AttributeListsUseEitherKeyNamesAndConvertValues) {
  UserData user(7);
  // Stands in for the level tables: 250 experience gives level 250 / 100 + 1 = 3 and the next
  // limit 300. Set it before Apply, which calls it.
  user.levelOf = [](int exp) { return std::array<int, 2>{exp / 100 + 1, (exp / 100 + 1) * 100}; };
  auto list = TrelkObject::FromJSONString(R"({"list":[
      {"key":"softMoney","val":120},{"name":"hardMoney","value":"15"},{"key":"level","val":0},
      {"key":"exp","val":250},{"key":"debugMode","val":1},{"key":"facebook","val":"{broken"},
      {"key":"raceVictory","val":2.5},"not a map",{"key":"unknown","val":9}]})");
  // The string entry and the unknown key are skipped without stopping the rest. The listed level
  // of 0 gives way to the 3 derived from experience.
  user.Apply(*list->SafeGetValue("list").AsList());
  EXPECT_TRUE(user.Initialized);
  EXPECT_EQ(user.mMoneySoft, 120);
  EXPECT_EQ(user.mMoneyHard, 15);
  EXPECT_EQ(user.Level, 3) << "the experience sets the level when the tables can tell";
  EXPECT_EQ(user.ExperieneceForLevel, 300);
  EXPECT_EQ(core::PlayerPrefsHelper::GetInt("userLevel", 0), 3);
  EXPECT_TRUE(user.DebugMode);
  EXPECT_EQ(user.FBBlob, "{broken");
  EXPECT_EQ(user.FacebookProfile, nullptr) << "an unreadable profile is none";
  EXPECT_EQ(user.RaceVictories, 2) << "halves round to even";
  EXPECT_EQ(user.TutorialState, "{}");

  // Add takes amounts on top of the current values, either as a map of names or as one key and val
  // pair: 120 + 5 = 125 and 250 + 50 = 300.
  user.Add(*TrelkObject::FromJSONString(R"({"softMoney":5,"exp":50,"energy":2})"));
  EXPECT_EQ(user.mMoneySoft, 125);
  EXPECT_EQ(user.Experienece, 300);
  EXPECT_EQ(user.Energy, 2);
  user.Add(*TrelkObject::FromJSONString(R"({"key":"hardMoney","val":5})"));
  EXPECT_EQ(user.mMoneyHard, 20);
}

}  // namespace
}  // namespace services
