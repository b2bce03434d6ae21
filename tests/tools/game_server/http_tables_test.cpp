/*
 * Fetches the design tables over HTTP from a running server and compares the answers with the
 * files on disk. The fixture's server covers the served paths, the refused ones and the request
 * log. The version test starts its own server on a copied table folder, because the version text
 * must be changed before the server is built.
 */
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include <boost/beast/http.hpp>

#include "server_fixture.h"
#include "support/design_tables_fixture.h"

namespace game_server::testing {
namespace {

namespace http = boost::beast::http;

// Binary mode keeps the gzip bytes unchanged for the comparison. A file that cannot be opened
// reads as an empty string.
std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using HttpTablesTest = GameServerTest;

TEST_F(HttpTablesTest, EveryTableIsServedAsRawGzipUnderBothBases) {
  for (const char* base : {"/tables/", "/tables2/"}) {
    Got version = Fetch(server.Port(), std::string(base) + "version.txt");
    EXPECT_EQ(version.status, 200);
    EXPECT_EQ(version.body, "sample-1");
    EXPECT_EQ(version.contentType, "text/plain");
    for (const auto& name : test_support::DesignTableNames()) {
      Got file = Fetch(server.Port(), std::string(base) + name + ".json.gz?cache=1");
      EXPECT_EQ(file.status, 200) << name;
      EXPECT_EQ(file.contentType, "application/octet-stream") << name;
      EXPECT_FALSE(file.contentEncoding) << name << ": the client gunzips the bytes itself";
      EXPECT_EQ(file.body, FileText(BuildTablesFolder() / (name + ".json.gz"))) << name;
    }
  }
}

// Some targets, such as /tables/../tables/version.txt, would reach a real file if normalised, and
// must still give 404. A known path with the wrong method gives 405 instead.
TEST_F(HttpTablesTest, AnythingElseIsNotFoundAndNoPathIsBuiltFromTheRequest) {
  for (const char* target : {"/", "/tables/", "/tables/cars.json.gz", "/tables/Cars.json", "/tables/Cars",
                             "/tables/../tables/version.txt", "/tables/%2e%2e/version.txt", "/tables//Cars.json.gz",
                             "/tables/Cars.json.gz/", "/etc/passwd", "/tables/../../CMakeCache.txt",
                             "/tables3/version.txt", "/TABLES/version.txt"})
    EXPECT_EQ(Fetch(server.Port(), target).status, 404) << target;
  EXPECT_EQ(Fetch(server.Port(), "/tables/version.txt", http::verb::post).status, 405);
  EXPECT_TRUE(log.Contains("[game_server] GET /tables/cars.json.gz 404")) << "one line per HTTP request too";
}

class HttpVersionTest : public ::testing::Test {};

TEST_F(HttpVersionTest, TheServedVersionIsTheSetsOwnAndAPlainToken) {
  test_support::TempFolder folder;
  std::filesystem::copy(BuildTablesFolder(), folder.Path() / "t");
  ServerSettings settings = TestSettings();
  settings.tablesDir = folder.Path() / "t";
  std::ofstream(settings.tablesDir / "version.txt", std::ios::trunc) << "sample-2\n";
  {
    // The inner scope ends this server before the version file is rewritten below.
    GameServer server(settings);
    server.Start();
    EXPECT_EQ(Fetch(server.Port(), "/tables/version.txt").body, "sample-2") << "trimmed";
  }
  // The version names the client's files, so it stays a plain token.
  std::ofstream(settings.tablesDir / "version.txt", std::ios::trunc) << "../Sample 3";
  // The bad version is refused by the constructor, before Start is called.
  EXPECT_THROW(GameServer{settings}, std::runtime_error);
}

}  // namespace
}  // namespace game_server::testing
