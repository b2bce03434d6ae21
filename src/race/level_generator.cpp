/*
 * Turns a track description into a block map and then stands the mapped blocks end to end in the
 * scene. Start picks a variant and hands it to InitGenerator. There the master fills BlocksMap,
 * checks it and calls LevelInit, while another client waits for a map through ReceiveBlocksMap or
 * the LevelInit event. LevelInit walks the map and has GenerateNextBlock join each block to the
 * one before, collecting lane roots and traffic spawns on the way. A description that cannot be
 * built is replaced once by the built-in tutorial; if that fails too, GiveUp reports a race
 * without a finish.
 */
#include "race/level_generator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "core/debug_mode.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/player_prefs_helper.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "race/coins_generator.h"
#include "race/content/tutorial_track.h"
#include "race/obstacle_generator.h"
#include "race/pool_manager.h"
#include "race/track_block_disabler.h"
#include "race/track_visual_controller.h"
#include "server_api/trelk_api.h"
#include "server_api/trelk_tables.h"

namespace race {

using platform::engine::GameObject;
using platform::engine::Log;
using platform::engine::Object;
using platform::engine::Quaternion;
using platform::engine::Resources;
using platform::engine::Transform;

// The seed is the clock's tick count cut to the generator's seed type, so two clients shuffle
// differently. They still get the same track because the master's choices travel in the block map
// by name.
std::mt19937 NewShuffleGenerator() {
  return std::mt19937(static_cast<std::mt19937::result_type>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count()));
}

namespace {

// Looks for the lane number as text inside Rows(), so a block whose text is "34" serves both 3 and
// 4 lanes. This is only a first filter; the connectors are compared exactly later.
bool HasLanes(const BlockController* b, int lanes) { return b->Rows().find(std::to_string(lanes)) != std::string::npos; }
bool IsSixLane(const BlockController* b) { return b->Rows().find('6') != std::string::npos; }

// An empty list accepts no lane count at all.
bool InWidth(const std::vector<int>& width, int lanes) {
  for (int w : width)
    if (w == lanes) return true;
  return false;
}

// This is the y component of the rotation quaternion, not an angle in degrees. It serves as a key
// that connectors are matched on with exact equality, so do not mix it with EulerAngles().y.
float RotationY(const BlockConnectorController* c) { return c->GetTransform()->Rotation().y; }

// Yaw in [0, 360) for building a rotation from a sum of angles.
float WrapDegrees(float a) {
  // fmod keeps the sign of its input: 450 becomes 90, while -90 stays -90 and needs the added turn
  // to become 270.
  a = std::fmod(a, 360.0f);
  return a < 0.0f ? a + 360.0f : a;
}

// Offsets beyond what any client accepts go to the nearest accepted one
// (an unreadable one to none).
bool BoundOffset(float& v) {
  // The finite test comes first because NaN would pass through clamp unchanged. Infinity also ends
  // up as 0 here, not at the nearer limit.
  const float bounded = std::isfinite(v) ? std::clamp(v, -BlockMapValidator::kMaxOffset, BlockMapValidator::kMaxOffset)
                                         : 0.0f;
  // NaN equals nothing, so an offset that was NaN is reported as changed.
  const bool changed = !(bounded == v);
  v = bounded;
  return changed;
}

// Bounds rows or columns one at a time, with negatives going to 0. Two values that pass here can
// still multiply to too many coins, which BoundedNode settles afterwards.
bool BoundCount(int& v) {
  const int bounded = std::clamp(v, 0, BlockMapValidator::kMaxCoinsPerBlock);
  const bool changed = bounded != v;
  v = bounded;
  return changed;
}

// What one entry may ask of its block, bounded so that every client accepts
// the map: coins (within the block's and the track's share), offsets and the
// traffic multiplier. `coinsLeft` is the track's share still free.
LevelGenerationNode BoundedNode(const LevelGenerationNode& given, int entry, int& coinsLeft) {
  // Works on a copy, so the caller's description keeps its own values; `entry` is used just for
  // the warning.
  LevelGenerationNode node = given;
  bool changed = false;
  for (TrackObjectData* d : {&node.expData, &node.accelData}) {
    changed |= BoundOffset(d->x);
    changed |= BoundOffset(d->y);
    changed |= BoundCount(d->rows);
    changed |= BoundCount(d->cols);
  }
  // Zero columns means no coins and would divide by zero below, so such a node skips the share
  // calculation. Both numbers are already clamped to be non-negative.
  TrackObjectData& coins = node.expData;
  if (coins.cols > 0) {
    // In 64 bits: a row count times a column count must not wrap.
    const std::int64_t asked = static_cast<std::int64_t>(coins.rows) * coins.cols;
    // Coins that are switched off do not draw on the track's share, so they are held to the
    // block's limit alone.
    const int room = coins.state ? std::min(BlockMapValidator::kMaxCoinsPerBlock, coinsLeft)
                                 : BlockMapValidator::kMaxCoinsPerBlock;
    if (asked > room) {
      // Columns are kept and rows give way, rounded down: with room for 50 and 4 columns, 12 rows
      // remain, which is 48 coins. With no room left the rows become 0.
      coins.rows = room / coins.cols;
      changed = true;
    }
    // The product is at most `room`, which is at most coinsLeft, so the share cannot drop below
    // zero here.
    if (coins.state) coinsLeft -= coins.rows * coins.cols;
  }
  float& speed = node.trafficData.speed;
  // A finite value that is too large goes to the maximum; negative, NaN and infinite values go to
  // 0.
  if (!std::isfinite(speed) || speed < 0.0f || speed > BlockMapValidator::kMaxTrafficMultiplier) {
    speed = std::isfinite(speed) && speed > 0.0f ? BlockMapValidator::kMaxTrafficMultiplier : 0.0f;
    changed = true;
  }
  if (changed)
    Log::Warning("[LevelGenerator] Entry " + std::to_string(entry) +
                 " asks for more than every client accepts; bounded to coins " + std::to_string(coins.rows) + " x " +
                 std::to_string(coins.cols) + ", traffic speed " + std::to_string(speed));
  return node;
}

}  // namespace

