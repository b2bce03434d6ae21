/*
 * Runs a search as a chain of answers: the start click sends the add request, "matchmaking.start"
 * stores the racers and asks for the room, and "room.join" builds the line-up and loads the race
 * scene. The flag inSearch ties the steps together: it is set once the request has been sent, and
 * a room answer, a lost connection, a pause or a cancel acts only while it is set. The racers
 * stored at the start lend their profile details to the room's list, so that message has to come
 * first. Failures go through the failed-add event or the popup, whose button clears the flag.
 */
#include "services/matchmaking_service.h"

#include <algorithm>
#include <array>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/game_controller.h"
#include "core/player_prefs_helper.h"
#include "core/restarter.h"
#include "core/wall_clock.h"
#include "interfaces/race/bot_data.h"
#include "interfaces/ui/menus/i_main_scene_logic.h"
#include "interfaces/ui/popups/disconnect_popup_data.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene_manager.h"
#include "server_api/trelk_api.h"
#include "server_api/trelk_tables.h"
#include "server_api/user_attributes.h"
#include "server_client/trelk_auth_communicator.h"
#include "server_client/trelk_communicator.h"
#include "server_client/trelk_communicator_request.h"
#include "services/analytic_core.h"
#include "services/car_data.h"

namespace services {

namespace engine = platform::engine;
using core::EventController;
using core::EventMessage;
using core::PlayerPrefsHelper;
using server_api::TrelkApi;
using server_client::TrelkObject;
using server_client::TrelkObjectPtr;

namespace {

constexpr const char* kTag = "<color=green>[MatchmakingController]: </color>";
// A line-up needs exactly this many places: a longer list is cut to it and a shorter one stops the
// search.
constexpr std::size_t kPlaces = 4;
constexpr int kAvatarSlots = 6;
// One less than kPlaces, so an accepted line-up has at least one racer who is not a bot.
constexpr int kMaxBots = 3;

// Null while no menu exists. It is asked for again at each use, since the menu may be gone by the
// time an answer arrives.
ui::menus::IMainSceneLogic* Menu() { return ui::menus::IMainSceneLogic::Current(); }

// One racer from a map, or from a map written as JSON text.
MatchmakingUser UserFrom(const server_client::TrelkValue& value) {
  // The map form is tried first and the text form only when that gives nothing. A racer that is
  // neither, or whose text does not parse, comes back as a default MatchmakingUser instead of
  // failing the whole message.
  TrelkObjectPtr map = value.AsObject();
  if (!map)
    if (const auto* text = value.AsString()) {
      try {
        map = TrelkObject::FromJSONString(*text);
      } catch (const std::exception& e) {
        engine::Log::Error(std::string(kTag) + "unreadable racer: " + e.what());
      }
    }
  MatchmakingUser u;
  if (!map) return u;
  u.name = map->SafeGetString("name", "");
  u.id = map->SafeGetValue<std::int32_t>("id", 0);
  u.ts = map->SafeGetValue<std::int32_t>("ts", 0);
  u.exp = map->SafeGetValue<std::int32_t>("exp", 0);
  u.trackID = map->SafeGetValue<std::int32_t>("trackID", 0);
  u.facebook = map->SafeGetString("facebook", "");
  u.avatarURL = map->SafeGetString("avatarURL", "");
  u.avatarID = map->SafeGetValue<std::int32_t>("avatarID", 0);
  u.rating = map->SafeGetValue<std::int32_t>("rating", 0);
  u.isBot = map->SafeGetValue<bool>("isBot", false);
  u.hasLeft = map->SafeGetValue<bool>("hasLeft", false);
  u.level = map->SafeGetValue<std::int32_t>("level", 0);
  return u;
}

// Adds one entry per list item, in the server's order. An unreadable racer still takes its place,
// so the size check in OnRoomJoined counts it.
std::vector<MatchmakingUser> UsersFrom(const TrelkObject& data) {
  std::vector<MatchmakingUser> users;
  if (auto list = data["users"].AsList())
    for (const auto& item : *list) users.push_back(UserFrom(item));
  return users;
}

}  // namespace

// Integer division, then limits: 0 to 7 races give 1, 8 to 11 give 2, and 12 or more give 3. For
// example, 11 / 4 is 2, while 3 / 4 is 0 and is raised to 1.
int MatchmakingService::MaxTime(int raceCount) { return std::clamp(raceCount / 4, 1, 3); }

// self_ holds a pointer to this object in shared storage. Callbacks keep a weak reference to that
// storage instead of a bare this, so one that outlives the service can tell.
MatchmakingService::MatchmakingService(std::shared_ptr<ICharacterService> characterService)
    : _characterService(std::move(characterService)), self_(std::make_shared<MatchmakingService*>(this)) {
  subscriptions_ += EventController::Listen<&MatchmakingService::OnRaceMatchmakingAddFailed>(
      EventMessage::OnRaceMatchmakingAddFailed, this);
  subscriptions_ +=
      EventController::Listen<&MatchmakingService::StartMatchmaking>(EventMessage::StartMatchmakingClick, this);
  subscriptions_ += EventController::Listen<&MatchmakingService::OnConnectionFailed>(EventMessage::OnDisconnect, this);
  subscriptions_ +=
      EventController::Listen<&MatchmakingService::ProcessTrelkMessage>(EventMessage::OnServerResponse, this);
}

// A callback that has already locked self_ keeps the storage alive, so the pointer inside is
// nulled too. That is why callbacks test both the lock and the pointer.
MatchmakingService::~MatchmakingService() { *self_ = nullptr; }

// 0 when there is no auth communicator, a value that no racer with a nonzero id matches.
std::int32_t MatchmakingService::OwnUserId() const {
  auto* auth = server_client::TrelkAuthCommunicator::Current();
  return auth ? auth->UserID() : 0;
}

std::vector<std::string> MatchmakingService::GetOpponentsIds() {
  std::vector<std::string> ids;
  if (!_matchmakingUsersData) return ids;
  const std::int32_t own = OwnUserId();
  // Leaves out the player's own id and writes "bot" for negative ids, which AddBotsToData hands
  // out. With own id 7, the ids 7, 12, -1, -2 become "12", "bot", "bot".
  for (const auto& user : _matchmakingUsersData->users)
    if (user.id != own) ids.push_back(user.id < 0 ? "bot" : std::to_string(user.id));
  return ids;
}

// The track comes from the "trackId" preference and the duration from startMMTs, so
// StartMatchmaking has to write both before a finish is reported for its search.
void MatchmakingService::CastFinish(const std::string& type, const std::string& reason) {
  if (auto* analytics = AnalyticCore::Instance())
    analytics->CastMMFinish(PlayerPrefsHelper::GetInt("trackId", 0), type, reason,
                            core::WallClock::UnixSeconds() - startMMTs);
}

// ---- the start click

std::optional<std::int32_t> MatchmakingService::GetTrackId() {
  auto attrs = _characterService ? _characterService->AllAttrs() : nullptr;
  const auto& tables = TrelkApi::Tables();
  if (!attrs || !tables) return std::nullopt;
  const int level = attrs->level();
  std::vector<std::int32_t> ids;
  // Both level bounds are inclusive: a row for levels 3 to 5 fits a player of level 3, 4 or 5. One
  // of the fitting tracks is then drawn at random, each with the same chance.
  for (const auto& [id, row] : tables->Tracks.Items())
    if (row && row->minPlayerLevel <= level && level <= row->maxPlayerLevel) ids.push_back(id);
  if (ids.empty()) return std::nullopt;
  return ids[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(ids.size())))];
}

