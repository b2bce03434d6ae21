/*
 * Checks how CharacterService turns server replies into the player's attributes, level figures and
 * the event that opens the main scene. The level sums are static functions tested alone, single
 * messages go straight to ProcessTrelkMessage, and the full request chain runs against a scripted
 * server whose answers can be held and released. In the chain GetVars starts with the variables,
 * the attributes follow, and they bring on the car and chest requests; the gate opens when the
 * last of these is answered and the tutorial, the tables and the scene allow it.
 */
#include "services/character_service.h"

#include <gtest/gtest.h>

#include "connected_fixture.h"
#include "core/event_message.h"
#include "core/player_prefs_helper.h"
#include "server_client/social_user_profile.h"
#include "services/user_level_data.h"

namespace services {
namespace {

using core::EventMessage;
using core::PlayerPrefsHelper;
using server_client::TrelkObject;
using testing::BusCounter;

std::string N(std::string_view name) { return std::string(name); }

TEST(CharacterLevelsTest, ThresholdTableWorkedExample) {
  const std::vector<int> t = {0, 100, 250, 500};
  struct Case {
    int exp;
    std::array<int, 2> expected;
  };
  // An entry is the experience at which a level starts, and the result is the level and the next
  // threshold. 499 has passed 0, 100 and 250, so level 3 with 500 next; from 500 on the last level
  // is reached and 500 stays.
  for (const Case& c : {Case{0, {1, 100}}, Case{100, {2, 250}}, Case{499, {3, 500}}, Case{500, {4, 500}},
                        Case{9999, {4, 500}}}) {
    EXPECT_EQ(CharacterService::CalculateLevel(t, c.exp), c.expected) << c.exp;
  }
  EXPECT_EQ(CharacterService::CalculateLevel({}, 50), (std::array<int, 2>{0, 0}));
  // Level 2 runs from 100 to 250, so 175 gives (175 - 100) / 150 = 0.5.
  EXPECT_FLOAT_EQ(CharacterService::GetProgressToLevel(t, 2, 175), 0.5f);
  EXPECT_FLOAT_EQ(CharacterService::GetProgressToLevel(t, 3, 400), 0.0f) << "the last levels show no progress";
  EXPECT_FLOAT_EQ(CharacterService::GetProgressToLevel({0, 100, 100, 300}, 2, 100), 1.0f)
      << "equal thresholds are a finished level, not a division by zero";
  EXPECT_FLOAT_EQ(CharacterService::GetProgressToLevel(t, -3, 10), 0.0f);
}

TEST(CharacterLevelsTest, AGapInTheExperienceIdsEndsTheTable) {
  CharacterService::ExperienceRows rows;
  // Row 3 is missing, so the 400 of row 4 is dropped: closing the gap would make it the third
  // threshold and shift the levels after it.
  for (int id : {1, 2, 4}) {
    auto row = std::make_shared<server_api::TrelkTableExperienceItem>();
    row->id = id;
    row->value = id * 100;
    rows[id] = row;
  }
  platform::engine::LogCapture log;
  EXPECT_EQ(CharacterService::ExpTableFrom(rows), (std::vector<int>{100, 200}));
  EXPECT_TRUE(log.Contains("Experience table has no row 3"));
}

class CharacterServiceTest : public testing::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    core::WallClock::Set([] { return std::chrono::system_clock::time_point(std::chrono::seconds(kNow)); });
    character = std::make_shared<CharacterService>(nullptr, nullptr);
  }
  void TearDown() override { character.reset(); }
  // Hands the list over as the server's answer to attr.getAll, so the tests go through the message
  // handler without any connection.
  void Attributes(const std::string& listJson, const std::string& code = "ok") {
    character->ProcessTrelkMessage("attr.getAll", code, TrelkObject::FromJSONString(R"({"data":)" + listJson + "}"),
                                   1);
  }
  static constexpr std::int64_t kNow = 1'700'000'000;
  std::shared_ptr<CharacterService> character;
};

TEST_F(CharacterServiceTest, VipTimeAndInstallDayCountFromUtc) {
  BusCounter bus({N(EventMessage::OnUpdateUserInfo)});
  const std::int64_t regTS = kNow - 86400;
  // VIP began 100 s ago and lasts one day, leaving 86400 - 100 = 86300 s. A full day since
  // registration counts as day 2, because the first day is 1.
  Attributes(R"([{"key":"vipTS","val":)" + std::to_string(kNow - 100) + R"(},{"key":"vipDays","val":1},)" +
             R"({"key":"regTS","val":)" + std::to_string(regTS) + R"(},{"key":"exp","val":7}])");
  EXPECT_EQ(character->VipTimeLeft(), 86400 - 100);
  EXPECT_EQ(PlayerPrefsHelper::GetInt("day", 0), 2) << "registered exactly one day ago";
  EXPECT_EQ(PlayerPrefsHelper::GetString("installDate", ""), "2023-11-13");
  EXPECT_EQ(PlayerPrefsHelper::GetInt("userExp", 0), 7);
  EXPECT_EQ(bus[N(EventMessage::OnUpdateUserInfo)], 1);
  ASSERT_NE(character->AllAttrs(), nullptr);

  // This list has no VIP keys and a registration five days ahead: the day stays 2 while the time
  // left drops below zero, so the new attributes are taken up despite the code.
  Attributes(R"([{"key":"regTS","val":)" + std::to_string(kNow + 5 * 86400) + "}]", "wrongState");
  EXPECT_EQ(bus[N(EventMessage::OnUpdateUserInfo)], 2) << "an error code still refreshes";
  EXPECT_EQ(PlayerPrefsHelper::GetInt("day", 0), 2) << "the install day is written once per run";
  EXPECT_LT(character->VipTimeLeft(), 0) << "no VIP window";
}