// One matching mod is enough, and it is compared as a case-sensitive part of the name. An empty
// list matches no block, which sends SetupBlocksMapByData to its wider search.
bool LevelGenerator::CheckMods(const std::string& name, const std::vector<std::string>& mods) {
  for (const std::string& m : mods)
    if (name.find(m) != std::string::npos) return true;
  return false;
}

// A block fits when one connector has the wanted lanes and rotation and the opposite one has a
// lane count listed in `width`. For lanes 3 and width {4}, a block with a 3-lane and a 4-lane
// connector fits if its 3-lane side has the rotation. Later matches overwrite earlier ones, so the
// caller's shuffle decides between equals; no match gives null.
BlockController* LevelGenerator::ChooseBlock(const std::vector<BlockController*>& candidates, int lanes,
                                             float exitRotationY, const std::vector<int>& width) {
  BlockController* choice = nullptr;
  for (BlockController* c : candidates) {
    const auto connectors = c->BlockConnectors();
    if (connectors.size() < 2 || !connectors[0] || !connectors[1]) continue;
    // Blocks can be entered from either side: the first pass takes connector 0 as the entry and 1
    // as the exit, the second swaps them.
    for (int k = 0; k < 2; ++k) {
      const BlockConnectorController* conn = connectors[static_cast<std::size_t>(k)];
      const BlockConnectorController* other = connectors[static_cast<std::size_t>(1 - k)];
      if (conn->Rows() == lanes && RotationY(conn) == exitRotationY && InWidth(width, other->Rows())) choice = c;
    }
  }
  return choice;
}

// Asks for one fitting connector and no width, since nothing has to follow a finish.
// SetupBlocksMap also uses it for ordinary entries, as it has no widths to ask for.
BlockController* LevelGenerator::ChooseFinish(const std::vector<BlockController*>& candidates, int lanes,
                                              float exitRotationY) {
  BlockController* choice = nullptr;
  for (BlockController* c : candidates)
    for (const BlockConnectorController* conn : c->BlockConnectors())
      if (conn && conn->Rows() == lanes && RotationY(conn) == exitRotationY) choice = c;
  return choice;
}

// Gives the pool's own instances as candidates; nothing is taken out of the pool, so the same
// block can be chosen for several entries. Without a pool the list is empty.
std::vector<BlockController*> LevelGenerator::PooledBlocks() const {
  std::vector<BlockController*> out;
  if (PoolManager* pool = PoolManager::Instance())
    for (const auto& go : pool->AllBlocks)
      if (go)
        if (auto* b = go->GetComponent<BlockController>()) out.push_back(b);
  return out;
}

std::vector<BlockController*> LevelGenerator::FinishBlocks() const {
  std::vector<BlockController*> out;
  for (const auto& go : _finishBlocks)
    if (go)
      if (auto* b = go->GetComponent<BlockController>()) out.push_back(b);
  return out;
}