void MatchmakingService::StartMatchmaking() {
  // A missing preference counts as 1, so a player with nothing stored gets the tutorial. That path
  // returns before any search state is touched.
  if (PlayerPrefsHelper::GetInt("tutor", 1) == 1) {
    if (auto* analytics = AnalyticCore::Instance()) analytics->CastTutorialPrepare("LoadPrototype/TutorialRaceLoader");
    if (auto* menu = Menu()) menu->HideBottomBts();
    if (!engine::SceneManager::LoadSceneAsync("TutorialRaceLoader", engine::LoadSceneMode::Additive))
      engine::Log::Error(std::string(kTag) + "\"TutorialRaceLoader\" could not be loaded");
    return;
  }
  startMMTs = core::WallClock::UnixSeconds();
  PlayerPrefsHelper::SetInt("tutor", 0);

  auto track = GetTrackId();
  // inSearch is not set yet at this point, so unless an earlier search is still running, these
  // early stops show the popup without reporting a finish to analytics.
  if (!track) return SearchFailed("no track for the player's level");
  // The car the player chose in the garage, by its server id.
  auto* game = core::GameController::Instance();
  const auto selected = game ? game->GetSelectedCarData() : nullptr;
  if (!selected) return SearchFailed("no selected car");
  const std::int32_t carId = selected->trelkId;
  const auto& matchmaking = TrelkApi::Matchmaking();
  if (!matchmaking) return SearchFailed("no matchmaking module");

  // Stored before the request goes out because CastFinish reads the track back from here, even
  // when the request fails at once.
  PlayerPrefsHelper::SetInt("trackId", *track);
  // _characterService needs no check here: GetTrackId gives no track without it, and the method
  // has then already returned.
  auto attrs = _characterService->AllAttrs();
  std::weak_ptr<MatchmakingService*> weak = self_;
  // The number is captured by the callback, so an answer to search 1 that arrives during search 2
  // no longer matches search_ and cannot end the newer search.
  const int search = ++search_;
  // Add may call back before it returns, when inSearch is still false and OnMatchmakingAdd would
  // ignore the failure. While this flag is set, failures are parked in addFailedWhileSending_ and
  // replayed below.
  sendingAdd_ = true;
  addFailedWhileSending_.reset();
  const bool sent = matchmaking->Add("race", carId, *track, MaxTime(attrs ? attrs->raceCount() : 0),
                                     [weak, search](const std::string& code) {
                                       if (auto self = weak.lock(); self && *self)
                                         (*self)->OnMatchmakingAdd(code, search);
                                     });
  sendingAdd_ = false;
  inSearch = true;
  if (auto* analytics = AnalyticCore::Instance()) analytics->CastMMStart(*track);
  // A request that was not sent is treated as a failure too, and this code replaces one that was
  // parked during the call.
  if (!sent) addFailedWhileSending_ = "notReady";
  if (addFailedWhileSending_) {
    // Copied out before the reset, since OnMatchmakingAdd takes a reference and the optional's
    // text is gone once it is reset. The replay comes after CastMMStart, so analytics sees the
    // start before the finish.
    const std::string code = *addFailedWhileSending_;
    addFailedWhileSending_.reset();
    OnMatchmakingAdd(code, search);
  }
}

