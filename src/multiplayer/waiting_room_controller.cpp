/*
 * Gathers the players before a race and has the master start it. Start marks this client ready
 * through a player property; the master also writes the start places and then polls CheckReady
 * until the real players are all there and ready. StartGame then closes the room and loads the
 * race scene from a coroutine that does not belong to this component. Lost connections and dead
 * rooms all end in Fail, which acts once.
 */
#include "multiplayer/waiting_room_controller.h"

#include <algorithm>

#include "core/coroutine_controller.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene_manager.h"
#include "platform/realtime/realtime_client.h"
#include "race/race_server_link.h"

namespace multiplayer {

namespace en = platform::engine;
namespace rt = platform::realtime;
using core::EventController;
using core::EventMessage;

int WaitingRoomController::GetPlayersCount() const {
  const auto users = session.LineUp().users;
  // Bots never join the room, so they are left out of the number CheckReady waits for.
  return static_cast<int>(std::count_if(users.begin(), users.end(), [](const auto& u) { return !u.isBot; }));
}

void WaitingRoomController::Start() {
  rt::IRealtimeClient* client = session.client;
  _playersCount = GetPlayersCount();
  if (!client) return;
  en::Log::Error(std::string("Is master client = ") + FlagText(client->IsMasterClient()));
  client->SetSendRate(10);
  client->SetSerializationRate(10);
  if (session.IsSceneLoaded("RaceLoader")) session.UnloadScene("RaceLoader");
  // "ready" is the property the master's CheckReady looks for on each member, so without it the
  // race would not start.
  client->SetLocalPlayerProperties({{"ready", true}, {"raceReady", false}});
  subscriptions_ += client->Listen(this);
  subscriptions_ +=
      EventController::Listen<&WaitingRoomController::OnConnectionFailed>(EventMessage::OnDisconnect, this);
  if (session.server)
    subscriptions_ += session.server->RoomDead.Connect([this](const std::string& code) { OnRoomDead(code); });
  if (client->IsMasterClient()) {
    // The places are sent before the wait begins, so they are requested ahead of the scene load
    // that may follow it.
    SetPlaces();
    StartCoroutine(WaitForPlayers());
  }
}

void WaitingRoomController::OnDisable() { subscriptions_.Clear(); }

void WaitingRoomController::SetPlaces() {
  rt::IRealtimeClient* client = session.client;
  if (!client || !client->CurrentRoom()) return;
  // Line-up order is the default; the shuffled order is used only when RaceVictory is above 1. At
  // most four places are written, and an index beyond the order falls back to itself.
  std::vector<int> order{0, 1, 2, 3};
  if (session.RaceVictory() > 1) order = SetPositions();
  const auto users = session.LineUp().users;
  rt::Properties changes;
  for (std::size_t i = 0; i < users.size() && i < 4; ++i)
    changes["startPlace" + std::to_string(i)] = static_cast<std::int32_t>(i < order.size() ? order[i] : i);
  changes["MasterId"] = session.UserId();
  client->SetRoomProperties(changes);
}

// Returns line-up indexes in a weighted random order. Real players are ranked by rising exp, bots
// follow in line-up order, and rank a scores 0.4a plus a random -0.85 to 0.85; the highest score
// comes first. Ranks 0 and 3 score within -0.85 to 0.85 and 0.35 to 2.05, so the later rank
// usually leads, yet the ranges overlap and the first can still win.
std::vector<int> WaitingRoomController::SetPositions() const {
  const auto users = session.LineUp().users;
  std::vector<PlaceHelper> list;
  for (std::size_t i = 0; i < users.size(); ++i)
    if (!users[i].isBot) list.push_back({users[i].exp, static_cast<std::int32_t>(i), 0.0f});
  // The stable sort keeps players with equal exp in line-up order.
  std::stable_sort(list.begin(), list.end(), [](const PlaceHelper& a, const PlaceHelper& b) { return a.exp < b.exp; });
  for (std::size_t i = 0; i < users.size(); ++i)
    if (users[i].isBot) list.push_back({users[i].exp, static_cast<std::int32_t>(i), 0.0f});
  for (std::size_t a = 0; a < list.size(); ++a)
    list[a].place = static_cast<float>(a) * 0.4f + en::Random::Range(-0.85f, 0.85f);
  std::stable_sort(list.begin(), list.end(),
                   [](const PlaceHelper& a, const PlaceHelper& b) { return a.place > b.place; });
  std::vector<int> out;
  for (const auto& p : list) out.push_back(p.ind);
  return out;
}

bool WaitingRoomController::CheckReady() const {
  rt::IRealtimeClient* client = session.client;
  if (!client || !client->CurrentRoom()) return false;
  const auto players = client->PlayerList();
  for (const rt::Player* p : players) {
    auto it = p->customProperties.find("ready");
    // A member that has not set the property yet counts as not ready.
    if (it == p->customProperties.end()) return false;
    auto v = rt::ValueAs<bool>(it->second);
    if (!v || !*v) return false;
  }
  // The count must match exactly: with two real players in the line-up, one ready member alone is
  // not enough.
  return static_cast<int>(players.size()) == _playersCount;
}

en::Routine WaitingRoomController::WaitForPlayers() {
  auto ready = [this] { return CheckReady(); };
  co_await en::WaitUntil(ready);
  StartGame();
}

void WaitingRoomController::StartGame() {
  // The master role is checked again because it may have moved to another client during the wait;
  // the flag prevents a second load.
  if (_startingGame || !session.client || !session.client->IsMasterClient()) return;
  _startingGame = true;
  core::CoroutineController::StartCoroutine(LoadLevel(session.client));
}

// Outlives the waiting room, which the load replaces; owns nothing of it.
en::Routine WaitingRoomController::LoadLevel(rt::IRealtimeClient* client) {
  en::Log::Info("The race scene starts");
  // Closed before the load, so nobody can join a race that is already starting.
  client->SetRoomOpen(false);
  client->LoadLevel("RaceScene");
  co_await en::NextFrame{};
}

void WaitingRoomController::Fail(const std::string& kind) {
  // One loss can be reported by the disconnect event, the client callback and the server link. The
  // first report picks the popup, and later ones are ignored.
  if (failed_) return;
  failed_ = true;
  session.FailBackToMenu(kind, {"WaitingRoomScene"});
}

void WaitingRoomController::OnConnectionFailed() { Fail("MMERROR"); }
void WaitingRoomController::OnRoomDead(const std::string&) { Fail("MMTIMEOUT"); }

void WaitingRoomController::OnDisconnected(rt::DisconnectCause cause) {
  // A disconnect this client asked for is not a failure and shows no popup.
  if (cause != rt::DisconnectCause::DisconnectByClientLogic) OnConnectionFailed();
}

void WaitingRoomController::OnApplicationPause(bool paused) { session.ApplicationPaused(paused); }

void WaitingRoomController::DelayCancel() {
  if (session.client && session.client->InRoom()) session.client->LeaveRoom(false);
  en::SceneManager::LoadScene(_menuSceneIndex);
}

}  // namespace multiplayer
