/*
 * Checks a key and value store that keeps credentials in a single file. Tests write through one
 * store object and read through a fresh one on the same path, so that what reached the disk is
 * told apart from what is only in memory. Others plant damaged, odd or oversized files first and
 * check that constructing a store moves them aside and leaves a store that can be written again.
 * File permissions, failing writes and the store tied to the running engine's data folder are
 * covered too.
 */
#include "platform/sdk/protected_credential_store.h"

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/engine/log.h"
#include "support/engine_driver.h"

namespace {

using platform::engine::LogCapture;
using platform::sdk::ProtectedCredentialStore;
using test_support::TempFolder;

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t Mode(const std::filesystem::path& file) {
  struct stat info {};
  EXPECT_EQ(::stat(file.c_str(), &info), 0);
  // st_mode also carries the file type, so the mask leaves just the nine permission bits that can
  // be compared with 0600.
  return info.st_mode & 0777;
}

// Widens the process umask for one test, so a file that comes out 0600
// was made so on purpose.
struct OpenUmask {
  mode_t old = ::umask(0);
  ~OpenUmask() { ::umask(old); }
};

TEST(ProtectedCredentialStoreTest, ValuesSurviveReopenInAnOwnerOnlyFile) {
  OpenUmask umask;
  TempFolder folder;
  // The "nested" folder does not exist yet, so the first Set has to create it.
  const auto file = folder.Path() / "nested" / ProtectedCredentialStore::FILE_NAME;
  // The length of 21 is spelled out because the text holds a NUL as its 17th character. Built from
  // the literal alone, the string would end after 16 characters and the NUL would go untested.
  const std::string awkward = std::string("line\nbreak\ttab\\ \0 end", 21);
  {
    ProtectedCredentialStore store(file);
    EXPECT_FALSE(store.Get("k").has_value());
    ASSERT_TRUE(store.Set("k", "first"));
    ASSERT_TRUE(store.Set("k", "second"));
    ASSERT_TRUE(store.Set("odd", awkward));
    ASSERT_TRUE(store.Set("empty", ""));
  }
  EXPECT_EQ(Mode(file), 0600u);
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp")) << "no temporary file is left behind";
  // Bytes are written as hex pairs, so "second" would stand in the file as 7365636f6e64. That is
  // also what lets line breaks and tabs in a value live in a format built from lines and tabs.
  EXPECT_EQ(ReadAll(file).find("second"), std::string::npos) << "values are not kept as plain text lines";

  ProtectedCredentialStore reopened(file);
  EXPECT_EQ(reopened.Get("k"), "second");
  EXPECT_EQ(reopened.Get("odd"), awkward);
  EXPECT_EQ(reopened.Get("empty"), "") << "an empty value is still a value";
  EXPECT_TRUE(reopened.Delete("k"));
  // Deleting a key that was never stored counts as success, so callers need not check for it
  // first.
  EXPECT_TRUE(reopened.Delete("never-there"));
  // A new store has nothing in memory, so this shows that the deletion reached the file and that
  // the other entries were kept.
  EXPECT_FALSE(ProtectedCredentialStore(file).Get("k").has_value());
  EXPECT_EQ(ProtectedCredentialStore(file).Get("odd"), awkward);
}

TEST(ProtectedCredentialStoreTest, FailedWriteKeepsTheOldValueInMemoryAndOnDisk) {
  TempFolder folder;
  const auto file = folder.Path() / ProtectedCredentialStore::FILE_NAME;
  ProtectedCredentialStore store(file);
  ASSERT_TRUE(store.Set("k", "old"));
  const std::string before = ReadAll(file);
  bool full = true;
  // The fault reads the flag by reference, so clearing it later lets writes through again on the
  // same store.
  store.SetWriteFault([&] { return full; });
  LogCapture log;
  EXPECT_FALSE(store.Set("k", "new"));
  // A failed Delete must leave the entry in place just like a failed Set. Otherwise memory and
  // disk would disagree until the next start.
  EXPECT_FALSE(store.Delete("k"));
  EXPECT_EQ(store.Get("k"), "old");
  EXPECT_EQ(ReadAll(file), before);
  EXPECT_FALSE(log.Contains("new")) << "log lines name the key, never the value";
  full = false;
  EXPECT_TRUE(store.Set("k", "new"));
  EXPECT_EQ(ProtectedCredentialStore(file).Get("k"), "new");
}

TEST(ProtectedCredentialStoreTest, UnreadableContentIsMovedAsideNotOverwritten) {
  TempFolder folder;
  const auto file = folder.Path() / ProtectedCredentialStore::FILE_NAME;
  // Three kinds of damage: no header at all, a key that is not hex ("zz"), and an entry line
  // without the tab between key and value.
  for (const char* content : {"garbage", "blockdrift-credentials 1\nzz\t00\n", "blockdrift-credentials 1\nno-tab\n"}) {
    { std::ofstream(file, std::ios::binary) << content; }
    LogCapture log;
    ProtectedCredentialStore store(file);
    EXPECT_FALSE(store.Get("k").has_value()) << content;
    EXPECT_EQ(ReadAll(file.string() + ".corrupt"), content);
    EXPECT_TRUE(log.Contains(platform::engine::LogLevel::Error, "not in the expected format"));
    ASSERT_TRUE(store.Set("k", "v"));
    EXPECT_EQ(ReadAll(file.string() + ".corrupt"), content) << "the set-aside copy stays untouched";
    // Clears the name for the next round. With a copy still there, the next file would be kept
    // under a numbered name and the check on ".corrupt" would read the old content.
    std::filesystem::remove(file.string() + ".corrupt");
  }
}

// What cannot be trusted whole is moved aside whole: a password cut short
// would pass for another one, a FIFO would hang the read, a huge file would
// cost its size in memory.
TEST(ProtectedCredentialStoreTest, ACutShortOddOrOversizedFileIsMovedAsideWhole) {
  TempFolder folder;
  const auto file = folder.Path() / ProtectedCredentialStore::FILE_NAME;
  // The header is right and the digits form whole hex pairs, so nothing but the missing final
  // newline shows that the value is incomplete.
  const std::string cut = "blockdrift-credentials 1\n6b\t73656372";  // "k" = "secr", cut from "secret"
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* logged;
  };
  const Case cases[] = {
      {"cut short", [&] { std::ofstream(file, std::ios::binary) << cut; }, "cut short"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "could not be read"},
      {"over the cap",
       [&] {
         // The value alone fills the cap, so header, key and line end push the file over it.
         std::ofstream(file, std::ios::binary)
             << "blockdrift-credentials 1\n6b\t" << std::string(ProtectedCredentialStore::kMaxFileBytes, 'a') << "\n";
       },
       "could not be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the folder so that each case gets the plain ".corrupt" name, with no copy from the
    // case before.
    std::filesystem::remove_all(folder.Path());
    std::filesystem::create_directories(folder.Path());
    c.make();
    LogCapture log;
    ProtectedCredentialStore store(file);
    EXPECT_FALSE(store.Get("k").has_value());
    EXPECT_TRUE(log.Contains(platform::engine::LogLevel::Error, c.logged));
    // Looks only at the directory entry. One of the files set aside is a FIFO, and opening that to
    // read it would block.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(file.string() + ".corrupt")));
    ASSERT_TRUE(store.Set("k", "v"));
    EXPECT_EQ(ProtectedCredentialStore(file).Get("k"), "v");
  }
  // The folder still holds the result of the last case, so this relies on the oversized file
  // staying last in the table. The 29 extra bytes are 25 for the header line, 3 for "6b" and its
  // tab, and 1 for the final newline.
  EXPECT_EQ(ReadAll(file.string() + ".corrupt").size(), ProtectedCredentialStore::kMaxFileBytes + 29);
}

// Each unreadable file is kept under a name of its own: a second one never
// replaces the first kept copy.
TEST(ProtectedCredentialStoreTest, EveryUnreadableFileIsKeptAsideUnderANewName) {
  TempFolder folder;
  const auto file = folder.Path() / ProtectedCredentialStore::FILE_NAME;
  const std::string base = file.string();
  { std::ofstream(file, std::ios::binary) << "first"; }
  { ProtectedCredentialStore store(file); }
  { std::ofstream(file, std::ios::binary) << "second"; }
  { ProtectedCredentialStore store(file); }
  // The first copy takes the plain suffix and later ones count up from 1, so the folder planted
  // next ends up as ".corrupt.2".
  EXPECT_EQ(ReadAll(base + ".corrupt"), "first");
  EXPECT_EQ(ReadAll(base + ".corrupt.1"), "second");

  // A folder in the file's place cannot be read: it goes aside too, whole.
  std::filesystem::create_directories(file / "inside");
  LogCapture log;
  ProtectedCredentialStore store(file);
  EXPECT_TRUE(log.Contains(platform::engine::LogLevel::Error, "could not be read"));
  // Finding the inner folder under the new name shows that the directory was moved with its
  // contents.
  EXPECT_TRUE(std::filesystem::is_directory(base + ".corrupt.2/inside"));
  ASSERT_TRUE(store.Set("k", "v"));
  EXPECT_EQ(ProtectedCredentialStore(file).Get("k"), "v");
}

TEST(ProtectedCredentialStoreTest, WidenedPermissionsAreNarrowedOnLoad) {
  TempFolder folder;
  const auto file = folder.Path() / ProtectedCredentialStore::FILE_NAME;
  ASSERT_TRUE(ProtectedCredentialStore(file).Set("k", "v"));
  ::chmod(file.c_str(), 0644);
  LogCapture log;
  ProtectedCredentialStore store(file);
  EXPECT_EQ(store.Get("k"), "v");
  // Constructing and reading is enough to restore the mode. No Set is needed, so a store that is
  // only ever read gets narrowed too.
  EXPECT_EQ(Mode(file), 0600u);
}

// Engines are started in turn on folders a, b and a again. The value must be absent in b and back
// in a, so Current may not hold on to the store of an earlier engine.
TEST(ProtectedCredentialStoreTest, CurrentFollowsTheEnginesPersistentFolder) {
  TempFolder a, b;
  {
    platform::engine::EngineConfig config;
    config.persistentDataPath = a.Path();
    test_support::EngineDriver driver(config);
    ASSERT_TRUE(ProtectedCredentialStore::Current().Set("k", "in-a"));
    EXPECT_EQ(ProtectedCredentialStore::Current().File(), a.Path() / ProtectedCredentialStore::FILE_NAME);
  }
  {
    platform::engine::EngineConfig config;
    config.persistentDataPath = b.Path();
    test_support::EngineDriver driver(config);
    EXPECT_FALSE(ProtectedCredentialStore::Current().Get("k").has_value());
  }
  {
    platform::engine::EngineConfig config;
    config.persistentDataPath = a.Path();
    test_support::EngineDriver driver(config);
    EXPECT_EQ(ProtectedCredentialStore::Current().Get("k"), "in-a");
  }
  LogCapture log;
  // The last driver ended with its block, so there is no data folder and Set has to report
  // failure.
  EXPECT_FALSE(ProtectedCredentialStore::Current().Set("k", "v")) << "no engine: nowhere to write";
}

}  // namespace
