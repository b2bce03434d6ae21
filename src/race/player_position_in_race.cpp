/*
 * Ranks the cars of a race by the distance they have left and derives the place label and the
 * local player's progress from that. On the master, UpdateStandings measures each car along the
 * calculating points and sorts the result into SortedPositions; elsewhere that table is filled by
 * ReceiveStandings from JSON. The label, PlaceOf and GetLeaderTransform read the table whichever
 * way it was filled. Progress is separate: it uses the straight line to the last point and not the
 * distance along the track.
 */
#include "race/player_position_in_race.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/debug_mode.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/realtime/realtime_client.h"
#include "platform/ui/label.h"
#include "race/bot_pacing.h"
#include "race/car_controller.h"

namespace race {

using platform::engine::Log;
using platform::engine::Vector3;

namespace {

constexpr double kFallingValue = 2147483648.0;  // 2^31: behind every car on the track
// Taken off the distance to the last point, so progress already reaches 1 when a car is 48 units
// short of it.
constexpr float kFinishMargin = 48.0f;

std::string FloatText(float value) {
  char buf[32];
  // to_chars writes the shortest text that reads back as the same float, ignores the locale and
  // adds no terminator, so the string's end comes from r.ptr.
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// Removes the suffix wherever it occurs in the key, not only at the end, and repeats until none is
// left.
std::string WithoutMasterSuffix(std::string key) {
  for (std::size_t at = key.find(kMasterKeySuffix); at != std::string::npos; at = key.find(kMasterKeySuffix))
    key.erase(at, kMasterKeySuffix.size());
  return key;
}

}  // namespace

// Entries are written in table order, because a reader takes the places from that order. Values
// are narrowed to float: A with 12.5 and B with 3 give {"A":12.5,"B":3}.
std::string StandingsToJson(const Standings& standings) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : standings) {
    if (!first) out += ',';
    first = false;
    // Plain ASCII with nothing to escape is written as it is, which is what
    // the JSON writer gives for it.
    const bool plain = std::all_of(key.begin(), key.end(), [](char c) {
      const auto u = static_cast<unsigned char>(c);
      return u >= 0x20 && u < 0x7f && c != '"' && c != '\\';
    });
    // With the replace handler, a name that is not valid UTF-8 gets substitute characters; the
    // default handler would throw.
    if (plain) out.append(1, '"').append(key).append(1, '"');
    else out += nlohmann::json(key).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out += ':';
    out += FloatText(static_cast<float>(value));
  }
  out += '}';
  return out;
}

// The table is accepted whole or not at all: one value that is not a finite number refuses
// everything. ordered_json keeps the order of the text, which a plain json object would sort by
// key and so lose the places.
std::optional<Standings> ParseStandingsJson(std::string_view text) {
  Standings out;
  try {
    auto json = nlohmann::ordered_json::parse(text);
    if (!json.is_object()) {
      Log::Warning("[PlayerPositionInRace] Standings refused: not a JSON object");
      return std::nullopt;
    }
    for (auto it = json.begin(); it != json.end(); ++it) {
      if (!it.value().is_number()) {
        Log::Warning("[PlayerPositionInRace] Standings refused: the value of \"" + it.key() + "\" is not a number");
        return std::nullopt;
      }
      const double v = it.value().get<double>();
      if (!std::isfinite(v)) {
        Log::Warning("[PlayerPositionInRace] Standings refused: the value of \"" + it.key() + "\" is not finite");
        return std::nullopt;
      }
      bool seen = false;
      // A repeated key keeps its first place in the order and takes the last value.
      for (auto& e : out)
        if (e.first == it.key()) {
          e.second = v;
          seen = true;
        }
      if (!seen) out.emplace_back(it.key(), v);
    }
  } catch (const std::exception& e) {
    Log::Warning(std::string("[PlayerPositionInRace] Standings refused: ") + e.what());
    return std::nullopt;
  }
  return out;
}

