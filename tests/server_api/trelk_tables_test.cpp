/*
 * Loads the whole set of design tables through its real loader, against a local HTTP server and
 * two scratch folders: one for downloaded copies, one for copies shipped with the build. A test
 * first routes or plants table data, then calls Load() and steps engine frames until the set
 * reports success or failure. The Logic handler is set before Load(), because it runs during those
 * frames. The tables share one static version that also names the files in both folders, so the
 * test that runs several cases in a row resets it between them.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/file_io.h"
#include "platform/engine/log.h"
#include "server_api/trelk_tables.h"
#include "server_client/json_decoder.h"
#include "support/design_tables_fixture.h"
#include "support/engine_driver.h"
#include "support/http_test_server.h"
#include "support/table_loader_fixture.h"

namespace server_api {
namespace {

namespace fs = std::filesystem;
using server_client::LoadingLocation;
using server_client::TrelkTableBase;
using test_support::HttpTestServer;

class TrelkTablesTest : public test_support::TableLoaderTest {
 protected:
  // The project's tables under /tables/, with `version`.
  void ServeProjectTables(const std::string& version = "sample-1") {
    // A later Route() for the same path replaces the one made here. Tests rely on that: they call
    // this first, then swap in a slow, missing or oversized reply for a single table.
    urls_.urls.push_back(server_.Url("/tables/"));
    server_.Route("/tables/version.txt", version);
    for (const auto& name : test_support::DesignTableNames()) {
      server_.Route("/tables/" + name + ".json.gz", HttpTestServer::Reply{200, test_support::ProjectTableGzip(name)});
    }
  }
  // Transfers finish while frames run, so a wait has to step the driver. Callers assert the
  // result, since the checks after it mean nothing if the condition was never met.
  bool RunUntil(const std::function<bool()>& done) { return test_support::RunFramesUntil(driver_, done); }

  // Spot checks that every row type came through the loader from the project's data.
  static void ExpectProjectRows(const TrelkTables& t) {
    EXPECT_EQ(t.Experience.Items().size(), 20u);
    EXPECT_EQ(t.Experience.Get(7)->value, 1350);
    EXPECT_EQ(t.Tracks.Get(2)->minPlayerLevel, 5);
    // Get() gives null for an id without a row, so this stops before the member access below. An
    // ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(t.TracksDesc.Get(1));
    EXPECT_TRUE(t.TracksDesc.Get(1)->description.at("tracks").is_array());
    EXPECT_EQ(t.Cars.Get(11)->stringID, "Car Hatch");
    EXPECT_EQ(t.Chests.Get(4)->buyPrice, 200);
    EXPECT_EQ(t.CarsGrades.Items().size(), 40u);
    EXPECT_EQ(t.CarsGrades.Get(185)->grade, 5);
    EXPECT_EQ(t.Materials.Get(15)->stringID, "mat_3_5");
    EXPECT_EQ(t.MaterialGradeDirector.Items().size(), 10u);
    EXPECT_EQ(t.SmartBlueprintDirector.Items().size(), 12u);
    EXPECT_EQ(t.Parts.Items().size(), 120u);
    EXPECT_EQ(t.Parts.Get(1111)->materialID, 1);
    EXPECT_EQ(t.CurrencyConvert.Get(3)->softMoney, 12000);
    EXPECT_EQ(t.Items.Get(1)->softPrice(), 250);
    EXPECT_EQ(t.Items.Get(3)->softPrice(), 0);
    EXPECT_EQ(t.Logic.Items().size(), 3u);
    ASSERT_TRUE(t.Logic.Get(2));
    EXPECT_EQ(t.Logic.Get(2)->nodes.size(), 2u);
    // A lookup that finds no row gives none.
    EXPECT_EQ(t.Cars.Get(1), nullptr);
    EXPECT_EQ(t.Experience.Get(21), nullptr);
  }
};

TEST_F(TrelkTablesTest, LoadsTheProjectTablesOverHttp) {
  TrelkTables tables;
  EXPECT_FALSE(tables.Loaded());
  EXPECT_FALSE(tables.LoadingFailed());
  int logicBound = 0;
  // The handler gets the set's own Logic table by reference, not a copy, so what it binds stays
  // valid as long as the set does.
  tables.SetLogicLoadedHandler([&](TrelkTables::LogicTable& logic) {
    ++logicBound;
    EXPECT_EQ(&logic, &tables.Logic);
  });
  ServeProjectTables();
  tables.Load();
  // Waiting for either outcome ends the loop at once on a failed load, and the two checks below
  // then say which one it was.
  ASSERT_TRUE(RunUntil([&] { return tables.Loaded() || tables.LoadingFailed(); }));
  EXPECT_TRUE(tables.Loaded());
  EXPECT_FALSE(tables.LoadingFailed());
  EXPECT_EQ(logicBound, 1);
  // One version request serves the whole set, however many tables it has.
  EXPECT_EQ(server_.RequestCount("/tables/version.txt"), 1);
  EXPECT_EQ(tables.Parts.LoadedFrom(), LoadingLocation::Network);
  ExpectProjectRows(tables);
}

TEST_F(TrelkTablesTest, BuiltInCopiesOfTheBuildLoadOffline) {
  const fs::path built = test_support::BuildPackageFolder();
  if (!fs::exists(built / "trelk_tables_version.txt")) GTEST_SKIP() << "the build has not packed the tables";
  // Only the tables: other parts of the game ship files there too.
  for (const auto& entry : fs::directory_iterator(built)) {
    const auto name = entry.path().filename();
    if (entry.is_regular_file() && (name.extension() == ".jsongz" || name == "trelk_tables_version.txt")) {
      fs::copy_file(entry.path(), package_.Path() / name);
    }
  }
  {
    // This server lives just long enough to hand out a URL. Once the block ends nothing answers
    // there, so the loader must fall back to the copied files.
    HttpTestServer gone;
    urls_.urls.push_back(gone.Url("/tables/"));
  }
  TrelkTables tables;
  tables.Load();
  ASSERT_TRUE(RunUntil([&] { return tables.Loaded() || tables.LoadingFailed(); }));
  EXPECT_TRUE(tables.Loaded());
  // With no server to ask, the version has to come from the packed version file.
  EXPECT_EQ(TrelkTableBase::Version(), "sample-1");
  EXPECT_EQ(tables.Experience.LoadedFrom(), LoadingLocation::BuiltIn);
  EXPECT_EQ(tables.Logic.LoadedFrom(), LoadingLocation::BuiltIn);
  ExpectProjectRows(tables);
}

TEST_F(TrelkTablesTest, LogicBindsAsSoonAsItLoads) {
  ServeProjectTables();
  // The delay holds Chests back by 300 ms, so Logic arrives while the set is still incomplete.
  server_.Route("/tables/Chests.json.gz", HttpTestServer::Reply{200, test_support::ProjectTableGzip("Chests"),
                                                               std::chrono::milliseconds(300)});
  TrelkTables tables;
  // Both flags start as true, so the test also fails if the handler never runs.
  bool chestsLoadedAtBind = true, setLoadedAtBind = true;
  tables.SetLogicLoadedHandler([&](TrelkTables::LogicTable&) {
    chestsLoadedAtBind = tables.Chests.Loaded();
    setLoadedAtBind = tables.Loaded();
  });
  tables.Load();
  ASSERT_TRUE(RunUntil([&] { return tables.Loaded(); }));
  EXPECT_FALSE(chestsLoadedAtBind);
  EXPECT_FALSE(setLoadedAtBind);
}

TEST_F(TrelkTablesTest, FailedLogicFailsTheSetAndBindsNothing) {
  ServeProjectTables();
  server_.Route("/tables/Logic.json.gz", HttpTestServer::Reply{404, {}});
  TrelkTables tables;
  bool bound = false;
  tables.SetLogicLoadedHandler([&](TrelkTables::LogicTable&) { bound = true; });
  tables.Load();
  // Waits on two single tables instead of the set, to show that the others go on loading after
  // Logic has failed.
  ASSERT_TRUE(RunUntil([&] { return tables.Logic.LoadingFailed() && tables.Items.Loaded(); }));
  // The extra frames give a wrongly late bind the chance to show up before it is ruled out.
  for (int i = 0; i < 10; ++i) test_support::StepWithTransfers(driver_);
  EXPECT_FALSE(tables.Loaded());
  EXPECT_TRUE(tables.LoadingFailed());
  EXPECT_TRUE(tables.Experience.Loaded());
  EXPECT_FALSE(bound);
}

TEST_F(TrelkTablesTest, ASecondLoadStartsAllTablesAgain) {
  ServeProjectTables();
  for (const auto& name : test_support::DesignTableNames()) {
    // With every reply 100 ms late, the first load is still in progress when the second one
    // begins.
    server_.Route("/tables/" + name + ".json.gz", HttpTestServer::Reply{200, test_support::ProjectTableGzip(name),
                                                                         std::chrono::milliseconds(100)});
  }
  TrelkTables tables;
  int bound = 0;
  tables.SetLogicLoadedHandler([&](TrelkTables::LogicTable&) { ++bound; });
  tables.Load();
  // Once the server has seen the Logic request, the first load is past its version step and has a
  // transfer open for the second Load() to replace.
  ASSERT_TRUE(RunUntil([&] { return server_.RequestCount("/tables/Logic.json.gz") == 1; }));
  tables.Load();
  ASSERT_TRUE(RunUntil([&] { return tables.Loaded(); }));
  for (int i = 0; i < 10; ++i) test_support::StepWithTransfers(driver_);
  // Two Logic replies were requested but one bind is expected: the abandoned first load must not
  // call the handler, even in the frames stepped after the set has loaded.
  EXPECT_EQ(bound, 1);
  EXPECT_EQ(server_.RequestCount("/tables/version.txt"), 2);
  EXPECT_EQ(server_.RequestCount("/tables/Logic.json.gz"), 2);
  ExpectProjectRows(tables);
}

// A few KB packed that unfold into two million empty rows. Past the element
// budget the table is refused, whichever reader maps it: from the cache the
// copy is dropped for the built-in copy or a download, a download is never
// kept.
TEST_F(TrelkTablesTest, APackedTableBombIsRefusedAndTheNextSourceIsUsed) {
  // The text starts with one empty map and the loop adds 1,999,999 more at three bytes each, which
  // makes 6,000,010 bytes before packing.
  const std::vector<std::uint8_t> bomb = [] {
    std::string text = R"({"list":[{})";
    for (std::size_t i = 1; i < 2 * server_client::JSONDecoder::kMaxElements; ++i) text += ",{}";
    return test_support::GzipText(text + "]}");
  }();
  // Keeps the packed form small, so that the refusal comes from counting elements and not from the
  // size of the file.
  ASSERT_LT(bomb.size(), 25'000u);
  urls_.urls.push_back(server_.Url("/tables/"));
  server_.Route("/tables/version.txt", "sample-1");
  enum class Bomb { InCache, InCacheBesideABuiltInCopy, Downloaded };
  const char* const where[] = {"in the cache", "in the cache beside a built-in copy", "downloaded"};
  struct Case {
    const char* table;
    const char* refusal;  // how its reader says it
    Bomb bomb;
  };
  // The two tables go through different readers, told apart by the first letter of the refusal.
  // The capitalised form is the one JSONDecoder gives. Each reader is tried with all three places
  // for the bomb.
  const Case cases[] = {
      {"Experience", "more than 1000000 elements", Bomb::InCache},
      {"Experience", "more than 1000000 elements", Bomb::InCacheBesideABuiltInCopy},
      {"Experience", "more than 1000000 elements", Bomb::Downloaded},
      {"Logic", "More than 1000000 elements", Bomb::InCache},
      {"Logic", "More than 1000000 elements", Bomb::InCacheBesideABuiltInCopy},
      {"Logic", "More than 1000000 elements", Bomb::Downloaded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + where[static_cast<int>(c.bomb)]);
    // The version is static and would otherwise carry over from the case before.
    TrelkTableBase::ResetVersion();
    // A case may leave a good download in the cache, and the next one would load that instead of
    // reaching its own bomb.
    for (const fs::path& folder : {persistent_.Path(), package_.Path()})
      for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
    const std::string name = c.table;
    const std::string url = "/tables/" + name + ".json.gz";
    const fs::path cached = persistent_.Path() / ("sample-1_" + name + ".json.gz");
    // Puts good replies back for all tables, as a Downloaded case leaves the bomb routed for its
    // table. Without this, the Logic cases would fail on Experience.
    for (const auto& n : test_support::DesignTableNames())
      server_.Route("/tables/" + n + ".json.gz", HttpTestServer::Reply{200, test_support::ProjectTableGzip(n)});
    if (c.bomb == Bomb::Downloaded) {
      server_.Route(url, HttpTestServer::Reply{200, bomb});
    } else {
      test_support::WriteFileBytes(cached, bomb);
    }
    if (c.bomb == Bomb::InCacheBesideABuiltInCopy) {
      // Shipped copies have lower-case names, so Experience becomes sample-1_experience.jsongz,
      // while the cached file keeps its capitals. The cast to unsigned char is needed because
      // std::tolower is undefined for negative values.
      std::string lower = name;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      test_support::WriteFileBytes(package_.Path() / ("sample-1_" + lower + ".jsongz"),
                                   test_support::ProjectTableGzip(name));
    }
    // Counts would otherwise add up over the cases and spoil the exact numbers checked below.
    server_.ResetCounts();

    platform::engine::LogCapture log;
    TrelkTables tables;
    tables.Load();
    ASSERT_TRUE(RunUntil([&] { return tables.Loaded() || tables.LoadingFailed(); }));
    // The two tables have different types, so one side is cast to the shared base to give the
    // conditional a common type. The result refers to the table itself and copies nothing.
    const server_client::TrelkTableBase& table =
        name == "Logic" ? static_cast<const server_client::TrelkTableBase&>(tables.Logic) : tables.Experience;
    switch (c.bomb) {
      case Bomb::InCache:
        EXPECT_TRUE(log.Contains("[TrelkTable] Failed to read file - " + name + " - "));
        EXPECT_TRUE(log.Contains(c.refusal));
        ASSERT_TRUE(tables.Loaded());
        EXPECT_EQ(table.LoadedFrom(), LoadingLocation::Network);
        EXPECT_EQ(platform::engine::ReadFileBytes(cached), test_support::ProjectTableGzip(name))
            << "the good download takes the refused copy's place";
        ExpectProjectRows(tables);
        break;
      case Bomb::InCacheBesideABuiltInCopy:
        EXPECT_TRUE(log.Contains(c.refusal));
        ASSERT_TRUE(tables.Loaded());
        EXPECT_EQ(table.LoadedFrom(), LoadingLocation::BuiltIn);
        // The shipped copy is tried before the network, so this table is never requested, though
        // the others still download.
        EXPECT_EQ(server_.RequestCount(url), 0);
        EXPECT_FALSE(fs::exists(cached)) << "the refused copy is dropped";
        ExpectProjectRows(tables);
        break;
      case Bomb::Downloaded:
        EXPECT_TRUE(log.Contains("[TrelkTable] Failed to load or parse table - " + name + " - "));
        EXPECT_TRUE(log.Contains(c.refusal));
        EXPECT_TRUE(table.LoadingFailed());
        // A refused download counts as a failed attempt: the table is requested three times in all
        // before it gives up.
        EXPECT_EQ(server_.RequestCount(url), 3);
        EXPECT_FALSE(fs::exists(cached)) << "a refused download is never kept";
        break;
    }
  }
}

}  // namespace
}  // namespace server_api
