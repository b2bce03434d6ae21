// Generating and laying out the longest shipped track description (track 3's
// 17-node variant), then putting it back, with the pool (blocks and coins
// taken from it and returned to it) beside the same track built without the
// pool (every block and coin a new copy of its template, destroyed after).
// Compare the per-track times: the pool should win once it holds a track.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>

#include "platform/engine/clock.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "race/block_controller.h"
#include "race/coins_generator.h"
#include "race/content/race_content.h"
#include "race/level_generator.h"
#include "race/pool_manager.h"
#include "race/track_dump.h"
#include "support/project_files.h"

using namespace platform::engine;

namespace {

// From the design tables the build ships (<build>/package).
race::LevelGenerationData LongestVariant() {
  race::LevelGenerationData longest;
  for (int id = 1; id <= 20; ++id)
    if (auto root = race::BuiltInTrackDescription(id))
      for (const auto& v : root->tracks)
        if (v.trackNodes.size() > longest.trackNodes.size()) longest = v;
  return longest;
}

struct TrackBench {
  FakeClock clock;
  Engine engine{Config()};
  race::content::TrackScene scene;
  race::LevelGenerationData variant;

  EngineConfig Config() {
    EngineConfig c;
    c.clock = &clock;
    c.streamingAssetsPath = test_support::PackageFolder();
    return c;
  }
  TrackBench() {
    Log::SetSink([](LogLevel, std::string_view) {});
    variant = LongestVariant();
    if (variant.trackNodes.empty()) std::fprintf(stderr, "no shipped track description (is the build's package there?)\n");
    race::content::RegisterRaceContent();
    scene = race::content::BuildTrackScene(false);
    clock.Advance(1.0 / 60.0);
    engine.Step();
  }
  ~TrackBench() { Log::SetSink({}); }

  // A fresh generator over the same scene, run to a laid-out track.
  race::LevelGenerator* Generate() {
    Random::InitState(1);
    GameObject* go = GameObject::Create("LevelGenerator");
    go->SetActive(false);
    auto* gen = go->AddComponent<race::LevelGenerator>();
    gen->_startingBlock = scene.startingBlock;
    gen->_connector = scene.generator->_connector;
    gen->_finishBlocks = scene.generator->_finishBlocks;
    gen->trackData = variant;
    gen->InitGenerator();
    return gen;
  }
};

void ClearVisual(race::BlockController* b) {
  // Each activation adds the skin's visual; a block used again drops the old one.
  if (auto* root = b->_batchRoot.Get())
    for (Transform* v : std::vector<Transform*>(root->GetTransform()->Children()))
      Object::DestroyImmediate(v->GetGameObject());
}

void BM_TrackWithPool(benchmark::State& state) {
  TrackBench bench;
  race::PoolManager* pool = bench.scene.pool;
  std::size_t blocks = 0;
  for (auto _ : state) {
    race::LevelGenerator* gen = bench.Generate();
    blocks = gen->LaidOutBlocks.size();
    const std::size_t last = gen->LaidOutBlocks.size() - 1;
    for (std::size_t i = 0; i < gen->LaidOutBlocks.size(); ++i) {
      race::BlockController* b = gen->LaidOutBlocks[i].Get();
      b->GetGameObject()->SetActive(false);
      if (i == last) continue;  // the finish stands in the scene
      b->GetComponent<race::CoinsGenerator>()->ReturnCoins();
      ClearVisual(b);
      pool->Return(race::PoolManager::ListType::AllBlocksType, b->GetGameObject());
    }
    Object::DestroyImmediate(gen->GetGameObject());
  }
  state.counters["blocks"] = static_cast<double>(blocks);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrackWithPool)->Unit(benchmark::kMicrosecond);

void BM_TrackWithoutPool(benchmark::State& state) {
  TrackBench bench;
  race::PoolManager* pool = bench.scene.pool;
  std::size_t blocks = 0;
  for (auto _ : state) {
    // An empty pool: every block and coin is a new copy.
    pool->AllBlocks.clear();
    pool->Coins.clear();
    for (const std::string& name : race::PoolManager::TemplateNames(race::PoolManager::ListType::AllBlocksType)) {
      const Prefab* p = Resources::LoadPrefab("Prefabs/Blocks/" + name);
      // The map is built against blocks in their pool pose.
      for (int i = 0; i < 2; ++i) {
        GameObject* copy = Object::Instantiate(p);
        pool->AllBlocks.emplace_back(copy);
      }
    }
    race::LevelGenerator* gen = bench.Generate();
    blocks = gen->LaidOutBlocks.size();
    const std::size_t last = gen->LaidOutBlocks.size() - 1;
    for (std::size_t i = 0; i < gen->LaidOutBlocks.size(); ++i) {
      race::BlockController* b = gen->LaidOutBlocks[i].Get();
      if (i == last) {
        b->GetGameObject()->SetActive(false);
        continue;
      }
      for (auto& coin : b->GetComponent<race::CoinsGenerator>()->_coins)
        if (coin) Object::DestroyImmediate(coin.Get());
      Object::DestroyImmediate(b->GetGameObject());
    }
    for (auto& b : pool->AllBlocks)
      if (b) Object::DestroyImmediate(b.Get());
    Object::DestroyImmediate(gen->GetGameObject());
  }
  state.counters["blocks"] = static_cast<double>(blocks);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrackWithoutPool)->Unit(benchmark::kMicrosecond);

}  // namespace
