#pragma once

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/resources.h"
#include "platform/engine/subscriptions.h"
#include "platform/engine/routine.h"
#include "race/block_controller.h"
#include "race/block_map.h"
#include "race/block_map_validator.h"
#include "race/track_data.h"
#include "race/turn.h"

namespace race {

class TrackBlockDisabler;

// A fresh clock-seeded generator, one per shuffle.
std::mt19937 NewShuffleGenerator();

// Builds the track: chooses and prepares a description variant on every
// client; on the master turns it into the block map and lays it out; on the
// others lays out the master's map once it has arrived.
class LevelGenerator final : public platform::engine::Component {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  using Transform = platform::engine::Transform;
  using GameObject = platform::engine::GameObject;

  // Scene wiring.
  Ref<BlockController> _startingBlock;
  Ref<Transform> _connector;
  const platform::engine::Prefab* _tutorObject = nullptr;
  std::vector<Ref<GameObject>> _finishBlocks;
  Ref<TrackBlockDisabler> _trackBlockDisabler;

  // Where the layout goes beyond the culling: the race camera's look-target
  // queue, the standings' calculating points and the traffic lanes. Set by
  // the race scene; unset hooks are skipped.
  std::function<void(Transform* lookTarget)> enqueueLookTarget;
  std::function<void(Transform* point)> addCalculatingPoint;
  std::function<void(const std::vector<Transform*>& roots, TrafficSideType side)> createSpline;
  std::function<void(const TrafficCarSpawnData& data)> addTrafficSpawn;
  // Whether this client is the room's master; offline it always is.
  std::function<bool()> isMasterClient;
  // Called once when this client's track has no finish (none could be built
  // or laid out): the race flow leaves a race nobody can finish.
  std::function<void()> onNoFinish;
  // The description of a "TracksDesc" row; the default reads the design
  // tables. nullopt: the row is missing or does not parse.
  std::function<std::optional<LevelGenerationRoot>(int trackId)> descriptionSource;

  // State.
  Ref<BlockController> _currentBlock;
  Ref<BlockController> _nextBlock;
  race::Turn _turn = race::Turn::Left;
  int _currentStep = 0;
  LevelGenerationData trackData;
  bool inTutor = false;
  race::BlocksMap BlocksMap;

  // What the layout produced, in track order.
  std::vector<Ref<BlockController>> LaidOutBlocks;
  std::vector<Ref<Transform>> CalculatingPoints;
  std::vector<Ref<Transform>> LeftLaneRoots;
  std::vector<Ref<Transform>> RightLaneRoots;
  std::vector<TrafficCarSpawnData> TrafficSpawns;

  BlockController* StartingBlock() const { return _startingBlock.Get(); }
  bool LaidOut() const { return laidOut_; }
  // The variant in use came from the built-in tutorial track as a fallback.
  bool UsedFallback() const { return usedFallback_; }
  // The last block laid out is a finish block.
  bool HasFinish() const;
  // No track with a finish came of this race.
  bool GaveUp() const { return gaveUp_; }

  std::optional<LevelGenerationRoot> GetTrackData(int trackId) const;
  static std::optional<std::string> LoadFromFile();
  platform::engine::Routine DownloadJson(std::string path);
  void InitGenerator();
  // Master: the block map from the variant. False at a dead end (an entry
  // for which no block can be found), with the map left partial.
  bool SetupBlocksMapByData(const LevelGenerationData& data);
  void LevelInit();
  Transform* GenerateNextBlock();
  void AddSplineData(Transform* blockRoot, Transform* calculatingPoint, std::vector<Transform*>& left,
                     std::vector<Transform*>& right, const BMBlockModel& block);
  // A map from the master: checked, then laid out once this client's
  // generator is ready. False (logged) when the map is refused.
  bool ReceiveBlocksMap(race::BlocksMap map);

  // Older generators with no caller in a race: a fixed ten-entry map with no
  // description, a six-node variant built in code, and the tutorial file
  // read straight from the shipped folder.
  bool SetupBlocksMap();
  static LevelGenerationData CreateTestTrackData();
  static std::optional<std::string> LoadTutorTrack();

  static bool CheckMods(const std::string& name, const std::vector<std::string>& mods);
  template <class T>
  static std::vector<T> ShuffleList(std::vector<T>& list);
  // The candidate of `candidates` (in the order given) that the matching
  // rules choose for a normal entry; the last match wins.
  static BlockController* ChooseBlock(const std::vector<BlockController*>& candidates, int lanes,
                                      float exitRotationY, const std::vector<int>& width);
  static BlockController* ChooseFinish(const std::vector<BlockController*>& candidates, int lanes,
                                       float exitRotationY);

  // Names a map may carry, from the pool's templates and the finish blocks.
  TrackCatalog Catalog() const;

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void OnLevelInit();
  void UseVariant(LevelGenerationData data);
  void FallBackToTutorial(const std::string& why);
  void GiveUp();
  bool IsMaster() const { return !isMasterClient || isMasterClient(); }
  std::vector<BlockController*> PooledBlocks() const;
  std::vector<BlockController*> FinishBlocks() const;

  bool initialised_ = false;
  bool laidOut_ = false;
  bool usedFallback_ = false;
  bool gaveUp_ = false;
  std::optional<race::BlocksMap> received_;
  platform::engine::Subscriptions subscriptions_;
};

template <class T>
std::vector<T> LevelGenerator::ShuffleList(std::vector<T>& list) {
  std::vector<T> out;
  out.reserve(list.size());
  std::mt19937 gen = NewShuffleGenerator();
  while (!list.empty()) {
    std::uniform_int_distribution<std::size_t> pick(0, list.size() - 1);
    const std::size_t i = pick(gen);
    out.push_back(std::move(list[i]));
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return out;
}

}  // namespace race
