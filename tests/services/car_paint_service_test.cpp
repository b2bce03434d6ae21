/*
 * Checks how the paint chosen for each car is stored, read back and announced, and how palette
 * colours are looked up. The fixture registers a seven-colour palette before CarPaintService is
 * built; the service then reads its car and colour pairs from the settings store, or writes
 * defaults when they are missing or unreadable. Saving changes the pair of the car framed in the
 * menu, rewrites the stored document and tells the listeners, while a profile event decides which
 * colours are open.
 */
#include "services/car_paint_service.h"

#include "platform/engine/game_object.h"
#include "services/car_colors.h"

#include <gtest/gtest.h>

#include "core/debug_mode.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "fakes.h"
#include "meta_fixture.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/settings_store.h"
#include "server_api/user_attributes.h"
#include "services_fixture.h"

namespace services {
namespace {

using core::EventController;
using core::EventMessage;
using platform::engine::SettingsStore;

class ProfileCharacter : public testing::FakeCharacterService {
 public:
  std::shared_ptr<server_api::UserAttributes> AllAttrs() const override { return attrs; }
  std::shared_ptr<server_api::UserAttributes> attrs;
};

struct ColorTap {
  std::vector<std::pair<int, int>> seen;
  void On(int car, int color) { seen.emplace_back(car, color); }
};

class CarPaintServiceTest : public testing::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    // Groups 0, 0, 1, 2, 3, 4, 5.
    auto palette = std::make_shared<CarPaintStorageSO>();
    for (int group : {0, 0, 1, 2, 3, 4, 5}) {
      CarColor c;
      c.GroupID = group;
      // The offset is the list index plus one, so a lookup's result shows which entry it came
      // from: id 0 gives 1, id 6 gives 7.
      c.CarMatOffset = static_cast<int>(palette->_colors.size()) + 1;
      palette->_colors.push_back(c);
    }
    platform::engine::Resources::Register(CarPaintStorageSO::kResourcePath, palette);
  }
  std::string Stored() const { return SettingsStore::Current().GetString(CarPaintService::kSettingsKey, ""); }

  std::shared_ptr<ProfileCharacter> character = std::make_shared<ProfileCharacter>();
};

TEST_F(CarPaintServiceTest, TheFirstStartWritesThirtyDefaultPairs) {
  CarPaintService paints(character);
  ASSERT_EQ(paints.CarPaintPairs().size(), 30u);
  EXPECT_EQ(paints.CarPaintPairs().front().carId, 1);
  EXPECT_EQ(paints.CarPaintPairs().back().carId, 30);
  EXPECT_EQ(paints.CarPaintPairs()[4].colorId, -1);
  EXPECT_EQ(Stored().substr(0, 61), R"({"carPaintData":[{"carId":1,"colorId":-1},{"carId":2,"colorId)");
  EXPECT_EQ(paints.CarPaints().size(), 7u);
  EXPECT_EQ(paints.CarPaints()[3].colorInd, 3);
  EXPECT_EQ(paints.CarPaints()[3].groupInd, 2);
}

TEST_F(CarPaintServiceTest, AStoredDocumentIsReadAndAnUnreadableOneReplaced) {
  SettingsStore::Current().SetString(CarPaintService::kSettingsKey,
                                     R"({"carPaintData":[{"carId":7,"colorId":3},{"carId":8,"colorId":-1}]})");
  {
    CarPaintService paints(character);
    // A readable list is taken as it is and not filled up to the thirty defaults.
    ASSERT_EQ(paints.CarPaintPairs().size(), 2u);
    EXPECT_EQ(paints.CarPaintPairs()[0].colorId, 3);
  }
  // Broken syntax, a list of the wrong type, a car id of the wrong type and a wrong root: each is
  // refused as a whole, with no partial list kept.
  for (const char* bad : {"{not json", R"({"carPaintData":7})", R"({"carPaintData":[{"carId":"x","colorId":1}]})", "[]"}) {
    SCOPED_TRACE(bad);
    SettingsStore::Current().SetString(CarPaintService::kSettingsKey, bad);
    platform::engine::LogCapture log;
    CarPaintService paints(character);
    EXPECT_EQ(paints.CarPaintPairs().size(), 30u);
    EXPECT_TRUE(log.Contains("unreadable"));
    EXPECT_EQ(CarPaintService::FromJson(Stored())->size(), 30u) << "rewritten";
  }
}

