/*
 * Checks how log lines are stamped and styled, and when they reach the engine log. Without a
 * logger instance a line is written at once; after InitInstance() it waits in a buffer that the
 * next engine frame empties in order. Shutting the engine down writes what is left and brings back
 * direct writing. The clock, font size and enabled flag are static, so the fixture fixes the clock
 * before each test and resets all three after it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "server_client/debug_logger.h"
#include "support/engine_driver.h"

using namespace server_client;
using platform::engine::LogCapture;
using platform::engine::LogLevel;

namespace {

constexpr const char* kStamp = "<i>26.12.2026 07:05:09 UTC</i> ";

class DebugLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 2026-12-26 07:05:09 UTC
    DebugLogger::SetUtcClock([] { return std::chrono::system_clock::time_point(std::chrono::seconds(1798268709)); });
  }
  // These settings belong to the class and not to an object, so a changed value would leak into
  // the tests that run next.
  void TearDown() override {
    DebugLogger::SetUtcClock({});
    DebugLogger::FontSize = DebugLogger::DEFAULT_FONT_SIZE;
    DebugLogger::IsEnabled = true;
  }
};

TEST_F(DebugLoggerTest, LineFormat) {
  // At the default font size the text gets no size tag; any other size, as the 20 below, wraps the
  // text but not the stamp.
  EXPECT_EQ(DebugLogger::ApplyStyle("[TrelkClient] hi"), std::string(kStamp) + "[TrelkClient] hi");
  DebugLogger::FontSize = 20;
  EXPECT_EQ(DebugLogger::ApplyStyle("x"), std::string(kStamp) + "<size=20>x</size>");
  // Second 0 of the epoch shows that day, month and hour are padded to two digits.
  DebugLogger::SetUtcClock([] { return std::chrono::system_clock::time_point(std::chrono::seconds(0)); });
  DebugLogger::FontSize = DebugLogger::DEFAULT_FONT_SIZE;
  EXPECT_EQ(DebugLogger::ApplyStyle("x"), "<i>01.01.1970 00:00:00 UTC</i> x");
}

TEST_F(DebugLoggerTest, BeforeInitLinesGoStraightToTheEngineLog) {
  LogCapture cap;
  DebugLogger::LogWarning("careful");
  // Numbered placeholders take the arguments in order, and a bool is printed with a capital, which
  // gives "3 of tables: True".
  DebugLogger::LogFormat("[TrelkTable] {0} of {1}: {2}", 3, "tables", true);
  DebugLogger::LogColor("c", "red");
  DebugLogger::LogBold("b");
  DebugLogger::LogItalic("i");
  DebugLogger::LogError("bad");
  auto lines = cap.Lines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].level, LogLevel::Warning);
  EXPECT_EQ(lines[0].text, std::string(kStamp) + "careful");
  EXPECT_EQ(lines[1].level, LogLevel::Info);
  EXPECT_EQ(lines[1].text, std::string(kStamp) + "[TrelkTable] 3 of tables: True");
  EXPECT_EQ(lines[2].text, std::string(kStamp) + "<color=red>c</color>");
  EXPECT_EQ(lines[3].text, std::string(kStamp) + "<b>b</b>");
  EXPECT_EQ(lines[4].text, std::string(kStamp) + "<i>i</i>");
  EXPECT_EQ(lines[5].level, LogLevel::Error);

  // The flag is read when the line is logged, so a disabled line is dropped and the count stays at
  // 6.
  DebugLogger::IsEnabled = false;
  DebugLogger::Log("hidden");
  EXPECT_EQ(cap.Count(), 6u);
}

TEST_F(DebugLoggerTest, BufferedLinesAreWrittenOnTheNextFrameInOrder) {
  test_support::EngineDriver driver;
  driver.Frame();
  LogCapture cap;
  DebugLogger::InitInstance();
  // The second call must find the existing logger; a second instance would show up in the search
  // below.
  DebugLogger::InitInstance();
  auto loggers = platform::engine::Object::FindObjectsOfType<DebugLogger>();
  ASSERT_EQ(loggers.size(), 1u);
  EXPECT_EQ(loggers[0]->GetGameObject()->Name(), "TrelkDebugLogger");
  EXPECT_TRUE(loggers[0]->GetGameObject()->IsPersistent());

  DebugLogger::Log("one");
  DebugLogger::LogWarning("two");
  DebugLogger::LogError("three");
  // While an instance exists nothing is written directly, not even an error.
  EXPECT_EQ(cap.Count(), 0u);
  driver.Frame();
  auto lines = cap.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].level, LogLevel::Info);
  EXPECT_EQ(lines[0].text, std::string(kStamp) + "one");
  EXPECT_EQ(lines[1].level, LogLevel::Warning);
  EXPECT_EQ(lines[2].level, LogLevel::Error);
  // A further frame adds nothing, so the flush has really emptied the buffer.
  driver.Frame();
  EXPECT_EQ(cap.Count(), 3u);
}

TEST_F(DebugLoggerTest, LinesFromSeveralThreadsAreEachWrittenOnce) {
  test_support::EngineDriver driver;
  DebugLogger::InitInstance();
  driver.Frame();
  LogCapture cap;
  constexpr int kThreads = 4, kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // The thread number and the running index make each line unique, so a lost, doubled or
      // reordered line can be recognised later.
      for (int i = 0; i < kLines; ++i) DebugLogger::Log("t" + std::to_string(t) + " " + std::to_string(i));
    });
  }
  // Frames flush while the workers are still logging.
  for (int f = 0; f < 20; ++f) driver.Frame();
  for (auto& th : threads) th.join();
  // Lines logged after the last of the 20 frames are still buffered. This frame must come after
  // the joins, or some of the 2,000 lines could be missing.
  driver.Frame();
  auto lines = cap.Lines();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  // Holds the index expected next from each thread. Lines of different threads may mix freely, but
  // those of one thread must count up without gaps.
  std::vector<int> next(kThreads, 0);
  for (const auto& line : lines) {
    std::string body = line.text.substr(std::string(kStamp).size());
    // Reads a single digit, which is enough for fewer than ten threads: "t2 17" belongs to thread
    // 2 and must match next[2] == 17.
    int t = body[1] - '0';
    ASSERT_EQ(body, "t" + std::to_string(t) + " " + std::to_string(next[t])) << "order within a thread";
    ++next[t];
  }
}

TEST_F(DebugLoggerTest, AfterTheEngineGoesLinesAreWrittenAtOnceAgain) {
  // Made outside the block so that it outlives the engine and sees what the shutdown writes.
  LogCapture cap;
  {
    test_support::EngineDriver driver;
    DebugLogger::InitInstance();
    driver.Frame();
    DebugLogger::Log("last frame");
    EXPECT_EQ(cap.Count(), 0u);
  }
  // Shutting down wrote what the last frame left in the buffer.
  ASSERT_EQ(cap.Count(), 1u);
  EXPECT_EQ(cap.Lines()[0].text, std::string(kStamp) + "last frame");
  DebugLogger::Log("direct");
  ASSERT_EQ(cap.Count(), 2u);
  EXPECT_EQ(cap.Lines()[1].text, std::string(kStamp) + "direct");
}

}  // namespace
