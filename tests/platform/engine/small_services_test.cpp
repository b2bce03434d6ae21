/*
 * Tests a handful of small engine services side by side: gzip, random numbers, input, registered
 * resources, packaged files and application facts. The gzip and random tests call their functions
 * directly, while the others first build an EngineDriver, filling its config beforehand where the
 * result depends on it. Failures are expected to come back as empty results, null pointers or
 * defaults that the caller can test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <numeric>
#include <set>

#include "platform/engine/engine.h"
#include "platform/engine/gzip.h"
#include "platform/engine/input.h"
#include "platform/engine/random.h"
#include "platform/engine/resources.h"
#include "support/engine_driver.h"

namespace platform::engine {
namespace {

using test_support::EngineDriver;
using test_support::TempFolder;

TEST(GzipTest, RoundTripAndRefusals) {
  std::vector<std::uint8_t> data(100000);
  // The bytes wrap after 255, so the input is a 256-byte pattern repeated to 100000 bytes.
  std::iota(data.begin(), data.end(), 0);
  auto packed = GzipCompress(data);
  ASSERT_TRUE(packed);
  // 0x1f 0x8b is the signature that opens a gzip stream.
  EXPECT_EQ((*packed)[0], 0x1f);
  EXPECT_EQ((*packed)[1], 0x8b);
  auto unpacked = GzipDecompress(*packed);
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(*unpacked, data);

  auto empty = GzipCompress({});
  ASSERT_TRUE(empty);
  // Zero bytes is a valid result, kept apart from a failure, which has no value at all.
  EXPECT_EQ(GzipDecompress(*empty)->size(), 0u);

  std::vector<std::uint8_t> truncated(packed->begin(), packed->begin() + packed->size() / 2);
  EXPECT_FALSE(GzipDecompress(truncated));
  std::vector<std::uint8_t> corrupt = *packed;
  // Inverts one byte in the middle, leaving the signature and the total size as they were, so the
  // damage has to be noticed while unpacking.
  corrupt[corrupt.size() / 2] ^= 0xFF;
  EXPECT_FALSE(GzipDecompress(corrupt));
  EXPECT_FALSE(GzipDecompress(std::vector<std::uint8_t>{1, 2, 3}));
  // The stream itself is valid, but it unpacks to 100000 bytes. Going over the cap is a failure
  // and does not give a shortened result.
  EXPECT_FALSE(GzipDecompress(*packed, 1000)) << "output over the cap";
}

TEST(RandomTest, SeededDrawsRepeatAndStayInRange) {
  Random::InitState(42);
  std::vector<float> first;
  for (int i = 0; i < 5; ++i) first.push_back(Random::Value());
  Random::InitState(42);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Random::Value(), first[i]);

  std::set<int> ints;
  for (int i = 0; i < 2000; ++i) {
    int v = Random::Range(3, 7);
    ASSERT_GE(v, 3);
    ASSERT_LT(v, 7) << "top is exclusive";
    ints.insert(v);
    float f = Random::Range(-2.0f, 2.0f);
    ASSERT_GE(f, -2.0f);
    // Unlike the integer form, the float range allows its upper bound.
    ASSERT_LE(f, 2.0f);
    ASSERT_LE(Random::InsideUnitSphere().SqrMagnitude(), 1.0f);
  }
  // The possible values are 3, 4, 5 and 6; with 2000 draws each of them should turn up.
  EXPECT_EQ(ints.size(), 4u);
  EXPECT_EQ(Random::Range(5, 5), 5);
  // An empty or reversed range gives back its first argument.
  EXPECT_EQ(Random::Range(5, 2), 5);
}

TEST(InputTest, FedStateShowsInTheNextFrame) {
  EngineDriver driver;
  Input::FeedPointerPosition({10, 20});
  Input::FeedPointer(0, true);
  Input::FeedKey(KeyCode::Escape, true);
  // Fed input is held until the next frame begins, so nothing shows yet.
  EXPECT_FALSE(Input::GetMouseButtonDown(0));
  driver.Frame();
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_TRUE(Input::GetMouseButton(0));
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
  EXPECT_TRUE(Input::MousePosition() == Vector2(10, 20));
  // Nothing is fed before this frame: the press is no longer new, but the button stays held until
  // a release is fed.
  driver.Frame();
  EXPECT_FALSE(Input::GetMouseButtonDown(0)) << "down only in its frame";
  EXPECT_TRUE(Input::GetMouseButton(0));
  Input::FeedPointer(0, false);
  driver.Frame();
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  EXPECT_FALSE(Input::GetMouseButton(0));
  Input::FeedTouches({Touch{1, {5, 5}, {}, TouchPhase::Began}});
  driver.Frame();
  EXPECT_EQ(Input::TouchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 1);
  // Index 3 is out of range with one touch present, and gives a touch with id 0.
  EXPECT_EQ(Input::GetTouch(3).fingerId, 0);
}

TEST(ResourcesTest, LoadByPathTypeAndFolder) {
  EngineDriver driver;
  struct Table {
    int rows;
  };
  // "b" is registered before "a" on purpose: LoadAll must return them by path, not in order of
  // registration.
  Resources::Register("Data/Cars/b", std::make_shared<Table>(Table{2}));
  Resources::Register("Data/Cars/a", std::make_shared<Table>(Table{1}));
  // Shares the leading text "Data/Cars" but is not inside that folder. A plain prefix match would
  // return three tables where two are expected.
  Resources::Register("Data/Carsx", std::make_shared<Table>(Table{9}));
  Resources::RegisterText("Texts/strings", "hello");
  EXPECT_EQ(Resources::Load<Table>("Data/Cars/a")->rows, 1);
  EXPECT_EQ(Resources::Load<TextAsset>("Data/Cars/a"), nullptr) << "wrong type";
  EXPECT_EQ(Resources::Load<Table>("Data/Cars/zzz"), nullptr);
  auto all = Resources::LoadAll<Table>("Data/Cars");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]->rows, 1);
  EXPECT_EQ(all[1]->rows, 2);
  EXPECT_EQ(Resources::LoadText("Texts/strings"), "hello");
  EXPECT_FALSE(Resources::LoadText("Texts/none"));
}

TEST(PackageFilesTest, ReadsShippedFilesAndRefusesEscapes) {
  TempFolder package;
  std::filesystem::create_directories(package.Path() / "tables");
  // The file holds a UTF-8 byte order mark and two digits: the text read drops the mark and gives
  // "42", the byte read keeps all 3 + 2 = 5. The literal is split so that the digits do not become
  // part of the hex escape.
  std::ofstream(package.Path() / "tables" / "version.txt") << "\xEF\xBB\xBF" "42";
  EngineConfig config;
  config.streamingAssetsPath = package.Path();
  EngineDriver driver(config);
  EXPECT_TRUE(PackageFiles::Exists("tables/version.txt"));
  EXPECT_EQ(PackageFiles::ReadAllText("tables/version.txt"), "42");
  EXPECT_EQ(PackageFiles::ReadAllBytes("tables/version.txt")->size(), 5u);
  EXPECT_FALSE(PackageFiles::Exists("tables/missing.txt"));
  LogCapture capture;
  EXPECT_FALSE(PackageFiles::ReadAllText("../outside"));
  EXPECT_FALSE(PackageFiles::ReadAllText("/etc/passwd"));
  // Begins inside the package but climbs two levels after entering one, so it ends outside.
  // Looking for a leading ".." would not be enough.
  EXPECT_FALSE(PackageFiles::Resolve("tables/../../x"));
}

TEST(ApplicationTest, FactsComeFromTheConfig) {
  EngineConfig config;
  config.version = "1.2.3";
  config.platform = RuntimePlatform::Android;
  EngineDriver driver(config);
  EXPECT_EQ(Application::Version(), "1.2.3");
  EXPECT_EQ(Application::PlatformName(), "Android");
  EXPECT_TRUE(Application::IsMobilePlatform());
  EXPECT_FALSE(Application::PersistentDataPath().empty());
  // The config names no persistent folder here, so one must be provided and already exist.
  EXPECT_TRUE(std::filesystem::is_directory(Application::PersistentDataPath()));
  Application::SetTargetFrameRate(30);
  Application::SetSleepTimeout(SleepTimeout::NeverSleep);
  EXPECT_EQ(Application::TargetFrameRate(), 30);
  EXPECT_EQ(Application::SleepTimeoutSetting(), SleepTimeout::NeverSleep);
}

}  // namespace
}  // namespace platform::engine