void PlayerPositionInRace::Start() {
  if (auto* label = _textPos.Get())
    if (!core::DebugMode::InTestMode()) label->GetGameObject()->SetActive(false);
}

void PlayerPositionInRace::OnEnable() {
  subscriptions_ += core::EventController::Listen<&PlayerPositionInRace::OnGameStateChange>(
      core::EventMessage::GameStateChange, this);
}

void PlayerPositionInRace::OnDisable() { subscriptions_.Clear(); }

// Without a client there is no one else to rank the cars, so an offline race counts as its own
// master.
bool PlayerPositionInRace::IsMaster() const { return !_client || _client->IsMasterClient(); }

double PlayerPositionInRace::RoomTime() const {
  return _client ? _client->Time() : platform::engine::Time::RealtimeSinceStartupAsDouble();
}

// An installed carState hook answers first. Otherwise the car's components are searched once and
// the result is kept in readers_, so later calls skip the dynamic casts.
std::optional<StandingsCarState> PlayerPositionInRace::StateOf(const Transform& car) {
  if (carState) return carState(car);
  Reader* reader = nullptr;
  for (Reader& r : readers_)
    if (r.car.Get() == &car) reader = &r;
  if (!reader) {
    Reader r;
    r.car = const_cast<Transform*>(&car);
    for (platform::engine::Component* c : car.GetGameObject()->Components())
      if (auto* s = dynamic_cast<const IStandingsCar*>(c)) {
        r.owner = c;
        r.standings = s;
        break;
      }
    r.controller = car.GetGameObject()->GetComponent<CarController>();
    // Readers of destroyed cars are dropped before the new one is added. The pointer is taken only
    // after push_back, which may move the whole vector.
    std::erase_if(readers_, [](const Reader& old) { return !old.car; });
    readers_.push_back(r);
    reader = &readers_.back();
  }
  // The interface pointer is used only while its owner still tests as present; otherwise the car's
  // controller supplies the state.
  if (reader->standings && reader->owner) return reader->standings->GetStandingsState();
  if (CarController* c = reader->controller.Get())
    return StandingsCarState{c->_position, c->IsGameFinished, c->IsCarFallingDown, c->CarHasFinished()};
  return std::nullopt;
}

// Gives, for each point, the track length from there to the last one. Three points spaced 10 and
// 20 apart give 30, 20, 0. It also fills pointAt_, which ComputeStandings reads, so it has to run
// first there.
const std::vector<double>& PlayerPositionInRace::RemainingFrom() {
  // Points are only ever added, and blocks stand still once laid out.
  const std::size_t n = _calculatingPoints.size();
  if (remainingOf_.size() == n && (n == 0 || remainingOf_.back() == _calculatingPoints.back().Get()))
    return remaining_;
  remainingOf_.assign(n, nullptr);
  pointAt_.assign(n, Vector3::zero());
  for (std::size_t i = 0; i < n; ++i) {
    remainingOf_[i] = _calculatingPoints[i].Get();
    if (remainingOf_[i]) pointAt_[i] = remainingOf_[i]->Position();
  }
  // Whole floats summed in double are exact, so the order of the sum does
  // not change the result.
  remaining_.assign(n, 0.0);
  // The index runs from n - 1 down to 1, and with no points or a single one the loop does not run.
  // A missing point makes the stretches on both sides of it count as zero.
  for (std::size_t i = n; i-- > 1;) {
    const Transform* a = remainingOf_[i];
    const Transform* b = remainingOf_[i - 1];
    remaining_[i - 1] = remaining_[i] + (a && b ? Vector3::Distance(pointAt_[i], pointAt_[i - 1]) : 0.0);
  }
  return remaining_;
}

// The master's car is listed under its name plus the suffix, so code that looks for a car by its
// table key has to allow for both forms.
std::string PlayerPositionInRace::KeyOf(const std::string& objectName) const {
  const platform::realtime::Player* master = _client ? _client->MasterClient() : nullptr;
  if (master && objectName == master->nickName) return objectName + std::string(kMasterKeySuffix);
  return objectName;
}

