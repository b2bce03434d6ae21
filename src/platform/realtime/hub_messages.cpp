/*
 * Turns client and hub messages into MessagePack arrays and back. An encoder writes the array
 * header, the kind number and then the fields, and the decoder reads them in the same order after
 * Head has checked the kind and the field count. The kind is the alternative's index in Upstream
 * or Downstream, with ping or pong numbered one past the last, so the variant order, field counts,
 * name tables and switch cases must all agree. Malformed input surfaces as a DecodeError, which
 * the decoders turn into nullopt and a reason.
 */
#include "platform/realtime/hub_messages.h"

#include <cmath>

#include "platform/realtime/pack.h"

namespace platform::realtime {

using namespace detail;
using pack::DecodeError;
using pack::Reader;
using pack::Writer;

namespace {

// A room may list at most this many of its properties to the lobby, and an
// answer names at most this many members.
constexpr std::size_t kMaxLobbyKeys = kMaxProperties;
constexpr std::size_t kMaxMembers = kMaxArrayElements;

// Field counts after the kind, by variant index (the ping and pong last).
constexpr std::size_t kClientFields[] = {0, 5, 4, 1, 1, 1, 1, 1};
// A nested array counts as one field. Room entered has 5: the created flag, the local actor, the
// room, the member list and the scene, however many members there are.
constexpr std::size_t kHubFields[] = {1, 5, 3, 0, 1, 1, 1, 2};

// Ping sits outside Upstream, so it takes the first free number, 7 with the seven operations
// listed here. A new Upstream alternative would move it and change the wire format.
std::size_t ClientKind(const ClientMessage& m) {
  if (const auto* up = std::get_if<Upstream>(&m)) return up->index();
  return std::variant_size_v<Upstream>;
}
std::size_t HubKind(const HubMessage& m) {
  if (const auto* down = std::get_if<Downstream>(&m)) return down->index();
  return std::variant_size_v<Downstream>;
}

// ---- writing

void WriteOptions(Writer& w, const RoomOptions& o) {
  // Seven entries: two integers, three flags, the property map and the lobby key list, which is an
  // array of its own. ReadOptions insists on the same number.
  w.Array(7);
  w.Int(o.maxPlayers), w.Int(o.playerTtlMs), w.Bool(o.isVisible), w.Bool(o.isOpen);
  w.Bool(o.cleanupCacheOnLeave), w.Props(o.customRoomProperties);
  w.Array(o.customRoomPropertiesForLobby.size());
  for (const std::string& key : o.customRoomPropertiesForLobby) w.Str(key);
}

void WriteJoin(Writer& w, const JoinRecord& j) {
  w.Array(3);
  w.Int(j.actor), w.Str(j.nickName), w.Props(j.properties);
}

// ---- reading

double Finite(Reader& r) {
  // A MessagePack double can carry NaN or infinity, and either would spread through clock
  // arithmetic done with it.
  double d = r.Double();
  if (!std::isfinite(d)) r.Fail("a time that is not a finite number");
  return d;
}

// An empty string from CheckProperties means the set is acceptable; other text becomes the reason
// the whole message is refused.
Properties CheckedProps(Reader& r) {
  Properties p = r.Props();
  if (std::string why = CheckProperties(p); !why.empty()) r.Fail(why);
  return p;
}

RoomOptions ReadOptions(Reader& r) {
  // The 16 only bounds the header; the comparison then demands the exact size, so adding an option
  // means changing both this and WriteOptions.
  if (r.Array(16) != 7) r.Fail("room options of the wrong size");
  RoomOptions o;
  // The comma operator runs left to right, so these reads follow the wire order. Passing them as
  // arguments of one function call would not guarantee that.
  o.maxPlayers = r.Int32(), o.playerTtlMs = r.Int32();
  o.isVisible = r.Bool(), o.isOpen = r.Bool(), o.cleanupCacheOnLeave = r.Bool();
  o.customRoomProperties = CheckedProps(r);
  std::size_t keys = r.Array(kMaxLobbyKeys);
  for (std::size_t i = 0; i < keys; ++i) o.customRoomPropertiesForLobby.push_back(r.Str(kMaxKeyBytes));
  return o;
}

JoinRecord ReadJoin(Reader& r) {
  if (r.Array(16) != 3) r.Fail("a member of the wrong size");
  JoinRecord j;
  j.actor = r.Int32(), j.nickName = r.Str(kMaxNameBytes), j.properties = CheckedProps(r);
  return j;
}

// The matching writer is the room entered branch of EncodeHubMessageTo, which opens an array of 4
// inside the message.
RoomInfo ReadRoom(Reader& r) {
  if (r.Array(16) != 4) r.Fail("a room of the wrong size");
  RoomInfo info;
  info.name = r.Str(kMaxNameBytes);
  info.options = ReadOptions(r);
  info.playerCount = r.Int32(), info.masterClientId = r.Int32();
  return info;
}

// Reads the array header and kind; returns the kind.
std::size_t Head(Reader& r, const std::size_t* fields, std::size_t kinds) {
  std::size_t n = r.Array(16);
  if (n == 0) r.Fail("empty message");
  std::int64_t kind = r.Int();
  // This has to come before the table lookup, since the kind is used as an index into fields. It
  // is compared as a signed number so that a negative kind is refused too.
  if (kind < 0 || kind >= static_cast<std::int64_t>(kinds)) r.Fail("unknown message kind " + std::to_string(kind));
  // The kind itself counts as an element: a join room message has kind 2 and 4 fields, so its
  // header must say 5.
  if (n != 1 + fields[kind]) r.Fail("wrong field count " + std::to_string(n));
  return static_cast<std::size_t>(kind);
}

}  // namespace

std::string_view MessageName(const ClientMessage& message) {
  static constexpr std::string_view names[] = {"connect", "create room", "join room", "leave room",
                                               "disconnect", "set open", "record", "ping"};
  return names[ClientKind(message)];
}

std::string_view MessageName(const HubMessage& message) {
  static constexpr std::string_view names[] = {"connected", "room entered", "operation failed", "left room",
                                               "disconnected", "room open", "record", "pong"};
  return names[HubKind(message)];
}

std::vector<std::uint8_t> EncodeClientMessage(const ClientMessage& message) {
  std::vector<std::uint8_t> out;
  Writer w(out);
  std::size_t kind = ClientKind(message);
  // The header promises the count before any field is written, so each branch below must write
  // exactly as many values as its table entry, or the receiver refuses the message.
  w.Array(1 + kClientFields[kind]);
  w.Int(static_cast<std::int64_t>(kind));
  // Ping is handled first because std::get<Upstream> below would throw on it.
  if (const auto* ping = std::get_if<PingMsg>(&message)) {
    w.Double(ping->sentAt);
    return out;
  }
  std::visit(
      [&](const auto& op) {
        using T = std::decay_t<decltype(op)>;
        // A connect matches no branch and writes nothing more, in line with its field count of 0.
        if constexpr (std::is_same_v<T, CreateRoomOp>) {
          w.Str(op.name), WriteOptions(w, op.options), w.Str(op.nickName), w.Props(op.playerProperties);
          w.Str(op.ticket);
        } else if constexpr (std::is_same_v<T, JoinRoomOp>) {
          w.Str(op.name), w.Str(op.nickName), w.Props(op.playerProperties), w.Str(op.ticket);
        } else if constexpr (std::is_same_v<T, LeaveRoomOp>) {
          w.Bool(op.inactive);
        } else if constexpr (std::is_same_v<T, DisconnectOp>) {
          w.Int(static_cast<int>(op.cause));
        } else if constexpr (std::is_same_v<T, SetOpenOp>) {
          w.Bool(op.open);
        } else if constexpr (std::is_same_v<T, Record>) {
          pack::WriteRecord(w, op);
        }
      },
      std::get<Upstream>(message));
  return out;
}

// Writes through the caller's buffer; EncodeHubMessage is the same with a fresh vector. Left room
// matches no branch below, as it has no fields.
void EncodeHubMessageTo(const HubMessage& message, std::vector<std::uint8_t>& out) {
  Writer w(out);
  std::size_t kind = HubKind(message);
  w.Array(1 + kHubFields[kind]);
  w.Int(static_cast<std::int64_t>(kind));
  if (const auto* pong = std::get_if<PongMsg>(&message)) {
    w.Double(pong->sentAt), w.Double(pong->hubTime);
    return;
  }
  std::visit(
      [&](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, ConnectedMsg>) {
          w.Str(m.region);
        } else if constexpr (std::is_same_v<T, RoomEnteredMsg>) {
          w.Bool(m.created), w.Int(m.localActor);
          w.Array(4);
          w.Str(m.room.name), WriteOptions(w, m.room.options), w.Int(m.room.playerCount);
          w.Int(m.room.masterClientId);
          w.Array(m.members.size());
          for (const JoinRecord& j : m.members) WriteJoin(w, j);
          w.Str(m.scene);
        } else if constexpr (std::is_same_v<T, OpFailedMsg>) {
          w.Int(static_cast<int>(m.op)), w.Int(static_cast<int>(m.code)), w.Str(m.message);
        } else if constexpr (std::is_same_v<T, DisconnectedMsg>) {
          w.Int(static_cast<int>(m.cause));
        } else if constexpr (std::is_same_v<T, RoomOpenMsg>) {
          w.Bool(m.open);
        } else if constexpr (std::is_same_v<T, SharedRecord>) {
          // A null pointer still writes one value, so the array keeps the 2 elements its header
          // announced.
          if (m) pack::WriteRecord(w, *m);
          else w.Nil();
        }
      },
      std::get<Downstream>(message));
}

