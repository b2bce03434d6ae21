#pragma once

// A hub behind a network endpoint, as a client reaches it: each attached
// connection is one WebSocket carrying hub messages (hub_messages.h).

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "platform/net/web_socket_client.h"
#include "platform/realtime/realtime_client.h"
#include "platform/realtime/room_hub.h"

namespace platform::realtime::detail {

// The network on its own thread decodes what arrives; Pump() hands it to
// the links on the main thread, with the room clock read from the hub's
// answers to pings. While a connection lives it holds one unit of
// net::NetActivity: the other members and the room clock run on real time,
// so a fixed-clock frame loop keeps engine time to real time meanwhile.
class RemoteHub final : public HubPort {
 public:
  // How often the room clock and the round trip are measured again.
  static constexpr double kPingEverySeconds = 2.0;

  explicit RemoteHub(std::string url, net::WebSocketOptions options = {});
  ~RemoteHub() override;

  double Now() const override;
  const std::string& Region() const override { return region_; }
  void Pump() override;
  int Attach(HubLink* link) override;
  void Detach(int connection) override;
  void Submit(int connection, Upstream op, double arrival) override;
  int MeasuredPing() const override { return ping_; }

  struct Connection;

 private:
  double LocalNow() const;
  void TakePong(double sentAt, double hubTime, double arrivedAt);

  std::string url_;
  net::WebSocketOptions options_;
  std::chrono::steady_clock::time_point epoch_;
  double lastPingAt_ = 0.0;
  std::string region_ = "network";
  std::map<int, std::shared_ptr<Connection>> connections_;
  int nextConnection_ = 1;
  // Room clock = local clock + offset, from the ping with the shortest round trip.
  bool synced_ = false;
  double offset_ = 0.0;
  double bestRoundTrip_ = 0.0;
  int ping_ = -1;
  mutable double lastNow_ = 0.0;
};

// A client of the hub behind a network endpoint, owning its link.
std::unique_ptr<IRealtimeClient> CreateClientOf(std::unique_ptr<HubPort> hub, ClientOptions options);

}  // namespace platform::realtime::detail