// Map entries carry the names of block objects, so each template is listed with "(Clone)" added to
// match the pooled instances. Finish blocks are scene objects and are listed under their names as
// they are.
TrackCatalog LevelGenerator::Catalog() const {
  TrackCatalog catalog;
  catalog.startingBlock = _startingBlock.Get();
  for (platform::engine::Prefab* p :
       Resources::LoadAll<platform::engine::Prefab>(PoolManager::FolderOf(PoolManager::ListType::AllBlocksType)))
    if (const auto* b = p->GetComponent<BlockController>()) catalog.blocks.push_back({p->Name() + "(Clone)", b});
  for (BlockController* f : FinishBlocks()) catalog.finishBlocks.push_back({f->GetGameObject()->Name(), f});
  return catalog;
}

std::optional<LevelGenerationRoot> LevelGenerator::GetTrackData(int trackId) const {
  // A source that is set replaces the tables entirely; its nullopt does not lead on to them.
  if (descriptionSource) return descriptionSource(trackId);
  const auto& tables = server_api::TrelkApi::Tables();
  if (!tables) return std::nullopt;
  auto row = tables->TracksDesc.Get(trackId);
  if (!row || row->description.is_null()) return std::nullopt;
  // The column holds parsed JSON, so it is written back to text to go through the same parser as
  // the local file.
  return ParseLevelGenerationRoot(row->description.dump());
}

std::optional<std::string> LevelGenerator::LoadFromFile() {
  return platform::engine::PackageFiles::ReadAllText("track.json");
}

// Paired with OnDisable, so the event reaches this object only while it is enabled.
void LevelGenerator::OnEnable() {
  subscriptions_ += core::EventController::Listen<&LevelGenerator::OnLevelInit>(core::EventMessage::LevelInit, this);
}

void LevelGenerator::OnDisable() { subscriptions_.Clear(); }

void LevelGenerator::OnLevelInit() {
  // The map has to be whole and this client's generator ready; a race lays
  // its track out once.
  if (laidOut_ || !initialised_ || BlocksMap.size() < 2) return;
  if (!IsMaster()) {
    // Assigned from outside: checked like any received map.
    const std::string reason = BlockMapValidator::Check(BlocksMap, Catalog());
    if (!reason.empty()) {
      Log::Error("[LevelGenerator] The received block map is refused: " + reason);
      // Back to the lone placeholder for the start: with fewer than two entries, further events do
      // nothing until another map is assigned.
      BlocksMap = {{0, std::nullopt}};
      return;
    }
  }
  LevelInit();
}

// Runs on every client, master or not, because a client must pass through InitGenerator before it
// can lay out a received map. The tutorial takes its own path and finishes in DownloadJson a frame
// later.
void LevelGenerator::Start() {
  const std::string skin = TrackVisualController::CurrentVisualString();
  const platform::engine::Prefab* decoration = Resources::LoadPrefab("Prefabs/TrackCustomisation/" + skin);
  // A skin without a prefab of its own gets the default one; if that is missing too, the track
  // simply has no decoration.
  if (!decoration) decoration = Resources::LoadPrefab("Prefabs/TrackCustomisation/Default");
  if (decoration) Object::Instantiate(decoration, GetTransform(), false);

  const int trackId = core::PlayerPrefsHelper::GetInt("trackId", 1);
  inTutor = core::PlayerPrefsHelper::GetInt("tutor", 0) == 1;
  if (inTutor) {
    Log::Error("Номер трека = туториальный из локального файла TutorialTrack.json");
    StartCoroutine(DownloadJson("TutorialTrack.json"));
    if (_tutorObject) Object::Instantiate(_tutorObject);
    return;
  }
  std::optional<LevelGenerationRoot> root;
  if (core::DebugMode::TestTrack) {
    Log::Warning("Номер трека = из локального файла track.json");
    if (auto text = LoadFromFile()) root = ParseLevelGenerationRoot(*text);
  } else {
    Log::Warning("Номер трека = " + std::to_string(trackId));
    root = GetTrackData(trackId);
  }
  if (!root) return FallBackToTutorial("no usable description of track " + std::to_string(trackId));
  if (root->tracks.empty()) return FallBackToTutorial("track " + std::to_string(trackId) + " has no variants");
  const int count = static_cast<int>(root->tracks.size());
  // The upper bound is exclusive, so 3 variants give 0, 1 or 2. Clients draw separately, yet only
  // the master's draw shapes the track.
  const int v = platform::engine::Random::Range(0, count);
  Log::Warning("Вариант трека = " + std::to_string(v) + " (" + std::to_string(v) + "/" + std::to_string(count) + ")");
  UseVariant(std::move(root->tracks[static_cast<std::size_t>(v)]));
}

