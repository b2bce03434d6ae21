/*
 * Converts records to bytes and back. A record is one array: its index in the Record variant, then
 * its fields in a fixed order. The same index selects the entry in the name and field count
 * tables, so the variant's order, both tables and the switch in ReadRecord must change together.
 * Reading ends in CheckRecord, which applies the limits on content; writing does not call it, so a
 * sender that wants those limits has to run it first.
 */
#include "platform/realtime/records.h"

#include "platform/realtime/pack.h"

namespace platform::realtime {

using pack::DecodeError;
using pack::Reader;
using pack::Writer;

namespace {

// Field counts per record kind (after the kind itself).
constexpr std::size_t kFields[] = {3, 5, 6, 8, 2, 4, 2, 2, 3, 2};

}  // namespace

// The view points to static text, so it stays valid after the record is gone.
std::string_view RecordName(const Record& record) {
  static constexpr std::string_view names[] = {"property change", "event", "call",
                                               "instantiate", "destroy", "stream",
                                               "master switch", "scene load", "join", "leave"};
  return names[record.index()];
}

void pack::WriteRecord(Writer& w, const Record& record) {
  // The count includes the kind: a property change has 3 fields, so it starts 94 00.
  w.Array(1 + kFields[record.index()]);
  w.Int(static_cast<std::int64_t>(record.index()));
  std::visit(
      [&](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, PropertyChangeRecord>) {
          // The comma operator runs these left to right, which fixes the field order on the wire;
          // as arguments of one call they would have no such order.
          w.Int(r.sender), w.Int(r.target), w.Props(r.changed);
        } else if constexpr (std::is_same_v<T, EventRecord>) {
          w.Int(r.sender), w.Int(r.code), w.Int(static_cast<int>(r.receivers));
          w.Int(static_cast<int>(r.caching)), w.Vals(r.payload);
        } else if constexpr (std::is_same_v<T, CallRecord>) {
          w.Int(r.sender), w.Int(r.viewId), w.Str(r.method), w.Int(static_cast<int>(r.target));
          w.Double(r.sentTime), w.Vals(r.args);
        } else if constexpr (std::is_same_v<T, InstantiateRecord>) {
          // Position and rotation go out as extension values, which Vec() and Rot() expect on the
          // way in.
          w.Int(r.sender), w.Int(r.viewId), w.Int(r.owner), w.Str(r.path), w.Val(r.position);
          w.Val(r.rotation), w.Double(r.sentTime), w.Vals(r.data);
        } else if constexpr (std::is_same_v<T, DestroyRecord>) {
          w.Int(r.sender), w.Int(r.viewId);
        } else if constexpr (std::is_same_v<T, StreamRecord>) {
          w.Int(r.sender), w.Int(r.viewId), w.Double(r.sentTime), w.Vals(r.values);
        } else if constexpr (std::is_same_v<T, MasterSwitchRecord>) {
          w.Int(r.sender), w.Int(r.newMaster);
        } else if constexpr (std::is_same_v<T, SceneLoadRecord>) {
          w.Int(r.sender), w.Str(r.scene);
        } else if constexpr (std::is_same_v<T, JoinRecord>) {
          w.Int(r.actor), w.Str(r.nickName), w.Props(r.properties);
        } else {
          // The leave record is what remains. A new kind needs a branch of its own above.
          w.Int(r.actor), w.Bool(r.inactive);
        }
      },
      record);
}

// Appends without clearing, so `out` may already hold other bytes.
void EncodeTo(const Record& record, std::vector<std::uint8_t>& out) {
  Writer w(out);
  pack::WriteRecord(w, record);
}

std::vector<std::uint8_t> Encode(const Record& record) {
  std::vector<std::uint8_t> out;
  EncodeTo(record, out);
  return out;
}

