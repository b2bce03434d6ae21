/*
 * Checks how LocalizationController looks up terms for the current language and unescapes them.
 * Lookups go through the LocalizationPackage singleton, which the fixture fills by hand and a
 * separate test lets load from the shipped files. Unescape is also run alone on a table of
 * sequences.
 */
#include "core/localization_controller.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "platform/engine/engine.h"
#include "platform/sdk/localization_package.h"
#include "support/project_files.h"

namespace core {
namespace {

class LocalizationControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The package outlives each test. One test can leave the language at "en" and a later one
    // expects Russian with only Clear in between, so Clear has to bring "ru" back.
    auto& package = platform::sdk::LocalizationPackage::Instance();
    package.Clear();
    package.SetTerm("ru", "PLAIN", "Уровень");
    package.SetTerm("ru", "TWO_LINES", "Первая\\nВторая");
    package.SetTerm("ru", "EMPTY", "");
    package.SetTerm("ru", "STRAY", "C:\\games\\q and 100\\");
    package.SetTerm("en", "PLAIN", "Level");
  }
  void TearDown() override { platform::sdk::LocalizationPackage::Instance().Clear(); }
};

TEST_F(LocalizationControllerTest, ReturnsTranslationOfCurrentLanguage) {
  EXPECT_EQ(LocalizationController::GetString("PLAIN"), "Уровень");
  LocalizationController::SetLanguage("", "en", false, false);
  EXPECT_EQ(LocalizationController::GetString("PLAIN"), "Level");
}

TEST_F(LocalizationControllerTest, MissingOrEmptyTermGivesNull) {
  EXPECT_EQ(LocalizationController::GetString("NO_SUCH_KEY"), "null");
  // A term that exists with an empty translation counts as missing, and the answer is the text
  // "null", not a null pointer.
  EXPECT_EQ(LocalizationController::GetString("EMPTY"), "null");
  LocalizationController::SetLanguage("", "en", false, false);
  // TWO_LINES exists in Russian only, so English doesn't fall back to another language.
  EXPECT_EQ(LocalizationController::GetString("TWO_LINES"), "null");
}

TEST_F(LocalizationControllerTest, UnescapesTranslationAndKeepsStrayBackslashes) {
  EXPECT_EQ(LocalizationController::GetString("TWO_LINES"), "Первая\nВторая");
  // The backslashes before g and q and the last one start no known escape, so all three are kept.
  EXPECT_EQ(LocalizationController::GetString("STRAY"), "C:\\games\\q and 100\\");
}

TEST(LocalizationControllerShippedTest, FirstLookupLoadsShippedTermFiles) {
  namespace fs = std::filesystem;
  const fs::path persistent = fs::temp_directory_path() /
                              ("localization_controller_shipped_test_" + std::to_string(::getpid()));
  platform::engine::FakeClock clock;
  platform::engine::EngineConfig config;
  config.clock = &clock;
  config.persistentDataPath = persistent;
  config.streamingAssetsPath = test_support::ProjectFile("data");
  {
    // The engine lives in its own block so that it is gone before its persistent folder is
    // removed, while the clock declared outside outlives it.
    platform::engine::Engine engine(config);
    // The package is emptied with the engine already running, so the first lookup finds no terms
    // and loads them from the streaming assets path.
    platform::sdk::LocalizationPackage::Instance().Clear();
    EXPECT_EQ(LocalizationController::GetString("LEVEL"), "Уровень");
    EXPECT_EQ(LocalizationController::GetString("POPUP_DISCONNECT_NOTE_RACE"), "Связь с гонкой потеряна.");
    LocalizationController::SetLanguage("", "en", false, false);
    EXPECT_EQ(LocalizationController::GetString("LEVEL"), "Level");
    EXPECT_EQ(LocalizationController::GetString("NO_SUCH_TERM"), "null");
  }
  platform::sdk::LocalizationPackage::Instance().Clear();
  fs::remove_all(persistent);
}

TEST(LocalizationUnescapeTest, Sequences) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The surrogate pair D83D DE00 joins into one character: 0x10000 + (0x3D << 10) + 0x200 =
  // 0x1F600, four bytes in UTF-8. "\101" is octal, 64 + 1 = 65, the letter A, while 8 is no octal
  // digit and stays as written. "\cA" is control character 1.
  const Case cases[] = {
      {"a\\nb", "a\nb"},
      {"a\\tb\\rc", "a\tb\rc"},
      {"back\\\\slash", "back\\slash"},
      {"\\u0416\\u0436", "Жж"},
      {"\\x41\\x7a", "Az"},
      {"\\uD83D\\uDE00", "\xF0\x9F\x98\x80"},
      {"\\.\\[\\{\\ ", ".[{ "},
      {"\\101", "A"},
      {"\\cA", "\x01"},
      // Kept as written: unknown letters, short or bad hex, lone surrogates, a trailing backslash.
      {"\\q\\y", "\\q\\y"},
      {"\\u12", "\\u12"},
      {"\\uZZZZ", "\\uZZZZ"},
      {"\\xG1", "\\xG1"},
      {"\\uD83D!", "\\uD83D!"},
      {"\\uDE00", "\\uDE00"},
      {"end\\", "end\\"},
      {"\\8", "\\8"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LocalizationController::Unescape(c.in), c.out) << "input: " << c.in;
  }
}

}  // namespace
}  // namespace core