// The path is taken by value because the coroutine resumes after the caller has returned, when a
// reference could already dangle.
platform::engine::Routine LevelGenerator::DownloadJson(std::string path) {
  // The shipped file is read on the next frame, as a local request would be.
  co_await platform::engine::NextFrame{};
  std::optional<std::string> text = platform::engine::PackageFiles::ReadAllText(path);
  std::optional<LevelGenerationData> data = text ? ParseLevelGenerationData(*text) : std::nullopt;
  if (!data) {
    FallBackToTutorial("the tutorial file " + path + " cannot be read");
    co_return;
  }
  UseVariant(std::move(*data));
}

// Every source of a description ends here, the fallback included, so InitGenerator can run a
// second time with new data.
void LevelGenerator::UseVariant(LevelGenerationData data) {
  trackData = std::move(data);
  InitGenerator();
}

void LevelGenerator::FallBackToTutorial(const std::string& why) {
  Log::Error("[LevelGenerator] " + why + "; the built-in tutorial track is used");
  // Set before the data is used: InitGenerator reads it to give up on a second failure, where it
  // would otherwise call back here without end.
  usedFallback_ = true;
  auto data = ParseLevelGenerationData(content::kTutorialTrackJson);
  UseVariant(data ? std::move(*data) : LevelGenerationData{});
}

// Has to cope with being run again for the fallback, so it resets the map and the current block
// first. On a client that is not the master and has no map yet, it ends after marking itself
// ready.
void LevelGenerator::InitGenerator() {
  trackData.Fix();
  BlocksMap.clear();
  // Entry 0 stands for the starting block, which is already in the scene and needs no model.
  // Laid-out entries count from 1.
  BlocksMap[0] = std::nullopt;
  _currentBlock = _startingBlock;
  BlockController* start = _startingBlock.Get();
  if (!start) {
    Log::Error("[LevelGenerator] No starting block; no track is built");
    return GiveUp();
  }
  // The start is prepared before the map is built, since the first entry is fitted to its
  // NextConnector.
  start->InitBlock(race::Turn::Left);
  initialised_ = true;
  if (IsMaster()) {
    std::string refused;
    const bool built = SetupBlocksMapByData(trackData);
    // Our own map goes to the other clients, who check it; it must pass.
    if (built) refused = BlockMapValidator::Check(BlocksMap, Catalog());
    if (!built || !refused.empty()) {
      if (usedFallback_) {
        Log::Error("[LevelGenerator] The built-in tutorial track cannot be built either; no track is built");
        // A failed build may leave some entries behind; dropping them keeps a partial map from
        // being laid out.
        BlocksMap = {{0, std::nullopt}};
        return GiveUp();
      }
      // This starts a new InitGenerator run with the tutorial data, and the return keeps the
      // present run from laying out the failed map.
      return FallBackToTutorial(built ? "the block map would be refused: " + refused : "no block fits the description");
    }
    LevelInit();
  } else if (received_) {
    // The map came before this client was ready and was checked on arrival, so it is used without
    // a second check.
    BlocksMap = std::move(*received_);
    received_.reset();
    LevelInit();
  }
}

// True means the map was accepted, which may be only storing it for later. It does not promise
// that the layout reached a finish; HasFinish tells that.
bool LevelGenerator::ReceiveBlocksMap(race::BlocksMap map) {
  const std::string reason = BlockMapValidator::Check(map, Catalog());
  if (!reason.empty()) {
    Log::Error("[LevelGenerator] The received block map is refused: " + reason);
    return false;
  }
  if (laidOut_) {
    Log::Warning("[LevelGenerator] A block map arrived after the track was laid out; ignored");
    return false;
  }
  if (!initialised_) {
    // Kept until this client's own set-up, which would otherwise reset it.
    received_ = std::move(map);
    return true;
  }
  BlocksMap = std::move(map);
  LevelInit();
  return true;
}

