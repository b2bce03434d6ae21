// A car copy's state stream: the record's layout, the lag lead, the bounded
// correction, the snap on a large error and the records that are refused.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "core/event_controller.h"
#include "multiplayer/sync.h"
#include "platform/engine/game_object.h"
#include "platform/engine/resources.h"
#include "platform/engine/time.h"
#include "platform/physics/rigidbody.h"
#include "platform/realtime/realtime_client.h"
#include "platform/realtime/room_hub.h"
#include "race/road.h"
#include "support/engine_driver.h"

namespace {

namespace rt = platform::realtime;
namespace en = platform::engine;
using multiplayer::Sync;

// The prefab is registered and instantiated under this one key, so both uses have to stay the same
// string.
constexpr const char* kPath = "Tests/SyncedBody";

// Puts two clients in one room: the owner instantiates the car, and the tests hand records
// straight to the reader's copy through Receive, with no network traffic in between.
class StateSync : public ::testing::Test {
 protected:
  StateSync() : hub_(Options(driver_)) {
    // Registration comes before Instantiate, which finds the prefab by its path. The body is
    // kinematic and without gravity, so it does not fall between steps.
    en::Resources::RegisterPrefab(kPath, [](en::GameObject& root) {
      auto* body = root.AddComponent<platform::physics::Rigidbody>();
      body->SetUseGravity(false);
      body->SetIsKinematic(true);
      en::GameObject::Create("Body", root.GetTransform());
      root.AddComponent<Sync>();
    });
    owner_ = Member("owner");
    reader_ = Member("reader");
    owner_->CreateRoom("race", {});
    RunUntil([&] { return owner_->InRoom(); });
    reader_->JoinRoom("race");
    RunUntil([&] { return reader_->InRoom(); });
    en::GameObject* mine = owner_->Instantiate(kPath, {0, 3.52f, 0}, en::Quaternion::identity());
    const int id = mine->GetComponent<rt::NetworkView>()->ViewId();
    // The view id is the same on both clients, but the reader's object appears only after some
    // frames, hence the wait before its Sync is fetched.
    RunUntil([&] { return reader_->GetView(id) != nullptr; });
    copy = reader_->GetView(id)->GetComponent<Sync>();
    // The owner's own records would move the targets under the test.
    owner_->SetSerializationRate(0);
    // The correction test's expected step has a factor of 0.1 that matches this 100 ms ping;
    // change the two together.
    reader_->SetPing(100);
  }
  // The frames after leaving let both departures be processed while the hub and clients still
  // exist. The event bus is static, so its listeners are cleared for the next test.
  ~StateSync() override {
    owner_->LeaveRoom();
    reader_->LeaveRoom();
    driver_.Frames(3);
    core::EventController::RemoveAll();
  }
  // Static because it runs in the initializer list, before hub_ exists. The options keep a pointer
  // to the driver's clock.
  static rt::HubOptions Options(test_support::EngineDriver& d) {
    rt::HubOptions o;
    o.clock = &d.Clock();
    return o;
  }
  // Checks the condition before each frame, so one that already holds costs no frame; gives up
  // after 300.
  void RunUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 300 && !done(); ++i) driver_.Frame();
    ASSERT_TRUE(done());
  }
  rt::IRealtimeClient* Member(const std::string& nick) {
    rt::ClientOptions o;
    o.clock = &driver_.Clock();
    o.nickName = nick;
    clients_.push_back(rt::CreateClient(&hub_, o));
    clients_.back()->ConnectUsingSettings();
    RunUntil([&] { return clients_.back()->IsConnectedAndReady(); });
    return clients_.back().get();
  }
  // Reads one record into the copy as if the owner sent it `age` seconds ago.
  void Receive(rt::ValueArray record, double age, int sender = 0) {
    rt::NetStream stream = rt::NetStream::ForReading(record);
    rt::MessageInfo info;
    // Sender 0 stands for the owner, the member that controls the car; another number plays a
    // different member.
    info.sender = sender ? sender : owner_->LocalPlayer()->actorNumber;
    info.sentServerTime = reader_->Time() - age;
    copy->OnSerializeView(stream, info);
  }
  static rt::ValueArray Record(en::Vector3 pos, en::Vector3 vel, int driver = 7) {
    // The order and the exact types matter: the refusal test overwrites index 4, the driver, and
    // index 8, the turn, by position.
    return {pos, en::Quaternion::identity(), en::Quaternion::identity(), vel, std::int32_t{driver}, false, false,
            12.0f, std::int32_t{1}};
  }
  platform::physics::Rigidbody* Body() { return copy->GetComponent<platform::physics::Rigidbody>(); }

  // Declaration order is the lifetime rule: clients_ is destroyed before the hub it points to, and
  // the hub before the driver whose clock it uses.
  test_support::EngineDriver driver_;
  rt::RoomHub hub_;
  std::vector<std::unique_ptr<rt::IRealtimeClient>> clients_;
  rt::IRealtimeClient* owner_ = nullptr;
  rt::IRealtimeClient* reader_ = nullptr;
  Sync* copy = nullptr;
};