void MatchmakingService::OnMatchmakingAdd(const std::string& errorCode, int search) {
  if (errorCode != "ok" && sendingAdd_) {
    addFailedWhileSending_ = errorCode;
    return;
  }
  if (errorCode == "ok") {
    if (auto* menu = Menu()) menu->OnRaceMatchmakingAdded();
  } else if (errorCode == "wrongState") {
    engine::Log::Info(std::string(kTag) + "WrongState");
  } else if (errorCode == "notEnoughKeys") {
    engine::Log::Info(std::string(kTag) + "NotEnoughKeys");
  }
  // The server's refusals came by the bus first and ended the search. A
  // failure of the request itself reaches only this callback: without the
  // same failure path the search would wait for an answer that never comes.
  // A lost connection has its own path (the disconnect).
  if (errorCode == "ok" || errorCode == server_client::TrelkCommunicatorRequest::CONNECTION_LOST) return;
  // A refusal already handled through the bus has cleared inSearch, so this check keeps the same
  // failure from being reported twice. The number check drops answers to older searches.
  if (!inSearch || search != search_) return;
  engine::Log::Error(std::string(kTag) + "matchmaking.add not answered by the server: " + errorCode);
  EventController::Invoke(EventMessage::OnRaceMatchmakingAddFailed, errorCode);
}

void MatchmakingService::OnRaceMatchmakingAddFailed(const std::string& errorCode) {
  // The finish is reported before the room is left and the flag cleared. This path shows no popup,
  // unlike ShowFailurePopup.
  CastFinish("fail", errorCode);
  if (const auto& room = TrelkApi::Room()) room->Leave();
  engine::Log::Error("Ливнули?");
  inSearch = false;
}