// Walks the entries in order, fitting each block to the exit of the one before and recording names
// and connector indices. Nothing is placed yet: pooled instances are only set up so that their
// exits can be read. It expects BlocksMap to hold just entry 0, as InitGenerator leaves it.
bool LevelGenerator::SetupBlocksMapByData(const LevelGenerationData& given) {
  BlockController* start = _startingBlock.Get();
  if (!start) return false;
  const LevelGenerationData* source = &given;
  LevelGenerationData shortened;
  if (static_cast<int>(given.trackNodes.size()) > BlockMapValidator::kMaxBlocks) {
    // The last node stays: it leads to the finish.
    Log::Warning("[LevelGenerator] The description has " + std::to_string(given.trackNodes.size()) +
                 " nodes; the track keeps the first " + std::to_string(BlockMapValidator::kMaxBlocks - 1) +
                 " and the last");
    // With a limit of 5 and 8 nodes, nodes 1 to 4 and node 8 remain. The caller's data is left
    // alone.
    shortened.trackNodes.assign(given.trackNodes.begin(), given.trackNodes.begin() + (BlockMapValidator::kMaxBlocks - 1));
    shortened.trackNodes.push_back(given.trackNodes.back());
    source = &shortened;
  }
  const LevelGenerationData& data = *source;
  const int n = static_cast<int>(data.trackNodes.size());
  // Shared by all nodes and used up in track order, so it is the later blocks that lose coins when
  // the description asks for too many.
  int coinsLeft = BlockMapValidator::kMaxCoinsPerMap;
  BlockController* chosen = nullptr;
  // Three nodes give entries 1 to 3 from nodes 0 to 2, and entry 4 is the finish. With no nodes
  // the finish follows the start directly.
  for (int i = 1; i <= n + 1; ++i) {
    BlockController* current = chosen ? chosen : start;
    BlockConnectorController* exit = current->NextConnector.Get();
    if (!exit) {
      Log::Error("[LevelGenerator] Block " + current->GetGameObject()->Name() + " has no exit connector");
      return false;
    }
    const int lanes = exit->Rows();
    const float exitY = RotationY(exit);
    const bool finish = i == n + 1;
    std::optional<LevelGenerationNode> bounded;
    if (!finish) bounded = BoundedNode(data.trackNodes[static_cast<std::size_t>(i - 1)], i, coinsLeft);
    // Null for the finish, so every use of `node` has to stay in a branch for ordinary entries.
    const LevelGenerationNode* node = bounded ? &*bounded : nullptr;

    std::vector<BlockController*> candidates;
    if (finish) {
      for (BlockController* b : FinishBlocks())
        if (HasLanes(b, lanes)) candidates.push_back(b);
    } else {
      // The block before the finish may not have a six-lane side, and the wider search below keeps
      // that rule.
      const bool last = i == n;
      for (BlockController* b : PooledBlocks())
        if (HasLanes(b, lanes) && (!last || !IsSixLane(b)) && CheckMods(b->GetGameObject()->Name(), node->mods))
          candidates.push_back(b);
      // Only the mods are dropped here. Lanes still have to match, and ChooseBlock still applies
      // rotation and width, so this search can also end without a block.
      if (candidates.empty()) {
        Log::Error("Track data error at " + std::to_string(i) + " block, replaced by random correct block");
        for (BlockController* b : PooledBlocks())
          if (HasLanes(b, lanes) && (!last || !IsSixLane(b))) {
            candidates.push_back(b);
            Log::Error("Correct block -  " + b->GetGameObject()->Name());
          }
      }
    }
    // ShuffleList moves the elements out and leaves `candidates` empty; only `shuffled` may be
    // used from here on.
    std::vector<BlockController*> shuffled = ShuffleList(candidates);

    if (finish) {
      BlockController* f = ChooseFinish(shuffled, lanes, exitY);
      if (!f) {
        Log::Error("[LevelGenerator] No finish block fits the exit of block " + std::to_string(i - 1));
        return false;
      }
      chosen = f;
    } else {
      BlockController* c = ChooseBlock(shuffled, lanes, exitY, node->width);
      if (!c) {
        const auto& m = node->mods;
        std::string text;
        if (m.size() == 1) text = "No suitable block from that mod (" + m[0] + ") at block ";
        else if (m.size() == 2) text = "No suitable block from that mods (" + m[0] + " " + m[1] + ") at block ";
        else if (m.size() == 3)
          text = "No suitable block from that mods (" + m[0] + " " + m[1] + " " + m[2] + ") at block ";
        if (!text.empty()) Log::Error(text + std::to_string(i) + ". Replaced by PREVIOUS block");
        // `chosen` still holds the previous entry's block, so leaving it untouched repeats that
        // block. Entry 1 has nothing to repeat and ends the build.
        if (!chosen) {
          Log::Error("[LevelGenerator] No block fits entry 1 and there is no previous block to repeat");
          return false;
        }
      } else {
        chosen = c;
      }
    }

    // The first connector with the exit's rotation becomes the entry. A repeated block was not
    // matched against this exit, so it may have none, and the build then stops.
    BlockConnectorController* entry = nullptr;
    for (BlockConnectorController* conn : chosen->BlockConnectors())
      if (conn && RotationY(conn) == exitY) {
        entry = conn;
        break;
      }
    if (!entry) {
      Log::Error("[LevelGenerator] Block " + chosen->GetGameObject()->Name() + " has no connector for entry " +
                 std::to_string(i));
      return false;
    }
    // The side of entry is set before InitBlock, and the next pass reads this block's
    // NextConnector to learn which lanes and rotation must follow.
    chosen->SetStartingPoint(entry->Index());
    chosen->InitBlock(race::Turn::Left);
    BMBlockModel model;
    model.name = chosen->GetGameObject()->Name();
    // The two indices belong to different blocks: the first is the exit on the previous block, the
    // second the entry on this one. GenerateNextBlock looks them up the same way.
    model.currentConnectionPoint = exit->Index();
    model.nextConnectionPoint = entry->Index();
    if (!finish) {
      model.bostSettings = node->accelData;
      model.coinPositionSettings = node->expData;
      model.barriersNewState = node->barriersState;
      model.blockerNewState = node->blockerState;
      model.conesNewState = node->conesState;
      model.trafficCarState = node->trafficData.state;
      model.trafficCarSpeedMultiplayer = node->trafficData.speed;
      model.trafficCarSide = node->trafficData.rightSide ? TrafficSideType::RIGHT : TrafficSideType::LEFT;
      // Coins need both the generator on the block and the node's switch. BoundedNode has already
      // limited the product, so 12 rows of 4 columns ask for 48 coins.
      if (auto* coins = chosen->GetComponent<CoinsGenerator>(); coins && node->expData.state) {
        model.coinsSettings = coins->SetupCoins(node->expData.rows * node->expData.cols);
        model.coinCols = node->expData.cols;
      }
    }
    BlocksMap[i] = std::move(model);
  }
  Log::Info("TRACK BLOCKS:");
  return true;
}

