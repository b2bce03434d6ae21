#pragma once

// The local game server: one port on which WebSocket upgrades speak the
// game protocol and plain HTTP GETs fetch the design tables. It runs on its
// own network thread; every connection's messages go through one GameLogic
// on that thread.
//
//   game_server::GameServer server(settings);   // refuses bad tables
//   server.Start();                              // listening on return
//   client.Connect(server.Url());                // "ws://127.0.0.1:<port>/"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "fault_transport.h"
#include "game_logic.h"
#include "server_settings.h"

namespace game_server {

class GameServer {
 public:
  // Throws std::runtime_error listing every fault of an inconsistent table
  // set, or when the database cannot be opened.
  explicit GameServer(ServerSettings settings, GameLogic::Clock clock = {}, GameLogic::LogSink log = {});
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Binds and starts accepting; throws when the address cannot be bound.
  void Start();
  // Closes every connection and joins the network thread. Idempotent.
  void Stop();

  std::uint16_t Port() const;
  std::string Host() const;
  // "ws://HOST:PORT/".
  std::string Url() const;
  // "ws://HOST:PORT/realtime": the realtime room hub's own WebSocket.
  std::string RealtimeUrl() const;
  // "http://HOST:PORT/tables/" (a second base, "/tables2/", serves the same).
  std::string TablesUrl() const;
  // The client's configuration file: {"test": map, "live": map} with
  // "client_key", "auth_websocket", "tables_path" and "server_urls", and
  // "realtime", the address of the realtime room hub.
  std::string ClientConfigJson() const;

  void EditFaults(const std::function<void(FaultHooks&)>& edit);
  // A push to the account's session, sent from the network thread.
  void Push(std::int64_t account, const std::string& type, server_client::TrelkObjectPtr data);

  // Broken frames to the account's session, for the client's own tests: a
  // text frame, bytes outside any WebSocket framing, or a binary frame with
  // MessagePack cut short.
  enum class FrameFault { Text, Garbage, Truncated };
  void SendFault(std::int64_t account, FrameFault fault);

  // Runs `fn` with the logic on the network thread and waits for it: tests
  // seed state through the store and drive the timers after moving their
  // clock. The frames `fn` returns are sent.
  void WithLogic(const std::function<std::vector<Outgoing>(GameLogic&)>& fn);

  int HttpRequestCount(const std::string& path) const;
  int OpenConnections() const;
  // Connections to the realtime room hub.
  int OpenRealtimeConnections() const;
  // Connections whose next answer waits for its time (a throttled login).
  int HeldConnections() const;
  // Open connections of either endpoint that delay small frames (no
  // TCP_NODELAY).
  int ConnectionsThatDelaySmallFrames() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace game_server
