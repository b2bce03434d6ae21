/*
 * Keeps the list of track skins, opens them by player level and names the one to show. Init builds
 * the list once from the experience rows and then marks what the level has reached; the name comes
 * from the last open entry. Rows and level come from the optional hooks if set, otherwise from the
 * server tables and the main controller.
 */
#include "race/track_visual_controller.h"

#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/main_controller.h"
#include "platform/engine/engine_local.h"
#include "server_api/trelk_api.h"
#include "server_api/trelk_tables.h"
#include "server_api/user_attributes.h"

namespace race {

namespace {
using platform::engine::WeakRef;

// One slot for each engine, not for the process. It is weak, so it does not keep the controller
// alive.
WeakRef<TrackVisualController>& Live() {
  static platform::engine::EngineLocal<WeakRef<TrackVisualController>> live;
  return *live;
}
}  // namespace

TrackVisualController* TrackVisualController::Current() { return Live().Get(); }

std::string TrackVisualController::CurrentVisualString() {
  TrackVisualController* c = Live().Get();
  return c ? c->GetCurrentVisualString() : std::string("Default");
}

// The latest caller takes the slot.
void TrackVisualController::InitSingleton() { Live() = WeakRef<TrackVisualController>(this); }

// Entry 0 is the default look and is skipped. With entries 1 and 2 open the result is visualPrefix
// followed by 2.
std::string TrackVisualController::GetCurrentVisualString() const {
  const TrackVisual* last = nullptr;
  for (std::size_t i = 1; i < visualList.size(); ++i)
    if (visualList[i].avaliable) last = &visualList[i];
  if (!last) return "Default";
  return visualPrefix + std::to_string(last->ind);
}

std::vector<TrackVisualController::ExperienceRow> TrackVisualController::Rows() const {
  if (experienceRows) return experienceRows();
  std::vector<ExperienceRow> out;
  const auto& tables = server_api::TrelkApi::Tables();
  if (!tables) return out;
  for (const auto& [id, row] : tables->Experience.Items())
    if (row) out.push_back({id, row->rewardType});
  return out;
}

// Without a value the level is not known yet, and Init does nothing.
std::optional<int> TrackVisualController::Level() const {
  if (playerLevel) return playerLevel();
  core::MainController* main = core::MainController::Instance();
  if (!main) return std::nullopt;
  return main->AllAttrs()->level();
}

void TrackVisualController::Start() {
  // If the level is still unknown, the list stays unbuilt until a later Init.
  if (Level()) Init();
  subscriptions_ += core::EventController::Listen<&TrackVisualController::OnUpdateUserInfo>(
      core::EventMessage::OnUpdateUserInfo, this);
}

void TrackVisualController::OnDisable() { subscriptions_.Clear(); }

void TrackVisualController::Init() {
  if (!Level()) return;
  if (!hasConstructed) {
    ConstructTrackVisuals();
    hasConstructed = true;
  }
  RecalculateTrackVisualsAvalibility();
}

// Rows may come in any order, since the outer loop imposes level order. With ids 0 to 4 and
// "trackSkin" at 2 and 4, skin 1 opens at level 2 and skin 2 at level 4.
void TrackVisualController::ConstructTrackVisuals() {
  visualList.clear();
  visualList.push_back({0, true, 0});
  const std::vector<ExperienceRow> rows = Rows();
  const int count = static_cast<int>(rows.size());
  int next = 1;
  for (int level = 1; level < count; ++level) {
    for (const ExperienceRow& row : rows) {
      if (row.id != level) continue;
      if (row.rewardType == "trackSkin") visualList.push_back({next++, false, level});
      // Only the first row with a given id counts.
      break;
    }
  }
}

// Only ever opens entries: a level that drops does not close them again.
void TrackVisualController::RecalculateTrackVisualsAvalibility() {
  const std::optional<int> level = Level();
  if (!level) return;
  for (std::size_t i = 1; i < visualList.size(); ++i)
    if (visualList[i].openingLevel <= *level) visualList[i].avaliable = true;
}

// The callback runs even if no new entry opened.
void TrackVisualController::UnlockVisual() {
  RecalculateTrackVisualsAvalibility();
  if (visualUnlocked) visualUnlocked();
}

}  // namespace race