void PlayerPositionInRace::UpdateStandings() {
  // Other clients skip the computation but still refresh the label and progress from the table
  // they received.
  if (IsMaster() && _isGameStarted) ComputeStandings();
  if (!SortedPositions) return;
  UpdateLabel();
  UpdateProgress();
}

void PlayerPositionInRace::ComputeStandings() {
  const int n = static_cast<int>(_calculatingPoints.size());
  const std::vector<double>& remaining = RemainingFrom();
  // The room clock is added as the float the clock gives: every unfinished
  // car carries the same one.
  const double clock = static_cast<double>(static_cast<float>(RoomTime()));
  for (const auto& entry : _players) {
    Transform* car = entry.Get();
    if (!car) continue;
    std::optional<StandingsCarState> state = StateOf(*car);
    if (!state) continue;
    const int p = state->position;
    _dist = 0.0;
    // The distance is the way to the car's next point plus the length from there on. A car 5 units
    // from point 1 with 20 remaining after it gets 25. A position past the last point adds
    // nothing.
    if (p >= 0 && p < n) {
      if (_calculatingPoints[static_cast<std::size_t>(p)])
        _dist += Vector3::Distance(car->Position(), pointAt_[static_cast<std::size_t>(p)]);
      _dist += remaining[static_cast<std::size_t>(p)];
    }
    // Adding the clock puts unfinished cars behind finished ones: at clock 100 the car above gets
    // 125, while a finished car keeps its bare distance. A falling car's value replaces both.
    if (!state->isGameFinished) _dist += clock;
    if (state->isCarFallingDown) _dist = kFallingValue;
    const std::string& name = car->GetGameObject()->Name();
    const std::string key = KeyOf(name);
    bool updated = false;
    // Entries are updated in place, so _curPositions keeps the order in which cars first appeared.
    // A car skipped above keeps its last value.
    for (auto& e : _curPositions)
      if (e.first == key) {
        e.second = _dist;
        updated = true;
      }
    if (!updated) _curPositions.emplace_back(key, _dist);
    _dist = 0.0;
  }
  // A handful of cars: sorted in place, stably, without a buffer.
  if (!SortedPositions) SortedPositions.emplace();
  Standings& sorted = *SortedPositions;
  sorted = _curPositions;
  // The smallest value comes first. The strict comparison leaves equal cars in their order from
  // _curPositions, so they do not swap places from one update to the next.
  for (std::size_t i = 1; i < sorted.size(); ++i)
    for (std::size_t j = i; j > 0 && sorted[j].second < sorted[j - 1].second; --j) std::swap(sorted[j], sorted[j - 1]);
}

// Reads SortedPositions without a check, so it may be called only once a table exists, as
// UpdateStandings ensures.
void PlayerPositionInRace::UpdateLabel() {
  platform::ui::Label* label = _textPos.Get();
  if (!label) return;
  std::string text;
  int place = 0;
  for (const auto& [key, value] : *SortedPositions) {
    ++place;
    std::string details;
    if (key.find("Bot") != std::string::npos) details = botDetails ? botDetails(key) : BotDetails(key);
    text += std::to_string(place) + " - " + key + " " + details + "\n";
  }
  label->SetText(text);
}

std::string PlayerPositionInRace::BotDetails(const std::string& key) const {
  for (const auto& entry : _players) {
    Transform* t = entry.Get();
    if (!t || t->GetGameObject()->Name().find(key) == std::string::npos) continue;
    auto* car = t->GetGameObject()->GetComponent<CarController>();
    auto driver = car ? std::dynamic_pointer_cast<BotDriver>(car->botDriver) : nullptr;
    if (!driver) return {};
    auto oneDecimal = [](float v) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(v));
      return std::string(buf);
    };
    return "behind = " + std::string(driver->isBotBehind ? "True" : "False") + ", dist = " +
           oneDecimal(driver->distToPlayer) + ", speed = " + oneDecimal(car->Speed()) + ", offset = " +
           std::to_string(driver->distanceOffset);
  }
  return {};
}