// ---- server messages

void MatchmakingService::ProcessTrelkMessage(const std::string& messageType, const std::string& errorCode,
                                             const TrelkObjectPtr& data, int) {
  try {
    // A message without data is read as an empty object, so the handlers work with their default
    // values instead of a null pointer.
    const TrelkObject empty;
    const TrelkObject& body = data ? *data : empty;
    if (messageType == "matchmaking.add") {
      if (errorCode != "ok") {
        engine::Log::Error(std::string(kTag) + " " + errorCode);
        EventController::Invoke(EventMessage::OnRaceMatchmakingAddFailed, errorCode);
      }
    } else if (messageType == "matchmaking.start") {
      OnMatchmakingStart(errorCode, body);
    } else if (messageType == "room.join") {
      OnRoomJoined(errorCode, body);
    } else if (messageType == "game.finished") {
      // The analytics fields are refreshed only for the first finish after a "matchmaking.start",
      // which clears the flag. The event below is raised for every such message, with an empty
      // object when there is no data.
      if (!gameFinished)
        if (auto* analytics = AnalyticCore::Instance()) analytics->RefreshFields();
      gameFinished = true;
      EventController::Invoke(EventMessage::OnGameFinish, data ? data : std::make_shared<TrelkObject>());
    } else if (messageType == "user.login") {
      if (errorCode == "wrongToken") engine::Log::Error("wrongToken");
    } else if (messageType == "room.dead" || messageType == "room.logout") {
      // Losing the room counts as losing the connection: it ends a running search, and does
      // nothing outside a search or after the game has finished.
      OnConnectionFailed();
    }
  } catch (const std::exception& e) {
    // An exception from a handler is logged here and goes no further, so one malformed message
    // does not unwind into the code that raised the event.
    engine::Log::Error(std::string(kTag) + "ProcessTrelkMessage " + messageType + " failed: " + e.what());
  }
}

void MatchmakingService::OnMatchmakingStart(const std::string& errorCode, const TrelkObject& data) {
  gameFinished = false;
  if (errorCode != "ok") return;
  engine::Log::Info("mm service - OnMatchmakingStart");
  const std::int32_t roomID = data.SafeGetValue<std::int32_t>("roomID", 0);
  // Listeners get their own copy of the message, so changes they make to it do not reach the
  // object that the racers are read from below.
  EventController::Invoke(EventMessage::OnRaceMatchmakingAdded, std::make_shared<TrelkObject>(data));
  _matchmakingStartData = MatchmakingStartData{};
  _matchmakingStartData.roomID = roomID;
  // Kept for OnRoomJoined, which copies avatar, experience, level and social details from this
  // list into the room's racers. The reset above drops the racers and owner flag of an earlier
  // search.
  _matchmakingStartData.users = UsersFrom(data);
  auto join = std::make_shared<TrelkObject>();
  join->Set("typeID", "race");
  join->Set("roomID", roomID);
  if (server_client::TrelkCommunicator::InstanceInitialized())
    server_client::TrelkCommunicator::Instance()->Request("room.join", join);
}