// Checks the frame first, then reads the fields in the order WriteRecord wrote them, and last
// checks the content. Every failure leaves as a DecodeError.
Record pack::ReadRecord(Reader& r) {
    // A loose cap; the longest record, an instantiate, has 1 + 8 = 9 elements. The exact count can
    // be tested only once the kind is known.
    std::size_t n = r.Array(16);
    if (n == 0) r.Fail("empty record");
    std::int64_t kind = r.Int();
    // Must come before the lookup below, which uses kind as an index.
    if (kind < 0 || kind >= static_cast<std::int64_t>(std::variant_size_v<Record>))
      r.Fail("unknown record kind " + std::to_string(kind));
    // An exact match is required, so a field added to a kind makes its records unreadable to a
    // peer with the former count.
    if (n != 1 + kFields[kind]) r.Fail("wrong field count " + std::to_string(n));
    Record out;
    switch (kind) {
      case 0: {
        PropertyChangeRecord x;
        // Again in comma order: each read moves the reader on, so swapping two reads swaps the
        // fields.
        x.sender = r.Int32(), x.target = r.Int32(), x.changed = r.Props();
        out = std::move(x);
        break;
      }
      case 1: {
        EventRecord x;
        x.sender = r.Int32();
        // Takes the full byte range; the lower limit for game events is applied by CheckRecord at
        // the end.
        x.code = r.Small(255);
        // The bound must equal the enum's highest value on the wire, so a new enumerator means
        // raising it here.
        x.receivers = static_cast<ReceiverGroup>(r.Small(2));
        x.caching = static_cast<EventCaching>(r.Small(1));
        x.payload = r.Vals();
        out = std::move(x);
        break;
      }
      case 2: {
        CallRecord x;
        // Read under the name limit, then held to the key limit by CheckRecord.
        x.sender = r.Int32(), x.viewId = r.Int32(), x.method = r.Str(kMaxNameBytes);
        x.target = static_cast<RpcTarget>(r.Small(2));
        x.sentTime = r.Double(), x.args = r.Vals();
        out = std::move(x);
        break;
      }
      case 3: {
        InstantiateRecord x;
        x.sender = r.Int32(), x.viewId = r.Int32(), x.owner = r.Int32();
        x.path = r.Str(kMaxNameBytes), x.position = r.Vec(), x.rotation = r.Rot();
        x.sentTime = r.Double(), x.data = r.Vals();
        out = std::move(x);
        break;
      }
      case 4: {
        DestroyRecord x;
        x.sender = r.Int32(), x.viewId = r.Int32();
        out = x;
        break;
      }
      case 5: {
        StreamRecord x;
        x.sender = r.Int32(), x.viewId = r.Int32(), x.sentTime = r.Double(), x.values = r.Vals();
        out = std::move(x);
        break;
      }
      case 6: {
        MasterSwitchRecord x;
        x.sender = r.Int32(), x.newMaster = r.Int32();
        out = x;
        break;
      }
      case 7: {
        SceneLoadRecord x;
        x.sender = r.Int32(), x.scene = r.Str(kMaxNameBytes);
        out = std::move(x);
        break;
      }
      case 8: {
        JoinRecord x;
        x.actor = r.Int32(), x.nickName = r.Str(kMaxNameBytes), x.properties = r.Props();
        out = std::move(x);
        break;
      }
      // Only kind 9 gets here, thanks to the range test above. A further kind without its own case
      // would be read as a leave.
      default: {
        LeaveRecord x;
        x.actor = r.Int32(), x.inactive = r.Bool();
        out = x;
        break;
      }
    }
    // The fields have the right types by now; this tests sizes, codes and permitted values.
    std::string why = CheckRecord(out);
    if (!why.empty()) r.Fail(why);
    return out;
}

// Expects exactly one record in `bytes`. `error` may be null and is written only on failure. Only
// DecodeError is turned into nullopt; other exceptions pass through.
std::optional<Record> Decode(std::span<const std::uint8_t> bytes, std::string* error) {
  try {
    Reader r(bytes);
    Record out = pack::ReadRecord(r);
    // ReadRecord stops at the record's end, so leftover bytes have to be refused here.
    if (!r.AtEnd()) r.Fail("trailing bytes");
    return out;
  } catch (const DecodeError& e) {
    if (error) *error = e.what;
    return std::nullopt;
  }
}

// Returns the reason for refusal, or an empty string when the record passes. It needs no reader,
// so it also serves for a record built locally.
std::string CheckRecord(const Record& record) {
  return std::visit(
      [](const auto& r) -> std::string {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, PropertyChangeRecord>) {
          return CheckProperties(r.changed);
        } else if constexpr (std::is_same_v<T, EventRecord>) {
          if (r.code > kMaxGameEventCode) return "event code " + std::to_string(r.code);
          return CheckArray(r.payload, ValueUse::Payload);
        } else if constexpr (std::is_same_v<T, CallRecord>) {
          if (r.method.empty() || r.method.size() > kMaxKeyBytes) return "bad method name";
          return CheckArray(r.args, ValueUse::Payload);
        } else if constexpr (std::is_same_v<T, InstantiateRecord>) {
          if (r.path.empty() || r.path.size() > kMaxNameBytes) return "bad template path";
          return CheckArray(r.data, ValueUse::Payload);
        } else if constexpr (std::is_same_v<T, StreamRecord>) {
          // Streams are checked under their own use, apart from the payload rule for events, calls
          // and creation data.
          return CheckArray(r.values, ValueUse::Stream);
        } else if constexpr (std::is_same_v<T, SceneLoadRecord>) {
          if (r.scene.empty()) return "empty scene name";
          return {};
        } else if constexpr (std::is_same_v<T, JoinRecord>) {
          return CheckProperties(r.properties);
        } else {
          // Destroy, master switch and leave records hold just numbers and a flag, with nothing to
          // limit here.
          return {};
        }
      },
      record);
}

}  // namespace platform::realtime