TEST_F(CarPaintServiceTest, SavingChangesOnlyTheFramedCarsPair) {
  CarPaintService paints(character);
  ColorTap tap;
  EventController::AddListener<&ColorTap::On>(EventMessage::OnCarColorChanged, &tap);
  testing::FakeMenu menu;
  // SaveSelectedCarColor takes just a colour; the car comes from the menu. Car 7 sits at index 6
  // of the default list, and its neighbour at index 5 must stay at -1.
  menu.framed = 7;
  paints.SaveSelectedCarColor(5);
  EXPECT_EQ(paints.CarPaintPairs()[6].carId, 7);
  EXPECT_EQ(paints.CarPaintPairs()[6].colorId, 5);
  EXPECT_EQ(paints.CarPaintPairs()[5].colorId, -1);
  EXPECT_EQ(tap.seen, (std::vector<std::pair<int, int>>{{7, 5}}));
  EXPECT_NE(Stored().find(R"({"carId":7,"colorId":5})"), std::string::npos);

  // A car beyond the stored list gets a pair of its own.
  menu.framed = 42;
  paints.SaveSelectedCarColor(2);
  ASSERT_EQ(paints.CarPaintPairs().size(), 31u);
  EXPECT_EQ(paints.CarPaintPairs().back().carId, 42);
  // `paints` is still alive here, so the value must have been written by the save itself and not
  // on destruction.
  EXPECT_EQ(CarPaintService(character).CarPaintPairs().back().colorId, 2) << "read back at the next start";
  // The listener is registered by address and has to go before `tap` leaves scope.
  EventController::RemoveListener<&ColorTap::On>(EventMessage::OnCarColorChanged, &tap);
}

TEST_F(CarPaintServiceTest, GroupsZeroToThreeOpenOnceTheProfileIsIn) {
  CarPaintService paints(character);
  EventController::Invoke(EventMessage::OnUpdateUserInfo);
  for (const auto& p : paints.CarPaints()) EXPECT_FALSE(p.available) << "no attributes yet";

  character->attrs = std::make_shared<server_api::UserAttributes>();
  character->attrs->SetLevel(1);
  EventController::Invoke(EventMessage::OnUpdateUserInfo);
  std::vector<bool> open;
  for (const auto& p : paints.CarPaints()) open.push_back(p.available);
  EXPECT_EQ(open, (std::vector<bool>{true, true, true, true, true, false, false}));
}

TEST_F(CarPaintServiceTest, ColourLookupsAreBoundsChecked) {
  struct Case {
    int id, tableColor;
    std::optional<int> offset;
  };
  // An id of -1 falls back to the table colour: -1 with 2 reads entry 2, offset 3. Other negative
  // ids do not fall back, and the table colour is checked against the seven entries too, so -1
  // with 9 finds nothing.
  for (const Case& c : {Case{0, -1, 1}, Case{6, -1, 7}, Case{-1, 2, 3}, Case{7, -1, std::nullopt},
                        Case{-1, -1, std::nullopt}, Case{-3, 2, std::nullopt}, Case{-1, 9, std::nullopt}}) {
    const auto color = CarPaintStorageSO::GetColor(c.id, c.tableColor);
    ASSERT_EQ(color.has_value(), c.offset.has_value()) << c.id << " " << c.tableColor;
    if (color) {
      EXPECT_EQ(color->CarMatOffset, *c.offset);
    }
  }
}

TEST_F(CarPaintServiceTest, TheLevelUnlockPaletteGivesTheDefaultColourOutsideItsRange) {
  EXPECT_FALSE(CarColors::InstanceInitialized());
  EXPECT_EQ(CarColors::GetColor(1).CarIconSaturation, 1.0f) << "no component: the default colour";
  auto* colors = platform::engine::GameObject::Create("CarColors")->AddComponent<CarColors>();
  for (int i = 0; i < 3; ++i) {
    CarColor c;
    c.CarMatOffset = 10 + i;
    c.CarIconSaturation = 0.5f;
    colors->Colors.push_back(c);
  }
  ASSERT_TRUE(CarColors::InstanceInitialized());
  EXPECT_EQ(CarColors::GetColor(2).CarMatOffset, 12);
  // Id 0 gets the default although the list has an entry at index 0 with offset 10; 3 is one past
  // the end. The stored saturation of 0.5 keeps such entries apart from the default's 1.0.
  for (int id : {0, -1, 3}) {
    const CarColor c = CarColors::GetColor(id);
    EXPECT_EQ(c.CarMatOffset, 0) << id;
    EXPECT_EQ(c.CarIconSaturation, 1.0f) << id;
    EXPECT_EQ(c.CarIconBrightness, 1.0f) << id;
  }
  EXPECT_EQ(CarColors::GetAllColors().size(), 3u);
}

}  // namespace
}  // namespace services