TEST_F(CharacterServiceTest, AnUnreadableProfileCountsAsNone) {
  BusCounter bus({N(EventMessage::OnUpdateUserInfo)});
  // The outer document parses and just the profile text inside it is broken, so the failure stays
  // with the profile.
  Attributes(R"([{"key":"facebook","val":"{\"id\": \"12\", broken"}])");
  EXPECT_EQ(character->FacebookProfile(), nullptr);
  EXPECT_EQ(bus[N(EventMessage::OnUpdateUserInfo)], 1) << "the refresh goes on";
  Attributes(R"([{"key":"facebook","val":"{\"id\":\"12\",\"first_name\":\"Ann\"}"}])");
  ASSERT_NE(character->FacebookProfile(), nullptr);
}

TEST_F(CharacterServiceTest, AProfileStoredEscapedIsReadWithItsEscapesUndone) {
  Attributes(R"([{"key":"facebook","val":"{\\\"id\\\":\\\"12\\\",\\\"first_name\\\":\\\"\\u0410nn\\\"}"}])");
  ASSERT_NE(character->FacebookProfile(), nullptr);
  EXPECT_EQ(character->FacebookProfile()->FirstName, "\xD0\x90nn");
}

struct LevelTap {
  int level = -1;
  void On(const UserLevelData& data) { level = data.level; }
};

TEST_F(CharacterServiceTest, PushesThatChangeTheProfile) {
  LevelTap tap;
  core::EventController::AddListener<&LevelTap::On>(EventMessage::OnLevelUp, &tap);
  character->ProcessTrelkMessage("user.level", "ok", TrelkObject::FromJSONString(R"({"level":4})"), 0);
  EXPECT_EQ(tap.level, 4);
  core::EventController::RemoveListener<&LevelTap::On>(EventMessage::OnLevelUp, &tap);

  platform::engine::LogCapture log;
  // A failed push is logged with its type and code, and the attribute callback's log line must not
  // appear.
  character->ProcessTrelkMessage("user.pveKeys", "notEnoughKeys", std::make_shared<TrelkObject>(), 0);
  EXPECT_TRUE(log.Contains("MessageTypeuser.pveKeys, ErrorCode - notEnoughKeys"));
  EXPECT_FALSE(log.Contains("GetAll callback"));
}

// The profile chain over the scripted server, with the start gate.
class CharacterChainTest : public testing::ConnectedTest {
 protected:
  void SetUp() override {
    ConnectedTest::SetUp();
    PlayerPrefsHelper::SetInt("tutor", 0);
    script.Set("attr.getAll", "ok", R"({"data":[{"key":"level","val":1},{"key":"exp","val":120}]})");
    character = Make();
  }
  void TearDown() override {
    character.reset();
    ConnectedTest::TearDown();
  }

  // The service as the game builds it, with the tables' state in the test's hands.
  std::shared_ptr<CharacterService> Make() {
    // The lambda reads the flag when the service asks, so a test can change tablesLoaded after the
    // service is built.
    return std::make_shared<CharacterService>(nullptr, nullptr, [this] { return tablesLoaded; });
  }

  bool tablesLoaded = true;
  std::shared_ptr<CharacterService> character;
  // Counts run on for the whole test, so later checks compare with a value taken earlier; the gate
  // gets a new counter in each round.
  BusCounter bus{{N(EventMessage::OnDataHasLoaded), N(EventMessage::OnUpdateUserInfo),
                  N(EventMessage::OnUpdateCarInfo), N(EventMessage::OnUpdateChestInfo)}};
};

