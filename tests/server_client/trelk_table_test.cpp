/*
 * Runs TrelkTable loads from start to end against a local HTTP server, a temporary cache folder
 * and a temporary folder of built-in files. A load first needs the table version, shared by the
 * tables of one cycle, and then looks for rows in the cache, on the network and in the built-in
 * copies. The tests set up some of these sources, start Load, run engine frames until the task is
 * done, and inspect the rows, their origin, the log and the request counts. Version and timings
 * are static, so ResetVersion starts a new cycle and the fixture restores the timings.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "support/design_tables_fixture.h"
#include "support/engine_driver.h"
#include "support/http_test_server.h"
#include "support/table_loader_fixture.h"
#include "platform/engine/gzip.h"
#include "platform/engine/log.h"
#include "server_client/trelk_config.h"
#include "server_client/trelk_table.h"
#include "platform/engine/file_io.h"
#include "server_client/trelk_table_logic_items_wrapper.h"

namespace server_client {
namespace {

namespace fs = std::filesystem;
using platform::engine::LogCapture;
using test_support::HttpTestServer;

// A small row type so the loader is tested apart from the game's rows.
struct Row final : TrelkTableItem {
  // The id is inherited from TrelkTableItem, and it is the key that Get looks up.
  std::string name;
};

class RowWrapper final : public ITrelkTableItemsListWrapper<Row> {
 public:
  // Unset means the document had no list, which GetList reports as null and the loader treats as a
  // failed read. A set but empty list is a good table without rows.
  std::optional<std::vector<Row>> list;
  std::vector<Row>* GetList() override { return list ? &*list : nullptr; }
  void SetList(std::optional<std::vector<Row>> rows) override { list = std::move(rows); }
  // {"list": [{"id": n, "name": "..."}]} through the message object's reader.
  static std::unique_ptr<RowWrapper> FromJSON(std::string_view text) {
    auto doc = TrelkObject::FromJSONString(text);
    // The document "null" gives no map and so no wrapper, one more shape the loader has to take as
    // a failed read.
    if (!doc) return nullptr;
    auto w = std::make_unique<RowWrapper>();
    const TrelkValue* list = doc->Find("list");
    if (!list || list->IsNull()) return w;
    auto items = list->AsList();
    if (!items) throw std::runtime_error("list is not a list");
    // The list is created before the loop, so "[]" leaves it present and empty instead of unset.
    w->list.emplace();
    for (const auto& v : *items) {
      auto m = v.AsObject();
      if (!m) throw std::runtime_error("row is not a map");
      Row row;
      row.id = m->SafeGetValue<std::int32_t>("id", 0);
      row.name = m->SafeGetString("name");
      w->list->push_back(row);
    }
    return w;
  }
};

std::vector<std::uint8_t> Gz(const std::string& text) { return test_support::GzipText(text); }
std::string ReadText(const fs::path& path) { return test_support::ReadTextFile(path); }
void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  test_support::WriteFileBytes(path, bytes);
}

class TrelkTableTest : public test_support::TableLoaderTest {
 protected:
  void SetUp() override {
    // Tests may change these static delays, so they go back to their defaults before the base
    // fixture starts and again once it has shut down.
    TrelkTableBase::Timings() = {};
    TableLoaderTest::SetUp();
  }
  void TearDown() override {
    TableLoaderTest::TearDown();
    TrelkTableBase::Timings() = {};
  }

  // Adds the address to the list the loader rotates over, so the order of calls decides which
  // address is current first. The base must end in a slash, because file names are appended
  // directly.
  void Serve(const std::string& base, const std::string& version) {
    urls_.urls.push_back(server_.Url(base));
    server_.Route(base + "version.txt", version);
  }
  // Sets a route without adding an address, so a test can replace a table later without changing
  // the rotation.
  void ServeTable(const std::string& base, const std::string& name, const std::string& json) {
    server_.Route(base + name + ".json.gz", HttpTestServer::Reply{200, Gz(json)});
  }

  void Step(double seconds = test_support::EngineDriver::kFrame) {
    test_support::StepWithTransfers(driver_, seconds);
  }
  bool RunUntil(const std::function<bool()>& done, double seconds = test_support::EngineDriver::kFrame) {
    return test_support::RunFramesUntil(driver_, done, seconds);
  }
  // Done means ended, not succeeded: failed and canceled loads also finish, so callers check
  // Loaded separately.
  bool Finish(const TrelkTableTask& task, double seconds = test_support::EngineDriver::kFrame) {
    return RunUntil([&] { return task.Done(); }, seconds);
  }
};

// Kept as exact text because some tests unpack the cached file and compare it with this string.
const char* kTwoRows = R"({"list": [{"id": 1, "name": "one"}, {"id": 2, "name": "two"}]})";

TEST_F(TrelkTableTest, FirstLoadDownloadsAndCachesSecondUsesTheCache) {
  Serve("/tables/", "v1");
  ServeTable("/tables/", "Things", kTwoRows);

  TrelkTable<Row> table;
  bool finished = false;
  table.LoadingFinished().Add([&](bool ok) { finished = ok; });
  ASSERT_TRUE(Finish(table.Load<RowWrapper>("Things")));
  EXPECT_TRUE(table.Loaded());
  EXPECT_FALSE(table.LoadingFailed());
  EXPECT_TRUE(finished);
  EXPECT_EQ(table.LoadedFrom(), LoadingLocation::Network);
  ASSERT_EQ(table.Items().size(), 2u);
  EXPECT_EQ(table.Get(2)->name, "two");
  EXPECT_EQ(table.Get(3), nullptr);
  EXPECT_EQ(ReadText(persistent_.Path() / "trelk_tables_version.txt"), "v1");
  // The version is part of the file name, so files of different versions sit side by side and a
  // new version never picks up old rows.
  EXPECT_TRUE(fs::exists(persistent_.Path() / "v1_Things.json.gz"));
  EXPECT_EQ(server_.RequestCount("/tables/Things.json.gz"), 1);

  // A new cycle asks for the version again but finds the table in the cache.
  server_.ResetCounts();
  // This forgets the version held in memory but leaves the files on disk. Together with a fresh
  // table object, it proves that the rows below come from the cache folder.
  TrelkTableBase::ResetVersion();
  TrelkTable<Row> again;
  ASSERT_TRUE(Finish(again.Load<RowWrapper>("Things")));
  EXPECT_TRUE(again.Loaded());
  EXPECT_EQ(again.LoadedFrom(), LoadingLocation::Cache);
  EXPECT_EQ(again.Get(1)->name, "one");
  EXPECT_EQ(server_.RequestCount("/tables/version.txt"), 1);
  EXPECT_EQ(server_.RequestCount("/tables/Things.json.gz"), 0);

  // Within one cycle a further load makes no request at all.
  server_.ResetCounts();
  ASSERT_TRUE(Finish(again.Load<RowWrapper>("Things")));
  EXPECT_EQ(again.LoadedFrom(), LoadingLocation::Cache);
  // Even the version request is gone: without a ResetVersion the known version is reused.
  EXPECT_EQ(server_.TotalRequests(), 0);
}

TEST_F(TrelkTableTest, VersionIsFetchedOncePerCycleAndTrimmed) {
  Serve("/tables/", "  v7 \r\n");
  ServeTable("/tables/", "A", kTwoRows);
  ServeTable("/tables/", "B", kTwoRows);
  // Both loads start before the version has arrived, so they have to share one request for it. The
  // spaces and line break around v7 must not reach the file names.
  TrelkTable<Row> a, b;
  auto ta = a.Load<RowWrapper>("A");
  auto tb = b.Load<RowWrapper>("B");
  ASSERT_TRUE(Finish(ta));
  ASSERT_TRUE(Finish(tb));
  EXPECT_TRUE(a.Loaded() && b.Loaded());
  EXPECT_EQ(TrelkTableBase::Version(), "v7");
  EXPECT_EQ(server_.RequestCount("/tables/version.txt"), 1);
  EXPECT_TRUE(fs::exists(persistent_.Path() / "v7_A.json.gz"));
}

TEST_F(TrelkTableTest, BuiltInCopiesServeWhenTheNetworkFails) {
  {
    // The server is destroyed at the end of this block while its address stays in the list, so
    // connections fail outright instead of getting an error status.
    HttpTestServer gone;
    urls_.urls.push_back(gone.Url("/tables/"));
  }  // nothing listens there any more
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // the load starts.
  std::ofstream(package_.Path() / "trelk_tables_version.txt") << "Sample-2\n";
  // The built-in name is all lower case, whatever the version and table name.
  WriteBytes(package_.Path() / "sample-2_things.jsongz", Gz(kTwoRows));

  LogCapture log;
  TrelkTable<Row> table;
  ASSERT_TRUE(Finish(table.Load<RowWrapper>("Things")));
  EXPECT_TRUE(table.Loaded());
  EXPECT_EQ(table.LoadedFrom(), LoadingLocation::BuiltIn);
  EXPECT_EQ(table.Items().size(), 2u);
  EXPECT_TRUE(log.Contains("[TrelkTable] LoadVersion - built-in value - Sample-2"));
  EXPECT_TRUE(log.Contains("LoadVersion - HttpRequestException"));
}

TEST_F(TrelkTableTest, CachedVersionComesBeforeTheBuiltInOne) {
  urls_.urls.push_back(server_.Url("/none/"));  // every path answers 404
  // Both local sources are complete but hold different versions and rows, so finding id 9 proves
  // that the cache was chosen.
  std::ofstream(persistent_.Path() / "trelk_tables_version.txt") << "c1";
  WriteBytes(persistent_.Path() / "c1_Things.json.gz", Gz(R"({"list": [{"id": 9, "name": "cached"}]})"));
  std::ofstream(package_.Path() / "trelk_tables_version.txt") << "b1";
  WriteBytes(package_.Path() / "b1_things.jsongz", Gz(kTwoRows));

  TrelkTable<Row> table;
  ASSERT_TRUE(Finish(table.Load<RowWrapper>("Things")));
  EXPECT_EQ(TrelkTableBase::Version(), "c1");
  EXPECT_EQ(table.LoadedFrom(), LoadingLocation::Cache);
  EXPECT_EQ(table.Get(9)->name, "cached");
  // One failing address is still tried three times before the stored version is used.
  EXPECT_EQ(server_.RequestCount("/none/version.txt"), 3);
}

// What cannot be read in the cache falls back, as a missing file would: a
// folder in the cached version's place gives the built-in version.
TEST_F(TrelkTableTest, AFolderInPlaceOfTheCachedVersionFallsBackToTheBuiltInOne) {
  urls_.urls.push_back(server_.Url("/none/"));
  // The path exists but cannot be read as a file, so a test for existence alone would wrongly
  // settle on the cache.
  fs::create_directories(persistent_.Path() / "trelk_tables_version.txt");
  std::ofstream(package_.Path() / "trelk_tables_version.txt") << "b1";
  WriteBytes(package_.Path() / "b1_things.jsongz", Gz(kTwoRows));
  TrelkTable<Row> table;
  ASSERT_TRUE(Finish(table.Load<RowWrapper>("Things")));
  EXPECT_EQ(TrelkTableBase::Version(), "b1");
  EXPECT_TRUE(table.Loaded());
}

// A cached file that holds no rows is replaced by the next good download.
TEST_F(TrelkTableTest, ACachedFileWithoutItsListIsReplacedByAGoodDownload) {
  // Four ways to be valid JSON without rows: no list, a list of the wrong type, a top-level array
  // and a null document. None may count as a cache hit, or the bad file would block the table for
  // as long as the version stays the same.
  for (const char* cachedJson : {"{}", R"({"list": 3})", "[1, 2]", "null"}) {
    SCOPED_TRACE(cachedJson);
    // Each pass needs its own cycle, since the version would otherwise still be known from the
    // pass before.
    TrelkTableBase::ResetVersion();
    Serve("/tables/", "v1");
    ServeTable("/tables/", "Things", kTwoRows);
    std::ofstream(persistent_.Path() / "trelk_tables_version.txt") << "v1";
    WriteBytes(persistent_.Path() / "v1_Things.json.gz", Gz(cachedJson));
    TrelkTable<Row> table;
    ASSERT_TRUE(Finish(table.Load<RowWrapper>("Things")));
    EXPECT_EQ(table.LoadedFrom(), LoadingLocation::Network);
    EXPECT_EQ(table.Items().size(), 2u);
    auto cached = platform::engine::ReadFileBytes(persistent_.Path() / "v1_Things.json.gz");
    ASSERT_TRUE(cached);
    auto text = platform::engine::GzipDecompress(*cached);
    ASSERT_TRUE(text);
    // Checking the rows alone would not be enough: the file itself must have been overwritten, or
    // the next start would have to download again.
    EXPECT_EQ(std::string(text->begin(), text->end()), kTwoRows);
  }
}

TEST_F(TrelkTableTest, VersionAttemptsRotateOverTheAddresses) {
  Serve("/a/", "v1");
  urls_.urls.push_back(server_.Url("/b/"));
  // The error reply carries a plausible version, so the test fails if the body is used without
  // looking at the status.
  server_.Route("/b/version.txt", HttpTestServer::Reply{500, HttpTestServer::Bytes("v9")});
  ServeTable("/a/", "Things", kTwoRows);
  ServeTable("/b/", "Things", kTwoRows);

  LogCapture log;
  TrelkTable<Row> table;
  ASSERT_TRUE(Finish(table.Load<RowWrapper>("Things")));
  // The load reads the current address first, so each attempt moves on
  // from there: b, then a (wrapping).
  EXPECT_TRUE(log.Contains("[TrelkTable] LoadVersion (0) " + server_.Url("/b/") + "version.txt"));
  EXPECT_TRUE(log.Contains("[TrelkTable] LoadVersion (1) " + server_.Url("/a/") + "version.txt"));
  EXPECT_EQ(TrelkTableBase::Version(), "v1");  // a failure status stores nothing
  // The download keeps the address the version came from.
  EXPECT_EQ(server_.RequestCount("/a/Things.json.gz"), 1);
  EXPECT_EQ(server_.RequestCount("/b/Things.json.gz"), 0);

  // With every address failing, three attempts go b, a, b.
  server_.ResetCounts();
  // Both version addresses now fail, but v1 and its table were cached by the first load, so the
  // table still loads.
  server_.Route("/a/version.txt", HttpTestServer::Reply{503, {}});
  TrelkTableBase::ResetVersion();
  TrelkTable<Row> again;
  ASSERT_TRUE(Finish(again.Load<RowWrapper>("Things")));
  EXPECT_EQ(server_.RequestCount("/b/version.txt"), 2);
  EXPECT_EQ(server_.RequestCount("/a/version.txt"), 1);
  EXPECT_EQ(TrelkTableBase::Version(), "v1");  // the cached version of the first cycle
  EXPECT_EQ(again.LoadedFrom(), LoadingLocation::Cache);
}

TEST_F(TrelkTableTest, SlowVersionAnswerFallsBackAfterThreeAttempts) {
  Serve("/tables/", "late");
  // The reply takes 3 seconds and an attempt is given 2, so each of the three attempts runs out
  // before its answer arrives.
  server_.Route("/tables/version.txt", HttpTestServer::Reply{200, HttpTestServer::Bytes("late"),
                                                             std::chrono::milliseconds(3000)});
  std::ofstream(package_.Path() / "trelk_tables_version.txt") << "b1";
  WriteBytes(package_.Path() / "b1_things.jsongz", Gz(kTwoRows));
  TrelkTableBase::Timings().versionAttemptSeconds = 2.0;

  LogCapture log;
  TrelkTable<Row> table;
  // Big frames: the attempts lose their race against the engine clock.
  ASSERT_TRUE(Finish(table.Load<RowWrapper>("Things"), 0.25));
  EXPECT_TRUE(table.Loaded());
  EXPECT_EQ(TrelkTableBase::Version(), "b1");
  EXPECT_TRUE(log.Contains("[TrelkTable] LoadVersion (2) "));
  // The time is in milliseconds: three attempts of 2.0 seconds each give at least 6000.
  EXPECT_GE(TrelkTableBase::VersionFetchingTime(), 6000);
}

TEST_F(TrelkTableTest, ErrorStatusIsNeverParsedOrCached) {
  Serve("/tables/", "v1");
  // A 404 whose body is a valid table still counts as a failure.
  server_.Route("/tables/Things.json.gz", HttpTestServer::Reply{404, Gz(kTwoRows)});

  TrelkTable<Row> table;
  // Starts as true so that the final false can come only from the callback, which proves that a
  // failed load also reports its end.
  bool finishedWith = true;
  table.LoadingFinished().Add([&](bool ok) { finishedWith = ok; });
  ASSERT_TRUE(Finish(table.Load<RowWrapper>("Things")));
  EXPECT_FALSE(table.Loaded());
  EXPECT_TRUE(table.LoadingFailed());
  EXPECT_FALSE(finishedWith);
  EXPECT_TRUE(table.Items().empty());
  EXPECT_EQ(server_.RequestCount("/tables/Things.json.gz"), 3);
  // Had the error body been cached, the next cycle would have taken it for a good table of v1.
  EXPECT_FALSE(fs::exists(persistent_.Path() / "v1_Things.json.gz"));

  // The next cycle starts clean: the earlier failure does not count.
  ServeTable("/tables/", "Things", kTwoRows);
  TrelkTableBase::ResetVersion();
  auto task = table.Load<RowWrapper>("Things");
  // Checked before another frame runs: the old failure must be gone as soon as Load returns, not
  // when the new load ends.
  EXPECT_FALSE(table.LoadingFailed());
  ASSERT_TRUE(Finish(task));
  EXPECT_TRUE(table.Loaded());
  EXPECT_FALSE(table.LoadingFailed());
}

TEST_F(TrelkTableTest, CorruptFilesAreLoggedAndTheNextSourceIsTried) {
  Serve("/tables/", "v1");
  server_.Route("/tables/Bad.json.gz", HttpTestServer::Reply{200, HttpTestServer::Bytes("not gzip at all")});
  // A cached file that fails to read is replaced by a good download.
  WriteBytes(persistent_.Path() / "v1_Things.json.gz", {0x1f, 0x8b, 0x08, 0x00, 0x01});
  ServeTable("/tables/", "Things", kTwoRows);
  // Valid gzip, invalid JSON.
  ServeTable("/tables/", "Broken", R"({"list": [{"id": 1,)");

  LogCapture log;
  // The three loads overlap, so this also checks that a broken table does not disturb the others.
  TrelkTable<Row> bad, things, broken;
  auto t1 = bad.Load<RowWrapper>("Bad");
  auto t2 = things.Load<RowWrapper>("Things");
  auto t3 = broken.Load<RowWrapper>("Broken");
  ASSERT_TRUE(Finish(t1) && Finish(t2) && Finish(t3));
  EXPECT_TRUE(bad.LoadingFailed());
  // Unreadable content is retried like a failed request, so a download that arrives intact but
  // does not unpack costs three requests.
  EXPECT_EQ(server_.RequestCount("/tables/Bad.json.gz"), 3);
  EXPECT_TRUE(log.Contains("[TrelkTable] Failed to load or parse table - Bad - "));
  EXPECT_TRUE(log.Contains("[TrelkTable] Retry #2 to load table - Bad"));
  EXPECT_TRUE(broken.LoadingFailed());
  EXPECT_TRUE(things.Loaded());
  EXPECT_EQ(things.LoadedFrom(), LoadingLocation::Network);
  EXPECT_TRUE(log.Contains("[TrelkTable] Failed to read file - Things"));
  auto cached = platform::engine::GzipDecompress(
      [&] {
        std::ifstream in(persistent_.Path() / "v1_Things.json.gz", std::ios::binary);
        return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      }());
  ASSERT_TRUE(cached);
  EXPECT_EQ(std::string(cached->begin(), cached->end()), kTwoRows);
}

TEST_F(TrelkTableTest, EmptyTablesAndDuplicateIds) {
  Serve("/tables/", "v1");
  ServeTable("/tables/", "Empty", R"({"list": []})");
  ServeTable("/tables/", "NoList", R"({})");
  // The later row replaces the earlier one with the same id, so the table ends with one row, named
  // "second".
  ServeTable("/tables/", "Twice", R"({"list": [{"id": 5, "name": "first"}, {"id": 5, "name": "second"}]})");
  ServeTable("/tables/", "Logic", R"({"other": 1})");

  LogCapture log;
  TrelkTable<Row> empty, noList, twice;
  // The logic row type goes through the same loader with its own wrapper, which reports a missing
  // list by returning null instead of an unset one.
  TrelkTable<TrelkTableLogicItem> logic;
  auto t1 = empty.Load<RowWrapper>("Empty");
  auto t2 = noList.Load<RowWrapper>("NoList");
  auto t3 = twice.Load<RowWrapper>("Twice");
  auto t4 = logic.Load<TrelkTableLogicItemsWrapper>("Logic");
  ASSERT_TRUE(Finish(t1) && Finish(t2) && Finish(t3) && Finish(t4));
  EXPECT_TRUE(empty.Loaded() && empty.Items().empty());
  // A file without its "list" is a failed read (never cached as good).
  EXPECT_FALSE(noList.Loaded());
  EXPECT_FALSE(logic.Loaded());
  EXPECT_TRUE(log.Contains("[TrelkTable] parsed_data is null"));
  EXPECT_TRUE(log.Contains("has no \"list\" array"));
  ASSERT_EQ(twice.Items().size(), 1u);
  EXPECT_EQ(twice.Get(5)->name, "second");
}

TEST_F(TrelkTableTest, HostileVersionTextIsRefused) {
  // The version becomes the start of a file name, so this text would place x_Things.json.gz in the
  // folder above the cache. It is refused, and the load goes on as if no version had been
  // received.
  Serve("/tables/", "../x");
  ServeTable("/tables/", "Things", kTwoRows);
  std::ofstream(package_.Path() / "trelk_tables_version.txt") << "b1";
  WriteBytes(package_.Path() / "b1_things.jsongz", Gz(kTwoRows));

  LogCapture log;
  TrelkTable<Row> table;
  ASSERT_TRUE(Finish(table.Load<RowWrapper>("Things")));
  EXPECT_EQ(TrelkTableBase::Version(), "b1");
  EXPECT_EQ(table.LoadedFrom(), LoadingLocation::BuiltIn);
  EXPECT_TRUE(log.Contains("refused version text"));
  // Refused text must not be saved either, or it would be read back as the cached version.
  EXPECT_FALSE(fs::exists(persistent_.Path() / "trelk_tables_version.txt"));
  EXPECT_FALSE(fs::exists(persistent_.Path().parent_path() / "x_Things.json.gz"));

  // A version is 1 to 64 characters of letters, digits, dots, dashes and underscores. The
  // 65-character text fails and the 64-character one below passes. A space inside is refused,
  // while outer spaces are trimmed from a received version.
  for (const std::string& bad : std::vector<std::string>{"", "a/b", "a b", "v1\\..", std::string(65, 'a'), "v\xc3\xa9"}) {
    EXPECT_FALSE(TrelkTableBase::IsVersionToken(bad)) << bad;
  }
  for (const std::string& good : std::vector<std::string>{"sample-1", "1.2.3", "A_b-9", std::string(64, 'z')}) {
    EXPECT_TRUE(TrelkTableBase::IsVersionToken(good)) << good;
  }
}

TEST_F(TrelkTableTest, ASecondLoadCancelsTheFirst) {
  Serve("/tables/", "v1");
  server_.Route("/tables/Things.json.gz",
                HttpTestServer::Reply{200, Gz(kTwoRows), std::chrono::milliseconds(200)});
  TrelkTable<Row> table;
  int finishes = 0;
  table.LoadingFinished().Add([&](bool) { ++finishes; });
  LogCapture log;
  auto first = table.Load<RowWrapper>("Things");
  // Waiting for the request to reach the server makes sure that the second load interrupts a
  // running download, which the 200 ms reply keeps open.
  ASSERT_TRUE(RunUntil([&] { return server_.RequestCount("/tables/Things.json.gz") == 1; }));
  auto second = table.Load<RowWrapper>("Things");
  // The canceled task must still end, or code waiting on it would hang.
  ASSERT_TRUE(Finish(first));
  ASSERT_TRUE(Finish(second));
  EXPECT_TRUE(table.Loaded());
  EXPECT_EQ(table.Items().size(), 2u);
  // The canceled load does not call LoadingFinished, so listeners hear once, about the load that
  // counted.
  EXPECT_EQ(finishes, 1);
  EXPECT_TRUE(log.Contains("[TrelkTable] Failed to load table - Things   (task canceled)"));
}

TEST_F(TrelkTableTest, AtMostFourDownloadsRunAtOnce) {
  Serve("/tables/", "v1");
  // Tables are held by pointer so that they stay at the same address while the vector grows and
  // their loads are running.
  std::vector<std::unique_ptr<TrelkTable<Row>>> tables;
  std::vector<TrelkTableTask> tasks;
  // Counts requests that reached the server, so a load still waiting for its turn is not included.
  auto downloads = [&] {
    int n = 0;
    for (int i = 0; i < 6; ++i) n += server_.RequestCount("/tables/T" + std::to_string(i) + ".json.gz");
    return n;
  };
  for (int i = 0; i < 6; ++i) {
    server_.Route("/tables/T" + std::to_string(i) + ".json.gz",
                  HttpTestServer::Reply{200, Gz(kTwoRows), std::chrono::milliseconds(400)});
    tables.push_back(std::make_unique<TrelkTable<Row>>());
    tasks.push_back(tables.back()->Load<RowWrapper>("T" + std::to_string(i)));
  }
  ASSERT_TRUE(RunUntil([&] { return downloads() >= 4; }));
  // The 400 ms replies keep the first four downloads open, and these extra frames give a fifth
  // request the chance to show up if the limit did not hold.
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_EQ(downloads(), 4);
  for (const auto& t : tasks) ASSERT_TRUE(Finish(t));
  // The two waiting loads must get their turn once earlier ones end, so a finished download has to
  // give its place back.
  EXPECT_EQ(downloads(), 6);
  for (const auto& t : tables) EXPECT_TRUE(t->Loaded());
}

TEST_F(TrelkTableTest, LoadsWaitingForTheVersionEndWhenTheCycleIsReset) {
  Serve("/tables/", "v1");
  server_.Route("/tables/version.txt", HttpTestServer::Reply{404, {}});
  // The first load starts the version request and the second waits for its result. When no version
  // can be found, the first ends but the second stays pending, so that a later reset can release
  // it.
  TrelkTable<Row> first, waiting;
  LogCapture log;
  auto t1 = first.Load<RowWrapper>("A");
  auto t2 = waiting.Load<RowWrapper>("B");
  ASSERT_TRUE(Finish(t1));  // no version anywhere
  EXPECT_TRUE(log.Contains("[TrelkTable] LoadVersion Failed"));
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_FALSE(t2.Done());
  // The reset is what ends the waiting load. It counts as canceled, so it is neither loaded nor
  // failed.
  TrelkTableBase::ResetVersion();
  ASSERT_TRUE(Finish(t2));
  EXPECT_TRUE(log.Contains("[TrelkTable] Load B task canceled"));
  EXPECT_FALSE(waiting.Loaded());
  EXPECT_FALSE(waiting.LoadingFailed());
}

TEST_F(TrelkTableTest, TakesItsAddressesFromTheClientConfiguration) {
  Serve("/cfg/", "v3");
  ServeTable("/cfg/", "Things", kTwoRows);
  // Clearing the source drops the address list set by the fixture, and the loader then asks
  // TrelkConfig for its path.
  TrelkTableBase::SetTablesPathSource(nullptr);
  // The path has outer spaces and no final slash, so the requests succeed only if the
  // configuration cleans it up first.
  TrelkConfig::InitFromJSON(R"({"tables_path": ["  )" + server_.Url("/cfg") + R"(  "]})");
  TrelkTable<Row> table;
  const bool finished = Finish(table.Load<RowWrapper>("Things"));
  // The reset comes before the ASSERT, which returns from the test on failure and would leave this
  // address in the static configuration.
  TrelkConfig::Reset();
  ASSERT_TRUE(finished);
  EXPECT_TRUE(table.Loaded());
  EXPECT_EQ(TrelkTableBase::Version(), "v3");
  EXPECT_EQ(server_.RequestCount("/cfg/Things.json.gz"), 1);
}

TEST_F(TrelkTableTest, NoTablesPathEndsAtOnce) {
  LogCapture log;
  TrelkTable<Row> table;
  auto task = table.Load<RowWrapper>("Things");
  // The task is already done when Load returns, with no frame run in between. Nothing was tried,
  // so the table below is not marked as failed, and the log is the only sign of the problem.
  EXPECT_TRUE(task.Done());
  EXPECT_TRUE(log.Contains(platform::engine::LogLevel::Error,
                           "[TrelkTable] Loading failed. Tables path not specified. Make sure that TrelkConfig is "
                           "initialized."));
  EXPECT_FALSE(table.Loaded());
  EXPECT_FALSE(table.LoadingFailed());
}

}  // namespace
}  // namespace server_client