std::vector<std::uint8_t> EncodeHubMessage(const HubMessage& message) {
  std::vector<std::uint8_t> out;
  EncodeHubMessageTo(message, out);
  return out;
}

// Only DecodeError is caught here; other exceptions, such as a failed allocation, reach the
// caller. The error text is written on failure alone, so after a success it keeps its old content.
std::optional<ClientMessage> DecodeClientMessage(std::span<const std::uint8_t> bytes, std::string* error) {
  try {
    Reader r(bytes);
    std::size_t kind = Head(r, kClientFields, std::size(kClientFields));
    ClientMessage out;
    switch (kind) {
      case 0: out = Upstream(ConnectOp{}); break;
      case 1: {
        CreateRoomOp op;
        op.name = r.Str(kMaxNameBytes), op.options = ReadOptions(r), op.nickName = r.Str(kMaxNameBytes);
        op.playerProperties = CheckedProps(r), op.ticket = r.Str(kMaxKeyBytes);
        out = Upstream(std::move(op));
        break;
      }
      case 2: {
        JoinRoomOp op;
        op.name = r.Str(kMaxNameBytes), op.nickName = r.Str(kMaxNameBytes), op.playerProperties = CheckedProps(r);
        op.ticket = r.Str(kMaxKeyBytes);
        out = Upstream(std::move(op));
        break;
      }
      case 3: out = Upstream(LeaveRoomOp{r.Bool()}); break;
      case 4: {
        // The argument is the highest value accepted, so a cause numbered above ExceptionOnConnect
        // is refused until this bound is raised.
        auto cause = static_cast<DisconnectCause>(r.Small(static_cast<std::uint8_t>(DisconnectCause::ExceptionOnConnect)));
        out = Upstream(DisconnectOp{cause});
        break;
      }
      case 5: out = Upstream(SetOpenOp{r.Bool()}); break;
      case 6: out = Upstream(pack::ReadRecord(r)); break;
      // Head has already limited the kind to 0 through 7, so only ping can arrive here.
      default: out = PingMsg{Finite(r)}; break;
    }
    // The header count covers the array alone; this makes sure that one buffer holds exactly one
    // message.
    if (!r.AtEnd()) r.Fail("trailing bytes");
    return out;
  } catch (const DecodeError& e) {
    if (error) *error = e.what;
    return std::nullopt;
  }
}