void PlayerPositionInRace::EnsureFullDistance() {
  // Zero means not measured yet. The length is taken once, straight from the first point to the
  // last, and kept from then on.
  if (_fullTrackDistance != 0.0f || _calculatingPoints.empty()) return;
  Transform* first = _calculatingPoints.front().Get();
  Transform* last = _calculatingPoints.back().Get();
  if (first && last) _fullTrackDistance = Vector3::Distance(first->Position(), last->Position());
}

void PlayerPositionInRace::UpdateProgress() {
  _distForProgress = 0.0f;
  EnsureFullDistance();
  Transform* local = nullptr;
  for (const auto& entry : _players) {
    Transform* car = entry.Get();
    if (!car) break;  // a gap in the list ends the scan
    if (car->GetGameObject()->CompareTag("LocalPlayer")) {
      local = car;
      break;
    }
  }
  Transform* last = _calculatingPoints.empty() ? nullptr : _calculatingPoints.back().Get();
  if (!local || !last || _fullTrackDistance == 0.0f) {
    playerProgress = 0.0f;
    return;
  }
  // With a full distance of 1000, a car 248 units from the last point gets 1 - 200 / 1000 = 0.8.
  // The result is not clamped: on the point itself it is 1.048.
  playerProgress = 1.0f - (Vector3::Distance(local->Position(), last->Position()) - kFinishMargin) / _fullTrackDistance;
}

float PlayerPositionInRace::GetCarProgress(const Transform* car) {
  EnsureFullDistance();
  Transform* last = _calculatingPoints.empty() ? nullptr : _calculatingPoints.back().Get();
  if (!car || !last || _fullTrackDistance == 0.0f) return 0.0f;
  // Asked by every paced bot every frame; the finish stands still.
  if (lastPoint_.Get() != last) {
    lastPoint_ = last;
    lastAt_ = last->Position();
  }
  return 1.0f - (Vector3::Distance(car->Position(), lastAt_) - kFinishMargin) / _fullTrackDistance;
}

platform::engine::Transform* PlayerPositionInRace::GetLeaderTransform() const {
  if (!SortedPositions || SortedPositions->empty()) return nullptr;
  const std::pair<std::string, double>* best = nullptr;
  for (const auto& e : *SortedPositions)
    if (!best || !(best->second < e.second)) best = &e;
  const std::string name = WithoutMasterSuffix(best->first);
  for (const auto& entry : _players)
    if (Transform* car = entry.Get())
      if (car->GetGameObject()->Name() == name) return car;
  return nullptr;
}

// The place is the entry's rank in the table, counted from 1, whatever its value. Zero means there
// is no table or the car is not in it.
int PlayerPositionInRace::PlaceOf(const std::string& objectName) const {
  if (!SortedPositions) return 0;
  const std::string master = objectName + std::string(kMasterKeySuffix);
  int place = 0;
  for (const auto& e : *SortedPositions) {
    ++place;
    if (e.first == objectName || e.first == master) return place;
  }
  return 0;
}

bool PlayerPositionInRace::ReceiveStandings(std::string_view json) {
  std::optional<Standings> table = ParseStandingsJson(json);
  // A refused text leaves the previous table in force.
  if (!table) return false;
  Standings known;
  for (auto& e : *table) {
    const std::string name = WithoutMasterSuffix(e.first);
    bool found = false;
    for (const auto& entry : _players)
      if (Transform* car = entry.Get())
        if (car->GetGameObject()->Name() == name) found = true;
    // Dropping an unknown name closes the gap, so the cars behind it move up a place. The entry is
    // moved only when it is kept, which leaves its key intact for the warning.
    if (found) known.push_back(std::move(e));
    else Log::Warning("[PlayerPositionInRace] Standings entry \"" + e.first + "\" names no car of the race; dropped");
  }
  SortedPositions = std::move(known);
  return true;
}

}  // namespace race