// Clears the map itself, then fills entries 1 to 9 from the pool and entry 10 from the finish
// blocks. Every entry is matched on lanes and rotation alone.
bool LevelGenerator::SetupBlocksMap() {
  BlockController* start = _startingBlock.Get();
  if (!start) return false;
  BlocksMap = {{0, std::nullopt}};
  BlockController* chosen = nullptr;
  for (int i = 1; i <= 10; ++i) {
    BlockController* current = chosen ? chosen : start;
    BlockConnectorController* exit = current->NextConnector.Get();
    if (!exit) return false;
    const int lanes = exit->Rows();
    const float exitY = RotationY(exit);
    std::vector<BlockController*> candidates;
    if (i == 10) {
      for (BlockController* b : FinishBlocks())
        if (HasLanes(b, lanes)) candidates.push_back(b);
    } else {
      // Six-lane blocks are allowed up to entry 7 and left out for 8 and 9, ahead of the finish.
      for (BlockController* b : PooledBlocks())
        if (HasLanes(b, lanes) && (i <= 7 || !IsSixLane(b))) candidates.push_back(b);
    }
    std::vector<BlockController*> shuffled = ShuffleList(candidates);
    if (BlockController* c = ChooseFinish(shuffled, lanes, exitY)) chosen = c;
    if (!chosen) return false;
    BlockConnectorController* entry = nullptr;
    for (BlockConnectorController* conn : chosen->BlockConnectors())
      if (conn && RotationY(conn) == exitY) {
        entry = conn;
        break;
      }
    if (!entry) return false;
    chosen->SetStartingPoint(entry->Index());
    chosen->InitBlock(race::Turn::Left);
    BMBlockModel model;
    model.name = chosen->GetGameObject()->Name();
    model.currentConnectionPoint = exit->Index();
    model.nextConnectionPoint = entry->Index();
    if (i < 10)
      if (auto* coins = chosen->GetComponent<CoinsGenerator>()) {
        model.coinsSettings = coins->SetupCoins(15);
        model.coinCols = 4;  // the fixed map names no columns; four as in a description's default
      }
    BlocksMap[i] = std::move(model);
  }
  return true;
}

LevelGenerationData LevelGenerator::CreateTestTrackData() {
  LevelGenerationData data;
  const int widths[] = {3, 3, 4, 6, 4, 4};
  const char* mods[] = {"Fork", "Staraight", "WithBridge"};
  for (int i = 0; i < 6; ++i) {
    LevelGenerationNode node;
    node.width = {widths[i]};
    if (i < 3) node.mods = {mods[i]};
    data.trackNodes.push_back(std::move(node));
  }
  // Fix runs before the dump, so the logged JSON shows the data as it is returned.
  data.Fix();
  Log::Error(ToJson(data).dump());
  return data;
}

std::optional<std::string> LevelGenerator::LoadTutorTrack() {
  return platform::engine::PackageFiles::ReadAllText("TutorialTrack.json");
}