TEST_F(StateSync, TheTargetLeadsByTheLagAndTheFirstRecordPlacesTheCopy) {
  Receive(Record({5, 3.52f, 0}, {10, 0, 0}), 0.2);
  EXPECT_NEAR(copy->_networkPos.x, 7.0f, 1e-3f) << "two units ahead after 0.2 s at 10";
  EXPECT_TRUE(copy->_setup);
  EXPECT_NEAR(copy->GetTransform()->Position().x, 7.0f, 1e-3f) << "placed at once, before the race";
  EXPECT_FLOAT_EQ(Body()->Velocity().x, 10.0f);
  // A later record only moves the target while the race has not started.
  Receive(Record({20, 3.52f, 0}, {0, 0, 0}), 0.0);
  // The target is now 20, yet the copy stays at 7: only the first record places it directly.
  EXPECT_NEAR(copy->GetTransform()->Position().x, 7.0f, 1e-3f);
  copy->UpdatePhysics();
  EXPECT_NEAR(Body()->Position().x, 7.0f, 1e-3f);
  // A sent time far off counts as one second at most.
  Receive(Record({0, 3.52f, 0}, {1, 0, 0}), 500.0);
  // 0 + 1 x 1 s = 1; without the cap the lead would be 500 units.
  EXPECT_NEAR(copy->_networkPos.x, 1.0f, 1e-3f);
}

TEST_F(StateSync, TheCorrectionIsBoundedAndALargeErrorSnaps) {
  Receive(Record({0, 3.52f, 0}, {0, 0, 0}), 0.0);
  // Marks the race as started; before that UpdatePhysics leaves the body where it is, as the
  // previous test shows.
  copy->OnGameStateChange(true);
  struct Case {
    float target;
    bool snaps;
  };
  // 15 and 15.5 bracket the snap threshold: the first is still corrected gradually, the second
  // jumps.
  for (Case c : {Case{3.0f, false}, Case{15.0f, false}, Case{15.5f, true}}) {
    // Back to x = 0 for each case, so the error along x equals the target.
    Body()->SetPosition({0, 3.52f, 0});
    Receive(Record({c.target, 9.0f, 0}, {0, 0, 0}), 0.0);
    const int blinks = copy->blinks;
    // At most the distance taken at the read x the step x the ping (100 ms).
    const float step = copy->_distance * en::Time::FixedDeltaTime() * 0.1f;
    copy->UpdatePhysics();
    if (c.snaps) {
      EXPECT_FLOAT_EQ(Body()->Position().x, c.target) << c.target;
      EXPECT_EQ(copy->blinks, blinks + 1);
    } else {
      EXPECT_NEAR(Body()->Position().x, step, 1e-4f) << c.target;
      EXPECT_EQ(copy->blinks, blinks);
    }
    EXPECT_FLOAT_EQ(Body()->Position().y, race::kRoadHeight) << "the height is pinned";
  }
}

TEST_F(StateSync, RecordsNoCarCanSendAreRefusedAndChangeNothing) {
  // An accepted record first sets the target to x = 1. The refused ones carry 9 or NaN, so a leak
  // would show in the target.
  Receive(Record({1, 3.52f, 1}, {0, 0, 0}), 0.0);
  // Only 7, the default driver in Record, is in the line-up, so this check rejects just the case
  // with driver 99.
  copy->isLineUpId = [](int id) { return id == 7; };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    rt::ValueArray record;
    int sender;
  };
  rt::ValueArray wrongKind = Record({9, 3.52f, 9}, {0, 0, 0});
  // The same number as a float instead of an int32: the kind alone must cause the refusal.
  wrongKind[4] = 7.0f;
  rt::ValueArray badTurn = Record({9, 3.52f, 9}, {0, 0, 0});
  badTurn[8] = std::int32_t{5};
  const Case cases[] = {
      {"a position that is not a number", Record({nan, 3.52f, 0}, {0, 0, 0}), 0},
      {"a driver outside the line-up", Record({9, 3.52f, 9}, {0, 0, 0}, 99), 0},
      {"a value of the wrong kind", wrongKind, 0},
      {"a turn that is neither side", badTurn, 0},
      {"a short record", {en::Vector3{9, 3.52f, 9}}, 0},
      {"a member that does not control the car", Record({9, 3.52f, 9}, {0, 0, 0}), 99},
  };
  for (const Case& c : cases) {
    const int refused = copy->refusedRecords;
    Receive(c.record, 0.0, c.sender);
    EXPECT_EQ(copy->refusedRecords, refused + 1) << c.what;
    EXPECT_FLOAT_EQ(copy->_networkPos.x, 1.0f) << c.what;
  }
}

}  // namespace
