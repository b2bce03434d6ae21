#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/realtime/records.h"
#include "platform/realtime/types.h"

namespace platform::engine {
class Clock;
}

namespace platform::realtime {

namespace detail {

// Requests a client makes of the hub besides the records it relays.
struct ConnectOp {};
// `ticket`: the game server's admission to the room, for a hub that checks.
struct CreateRoomOp {
  std::string name;
  RoomOptions options;
  std::string nickName;
  Properties playerProperties;
  std::string ticket;
};
struct JoinRoomOp {
  std::string name;  // empty: a random visible, open room
  std::string nickName;
  Properties playerProperties;
  std::string ticket;
};
struct LeaveRoomOp {
  bool inactive = false;
};
struct DisconnectOp {
  DisconnectCause cause = DisconnectCause::DisconnectByClientLogic;
};
struct SetOpenOp {
  bool open = true;
};
using Upstream = std::variant<ConnectOp, CreateRoomOp, JoinRoomOp, LeaveRoomOp, DisconnectOp,
                              SetOpenOp, Record>;

// Answers and notices the hub sends a client besides records.
struct ConnectedMsg {
  std::string region;
};
struct RoomEnteredMsg {
  bool created = false;
  int localActor = 0;
  RoomInfo room;
  std::vector<JoinRecord> members;  // active members, the new one included
  std::string scene;                // the master's synchronised scene, if any
};
enum class Operation : std::uint8_t { CreateRoom, JoinRoom, JoinRandomRoom };
struct OpFailedMsg {
  Operation op = Operation::JoinRoom;
  ErrorCode code = ErrorCode::Ok;
  std::string message;
};
struct LeftRoomMsg {};
struct DisconnectedMsg {
  DisconnectCause cause = DisconnectCause::None;
};
struct RoomOpenMsg {
  bool open = true;
};
// One relayed record is shared by all its receivers; nobody changes it.
using SharedRecord = std::shared_ptr<const Record>;
using Downstream = std::variant<ConnectedMsg, RoomEnteredMsg, OpFailedMsg, LeftRoomMsg,
                                DisconnectedMsg, RoomOpenMsg, SharedRecord>;

class HubLink {
 public:
  virtual void Deliver(Downstream message) = 0;
  // The hub is being destroyed; the link must not call it again.
  virtual void HubGone() = 0;
  // This connection ended on the hub's side (a network link broke or was
  // closed); the hub itself stays and takes new connections. An in-process
  // hub never drops one.
  virtual void Dropped(DisconnectCause) {}

 protected:
  ~HubLink() = default;
};

// What a client reaches a hub through: the hub itself in this process, or a
// link to one behind a network endpoint.
class HubPort {
 public:
  virtual ~HubPort() = default;
  // The room clock.
  virtual double Now() const = 0;
  virtual const std::string& Region() const = 0;
  // Processes what is due; main thread.
  virtual void Pump() = 0;
  virtual int Attach(HubLink* link) = 0;
  virtual void Detach(int connection) = 0;
  virtual void Submit(int connection, Upstream op, double arrival) = 0;
  // The measured round trip in milliseconds; negative when nothing measures it.
  virtual int MeasuredPing() const { return -1; }
};

}  // namespace detail

// Who a ticket lets into a room: the member's identity and name come from
// it, never from the member; only the room's owner may create the room.
struct Admission {
  std::int64_t identity = 0;
  std::string nickName;
  bool mayCreate = false;
};

struct HubOptions {
  // nullptr: the running engine's clock (a real clock without one).
  const engine::Clock* clock = nullptr;
  std::string region = "local";
  // Every record a member receives is encoded and decoded on the way, as a
  // network transport would carry it.
  bool encodeRecords = false;
  // Joining a room that does not exist creates it (the local room of
  // offline mode).
  bool joinCreatesRoom = false;
  // With a gate, a room is entered only with a ticket it admits for that
  // room, and random joins are refused. Without one (the offline room, the
  // in-process hub of tests) every room is open to every member.
  std::function<std::optional<Admission>(const std::string& room, const std::string& ticket)> admit;
  // Told once a member admitted by ticket is no longer active in its room:
  // it left, dropped or went inactive.
  std::function<void(const std::string& room, std::int64_t identity)> memberGone;
};

// The in-process room service: owns the rooms and relays records between the
// clients attached to it, in one order for everyone. Work arrives with the
// sender's delay and is processed by Pump(), which every attached client
// runs when serviced.
class RoomHub final : public detail::HubPort {
 public:
  // Member numbers are multiplied by this to give each member its own range
  // of object ids.
  static constexpr int kViewIdsPerActor = 100000;
  // What a room's cache (cached events and live objects) may hold; more is
  // refused with a log line. A race caches its track and a few notices.
  static constexpr std::size_t kMaxCachedRecords = 512;
  static constexpr std::size_t kMaxCachedBytes = 2u << 20;

  explicit RoomHub(HubOptions options = {});
  ~RoomHub() override;
  RoomHub(const RoomHub&) = delete;
  RoomHub& operator=(const RoomHub&) = delete;

  // The room clock.
  double Now() const override;
  const std::string& Region() const override;
  std::vector<RoomListing> ListRooms() const;
  int RoomCount() const;

  void Pump() override;
  // Decodes a record and takes it as sent by `connection` now: the path of a
  // network transport, and of tests that play a hostile member.
  bool SubmitEncoded(int connection, std::span<const std::uint8_t> bytes);

  // Client side of the link.
  int Attach(detail::HubLink* link) override;
  // Drops the connection at once: its member goes inactive or leaves.
  void Detach(int connection) override;
  void Submit(int connection, detail::Upstream op, double arrival) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::realtime
