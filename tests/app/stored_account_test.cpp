// The stored account across starts of the game against the local game
// server: a damaged half of the stored pair costs a new account, never the
// old one, whose surviving half is kept aside so the pair can be put back.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/journey.h"
#include "app/local_server_game.h"
#include "platform/engine/scene_manager.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

class StoredAccountTest : public ::testing::Test, protected test_support::LocalServerGame {
 protected:
  void SetUp() override { StartServer("stored-account-key"); }
  void TearDown() override { StopAll(); }

  // One start of the game, as `blockdrift --autoplay` begins it, to its login.
  app::JourneyResult StartToLogin() {
    StartGame();
    EXPECT_TRUE(platform::engine::SceneManager::LoadScene(0));
    app::FrameDriver frames(driver->Engine(), &driver->Clock());
    bool loggedIn = false;
    app::JourneyOptions options;
    options.print = [&](const std::string& line) { loggedIn = loggedIn || line.find("logged in") != std::string::npos; };
    options.interrupted = [&] { return loggedIn; };
    app::Journey journey(options);
    app::JourneyResult result = journey.Run(frames);
    driver.reset();  // the game's files as a quit leaves them
    return result;
  }

  fs::path Data(const std::string& name) const { return gameData.Path() / name; }
};

TEST_F(StoredAccountTest, ADamagedHalfOfThePairRegistersAnewAndTheOldPairCanBePutBack) {
  struct Case {
    const char* damaged;   // the file whose first line breaks
    const char* survivor;  // the file of the other half
  };
  const Case cases[] = {
      {"settings.prefs", "credentials.secret"},
      {"credentials.secret", "settings.prefs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.damaged) + " damaged");
    fs::remove_all(gameData.Path());
    fs::create_directories(gameData.Path());
    const app::JourneyResult first = StartToLogin();
    ASSERT_TRUE(first.Reached("logged in"));
    ASSERT_TRUE(first.newAccount);

    // One byte of the header goes bad: the file's bytes are all still there,
    // but the game cannot trust it.
    const std::string intact = ReadAll(Data(c.damaged));
    ASSERT_FALSE(intact.empty());
    std::string broken = intact;
    broken[0] = '#';
    WriteAll(Data(c.damaged), broken);

    const app::JourneyResult second = StartToLogin();
    ASSERT_TRUE(second.Reached("logged in"));
    EXPECT_TRUE(second.newAccount) << "half a pair cannot log in";
    EXPECT_NE(second.userId, first.userId);
    EXPECT_EQ(ReadAll(Data(std::string(c.damaged) + ".corrupt")), broken) << "the damaged file is kept as it was";
    ASSERT_TRUE(fs::exists(Data(std::string(c.survivor) + ".kept"))) << "the surviving half is kept beside it";

    // Put back by hand: the damaged file mended, the survivor's kept copy.
    WriteAll(Data(c.damaged), intact);
    fs::copy_file(Data(std::string(c.survivor) + ".kept"), Data(c.survivor), fs::copy_options::overwrite_existing);
    const app::JourneyResult third = StartToLogin();
    ASSERT_TRUE(third.Reached("logged in"));
    EXPECT_FALSE(third.newAccount);
    EXPECT_EQ(third.userId, first.userId) << "the first account is the player's again";
  }
}

}  // namespace
