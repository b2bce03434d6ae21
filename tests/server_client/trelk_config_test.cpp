/*
 * Drives the process-wide TrelkConfig by passing JSON text to InitFromJSON and then reading its
 * static lists and strings. The two address lists are walked differently: for servers, reading and
 * moving on are separate calls, while GetTablesPath does both when its argument is true. The last
 * test pins down how much of the state survives when InitFromJSON throws.
 */
#include "server_client/trelk_config.h"

#include <gtest/gtest.h>

#include "support/engine_driver.h"

namespace {

using server_client::TrelkConfig;

class TrelkConfigTest : public ::testing::Test {
 protected:
  // The configuration is static, so it is reset before each test to drop what other tests in the
  // process left, and afterwards so that none of these values reach them.
  void SetUp() override { TrelkConfig::Reset(); }
  void TearDown() override { TrelkConfig::Reset(); }
};

TEST_F(TrelkConfigTest, ServerAddressesRotateAndFallBack) {
  struct Case {
    const char* json;
    std::vector<std::string> urls;
  };
  // Empty and null entries are skipped, so four entries become two. The single address counts just
  // when the list gives none. No reset runs between rows, so the last one also shows that a new
  // Init clears the earlier list.
  const Case cases[] = {
      {R"({"server_urls":["wss://a/","","wss://b/",null]})", {"wss://a/", "wss://b/"}},
      {R"({"server_urls":[],"service_websocket":"wss://single/"})", {"wss://single/"}},
      {R"({"service_websocket":"wss://single/"})", {"wss://single/"}},
      {R"({"server_urls":["wss://a/"],"service_websocket":"wss://single/"})", {"wss://a/"}},
      {R"({"client_key":"client-x"})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    TrelkConfig::InitFromJSON(c.json);
    EXPECT_EQ(TrelkConfig::ServerUrls, c.urls);
    if (c.urls.empty()) {
      EXPECT_EQ(TrelkConfig::GetServerUrl(), std::nullopt);
      // Moving on an empty list must be harmless and still leave nothing to return.
      TrelkConfig::NextServerUrl();
      EXPECT_EQ(TrelkConfig::GetServerUrl(), std::nullopt);
      continue;
    }
    // Walks the list twice: wraps after the last.
    for (std::size_t i = 0; i < 2 * c.urls.size(); ++i) {
      EXPECT_EQ(TrelkConfig::GetServerUrl(), c.urls[i % c.urls.size()]);
      TrelkConfig::NextServerUrl();
    }
  }
}

TEST_F(TrelkConfigTest, TablePathsAreTrimmedSlashedAndRotateFromTheFirst) {
  TrelkConfig::InitFromJSON(R"({"tables_path":["  https://cdn/a  ","https://cdn/b/"]})");
  EXPECT_EQ(TrelkConfig::TablesUrls, (std::vector<std::string>{"https://cdn/a/", "https://cdn/b/"}));
  EXPECT_EQ(TrelkConfig::GetTablesPath(false), "https://cdn/a/");
  TrelkConfig::InitFromJSON(R"({"tables_path":["https://cdn/a","https://cdn/b"]})");
  EXPECT_EQ(TrelkConfig::GetTablesPath(true), "https://cdn/a/") << "the first move after Init gives the first";
  EXPECT_EQ(TrelkConfig::GetTablesPath(true), "https://cdn/b/");
  EXPECT_EQ(TrelkConfig::GetTablesPath(true), "https://cdn/a/");
  // Passing false reads without moving, so the address reached by the last move, a, comes back
  // again.
  EXPECT_EQ(TrelkConfig::GetTablesPath(false), "https://cdn/a/");
}

TEST_F(TrelkConfigTest, KeyAndAppInfoComeFromTheMapAndTheEngine) {
  test_support::EngineDriver driver;
  TrelkConfig::InitFromJSON(R"({"server_urls":["wss://a/"]})");
  EXPECT_EQ(TrelkConfig::ClientKey, "") << "a missing key gives the empty text";
  TrelkConfig::InitFromJSON(R"({"client_key":"client-abcdefabcdef"})");
  EXPECT_EQ(TrelkConfig::ClientKey, "client-abcdefabcdef");
  EXPECT_EQ(TrelkConfig::AppInfo, R"({"identifier":"com.velkor.blockdrift","version":"0.1.0","platform":"LinuxPlayer"})");
  EXPECT_EQ(TrelkConfig::PersistentDataPath(), driver.PersistentPath().string());
}

TEST_F(TrelkConfigTest, BadInputFailsTheWayItIsDocumented) {
  TrelkConfig::InitFromJSON(R"({"client_key":"k","server_urls":["wss://a/"]})");
  // The text breaks off after a comma, so parsing fails before a field is assigned.
  EXPECT_ANY_THROW(TrelkConfig::InitFromJSON(R"({"client_key":"other",)"));
  EXPECT_EQ(TrelkConfig::ClientKey, "k") << "a parse error changes nothing";
  EXPECT_THROW(TrelkConfig::InitFromJSON(R"({"server_urls":["wss://a/",5,"wss://c/"]})"),
               server_client::TrelkTypeCastError);
  // This text parses, and the failure comes while the list is being filled: a is stored, 5 throws,
  // and c is never reached.
  EXPECT_EQ(TrelkConfig::ServerUrls, std::vector<std::string>{"wss://a/"}) << "filled as far as it got";
  // A null is skipped among the server addresses but throws here.
  EXPECT_THROW(TrelkConfig::InitFromJSON(R"({"tables_path":["https://x",null]})"), server_client::TrelkTypeCastError);
}

}  // namespace
