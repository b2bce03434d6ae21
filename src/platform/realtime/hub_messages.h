#pragma once

// The byte form of everything a client and a hub exchange over a network
// link: the operations a client asks for, the hub's answers and notices, the
// relayed records, and a clock exchange. One message is one MessagePack
// array: its kind, then its fields.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/realtime/room_hub.h"

namespace platform::realtime {

// A link's clock exchange: the hub answers a ping with its room clock, so a
// client far from the hub can read the same clock and its round trip.
struct PingMsg {
  double sentAt = 0.0;  // the client's own clock, echoed back
};
struct PongMsg {
  double sentAt = 0.0;
  double hubTime = 0.0;
};

using ClientMessage = std::variant<detail::Upstream, PingMsg>;
using HubMessage = std::variant<detail::Downstream, PongMsg>;

std::string_view MessageName(const ClientMessage& message);
std::string_view MessageName(const HubMessage& message);

std::vector<std::uint8_t> EncodeClientMessage(const ClientMessage& message);
std::vector<std::uint8_t> EncodeHubMessage(const HubMessage& message);
void EncodeHubMessageTo(const HubMessage& message, std::vector<std::uint8_t>& out);

// nullopt for anything malformed, oversized or of the wrong kinds; `error`
// then says why. Records inside are checked as Decode() checks them.
std::optional<ClientMessage> DecodeClientMessage(std::span<const std::uint8_t> bytes,
                                                 std::string* error = nullptr);
std::optional<HubMessage> DecodeHubMessage(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

// The longest refusal text a hub sends.
inline constexpr std::size_t kMaxReasonBytes = 1024;

}  // namespace platform::realtime
