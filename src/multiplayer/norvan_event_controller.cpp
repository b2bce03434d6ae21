/*
 * Runs the room protocol that brings all members to a common race start. The master waits for its
 * level, sends the block map whole and in chunks, and announces the start once each member in the
 * room is ready; the others report ready from Start and take the map from whichever form is
 * complete first. Incoming events pass through OnEvent, which checks them and calls the matching
 * handler. The flags mapReceived, raceStartSent and raceStarted make their steps happen once, and
 * readyMembers holds the actor numbers heard so far.
 */
#include "multiplayer/norvan_event_controller.h"

#include <cmath>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "multiplayer/players_instantiator.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/realtime/realtime_client.h"
#include "race/block_map.h"
#include "race/car_controller.h"
#include "race/level_generator.h"
#include "race/player_position_in_race.h"
#include "race/traffic_controller.h"
#include "services/settings.h"

namespace multiplayer {

namespace en = platform::engine;
namespace rt = platform::realtime;

namespace {
constexpr const char* kTag = "[NorvanEventController] ";

// A cached event stays with the room for members who join later; an uncached one reaches only
// those present.
rt::RaiseEventOptions Options(rt::ReceiverGroup group, bool cached) {
  return {group, cached ? rt::EventCaching::AddToRoomCache : rt::EventCaching::DoNotCache};
}

std::optional<std::string> FirstText(const rt::EventData& e) { return rt::NthOf<std::string>(e.customData, 0); }
}  // namespace

void NorvanEventController::Inject(const en::DiContainer& container) {
  // A container without Settings leaves the pointer wired by the scene untouched.
  if (auto* settings = container.TryResolve<services::Settings>()) _settings = settings;
}

void NorvanEventController::OnEnable() {
  if (client) subscriptions_ += client->Listen(this);
}

void NorvanEventController::OnDisable() { subscriptions_.Clear(); }

void NorvanEventController::Start() {
  if (!client || !client->InRoom()) {
    en::Log::Warning(std::string(kTag) + "not in a room; no race protocol");
    return;
  }
  if (client->IsMasterClient()) {
    StartCoroutine(SendMapWhenBuilt());
  } else {
    // Ready means that this member's scene is running; it does not wait for the map to arrive.
    client->RaiseEvent(static_cast<int>(RaceEventCode::PlayerReady), {},
                       Options(rt::ReceiverGroup::MasterClient, true));
  }
}

// ---- hand-over, master side

en::Routine NorvanEventController::SendMapWhenBuilt() {
  // The map must be whole before it goes out.
  auto built = [gen = _levelGenerator] { return !gen || gen->LaidOut(); };
  co_await en::WaitUntil(built);
  // The room may have been lost during the wait, so the check made in Start is repeated before
  // anything is sent.
  if (!client || !client->InRoom()) co_return;
  race::LevelGenerator* gen = _levelGenerator.Get();
  const std::string text = mapText ? mapText() : gen ? race::BlocksMapToJson(gen->BlocksMap) : std::string("{}");
  SendTrackInfoOld(text);
  SendTrackInfo(text);
  // The master sends no PlayerReady, so it counts itself, and does so only after the map is out.
  // As TryStartRace needs every member, early reports from the others cannot start the race before
  // that.
  if (client->LocalPlayer()) readyMembers.insert(client->LocalPlayer()->actorNumber);
  TryStartRace();
}

void NorvanEventController::SendTrackInfoOld(const std::string& trackJson) {
  // The size is estimated as two per byte plus four. A text of 16381 bytes measures 32766 and is
  // sent whole; one of 16382 measures 32768, over the limit of 32767, and travels in chunks only.
  const double measure = 2.0 * static_cast<double>(trackJson.size()) + 4.0;
  if (measure > NORVAN_MESSAGE_LENGHTMAX - 1) return;
  client->RaiseEvent(static_cast<int>(RaceEventCode::TrackMap), {trackJson}, Options(rt::ReceiverGroup::Others, true));
}

void NorvanEventController::SendTrackInfo(const std::string& trackJson) {
  const double len = static_cast<double>(trackJson.size());
  // The same estimate sets the number of chunks: 20000 bytes measure 40004, which gives 2 chunks
  // of 10000 bytes. Even an empty text yields 1, so the division below is never by zero.
  const int partsCount = static_cast<int>(std::ceil((2.0 * len + 4.0) / static_cast<double>(STRING_CHUNK_LIMIT)));
  const auto chunkSize = static_cast<std::size_t>(std::ceil(len / partsCount));
  std::vector<std::string> pieces =
      partsCount > 1 ? SplitString(trackJson, chunkSize) : std::vector<std::string>{trackJson};
  for (int i = 0; i < partsCount; ++i) {
    // Each announced index is sent, with an empty piece if the split gave fewer, because the
    // receiver waits for exactly partsCount chunks.
    const std::string piece = i < static_cast<int>(pieces.size()) ? pieces[static_cast<std::size_t>(i)] : "";
    client->RaiseEvent(static_cast<int>(RaceEventCode::TrackPart), {TrackInfoPart(partsCount, i, piece).ToJson()},
                       Options(rt::ReceiverGroup::Others, true));
  }
}

std::vector<std::string> NorvanEventController::SplitString(const std::string& inputString, std::size_t chunkSize) {
  std::vector<std::string> out;
  // A chunk size of zero would never move `at` forward, so the text is returned in one piece.
  if (chunkSize == 0) return {inputString};
  std::size_t at = 0;
  // The strict comparison leaves the last full chunk to the line after the loop, so no empty tail
  // appears: "abcd" by 2 gives "ab", "cd", and "abcde" gives "ab", "cd", "e".
  while (chunkSize < inputString.size() - at) {
    out.push_back(inputString.substr(at, chunkSize));
    at += chunkSize;
  }
  if (at < inputString.size()) out.push_back(inputString.substr(at));
  return out;
}

// ---- receiving

bool NorvanEventController::FromMaster(const rt::EventData& event) const {
  // The sender is compared with the master at the time of receipt, so an event from a former
  // master that arrives after the switch is refused.
  const rt::Player* master = client ? client->MasterClient() : nullptr;
  return master && master->actorNumber == event.sender;
}

void NorvanEventController::Refuse(const rt::EventData& event, const std::string& why) {
  ++refusedEvents;
  en::Log::Warning(std::string(kTag) + "event " + std::to_string(event.code) + " from member " +
                   std::to_string(event.sender) + " refused: " + why);
}

void NorvanEventController::OnEvent(const rt::EventData& event) {
  // Codes from 200 up are not race events; they are passed over without being counted as refused.
  if (event.code >= 200) return;
  switch (static_cast<RaceEventCode>(event.code)) {
    case RaceEventCode::TrackMap: {
      // This test comes before the sender check, so the second form of a map already taken is
      // dropped quietly instead of counting as a refusal.
      if (mapReceived) return;
      if (!FromMaster(event)) return Refuse(event, "a block map from a member that is not master");
      auto text = FirstText(event);
      if (!text) return Refuse(event, "no map text");
      ApplyMap(*text);
      return;
    }
    case RaceEventCode::RaceStart:
      if (!FromMaster(event)) return Refuse(event, "a race start from a member that is not master");
      OnRaceStart();
      return;
    case RaceEventCode::PlayerReady: {
      if (!client || !client->IsMasterClient()) return;
      if (!client->GetPlayer(event.sender)) return Refuse(event, "ready from no member of the room");
      // insert reports false for a number already in the set, which is how a repeated ready is
      // noticed.
      if (!readyMembers.insert(event.sender).second) return Refuse(event, "a second ready of one member");
      en::Log::Info(std::to_string(readyMembers.size() - 1) + " : " + std::to_string(client->PlayerList().size()));
      TryStartRace();
      return;
    }
    case RaceEventCode::Standings: {
      if (!FromMaster(event)) return Refuse(event, "standings from a member that is not master");
      auto text = FirstText(event);
      if (!text) return Refuse(event, "no standings text");
      if (auto* standings = _playerPositionInRace.Get())
        if (!standings->ReceiveStandings(*text)) Refuse(event, "unreadable standings");
      return;
    }
    case RaceEventCode::PlayerFinished: {
      auto name = FirstText(event);
      if (!name) return Refuse(event, "no car name");
      // Without the isRaceCar hook, a name is known when a live CarController's object bears it.
      const bool known = isRaceCar ? isRaceCar(*name) : [&] {
        for (race::CarController* car : en::Object::FindObjectsOfType<race::CarController>())
          if (car->GetGameObject()->Name() == *name) return true;
        return false;
      }();
      if (!known) return Refuse(event, "a finish of no car of the race: " + *name);
      // The hook replaces the bus event; the two are never both used for one finish.
      if (playerFinished) playerFinished(*name);
      else core::EventController::Invoke(core::EventMessage::PlayerIsFinished, *name);
      return;
    }
    case RaceEventCode::CoinTaken: {
      auto id = FirstText(event);
      if (!id) return Refuse(event, "no coin id");
      if (hideObject) hideObject(*id);
      else core::EventController::Invoke(core::EventMessage::HideObject, *id);
      return;
    }
    case RaceEventCode::TrackPart: {
      if (mapReceived) return;
      if (!FromMaster(event)) return Refuse(event, "a map chunk from a member that is not master");
      auto text = FirstText(event);
      if (!text) return Refuse(event, "no chunk text");
      OnMapBlockReceived(*text);
      return;
    }
    // Ignored here, since a change of master arrives through OnMasterClientSwitched.
    case RaceEventCode::NewMaster:
    default:
      return;
  }
}

void NorvanEventController::OnMapBlockReceived(const std::string& trackPartJson) {
  std::optional<TrackInfoPart> part = TrackInfoPart::FromJson(trackPartJson);
  if (!part) {
    en::Log::Warning(std::string(kTag) + "an unreadable map chunk is dropped");
    return;
  }
  // Checked before anything is stored. By the sender's arithmetic, 64 chunks are enough for a text
  // of up to 959998 bytes.
  if (part->partsCount > MAX_TRACK_PARTS) {
    en::Log::Warning(std::string(kTag) + "a map of " + std::to_string(part->partsCount) + " chunks is refused");
    return;
  }
  // The first chunk stored fixes the count that the later ones must match.
  if (!trackParts.empty() && part->partsCount != trackParts.front().partsCount) {
    en::Log::Warning(std::string(kTag) + "a chunk of another count is dropped");
    return;
  }
  // A duplicate must not be stored: completeness is judged by the number of parts alone, so a
  // repeat would hide a missing index.
  if (IsThisTrackPartAlreadyReceived(*part)) return;
  trackParts.push_back(std::move(*part));
  if (static_cast<int>(trackParts.size()) == trackParts.front().partsCount) ReconstructTrackJson();
}

bool NorvanEventController::IsThisTrackPartAlreadyReceived(const TrackInfoPart& trackPart) const {
  for (const auto& p : trackParts)
    if (p.currentPartInd == trackPart.currentPartInd) return true;
  return false;
}

void NorvanEventController::ReconstructTrackJson() {
  // Puts the parts in index order whatever order they came in: arrivals 2, 0, 1 are joined as 0,
  // 1, 2. It needs distinct indexes from 0 to the part count minus one, because a gap would leave
  // a null pointer for the join below.
  std::vector<const TrackInfoPart*> ordered(trackParts.size(), nullptr);
  for (const auto& p : trackParts) ordered[static_cast<std::size_t>(p.currentPartInd)] = &p;
  std::string json;
  for (const TrackInfoPart* p : ordered) json += p->trackString;
  ApplyMap(json);
}

void NorvanEventController::ApplyMap(const std::string& json) {
  std::optional<race::BlocksMap> map = race::BlocksMapFromJson(json);
  if (!map) {
    en::Log::Warning(std::string(kTag) + "an unreadable block map is dropped");
    return;
  }
  // Set only once the text has parsed, so an unreadable map does not block a good one that
  // follows.
  mapReceived = true;
  if (auto* gen = _levelGenerator.Get()) gen->ReceiveBlocksMap(std::move(*map));
  if (mapApplied) mapApplied(json);
}

// ---- the start

void NorvanEventController::TryStartRace() {
  // Tried after the map is sent, on each new ready and when a member leaves, as any of these can
  // complete the set. With members 1, 2, 3 and ready 1, 3 it returns and waits for 2.
  if (raceStartSent || !client || !client->IsMasterClient()) return;
  const auto players = client->PlayerList();
  for (const rt::Player* p : players)
    if (!readyMembers.contains(p->actorNumber)) return;
  raceStartSent = true;
  en::Log::Info(std::string(kTag) + "every member is ready; the race starts");
  // The event goes to all, the master included, because the master's own OnRaceStart is reached
  // only through OnEvent.
  client->RaiseEvent(static_cast<int>(RaceEventCode::RaceStart), {}, Options(rt::ReceiverGroup::All, false));
}

void NorvanEventController::OnRaceStart() {
  // A repeated start is ignored, so the bots are not created twice.
  if (raceStarted) return;
  raceStarted = true;
  // Bots and traffic are started by the master alone; the other members only note that the race
  // has begun.
  if (!client || !client->IsMasterClient()) return;
  if (auto* spawner = _playersInstantiator.Get())
    if (!_settings || _settings->AreBotsEnabled()) spawner->StartCreateBots();
  if (auto* traffic = _trafficController.Get()) traffic->_roundStarted = true;
}

void NorvanEventController::OnPlayerLeftRoom(const rt::Player& player) {
  // The member who left may have been the last one awaited, so the start is tried again.
  readyMembers.erase(player.actorNumber);
  TryStartRace();
}

void NorvanEventController::OnMasterClientSwitched(const rt::Player& newMaster) {
  if (!newMaster.isLocal || !client) return;
  // The new master counts readiness from here: itself, and whoever it heard.
  if (client->LocalPlayer()) readyMembers.insert(client->LocalPlayer()->actorNumber);
}

}  // namespace multiplayer