std::optional<HubMessage> DecodeHubMessage(std::span<const std::uint8_t> bytes, std::string* error) {
  try {
    Reader r(bytes);
    std::size_t kind = Head(r, kHubFields, std::size(kHubFields));
    HubMessage out;
    switch (kind) {
      case 0: out = Downstream(ConnectedMsg{r.Str(kMaxNameBytes)}); break;
      case 1: {
        RoomEnteredMsg m;
        m.created = r.Bool(), m.localActor = r.Int32(), m.room = ReadRoom(r);
        std::size_t members = r.Array(kMaxMembers);
        for (std::size_t i = 0; i < members; ++i) m.members.push_back(ReadJoin(r));
        m.scene = r.Str(kMaxNameBytes);
        out = Downstream(std::move(m));
        break;
      }
      case 2: {
        OpFailedMsg m;
        m.op = static_cast<Operation>(r.Small(static_cast<std::uint8_t>(Operation::JoinRandomRoom)));
        std::int64_t code = r.Int();
        // Tested on the full integer before the cast: 40000 is above 32767 and is refused. Only
        // the range is checked, not whether an enumerator has that number.
        if (code < INT16_MIN || code > INT16_MAX) r.Fail("error code " + std::to_string(code));
        m.code = static_cast<ErrorCode>(code);
        m.message = r.Str(kMaxReasonBytes);
        out = Downstream(std::move(m));
        break;
      }
      case 3: out = Downstream(LeftRoomMsg{}); break;
      case 4: {
        auto cause = static_cast<DisconnectCause>(r.Small(static_cast<std::uint8_t>(DisconnectCause::ExceptionOnConnect)));
        out = Downstream(DisconnectedMsg{cause});
        break;
      }
      case 5: out = Downstream(RoomOpenMsg{r.Bool()}); break;
      // A decoded record is always held by a non-null pointer, and it is const because holders of
      // the pointer share it.
      case 6: out = Downstream(std::make_shared<const Record>(pack::ReadRecord(r))); break;
      default: {
        PongMsg p;
        p.sentAt = Finite(r), p.hubTime = Finite(r);
        out = p;
        break;
      }
    }
    if (!r.AtEnd()) r.Fail("trailing bytes");
    return out;
  } catch (const DecodeError& e) {
    if (error) *error = e.what;
    return std::nullopt;
  }
}

}  // namespace platform::realtime
