/*
 * Checks which track blocks are drawn around a car and which skin the track wears. The culling
 * tests move a bare tagged object along the tutorial track, one frame per move, and compare the
 * disabler's state list and flags with the mesh renderers. The skin tests feed made-up level rows
 * and a player level to the visual controller, then follow the chosen name into pooled blocks. The
 * last test follows one skin's prefab to the camera, fog and sun it sets.
 */
#include <gtest/gtest.h>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_settings.h"
#include "race/track_block_disabler.h"
#include "race/track_options.h"
#include "race/track_visual_controller.h"
#include "race_fixture.h"

namespace {

using namespace race_test;
using platform::engine::GameObject;
using platform::engine::LogCapture;
using platform::engine::LogLevel;
using platform::engine::Transform;
using platform::engine::Vector3;

// Whether every mesh of the block is drawn (true), none is (false).
std::optional<bool> Drawn(race::BlockController* b) {
  auto meshes = b->GetGameObject()->GetComponentsInChildren<platform::render::MeshRenderer>();
  // A block without meshes gives an empty result, which equals neither true nor false, so a
  // comparison with either fails instead of passing by accident.
  if (meshes.empty()) return std::nullopt;
  bool all = true, none = true;
  // Each mesh rules out one answer: an enabled one clears none, a disabled one clears all. A block
  // with both kinds ends with both flags false and gives an empty result.
  for (auto* m : meshes) (m->Enabled() ? none : all) = false;
  if (all) return true;
  if (none) return false;
  return std::nullopt;
}

struct CullingFixture : ::testing::Test {
  CullingFixture() : run(TutorialRoot()) {
    disabler = run.scene.disabler;
    disabler->forwardDisableDistance = 50;
    disabler->backwardDisableDistance = 50;
    car = GameObject::Create("Car");
    car->SetTag("LocalPlayer");
    disabler->Players = std::vector<platform::engine::WeakRef<Transform>>{car->GetTransform()};
  }
  race::BlockController* Block(int i) { return run.Generator().LaidOutBlocks[static_cast<std::size_t>(i)].Get(); }
  Vector3 PointOf(int i) { return disabler->CalculatingPoints[static_cast<std::size_t>(i)]->Position(); }
  // The culling pass runs inside the frame, so moving the car without it would leave the old
  // states in place.
  void PutCar(Vector3 p) {
    car->GetTransform()->SetPosition(p);
    run.driver.Frame();
  }
  TrackRun run;
  race::TrackBlockDisabler* disabler = nullptr;
  GameObject* car = nullptr;
};

TEST_F(CullingFixture, TheFirstPassAppliesEveryComputedState) {
  ASSERT_EQ(disabler->CalculatingPoints.size(), 6u);
  PutCar(PointOf(1) + Vector3(0, 0, -10));
  ASSERT_EQ(disabler->RenderStates.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    const bool near = Vector3::Distance(PointOf(i), car->GetTransform()->Position()) < 50.0f;
    EXPECT_EQ(disabler->RenderStates[static_cast<std::size_t>(i)], near) << i;
    // On this first pass even blocks that were not entered are hidden when far. Later passes leave
    // such a block drawn, as the next test shows.
    EXPECT_EQ(Drawn(Block(i)), std::optional<bool>(near)) << i;
  }
}

TEST_F(CullingFixture, AnEnteredBlockIsHiddenBehindAndNeverDrawnAgain) {
  const Vector3 p = PointOf(2);
  PutCar(p + Vector3(0, 0, -10));
  EXPECT_EQ(Drawn(Block(2)), std::optional<bool>(true)) << "10 units ahead";
  PutCar(p + Vector3(0, 0, -200));
  EXPECT_EQ(Drawn(Block(2)), std::optional<bool>(true)) << "never hidden before it is entered";
  // Set by hand, because the car here is a plain object with no controller or collider that could
  // cross the block.
  Block(2)->HasCrossedByUser = true;
  PutCar(p + Vector3(0, 0, 60));
  EXPECT_EQ(Drawn(Block(2)), std::optional<bool>(false)) << "60 units behind";
  PutCar(p);
  EXPECT_EQ(Drawn(Block(2)), std::optional<bool>(false)) << "stays hidden when the car comes back";
}

TEST_F(CullingFixture, ABotUsesTheBackwardDistanceForEveryBlock) {
  // The two limits lie on either side of 30: a block 30 units away is within the forward 500 but
  // beyond the backward 20, so its state tells which limit was used.
  disabler->forwardDisableDistance = 500;
  disabler->backwardDisableDistance = 20;
  car->SetTag("Bot");
  PutCar(PointOf(3) + Vector3(0, 0, -30));
  EXPECT_FALSE(disabler->RenderStates[3]) << "30 units is beyond the backward distance";
  // Nothing but the tag changes before the next frame, so the pass has to read the tag anew for
  // the result to flip.
  car->SetTag("LocalPlayer");
  run.driver.Frame();
  EXPECT_TRUE(disabler->RenderStates[3]);
}

TEST_F(CullingFixture, AGoneCarEndsThePass) {
  // The null entry comes after a valid car, yet no states are left at all: one gone car stops the
  // work for the others too.
  disabler->Players->emplace_back(nullptr);
  PutCar(PointOf(0));
  EXPECT_TRUE(disabler->RenderStates.empty());
}

TEST_F(CullingFixture, ARespawnReopensTwoBlocksForFourSeconds) {
  for (int i = 0; i < 4; ++i) Block(i)->HasCrossedByUser = true;
  disabler->OnUserRespawn(0);
  EXPECT_FALSE(Block(0)->HasCrossedByUser);
  EXPECT_TRUE(Block(1)->HasCrossedByUser) << "Position 0 clears only block 0";
  // A respawn at 3 reopens blocks 3 and 2, while the wait started for block 0 is still running.
  disabler->OnUserRespawn(3);
  EXPECT_FALSE(Block(3)->HasCrossedByUser);
  EXPECT_FALSE(Block(2)->HasCrossedByUser);
  // 3.9 s stays just short of the four seconds and a further 0.2 s passes them, which pins the
  // restore to the time between.
  run.driver.RunFor(3.9);
  EXPECT_FALSE(Block(3)->HasCrossedByUser);
  run.driver.RunFor(0.2);
  EXPECT_TRUE(Block(3)->HasCrossedByUser);
  EXPECT_TRUE(Block(2)->HasCrossedByUser);
  EXPECT_FALSE(Block(0)->HasCrossedByUser) << "the first respawn's restore was cancelled";
}

struct SkinFixture : ::testing::Test {
  race::TrackVisualController* Controller(std::vector<race::TrackVisualController::ExperienceRow> rows, int level) {
    auto* c = GameObject::Create("TrackVisualController")->AddComponent<race::TrackVisualController>();
    // The rows are copied into the callback, since the parameter is gone once this function
    // returns. The level below is read through the fixture instead, so a test can change it later
    // and the controller sees the new value.
    c->experienceRows = [rows] { return rows; };
    c->playerLevel = [this] { return std::optional<int>(this->level); };
    this->level = level;
    driver.Frame();
    return c;
  }
  // Builds rows with ids 1 to count, marking the given levels as skins and the others as chests.
  // For {3, 7} and 20 that is 20 rows, of which rows 3 and 7 are skins.
  static std::vector<race::TrackVisualController::ExperienceRow> Levels(std::initializer_list<int> skinLevels, int count) {
    std::vector<race::TrackVisualController::ExperienceRow> rows;
    for (int id = 1; id <= count; ++id) {
      bool skin = false;
      for (int s : skinLevels) skin |= s == id;
      rows.push_back({id, skin ? "trackSkin" : "chest"});
    }
    return rows;
  }
  test_support::EngineDriver driver;
  int level = 0;
};

TEST_F(SkinFixture, TheCurrentSkinIsTheHighestUnlocked) {
  struct Case {
    std::initializer_list<int> skins;
    int level;
    const char* expected;
  };
  // Reaching a level exactly is enough: {4, 9, 16} at level 9 has two skins unlocked, hence
  // Variant2, while {3} at level 2 has none and stays on Default.
  for (const Case& c : {Case{{}, 20, "Default"}, Case{{3, 7}, 7, "Variant2"}, Case{{3}, 2, "Default"},
                        Case{{4, 9, 16}, 9, "Variant2"}, Case{{4, 9, 16}, 20, "Variant3"}}) {
    auto* ctrl = Controller(Levels(c.skins, 20), c.level);
    EXPECT_EQ(ctrl->GetCurrentVisualString(), c.expected) << c.level;
    // The list holds locked skins as well, plus one entry for Default: {3} at level 2 still gives
    // two entries.
    EXPECT_EQ(ctrl->visualList.size(), c.skins.size() + 1);
    platform::engine::Object::DestroyImmediate(ctrl->GetGameObject());
  }
}

TEST_F(SkinFixture, LevelUpsUnlockAndNothingLocksAgain) {
  auto* ctrl = Controller(Levels({4, 9}, 20), 5);
  EXPECT_EQ(ctrl->GetCurrentVisualString(), "Variant1");
  level = 9;
  int refreshed = 0;
  ctrl->visualUnlocked = [&] { ++refreshed; };
  ctrl->UnlockVisual();
  EXPECT_EQ(ctrl->GetCurrentVisualString(), "Variant2");
  EXPECT_EQ(refreshed, 1);
  // The level drops below both skins, so a controller that worked out the locks afresh on this
  // event would fall back to Default.
  level = 1;
  core::EventController::Invoke(core::EventMessage::OnUpdateUserInfo);
  EXPECT_EQ(ctrl->GetCurrentVisualString(), "Variant2");
  EXPECT_EQ(ctrl->visualList.size(), 3u) << "the list is built once";
  core::EventController::RemoveAll();
}

TEST_F(SkinFixture, TheLastLevelRowIsNotASkin) {
  // Level ids run from 1 up to, not including, the row count.
  auto* ctrl = Controller(Levels({5}, 5), 20);
  // The skin sits on row 5 of 5 and the player's level 20 is far past it, so the level cannot be
  // what keeps it out.
  EXPECT_EQ(ctrl->GetCurrentVisualString(), "Default");
}

TEST_F(SkinFixture, BlocksLoadTheSkinsVisualOrTheDefault) {
  race::content::RegisterRaceContent();
  // Variant1 gets a visual for the corner alone, so the two blocks below show both paths: the
  // corner finds the skin's own, the straight has to take the Default one.
  platform::engine::Resources::RegisterPrefab("Prefabs/TrackVisualVariants/Variant1/BlockCommonCornerA",
                                              [](GameObject& r) { GameObject::Create("Dusk", r.GetTransform()); });
  auto* ctrl = Controller(Levels({4}, 20), 10);
  ASSERT_EQ(ctrl->GetCurrentVisualString(), "Variant1");
  auto* pool = GameObject::Create("PoolManager")->AddComponent<race::PoolManager>();
  GameObject* corner = pool->Get(race::PoolManager::ListType::AllBlocksType, "BlockCommonCornerA(Clone)");
  GameObject* straight = pool->Get(race::PoolManager::ListType::AllBlocksType, "BlockPreFinishNS(Clone)");
  // Activation is what loads a block's visual, so the children of the batch roots are looked at
  // only after both blocks are active.
  corner->SetActive(true);
  straight->SetActive(true);
  Transform* v1 = corner->GetComponent<race::BlockController>()->_batchRoot->GetTransform();
  Transform* v2 = straight->GetComponent<race::BlockController>()->_batchRoot->GetTransform();
  ASSERT_EQ(v1->ChildCount(), 1);
  EXPECT_NE(v1->GetChild(0)->Find("Dusk"), nullptr);
  ASSERT_EQ(v2->ChildCount(), 1);
  EXPECT_NE(v2->GetChild(0)->Find("Road"), nullptr) << "no skin variant: the Default one";
}

TEST(TrackOptions, ASkinLightsTheSceneOnceTheCameraIsThere) {
  test_support::EngineDriver driver;
  race::content::RegisterRaceContent();
  auto* prefab = platform::engine::Resources::LoadPrefab("Prefabs/TrackCustomisation/Variant2");
  ASSERT_NE(prefab, nullptr);
  // Capturing starts before the prefab is instantiated, so the first complaint about the camera is
  // counted too.
  LogCapture log;
  GameObject* deco = platform::engine::Object::Instantiate(prefab);
  auto* options = deco->GetComponent<race::TrackOptions>();
  driver.RunFor(0.2);
  EXPECT_EQ(log.Texts(LogLevel::Error), std::vector<std::string>{"CustomizableCamera error"})
      << "a new attempt every frame without the camera, one line";
  auto* cam = GameObject::Create("CustomizableCamera")->AddComponent<platform::render::Camera>();
  auto* light = GameObject::Create("Sun")->AddComponent<platform::render::Light>();
  driver.RunFor(0.2);
  EXPECT_FLOAT_EQ(cam->backgroundColor.b, 0.20f);
  EXPECT_FLOAT_EQ(platform::render::RenderSettings::Current().fogColor.r, 0.08f);
  EXPECT_FLOAT_EQ(platform::render::RenderSettings::Current().ambientLight.b, 0.30f);
  EXPECT_TRUE(platform::render::RenderSettings::Current().fog);
  EXPECT_FLOAT_EQ(light->intensity, 0.6f);
  EXPECT_FLOAT_EQ(light->shadowStrength, 0.3f);
  EXPECT_NEAR(light->GetTransform()->LocalEulerAngles().x, 60.0f, 1e-3);
  EXPECT_NEAR(light->GetTransform()->LocalEulerAngles().y, 20.0f, 1e-3);
  EXPECT_EQ(options->cameraObject.Get(), cam->GetGameObject());

  // Losing the camera has to arm the message again: the count goes from one to two, and stays
  // there although several frames pass.
  platform::engine::Object::Destroy(cam->GetGameObject());
  driver.RunFor(0.2);
  EXPECT_EQ(log.Count(LogLevel::Error), 2u) << "a camera lost again is told once more";
}

}  // namespace
