#include "platform/realtime/remote_hub.h"

#include <chrono>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/engine/log.h"
#include "platform/net/net_activity.h"
#include "platform/realtime/hub_messages.h"

namespace platform::realtime {

using engine::Log;
using namespace detail;

namespace {

constexpr const char* kTag = "[RealtimeLink] ";
// A ping not answered within this is given up and sent again.
constexpr double kPingGiveUpSeconds = 10.0;

using Steady = std::chrono::steady_clock;

// What the hub answers once each: a connect, a room request, a leave and a
// ping. The answers come in the order of the requests.
bool AwaitsAnswer(const Upstream& op) {
  return std::holds_alternative<ConnectOp>(op) || std::holds_alternative<CreateRoomOp>(op) ||
         std::holds_alternative<JoinRoomOp>(op) || std::holds_alternative<LeaveRoomOp>(op);
}
bool IsAnswer(const HubMessage& m) {
  if (std::holds_alternative<PongMsg>(m)) return true;
  const Downstream& d = std::get<Downstream>(m);
  return std::holds_alternative<ConnectedMsg>(d) || std::holds_alternative<RoomEnteredMsg>(d) ||
         std::holds_alternative<OpFailedMsg>(d) || std::holds_alternative<LeftRoomMsg>(d);
}

double SecondsSince(Steady::time_point epoch) {
  return std::chrono::duration<double>(Steady::now() - epoch).count();
}

}  // namespace

namespace detail {

struct RemoteHub::Connection {
  struct Arrival {
    HubMessage message;
    double at = 0.0;  // local clock
  };

  Steady::time_point epoch;
  HubLink* link = nullptr;  // main thread
  bool holding = false;     // main thread
  std::shared_ptr<net::WebSocketClient> ws;

  std::mutex mutex;
  // Requests sent and not answered yet, each a unit of net::NetActivity.
  int awaited = 0;
  bool open = false;
  bool everOpened = false;
  bool closed = false;
  std::string error;
  // Sent before the socket opened: they leave, in order, once it does.
  std::vector<std::vector<std::uint8_t>> unsent;
  std::deque<Arrival> inbox;
  double pingSentAt = -1.0;  // the ping in flight, if any

  // Under `mutex`.
  void Await() {
    ++awaited;
    net::NetActivity::Begin();
  }
  void Answered() {
    if (awaited == 0) return;
    --awaited;
    net::NetActivity::End();
  }
  void ReleaseAwaited() {
    for (; awaited > 0; --awaited) net::NetActivity::End();
  }

  // Under `mutex`.
  void SendPing() {
    pingSentAt = SecondsSince(epoch);
    Await();
    ws->SendBinary(EncodeClientMessage(PingMsg{pingSentAt}));
  }

