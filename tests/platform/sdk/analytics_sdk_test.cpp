/*
 * Runs the analytics SDK against a temporary file, and against a local HTTP server for posting,
 * then reads the file back line by line. Each SDK lives in an inner scope, so it is destroyed
 * before its output is examined. Calls count only after Start, and each of them leaves one JSON
 * line, whether or not a post succeeds.
 */
#include "platform/sdk/analytics_sdk.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "support/engine_driver.h"
#include "support/http_test_server.h"

namespace platform::sdk {
namespace {

// The ordered type keeps properties as they were written, which the order check needs. A line that
// is not valid JSON makes parse throw and fails the test.
std::vector<nlohmann::ordered_json> Lines(const std::filesystem::path& file) {
  std::vector<nlohmann::ordered_json> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::ordered_json::parse(line));
  return out;
}

TEST(JsonLinesAnalyticsSdkTest, EachCallIsOneLineWithPropertiesInOrderAndNoKey) {
  test_support::TempFolder folder;
  // The "sub" folder does not exist yet, so the SDK has to create it.
  auto file = folder.Path() / "sub" / JsonLinesAnalyticsSdk::kFileName;
  {
    JsonLinesAnalyticsSdk sdk(file);
    sdk.LogEvent("before start", {});
    sdk.Start("0123456789abcdef0123456789abcdef", std::string("42"));
    sdk.SetUserProperty("level", std::int64_t{3});
    // The last value is a lone 0xFF byte, which is never valid UTF-8. The line must still be
    // written, and as JSON that parses.
    sdk.LogEvent("Server login", {{"result", std::string("success")},
                                  {"appTime", 7.13},
                                  {"dev", false},
                                  {"day", std::int64_t{2}},
                                  {"bad", std::string("\xff")}});
    sdk.SetUserId("43");
  }
  auto lines = Lines(file);
  ASSERT_EQ(lines.size(), 4u) << "the event before the start is dropped";
  EXPECT_EQ(lines[0]["kind"], "start");
  EXPECT_EQ(lines[0]["userId"], "42");
  EXPECT_EQ(lines[1]["kind"], "userProperty");
  EXPECT_EQ(lines[1]["value"], 3);
  const auto& event = lines[2];
  EXPECT_EQ(event["event"], "Server login");
  std::vector<std::string> keys;
  for (const auto& [key, value] : event["properties"].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"result", "appTime", "dev", "day", "bad"}));
  EXPECT_EQ(event["properties"]["appTime"], 7.13);
  EXPECT_EQ(lines[3]["userId"], "43");
  std::ifstream in(file);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The key is these 16 characters twice over, so looking for one half would also find a key that
  // had been cut short.
  EXPECT_EQ(all.find("0123456789abcdef"), std::string::npos) << "the key is never written";
}

TEST(JsonLinesAnalyticsSdkTest, LinesArePostedToTheEndpointAndKeptWhenItFails) {
  test_support::TempFolder folder;
  test_support::HttpTestServer server;
  server.Route("/events", "", 200);
  auto file = folder.Path() / JsonLinesAnalyticsSdk::kFileName;
  {
    JsonLinesAnalyticsSdk sdk(file, server.Url("/events"));
    sdk.Start("", std::nullopt);
    sdk.LogEvent("App started", {{"startCount", std::int64_t{0}}});
    sdk.Flush();
  }
  // One post for the start and one for the event, both finished by the time Flush and the
  // destructor are through.
  EXPECT_EQ(server.RequestCount("/events"), 2);

  engine::LogCapture log;
  {
    // No route was set for this path, so posts to it fail. The file is the one from the first run
    // and has to be added to, not replaced.
    JsonLinesAnalyticsSdk sdk(file, server.Url("/missing"));
    sdk.Start("", std::nullopt);
    sdk.LogEvent("App ready", {});
    sdk.Flush();
  }
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "post to the endpoint failed"));
  // Two lines from the run that posted and two from the one that could not.
  EXPECT_EQ(Lines(file).size(), 4u) << "the file keeps every line";
}

}  // namespace
}  // namespace platform::sdk
