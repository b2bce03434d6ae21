#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/realtime/value.h"

namespace platform::realtime {

enum class ClientState : std::uint8_t {
  PeerCreated,
  ConnectingToMaster,
  ConnectedToMaster,
  Joining,
  Joined,
  Leaving,
  Disconnecting,
  Disconnected,
};
std::string_view ToString(ClientState state);

enum class DisconnectCause : std::uint8_t {
  None,
  DisconnectByClientLogic,  // the client's own request
  ClientTimeout,            // the link dropped on this side
  ServerTimeout,
  DisconnectByServerLogic,  // the service went away or shut the client out
  ExceptionOnConnect,       // no service to connect to
};
std::string_view ToString(DisconnectCause cause);

// Codes of refused room operations.
enum class ErrorCode : std::int16_t {
  Ok = 0,
  InvalidOperation = -2,
  RoomNotFound = 32758,
  RoomFull = 32765,
  RoomClosed = 32764,
  RoomAlreadyExists = 32766,
  NoRandomMatchFound = 32760,
  NotConnected = 32761,
};

enum class ReceiverGroup : std::uint8_t { Others, All, MasterClient };
enum class EventCaching : std::uint8_t { DoNotCache, AddToRoomCache };
enum class RpcTarget : std::uint8_t { AllViaServer, MasterClient, Others };

struct RaiseEventOptions {
  ReceiverGroup receivers = ReceiverGroup::Others;
  EventCaching caching = EventCaching::DoNotCache;
};

struct RoomOptions {
  int maxPlayers = 0;    // 0: no limit
  int playerTtlMs = 0;   // how long a dropped member stays as inactive
  bool isVisible = true; // offered to random joins and listings
  bool isOpen = true;
  // Off: a leaving member's cached events and objects stay in the room.
  bool cleanupCacheOnLeave = true;
  Properties customRoomProperties;
  std::vector<std::string> customRoomPropertiesForLobby;
};

// A member of the current room, as this client sees it.
struct Player {
  int actorNumber = 0;  // from 1 in each room, never reused there
  std::string nickName;
  Properties customProperties;
  bool isLocal = false;
  bool isMasterClient = false;
};

struct RoomInfo {
  std::string name;
  RoomOptions options;  // options.customRoomProperties holds the live values
  int playerCount = 0;
  int masterClientId = 0;
  const Properties& CustomProperties() const { return options.customRoomProperties; }
  bool IsOpen() const { return options.isOpen; }
  bool IsVisible() const { return options.isVisible; }
  int MaxPlayers() const { return options.maxPlayers; }
};

// A visible room as listed to the lobby: only its lobby-listed properties.
struct RoomListing {
  std::string name;
  int playerCount = 0;
  int maxPlayers = 0;
  bool isOpen = true;
  Properties lobbyProperties;
};

struct EventData {
  std::uint8_t code = 0;
  int sender = 0;  // member number of the sender
  ValueArray customData;
};

class NetworkView;

// Who sent a call, creation or stream record, and when (room clock).
struct MessageInfo {
  int sender = 0;
  double sentServerTime = 0.0;
  NetworkView* view = nullptr;
};

// Highest event code a game may use; the rest belong to the service.
inline constexpr int kMaxGameEventCode = 199;

}  // namespace platform::realtime