void MatchmakingService::OnRoomJoined(const std::string& errorCode, const TrelkObject& data) {
  if (!inSearch) {
    // A replayed answer must not load a second race.
    if (errorCode == "ok") engine::Log::Error(std::string(kTag) + "room.join outside a search ignored");
    return;
  }
  if (errorCode != "ok") {
    // No room will come: without this the menu's countdown waits forever.
    engine::Log::Error(std::string(kTag) + "room.join refused: " + errorCode);
    CastFinish("fail", errorCode);
    inSearch = false;
    ShowFailurePopup();
    return;
  }
  auto lineUp = std::make_shared<MatchmakingStartData>();
  lineUp->users = UsersFrom(data);
  lineUp->roomID = data.SafeGetValue<std::int32_t>("roomID", 0);
  lineUp->roomName = data.SafeGetString("roomName", "");
  lineUp->roomOwner = data.SafeGetValue<bool>("roomOwner", false);
  lineUp->botsCount = data.SafeGetValue<std::int32_t>("botsCount", 0);
  lineUp->roomTicket = data.SafeGetString("roomTicket", "");
  // Cut before the bots are counted, so only the places that will be used are judged. Five racers
  // become four; three stay three and stop the search.
  if (lineUp->users.size() > kPlaces) lineUp->users.resize(kPlaces);
  const auto bots = std::count_if(lineUp->users.begin(), lineUp->users.end(), [](const auto& u) { return u.isBot; });
  if (lineUp->users.size() < kPlaces || bots > kMaxBots)
    return SearchFailed("room.join with " + std::to_string(lineUp->users.size()) + " places and " +
                        std::to_string(bots) + " bots");

  // Cleared before the line-up is built and the scene loaded, so a second "room.join" stops at the
  // check at the top.
  inSearch = false;
  const std::int32_t own = OwnUserId();
  // MatchmakingUser does not take in "isOwner", so the raw list is walked again to find the
  // player's own entry and see whether it owns the room.
  if (auto list = data["users"].AsList())
    for (const auto& item : *list)
      if (auto map = item.AsObject())
        if (map->SafeGetValue<std::int32_t>("id", 0) == own && map->SafeGetValue<bool>("isOwner", false))
          _matchmakingStartData.roomOwner = true;
  if (auto* menu = Menu()) menu->DeactivateBackBt();
  auto attrs = _characterService ? _characterService->AllAttrs() : nullptr;
  const int level = attrs ? attrs->level() : 1;
  PlayerPrefsHelper::SetInt("level", level);

  for (auto& user : lineUp->users) {
    if (user.isBot) continue;
    // Racers are matched by id, not by position, as the two lists need not be in the same order.
    // The name and rating stay those of the room's answer, and a racer without a match keeps all
    // its values.
    for (const auto& known : _matchmakingStartData.users)
      if (known.id == user.id) {
        user.avatarID = known.avatarID;
        user.exp = known.exp;
        user.level = known.level;
        user.facebook = known.facebook;
        user.avatarURL = known.avatarURL;
        user.socialAvaSprite = known.socialAvaSprite;
        break;
      }
  }
  // Has to run before the bots are counted below: the count goes by ids of 0 or less, and this
  // call gives the bots their negative ids.
  AddBotsToData(*lineUp, level);
  lineUp->roomName = std::to_string(lineUp->roomID);
  lineUp->roomOwner = _matchmakingStartData.roomOwner;
  lineUp->botsCount = static_cast<int>(
      std::count_if(lineUp->users.begin(), lineUp->users.end(), [](const auto& u) { return u.id <= 0; }));
  // Published before OnRoomCreated is called, so the menu can already read the line-up through
  // MatchmakingUsersData.
  _matchmakingUsersData = lineUp;
  if (auto* menu = Menu()) menu->OnRoomCreated();
  CastFinish("success", "ok");

  // Fewer racers while the player has few wins.
  const int wins = attrs ? attrs->raceVictory() : 0;
  auto& users = lineUp->users;
  // The published line-up is the same object, so its readers see the shorter list as well. No wins
  // keeps the first two places, one win the first three, and two or more all four. Without
  // attributes, wins count as 0.
  if (wins == 0) users.resize(2);
  else if (wins == 1) users.resize(3);
  if (auto* menu = Menu()) menu->HideBottomBts();
  if (!engine::SceneManager::LoadSceneAsync("RaceLoader", engine::LoadSceneMode::Additive))
    engine::Log::Error(std::string(kTag) + "\"RaceLoader\" could not be loaded");
}

