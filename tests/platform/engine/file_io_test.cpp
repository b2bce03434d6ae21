/*
 * Checks that the file readers return the content of a regular file within the size limit, and an
 * empty optional for one that is too large or missing, a folder or a FIFO. The fixture makes a
 * temporary folder for each test and deletes it with its contents afterwards.
 */
#include "platform/engine/file_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::engine {
namespace {

namespace fs = std::filesystem;

class FileReadTest : public ::testing::Test {
 protected:
  FileReadTest() {
    // The process id keeps test processes that run at the same time from deleting each other's
    // files.
    dir = fs::temp_directory_path() / ("blockdrift-file-read-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  ~FileReadTest() override { fs::remove_all(dir); }
  fs::path Write(const std::string& name, const std::string& text) {
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
    // file closed before the path is returned.
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  }
  fs::path dir;
};

// The reader never throws: what it cannot read, it returns as none.
TEST_F(FileReadTest, UnreadableFilesReadAsNoneAndNothingThrows) {
  fs::create_directories(dir / "a-folder");
  // A FIFO with no writer: opening it for reading must not wait for one.
  ASSERT_EQ(::mkfifo((dir / "a-fifo").c_str(), 0600), 0);
  const fs::path ok = Write("ok.txt", "hello");
  const fs::path big = Write("big.txt", std::string(2000, 'x'));
  struct Case {
    fs::path path;
    std::size_t limit;
    bool readable;
  };
  // The limit is inclusive: the 5 bytes of "hello" pass with a limit of 5 and fail with 4.
  const Case cases[] = {
      {ok, kNoFileLimit, true},
      {ok, 5, true},
      {ok, 4, false},
      {big, 1024, false},
      {dir / "missing.txt", kNoFileLimit, false},
      {dir / "a-folder", kNoFileLimit, false},
      {dir, kNoFileLimit, false},
      {dir / "a-fifo", kNoFileLimit, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string() + " limit " + std::to_string(c.limit));
    std::optional<std::string> text;
    std::optional<std::vector<std::uint8_t>> bytes;
    EXPECT_NO_THROW(text = ReadFileText(c.path, c.limit));
    EXPECT_NO_THROW(bytes = ReadFileBytes(c.path, c.limit));
    EXPECT_EQ(text.has_value(), c.readable);
    EXPECT_EQ(bytes.has_value(), c.readable);
  }
  EXPECT_EQ(ReadFileText(ok), "hello");
  EXPECT_EQ(ReadFileText(Write("empty.txt", "")), "");
}

}  // namespace
}  // namespace platform::engine