// Lays out the whole map once. Several paths lead here, and the flag is set before the work
// begins, so a later call does nothing even if this one stopped halfway.
void LevelGenerator::LevelInit() {
  if (laidOut_) return;
  BlockController* start = _startingBlock.Get();
  if (!start) return;
  laidOut_ = true;
  // The lane lists open with the starting block's roots, with root 2 on the left; AddSplineData
  // appends the later blocks in track order.
  std::vector<Transform*> left{start->SplineRoot2()};
  std::vector<Transform*> right{start->SplineRoot1()};
  // The placeholder for the start is not laid out: a map of 11 entries takes 10 steps.
  const int steps = static_cast<int>(BlocksMap.size()) - 1;
  for (int k = 0; k < steps; ++k) {
    Transform* root = GenerateNextBlock();
    // A null ends the loop but keeps the blocks already placed. The lanes are still created from
    // them, and the missing finish is caught at the end.
    if (!root) {
      Log::Error("[LevelGenerator] The track stops at entry " + std::to_string(_currentStep));
      break;
    }
    Transform* p = nullptr;
    for (Transform* child : root->Children())
      if (child->GetGameObject()->Name() == "CalculatingPoint") {
        p = child;
        break;
      }
    // The same point goes to this object's list, the race scene's hook and the block disabler. A
    // block without one is skipped here and adds no lanes either.
    if (p) {
      CalculatingPoints.emplace_back(p);
      if (addCalculatingPoint) addCalculatingPoint(p);
      if (TrackBlockDisabler* d = _trackBlockDisabler.Get()) d->CalculatingPoints.emplace_back(p);
    }
    // GenerateNextBlock has already advanced _currentStep, so this is the entry of the block just
    // placed.
    const auto& entry = BlocksMap[_currentStep];
    if (entry) AddSplineData(root, p, left, right, *entry);
  }
  for (Transform* t : left) LeftLaneRoots.emplace_back(t);
  for (Transform* t : right) RightLaneRoots.emplace_back(t);
  if (createSpline) {
    createSpline(left, TrafficSideType::LEFT);
    createSpline(right, TrafficSideType::RIGHT);
  }
  if (!HasFinish()) GiveUp();
}

// Compares the object itself, not its name, so the last block must be one of the wired finish
// blocks. An empty layout or a destroyed last block counts as no finish.
bool LevelGenerator::HasFinish() const {
  if (LaidOutBlocks.empty() || !LaidOutBlocks.back()) return false;
  const GameObject* last = LaidOutBlocks.back()->GetGameObject();
  for (const auto& f : _finishBlocks)
    if (f.Get() == last) return true;
  return false;
}

// Can be reached from InitGenerator and from LevelInit; the flag makes sure the race flow is told
// once.
void LevelGenerator::GiveUp() {
  if (gaveUp_) return;
  gaveUp_ = true;
  Log::Error("[LevelGenerator] The track has no finish: nobody can finish this race, so it ends");
  if (onNoFinish) onNoFinish();
}