TEST_F(CharacterChainTest, TheGateOpensOnceAfterTheLastAnswerInEitherOrder) {
  for (const char* first : {"action.run/car.get", "action.run/chest.get"}) {
    SCOPED_TRACE(first);
    const std::string second = std::string(first) == "action.run/car.get" ? "action.run/chest.get" : "action.run/car.get";
    character = Make();
    BusCounter gate({N(EventMessage::OnDataHasLoaded)});
    script.Hold(first);
    script.Hold(second);
    character->GetVars();
    // The attributes' answer may come before or after the held requests
    // reach the server (a configuration fetch on a worker moves the order).
    ASSERT_TRUE(Pump([&] {
      return script.HeldCount(first) > 0 && script.HeldCount(second) > 0 && character->AllAttrs() != nullptr;
    }));
    script.Release(first);
    ASSERT_TRUE(Pump([&] { return character->MainSceneCanBeLoaded() || bus[N(EventMessage::OnUpdateCarInfo)] +
                                                                             bus[N(EventMessage::OnUpdateChestInfo)] > 0; }));
    EXPECT_EQ(gate[N(EventMessage::OnDataHasLoaded)], 0);
    script.Release(second);
    ASSERT_TRUE(Pump([&] { return gate[N(EventMessage::OnDataHasLoaded)] > 0; }));
    // Zero-length frames let a second opening show itself without moving time on.
    driver.Frames(5, 0.0);
    EXPECT_EQ(gate[N(EventMessage::OnDataHasLoaded)], 1);

    // A later refresh raises the events again, not the gate.
    const int cars = bus[N(EventMessage::OnUpdateCarInfo)];
    const int chests = bus[N(EventMessage::OnUpdateChestInfo)];
    character->GetAllUserAttrs(false);
    ASSERT_TRUE(Pump([&] {
      return bus[N(EventMessage::OnUpdateCarInfo)] > cars && bus[N(EventMessage::OnUpdateChestInfo)] > chests;
    }));
    driver.Frames(5, 0.0);
    EXPECT_EQ(gate[N(EventMessage::OnDataHasLoaded)], 1);

    // Back on "Start" (a soft restart), the gate opens once more.
    const int carsNow = bus[N(EventMessage::OnUpdateCarInfo)];
    const int chestsNow = bus[N(EventMessage::OnUpdateChestInfo)];
    // Scene 0 is "Start"; loading it arms the gate again, so the next refresh brings the count to
    // 2.
    core::EventController::Invoke(EventMessage::OnSceneLoaded, 0);
    character->GetAllUserAttrs(false);
    ASSERT_TRUE(Pump([&] { return gate[N(EventMessage::OnDataHasLoaded)] > 1; }));
    // The gate opens on the attributes; the car and chest requests they start
    // must be answered here, or the next round's holds would catch them.
    ASSERT_TRUE(Pump([&] {
      return bus[N(EventMessage::OnUpdateCarInfo)] > carsNow && bus[N(EventMessage::OnUpdateChestInfo)] > chestsNow;
    }));
    character.reset();
  }
  const auto keys = script.Keys();
  // Gives the position of a key's first request over all rounds: variables go before attributes
  // and logic, attributes before cars.
  auto at = [&](const std::string& key) { return std::find(keys.begin(), keys.end(), key) - keys.begin(); };
  EXPECT_LT(at("vars.getAll"), at("attr.getAll"));
  EXPECT_LT(at("vars.getAll"), at("logic.get"));
  EXPECT_LT(at("attr.getAll"), at("action.run/car.get"));
}

TEST_F(CharacterChainTest, TheGateStaysShutOnTheFirstRunOffStartOrWithoutTables) {
  struct Case {
    const char* name;
    int tutor;
    bool tables;
    bool startScene;
  };
  // Each row breaks one of the three conditions for the gate. The menu scene comes last because it
  // stays loaded for whatever follows.
  for (const Case& c : {Case{"tutorial pending", 1, true, true}, Case{"no tables", 0, false, true},
                        Case{"menu scene", 0, true, false}}) {
    SCOPED_TRACE(c.name);
    PlayerPrefsHelper::SetInt("tutor", c.tutor);
    tablesLoaded = c.tables;
    if (!c.startScene) {
      platform::engine::SceneManager::RegisterScene("Main", 1, [](const platform::engine::Scene&) {});
      platform::engine::SceneManager::LoadScene("Main");
      driver.Frame(0.0);
    }
    character = Make();
    BusCounter gate({N(EventMessage::OnDataHasLoaded)});
    character->GetVars();
    // The service itself reports that the main scene can be loaded, so a shut gate is due to the
    // row's condition and not to a pending request.
    ASSERT_TRUE(Pump([&] { return character->MainSceneCanBeLoaded(); }));
    driver.Frames(5, 0.0);
    EXPECT_EQ(gate[N(EventMessage::OnDataHasLoaded)], 0);
  }
}

TEST_F(CharacterChainTest, AttributeRepliesArePassedTwiceAndEndOnTheModulesModel) {
  character->GetAllUserAttrs(false);
  ASSERT_TRUE(Pump([&] { return bus[N(EventMessage::OnUpdateUserInfo)] >= 2; }));
  // Compares pointers: the service has to end up sharing the module's own object, not holding an
  // equal copy from the first pass.
  EXPECT_EQ(character->AllAttrs(), server_api::TrelkApi::UserAttr()->UserAttributes())
      << "the request's own callback comes last";
  EXPECT_EQ(character->ExperienceForLevel(), 0) << "no tables here: no thresholds";
}

}  // namespace
}  // namespace services