void MatchmakingService::AddBotsToData(MatchmakingStartData& data, int playerLevel) {
  const auto& pool = race::BotData::BOT_NAMES();
  std::vector<race::BotData> candidates;
  candidates.reserve(pool.size());
  // Avatar slots are dealt out in turn: names 0, 6 and 12 get slot 0, names 1, 7 and 13 get slot
  // 1, and so on.
  for (std::size_t i = 0; i < pool.size(); ++i) candidates.emplace_back(pool[i], static_cast<int>(i % kAvatarSlots));

  std::vector<int> taken;
  int k = 0;
  for (auto& user : data.users) {
    if (!user.isBot) continue;
    if (static_cast<int>(taken.size()) >= kAvatarSlots) break;  // no slot left to give
    int slot;
    // Draws until the slot is unused, so no two bots share an avatar or a pool entry. The check
    // above guarantees a free slot, without which this would never end.
    do slot = engine::Random::Range(0, kAvatarSlots);
    while (std::find(taken.begin(), taken.end(), slot) != taken.end());
    taken.push_back(slot);

    const race::BotData* chosen = nullptr;
    // Sweeps repeat until a name of this slot passes its 0.3 chance. The sweep does not stop at a
    // hit, so the last name to pass wins. The pool must hold a name for each slot, at least six in
    // all, or the loop cannot end.
    while (!chosen)
      for (const auto& candidate : candidates)
        if (candidate.avaId == slot && engine::Random::Value() < 0.3f) chosen = &candidate;
    // The first bot gets id -1 and 100 experience, the second -2 and 150, the third -3 and 200.
    // Negative ids cannot clash with the positive ids of real players.
    user.id = -(k + 1);
    user.name = chosen->Name;
    user.avatarID = slot + 1;
    user.exp = 100 + 50 * k;
    // One level below the player, the same, or one above, but not under 1: level 5 gives 4 to 6,
    // and level 1 gives 1 or 2.
    user.level = std::max(1, playerLevel + engine::Random::Range(-1, 2));
    ++k;
  }
}

// ---- failures

void MatchmakingService::SearchFailed(const std::string& why) {
  engine::Log::Error(std::string(kTag) + "search stopped: " + why);
  if (inSearch) CastFinish("fail", "invalidData");
  ShowFailurePopup();
}

void MatchmakingService::OnConnectionFailed() {
  if (!inSearch || gameFinished) return;
  CastFinish("fail", "connectionFailed");
  ShowFailurePopup();
}

void MatchmakingService::ShowFailurePopup() {
  auto* caster = ui::popups::IDisconnectPopupCaster::Current();
  if (!caster) {
    engine::Log::Error(std::string(kTag) + "search lost; no connection-lost popup to show");
    // With no popup there is no button to clear the flag, so it is cleared here; otherwise the
    // search would stay open.
    inSearch = false;
    return;
  }
  ui::popups::DisconnectPopupData popupData;
  popupData._disconnectTitle = ui::popups::DisonnectTitle::MMERROR;
  popupData._disconnectNote = ui::popups::DisonnectNote::MMERROR;
  popupData._disconnectBtn = ui::popups::DisonnectBtn::OK;
  std::weak_ptr<MatchmakingService*> weak = self_;
  popupData.btCallback = [weak] {
    auto self = weak.lock();
    if (!self || !*self) return;
    if (auto* menu = Menu()) menu->ActivateMainMenu();
    (*self)->inSearch = false;
    // The queue and the room are left only over a live connection. The menu, the flag and the
    // scene are reset either way.
    if (server_client::TrelkCommunicator::InstanceInitialized() &&
        server_client::TrelkCommunicator::Instance()->Connected()) {
      if (const auto& matchmaking = TrelkApi::Matchmaking()) matchmaking->Remove();
      if (const auto& room = TrelkApi::Room()) room->Leave();
    }
    engine::SceneManager::UnloadSceneAsync("RaceLoader");
  };
  caster->CastDisconnectPopup(popupData, 0.0f);
}

void MatchmakingService::OnMMCancelClick() {
  // Room failures go back to the menu the same way, after the search.
  if (!inSearch) return;
  // Cleared so that a room answer still on its way is ignored by OnRoomJoined instead of loading a
  // race.
  inSearch = false;
  CastFinish("fail", "userBreak");
}

void MatchmakingService::OnApplicationPause(bool paused) {
  if (!inSearch) return;
  CastFinish("fail", "appPaused");
  // inSearch stays set after the pause, which is how the return to the app gets past the check
  // above and goes to the start scene.
  if (paused) {
    if (const auto& matchmaking = TrelkApi::Matchmaking()) matchmaking->Remove();
    if (const auto& room = TrelkApi::Room()) room->Leave();
  } else {
    core::Restarter::GoToStartScene();
  }
}

}  // namespace services