  void Release() {
    {
      std::lock_guard lock(mutex);
      ReleaseAwaited();
    }
    if (!holding) return;
    holding = false;
    net::NetActivity::ReleaseRealTime();
  }
};

RemoteHub::RemoteHub(std::string url, net::WebSocketOptions options)
    : url_(std::move(url)), options_(std::move(options)), epoch_(Steady::now()) {
  // Streams and events get no answer: only the requests that do are counted.
  options_.countMessages = false;
}

RemoteHub::~RemoteHub() {
  for (auto& [id, c] : connections_) {
    c->Release();
    c->ws->SetOnOpen({});
    c->ws->SetOnMessage({});
    c->ws->SetOnClose({});
    c->ws->CloseAsync();
  }
}

double RemoteHub::LocalNow() const { return SecondsSince(epoch_); }

double RemoteHub::Now() const {
  if (!synced_) return LocalNow();
  // Never backwards, whatever a later measurement says.
  lastNow_ = std::max(lastNow_, LocalNow() + offset_);
  return lastNow_;
}

void RemoteHub::TakePong(double sentAt, double hubTime, double arrivedAt) {
  const double roundTrip = std::max(0.0, arrivedAt - sentAt);
  ping_ = static_cast<int>(roundTrip * 1000.0 + 0.5);
  // The hub read its clock about half-way through the round trip; the
  // shortest round trip gives the closest estimate.
  if (synced_ && roundTrip >= bestRoundTrip_) return;
  const double offset = hubTime + roundTrip / 2.0 - arrivedAt;
  if (!synced_) lastNow_ = 0.0;
  synced_ = true;
  offset_ = offset;
  bestRoundTrip_ = roundTrip;
}

int RemoteHub::Attach(HubLink* link) {
  const int id = nextConnection_++;
  auto c = std::make_shared<Connection>();
  c->epoch = epoch_;
  c->link = link;
  c->ws = net::WebSocketClient::Create(url_, options_);
  std::weak_ptr<Connection> weak = c;
  c->ws->SetOnOpen([weak] {
    auto self = weak.lock();
    if (!self) return;
    std::lock_guard lock(self->mutex);
    self->Answered();
    self->open = self->everOpened = true;
    // The clock first, so it is known by the time the hub answers the rest.
    self->SendPing();
    for (auto& bytes : self->unsent) self->ws->SendBinary(std::move(bytes));
    self->unsent.clear();
  });
  c->ws->SetOnMessage([weak](std::vector<std::uint8_t> payload, bool binary) {
    auto self = weak.lock();
    if (!self) return;
    if (!binary) {
      Log::Warning(std::string(kTag) + "A text frame from the hub was dropped");
      return;
    }
    std::string why;
    auto message = DecodeHubMessage(payload, &why);
    if (!message) {
      Log::Warning(std::string(kTag) + "Dropped " + std::to_string(payload.size()) + " bytes from the hub: " + why);
      return;
    }
    const double at = SecondsSince(self->epoch);
    std::lock_guard lock(self->mutex);
    if (IsAnswer(*message)) self->Answered();
    self->inbox.push_back(Connection::Arrival{std::move(*message), at});
  });
  c->ws->SetOnClose([weak] {
    auto self = weak.lock();
    if (!self) return;
    std::string error = self->ws->LastError();
    std::lock_guard lock(self->mutex);
    self->open = false;
    self->closed = true;
    self->error = std::move(error);
    self->ReleaseAwaited();
  });
  net::NetActivity::HoldRealTime();
  c->holding = true;
  {
    // The connect itself is awaited until the socket opens or fails.
    std::lock_guard lock(c->mutex);
    c->Await();
  }
  connections_[id] = c;
  c->ws->ConnectAsync();
  return id;
}

void RemoteHub::Detach(int connection) {
  auto it = connections_.find(connection);
  if (it == connections_.end()) return;
  std::shared_ptr<Connection> c = std::move(it->second);
  connections_.erase(it);
  c->Release();
  c->ws->SetOnOpen({});
  c->ws->SetOnMessage({});
  c->ws->SetOnClose({});
  c->ws->CloseAsync();
}

void RemoteHub::Submit(int connection, Upstream op, double) {
  auto it = connections_.find(connection);
  if (it == connections_.end()) return;
  Connection& c = *it->second;
  const bool closing = std::holds_alternative<DisconnectOp>(op);
  const bool awaits = AwaitsAnswer(op);
  std::vector<std::uint8_t> bytes = EncodeClientMessage(ClientMessage(std::move(op)));
  {
    std::lock_guard lock(c.mutex);
    if (c.closed) return;
    if (awaits) c.Await();
    if (c.open) c.ws->SendBinary(std::move(bytes));
    else c.unsent.push_back(std::move(bytes));
  }
  // A disconnect is the connection's last word.
  if (closing) c.ws->CloseAsync();
}

void RemoteHub::Pump() {
  const double now = LocalNow();
  // A link may detach while handling what it is handed.
  std::vector<std::pair<int, std::shared_ptr<Connection>>> all(connections_.begin(), connections_.end());
  for (auto& [id, c] : all) {
    std::deque<Connection::Arrival> arrived;
    bool closed = false, everOpened = false, open = false;
    double pingSentAt = -1.0;
    std::string error;
    {
      std::lock_guard lock(c->mutex);
      arrived.swap(c->inbox);
      closed = c->closed;
      everOpened = c->everOpened;
      open = c->open;
      error = c->error;
      pingSentAt = c->pingSentAt;
    }
    for (auto& a : arrived) {
      if (!connections_.contains(id)) break;
      if (const auto* pong = std::get_if<PongMsg>(&a.message)) {
        if (pingSentAt >= 0.0 && pong->sentAt == pingSentAt) {
          TakePong(pong->sentAt, pong->hubTime, a.at);
          std::lock_guard lock(c->mutex);
          if (c->pingSentAt == pingSentAt) c->pingSentAt = -1.0;
          pingSentAt = -1.0;
        }
        continue;
      }
      Downstream& down = std::get<Downstream>(a.message);
      if (const auto* connected = std::get_if<ConnectedMsg>(&down)) region_ = connected->region;
      if (c->link) c->link->Deliver(std::move(down));
    }
    if (!connections_.contains(id)) continue;
    if (closed) {
      HubLink* link = c->link;
      connections_.erase(id);
      c->Release();
      if (!everOpened)
        Log::Warning(std::string(kTag) + "No connection to " + url_ + (error.empty() ? "" : ": " + error));
      DisconnectCause cause = !everOpened      ? DisconnectCause::ExceptionOnConnect
                              : error.empty() ? DisconnectCause::DisconnectByServerLogic
                                              : DisconnectCause::ClientTimeout;
      if (link) link->Dropped(cause);
      continue;
    }
    if (open) {
      std::lock_guard lock(c->mutex);
      const bool due = c->pingSentAt < 0.0 ? now - lastPingAt_ >= kPingEverySeconds
                                           : now - c->pingSentAt >= kPingGiveUpSeconds;
      if (c->open && due) {
        c->SendPing();
        lastPingAt_ = now;
      }
    }
  }
}

}  // namespace detail

std::unique_ptr<IRealtimeClient> CreateNetworkClient(const std::string& url, ClientOptions options) {
  return CreateClientOf(std::make_unique<RemoteHub>(url), std::move(options));
}

}  // namespace platform::realtime
