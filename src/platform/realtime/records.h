#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/realtime/types.h"
#include "platform/realtime/value.h"

namespace platform::realtime {

// The messages the hub relays between members. `sender` is set by the hub
// from the connection a record came in on, never taken from the record.
struct PropertyChangeRecord {
  int sender = 0;
  int target = 0;  // 0: the room; otherwise a member number
  Properties changed;
};
struct EventRecord {
  int sender = 0;
  std::uint8_t code = 0;
  ReceiverGroup receivers = ReceiverGroup::Others;
  EventCaching caching = EventCaching::DoNotCache;
  ValueArray payload;
};
struct CallRecord {
  int sender = 0;
  int viewId = 0;
  std::string method;
  RpcTarget target = RpcTarget::AllViaServer;
  double sentTime = 0.0;
  ValueArray args;
};
struct InstantiateRecord {
  int sender = 0;
  int viewId = 0;
  int owner = 0;  // 0: a room object, controlled by the master
  std::string path;
  engine::Vector3 position;
  engine::Quaternion rotation;
  double sentTime = 0.0;
  ValueArray data;
};
struct DestroyRecord {
  int sender = 0;
  int viewId = 0;
};
struct StreamRecord {
  int sender = 0;
  int viewId = 0;
  double sentTime = 0.0;
  ValueArray values;
};
struct MasterSwitchRecord {
  int sender = 0;
  int newMaster = 0;
};
struct SceneLoadRecord {
  int sender = 0;
  std::string scene;
};
struct JoinRecord {
  int actor = 0;
  std::string nickName;
  Properties properties;
};
struct LeaveRecord {
  int actor = 0;
  bool inactive = false;  // stays in the room for its time-to-live
};

using Record = std::variant<PropertyChangeRecord, EventRecord, CallRecord, InstantiateRecord,
                            DestroyRecord, StreamRecord, MasterSwitchRecord, SceneLoadRecord,
                            JoinRecord, LeaveRecord>;

std::string_view RecordName(const Record& record);

// MessagePack bytes: an array of the record kind followed by its fields.
// Vectors and rotations are extension types 1 and 2 (little-endian floats).
std::vector<std::uint8_t> Encode(const Record& record);
void EncodeTo(const Record& record, std::vector<std::uint8_t>& out);
// nullopt for anything malformed, oversized or of the wrong kinds; `error`
// then says why.
std::optional<Record> Decode(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

// Checks a record's contents against the limits and kinds of its use; empty
// when acceptable.
std::string CheckRecord(const Record& record);

}  // namespace platform::realtime