// Places the block of the next map entry and returns its transform, or null if it cannot be
// joined. The step and the turn advance even on failure, so a failed entry is not tried again.
Transform* LevelGenerator::GenerateNextBlock() {
  _currentStep += 1;
  // Empty on the first call, which leaves the starting block as the current one.
  if (_nextBlock) _currentBlock = _nextBlock;
  // Turns alternate along the track: the start was set up with Left, so entry 1 gets the opposite
  // and entry 2 gets Left again.
  _turn = Opposite(_turn);
  BlockController* current = _currentBlock.Get();
  auto it = BlocksMap.find(_currentStep);
  if (!current || it == BlocksMap.end() || !it->second) return nullptr;
  const BMBlockModel& entry = *it->second;
  BlockConnectorController* exit = current->ConnectorWithIndex(entry.currentConnectionPoint);

  BlockController* block = nullptr;
  // The highest key is the finish: with 11 entries, steps 1 to 9 come from the pool and step 10
  // from the scene's finish blocks.
  if (_currentStep < static_cast<int>(BlocksMap.size()) - 1) {
    PoolManager* pool = PoolManager::Instance();
    GameObject* go = pool ? pool->Get(PoolManager::ListType::AllBlocksType, entry.name) : nullptr;
    block = go ? go->GetComponent<BlockController>() : nullptr;
    if (block) {
      if (auto* obstacles = go->GetComponent<ObstacleGenerator>()) obstacles->GenerateObstacles(entry.obstacleSettings);
      if (auto* coins = go->GetComponent<CoinsGenerator>())
        coins->GenerateCoins(entry.coinsSettings, entry.coinPositionSettings, entry.coinCols);
      // The switches are stored on the block before InitBlock is called further down; keep that
      // order when adding settings.
      block->BoostData = entry.bostSettings;
      block->BarriersState = entry.barriersNewState;
      block->BlockerState = entry.blockerNewState;
      block->ConesState = entry.conesNewState;
    }
  } else {
    for (const auto& f : _finishBlocks)
      if (f && f->Name() == entry.name) {
        block = f->GetComponent<BlockController>();
        break;
      }
  }
  // The exit was looked up on the block already standing, this entry on the new one. An index that
  // either block lacks ends the layout.
  BlockConnectorController* entryConnector = block ? block->ConnectorWithIndex(entry.nextConnectionPoint) : nullptr;
  Transform* pivot = _connector.Get();
  if (!block || !exit || !entryConnector || !pivot) {
    Log::Error("[LevelGenerator] Entry " + std::to_string(_currentStep) + " (" + entry.name + ") cannot be joined");
    return nullptr;
  }
  block->SetStartingPoint(entryConnector->Index());
  block->InitBlock(_turn);

  Transform* bt = block->GetTransform();
  bt->SetRotation(Quaternion::identity());
  // The pivot is put on the entry connector and the block hung from it with its world pose kept.
  // Moving the pivot onto the exit then carries the block along, so the two connectors meet.
  // Parenting before the pivot is on the connector would join the blocks at the wrong point.
  pivot->SetPosition(entryConnector->GetTransform()->Position());
  pivot->SetRotation(entryConnector->GetTransform()->Rotation());
  bt->SetParent(pivot, true);
  pivot->SetPosition(exit->GetTransform()->Position());
  // Half a turn is added so that the connectors face each other: an exit at 270 gives 450, wrapped
  // to 90. Only yaw is taken over, so the pivot stays level.
  pivot->SetRotation(Quaternion::Euler(0.0f, WrapDegrees(exit->GetTransform()->EulerAngles().y + 180.0f), 0.0f));
  // Released with its world pose kept, because the same pivot moves on for the next block.
  bt->SetParent(nullptr, true);

  block->GetGameObject()->SetActive(true);
  if (Transform* look = block->LookTarget.Get())
    if (enqueueLookTarget) enqueueLookTarget(look);
  Log::Info(block->GetGameObject()->Name() + ". угол = " +
            std::to_string(static_cast<int>(std::lround(bt->EulerAngles().y))));
  // Becomes _currentBlock on the next call, so the following entry is joined to this block's exit.
  _nextBlock = block;
  LaidOutBlocks.emplace_back(block);
  return bt;
}

// Adds the block's two lane roots and, if wanted, a traffic spawn. A block without spline roots or
// a calculating point adds nothing, and the lanes run on with the next block.
void LevelGenerator::AddSplineData(Transform* blockRoot, Transform* calculatingPoint, std::vector<Transform*>& left,
                                   std::vector<Transform*>& right, const BMBlockModel& model) {
  BlockController* block = blockRoot ? blockRoot->GetGameObject()->GetComponent<BlockController>() : nullptr;
  if (!block || !block->SplineRoot1() || !calculatingPoint) return;
  // The side is drawn at random, 0 or 1, when the entry has no traffic car. That draw matters only
  // when TrafficTest spawns cars regardless.
  const TrafficSideType s = model.trafficCarState
                                ? model.trafficCarSide
                                : static_cast<TrafficSideType>(platform::engine::Random::Range(0, 2));
  const float y = calculatingPoint->EulerAngles().y;
  Transform* r1 = block->SplineRoot1();
  Transform* r2 = block->SplineRoot2();
  // Root 1 and root 2 are fixed to the block, so which is left depends on how it came to lie. At
  // yaw 0 or 90 root 1 is left; at 180 root 2 is.
  Transform* leftRoot = y > 170.0f ? r2 : r1;
  Transform* rightRoot = y > 170.0f ? r1 : r2;
  left.push_back(leftRoot);
  right.push_back(rightRoot);
  Transform* sideRoot = s == TrafficSideType::LEFT ? leftRoot : rightRoot;
  Transform* spawn = nullptr;
  // The same yaw test picks the end of the lane: the first child on a swapped block, the last
  // otherwise. A root without children gives no spawn.
  if (sideRoot && sideRoot->ChildCount() > 0)
    spawn = y > 170.0f ? sideRoot->GetChild(0) : sideRoot->GetChild(sideRoot->ChildCount() - 1);
  // The tutorial gets no traffic, even with TrafficTest on. The spawn is kept in the list as well
  // as sent to the hook, so it can be read when no hook is set.
  if ((model.trafficCarState || core::DebugMode::TrafficTest) && !inTutor && spawn) {
    TrafficCarSpawnData data(spawn->Position(), s, model.trafficCarSpeedMultiplayer);
    TrafficSpawns.push_back(data);
    if (addTrafficSpawn) addTrafficSpawn(data);
  }
}

}  // namespace race
