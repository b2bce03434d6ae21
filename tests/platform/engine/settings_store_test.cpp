/*
 * Checks a key-value store that holds settings in memory and writes them to a text file on Save().
 * The usual path is to set values on one store, save, then open a second store on the same file to
 * see what reached the disk. Other tests first put a damaged, blocked or unusual file in place and
 * check which values survive, how many errors are logged and where the old file goes on the next
 * save. Each test has its own temporary folder.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/engine/engine.h"
#include "platform/engine/settings_store.h"
#include "support/engine_driver.h"

namespace platform::engine {
namespace {

using test_support::EngineDriver;
using test_support::TempFolder;

// Reads in binary mode so contents compare byte for byte. A file that cannot be opened gives an
// empty string and no failure, so a caller that relies on content has to check for it.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  TempFolder folder;
  // Initialised from folder, so it must stay declared after it.
  std::filesystem::path file = folder.Path() / "settings.prefs";
};

TEST_F(SettingsStoreTest, ValuesSurviveARestartOfTheProcess) {
  {
    SettingsStore store(file);
    EXPECT_TRUE(store.SetInt("tutor", 0));
    EXPECT_TRUE(store.SetFloat("live_difficultyLevel", 3.25f));
    EXPECT_TRUE(store.SetString("live_LastStartTime", "12/26/2026 07:00:00"));
    // Tabs separate the fields of an entry and a newline ends it, so these characters must be
    // escaped on writing and restored on reading.
    EXPECT_TRUE(store.SetString("odd key\twith\ttabs", "line1\nline2\\end"));
    // A fixed six-decimal format would turn this into 0.000000; the exact comparison below catches
    // any such loss.
    EXPECT_TRUE(store.SetFloat("tiny", 1.0e-7f));
    EXPECT_TRUE(store.Save());
    EXPECT_FALSE(store.Dirty());
  }
  SettingsStore store(file);  // a new process reads the same file
  EXPECT_EQ(store.GetInt("tutor", 1), 0);
  EXPECT_EQ(store.GetFloat("live_difficultyLevel", 1.0f), 3.25f);
  EXPECT_EQ(store.GetString("live_LastStartTime"), "12/26/2026 07:00:00");
  EXPECT_EQ(store.GetString("odd key\twith\ttabs"), "line1\nline2\\end");
  EXPECT_EQ(store.GetFloat("tiny"), 1.0e-7f) << "floats round-trip exactly";
}

TEST_F(SettingsStoreTest, UnsavedChangesAreNotOnDisk) {
  {
    SettingsStore store(file);
    store.SetInt("a", 1);
    store.Save();
    // Both changes come after the last Save(), and the store is then destroyed. Destruction must
    // not write them, so the file still says a = 1 and has no b.
    store.SetInt("a", 2);
    store.SetInt("b", 3);
  }
  SettingsStore store(file);
  EXPECT_EQ(store.GetInt("a"), 1);
  EXPECT_FALSE(store.HasKey("b"));
}

TEST_F(SettingsStoreTest, DefaultsForMissingKeysAndOtherTypes) {
  SettingsStore store(file);
  EXPECT_EQ(store.GetInt("missing", 7), 7);
  EXPECT_EQ(store.GetFloat("missing", 1.5f), 1.5f);
  EXPECT_EQ(store.GetString("missing", "x"), "x");
  store.SetString("s", "text");
  // The key exists but holds a string, so the caller's default 9 comes back and no conversion is
  // tried.
  EXPECT_EQ(store.GetInt("s", 9), 9);
  EXPECT_TRUE(store.HasKey("s"));
  store.DeleteKey("s");
  EXPECT_FALSE(store.HasKey("s"));
  store.SetInt("a", 1);
  store.SetInt("b", 2);
  store.DeleteAll();
  EXPECT_FALSE(store.HasKey("a"));
  EXPECT_TRUE(store.Save());
  EXPECT_FALSE(SettingsStore(file).HasKey("b"));
}

TEST_F(SettingsStoreTest, FailedWriteIsReportedAndStoresNothing) {
  SettingsStore store(file);
  store.SetInt("kept", 1);
  ASSERT_TRUE(store.Save());
  const std::string before = ReadFile(file);

  bool full = true;
  // Returning true makes a write fail. The flag is captured by reference, so changing it later
  // ends the fault without installing another hook.
  store.SetWriteFault([&](std::string_view) { return full; });
  LogCapture capture;
  // With the fault on, SetInt itself already refuses, and the value does not stay in memory
  // either.
  EXPECT_FALSE(store.SetInt("live_raceCount", 3));
  EXPECT_FALSE(store.HasKey("live_raceCount")) << "a caller checking the key sees the write missing";
  EXPECT_FALSE(store.Save());
  EXPECT_EQ(ReadFile(file), before) << "the previous content is untouched";
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "live_raceCount"));

  full = false;  // space again: the same write now lands
  EXPECT_TRUE(store.SetInt("live_raceCount", 3));
  EXPECT_TRUE(store.Save());
  EXPECT_EQ(SettingsStore(file).GetInt("live_raceCount"), 3);
}

TEST_F(SettingsStoreTest, RealWriteFailureIsReportedAndKeepsTheValuesInMemory) {
  // The store's folder is taken by a plain file, so nothing can be written.
  const auto blocked = folder.Path() / "blocked";
  std::ofstream(blocked) << "not a folder";
  SettingsStore store(blocked / "settings.prefs");
  // Unlike with the injected fault, setting the value succeeds here. Only Save() meets the file
  // system, so the value stays readable and the store stays dirty.
  store.SetInt("a", 2);
  LogCapture capture;
  EXPECT_FALSE(store.Save());
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "could not be saved"));
  EXPECT_EQ(store.GetInt("a"), 2);
  EXPECT_TRUE(store.Dirty()) << "a later save can try again";
  EXPECT_EQ(ReadFile(blocked), "not a folder");
}

TEST_F(SettingsStoreTest, LeftoverTemporaryFileFromACrashDoesNotMatter) {
  {
    SettingsStore store(file);
    store.SetInt("a", 1);
    store.Save();
  }
  // A stray file under this name must neither be read in place of the real one nor stop the next
  // save, which has to end with a = 2.
  std::ofstream(file.string() + ".tmp") << "half written";
  SettingsStore store(file);
  EXPECT_EQ(store.GetInt("a"), 1);
  store.SetInt("a", 2);
  EXPECT_TRUE(store.Save());
  EXPECT_EQ(SettingsStore(file).GetInt("a"), 2);
}

TEST_F(SettingsStoreTest, MalformedFileIsLoggedAndStartsEmpty) {
  // Four kinds of damage: no header, an unknown type letter, a number that does not parse and an
  // unknown escape. Each content has a single fault, hence exactly one error per pass.
  for (const char* content : {"garbage", "blockdrift-settings 1\nx\tk\tv\n", "blockdrift-settings 1\ni\tk\tnotanumber\n",
                              "blockdrift-settings 1\ns\tk\tbad\\escape\n"}) {
    std::ofstream(file, std::ios::trunc) << content;
    LogCapture capture;
    SettingsStore store(file);
    EXPECT_FALSE(store.HasKey("k")) << content;
    EXPECT_EQ(capture.Count(LogLevel::Error), 1u) << content;
  }
}

// One bad line costs only itself, and the file as it was read is kept
// aside (under a new name each time) before a save replaces it.
TEST_F(SettingsStoreTest, ABadLineIsSkippedAndTheFileKeptAsideBeforeASave) {
  // Two of the five entries are bad: "broken" has x1 where an integer belongs, and "weird" has the
  // unknown type q. That gives the two errors expected below, while the entries before, between
  // and after them still load.
  const std::string content =
      "blockdrift-settings 1\ni\tcoins\t12\ni\tbroken\tx1\ns\tname\tRacer\nq\tweird\t1\nf\tvol\t0.5\n";
  // The second round writes the same damaged content again. By then ".corrupt" is taken, so the
  // store has to pick ".corrupt.1" and leave the first copy alone.
  for (int round = 0; round < 2; ++round) {
    std::ofstream(file, std::ios::trunc | std::ios::binary) << content;
    LogCapture capture;
    SettingsStore store(file);
    EXPECT_EQ(store.GetInt("coins"), 12);
    EXPECT_EQ(store.GetString("name"), "Racer");
    EXPECT_FLOAT_EQ(store.GetFloat("vol"), 0.5f);
    EXPECT_FALSE(store.HasKey("broken"));
    EXPECT_FALSE(store.HasKey("weird"));
    EXPECT_EQ(capture.Count(LogLevel::Error), 2u);
    ASSERT_TRUE(store.SetInt("coins", 13));
    ASSERT_TRUE(store.Save());
    const std::string aside = file.string() + (round == 0 ? ".corrupt" : ".corrupt.1");
    std::ifstream kept(aside, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), content) << aside;
    SettingsStore again(file);
    EXPECT_EQ(again.GetInt("coins"), 13);
    // The test never sets "name", so finding it here shows that entries rescued from the damaged
    // file are written back by the save.
    EXPECT_EQ(again.GetString("name"), "Racer");
  }
  // A clean file is saved over with nothing kept aside.
  SettingsStore clean(file);
  ASSERT_TRUE(clean.SetInt("coins", 14));
  ASSERT_TRUE(clean.Save());
  // This would be the next free name after the two rounds, so its absence shows that a well-formed
  // file is simply replaced.
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".corrupt.2"));
}

// A file the store cannot trust is never saved over: what can be read of it
// is kept, and the file itself goes aside before the next save, whatever
// stands in its place. None of them blocks or costs more than the cap.
TEST_F(SettingsStoreTest, ADamagedFileIsKeptAsideAndWhatCanBeReadStays) {
  const std::string header = "blockdrift-settings 1\n";
  // One way to spoil the file and what should be left of it. The loop calls make after emptying
  // the folder, and the last two flags choose the expected results.
  struct Case {
    const char* what;
    std::function<void()> make;
    bool coinsRead;      // "coins" 12 survives
    bool regularAside;   // the file aside is a regular file (else what stood there)
    bool asRoot = true;  // root reads any file: the case means nothing then
  };
  const Case cases[] = {
      {"cut short in its last line",
       [&] { std::ofstream(file, std::ios::binary) << header << "i\tcoins\t12\ns\tname\tRac"; }, true, true},
      {"a FIFO without a writer", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, false, false},
      {"over the size cap",
       [&] {
         std::ofstream out(file, std::ios::binary);
         // This entry is well formed and comes first, yet it is expected to be lost: a file over
         // the cap yields no values, not even from its beginning.
         out << header << "i\tcoins\t12\n";
         const std::string filler = "s\tpad\t" + std::string(1000, 'x') + "\n";
         // A filler line is 6 + 1000 + 1 = 1007 bytes. Counting from 0 up to and including the
         // quotient writes one line more than fits: a cap of 5000 would give 4 + 1 = 5 lines, or
         // 5035 bytes.
         for (std::size_t n = 0; n <= SettingsStore::kMaxFileBytes / filler.size(); ++n) out << filler;
       },
       false, true},
      {"unreadable by its owner",
       [&] {
         std::ofstream(file, std::ios::binary) << header << "i\tcoins\t12\n";
         std::filesystem::permissions(file, std::filesystem::perms::none);
       },
       false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.asRoot && ::geteuid() == 0) continue;
    // An aside file left by the previous case would push the next one to a numbered name, and the
    // check for ".corrupt" would look at the wrong file.
    std::filesystem::remove_all(folder.Path());
    std::filesystem::create_directories(folder.Path());
    c.make();
    LogCapture capture;
    SettingsStore store(file);
    EXPECT_EQ(store.GetInt("coins", -1), c.coinsRead ? 12 : -1);
    // The first case is the one with a "name" entry, and it stops at "Rac" without a newline. It
    // must be dropped, not loaded as a shorter value.
    EXPECT_FALSE(store.HasKey("name")) << "a cut value is no value";
    EXPECT_EQ(capture.Count(LogLevel::Error), 1u);
    ASSERT_TRUE(store.SetString("name", "Racer"));
    ASSERT_TRUE(store.Save());
    const std::filesystem::path aside = file.string() + ".corrupt";
    EXPECT_EQ(std::filesystem::is_regular_file(aside), c.regularAside);
    // symlink_status looks at the entry itself and does not open it, so a FIFO moved aside counts
    // as present without blocking the test.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(aside)));
    const std::string saved = ReadFile(file);
    ASSERT_FALSE(saved.empty());
    // A last line without a newline is taken as cut short, so a saved file has to end with one to
    // be read back whole.
    EXPECT_EQ(saved.back(), '\n');
    SettingsStore again(file);
    EXPECT_EQ(again.GetString("name"), "Racer");
    EXPECT_EQ(again.GetInt("coins", -1), c.coinsRead ? 12 : -1);
  }
}

TEST_F(SettingsStoreTest, EngineStoreLivesInThePersistentFolder) {
  EngineConfig config;
  config.persistentDataPath = folder.Path();
  {
    EngineDriver driver(config);
    SettingsStore& store = SettingsStore::Current();
    // The static accessor and the running engine must hand out the same object, or a value set
    // through one would be missing from the other.
    EXPECT_EQ(&store, &driver.Engine().Settings());
    EXPECT_EQ(store.File().parent_path(), folder.Path());
    store.SetInt("first_start", 1);
    EXPECT_TRUE(store.Save());
  }
  // The first driver has been destroyed, so the file in the shared folder is what carries the
  // value into this one.
  EngineDriver driver(config);
  EXPECT_EQ(SettingsStore::Current().GetInt("first_start"), 1);
}

}  // namespace
}  // namespace platform::engine
