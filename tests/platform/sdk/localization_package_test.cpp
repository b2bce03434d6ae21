/*
 * Tests term lookup first on packages filled in memory, then on language files read through a
 * running engine. Loading or SetTerm creates languages, the first of which becomes current;
 * SetLanguage changes the current one, and GetTranslation reads from it unless a language is
 * named. The second fixture starts an engine over a scratch folder for settings and a chosen
 * folder for shipped files, and can start it again to imitate a restart. Failed loads are checked
 * by what they log and by what they leave untouched.
 */
#include "platform/sdk/localization_package.h"

#include <gtest/gtest.h>

#include "platform/engine/log.h"

namespace platform::sdk {
namespace {

class LocalizationPackageTest : public ::testing::Test {
 protected:
  LocalizationPackage package;
};

TEST_F(LocalizationPackageTest, LooksUpByKeyAndLanguage) {
  ASSERT_TRUE(package.LoadLanguageFile(
      R"({"code":"en","name":"English","terms":{"LEVEL":"Level","GREET":"Hi {0}, level {1}"}})"));
  ASSERT_TRUE(package.LoadLanguageFile(
      R"({"code":"ru","name":"Русский","terms":{"LEVEL":"Уровень"}})"));
  EXPECT_EQ(package.GetTranslation("LEVEL", std::string_view("en")), "Level");
  EXPECT_EQ(package.GetTranslation("LEVEL", std::string_view("ru")), "Уровень");
  EXPECT_EQ(package.GetTranslation("LEVEL", std::string_view("de")), std::nullopt);
  // GREET exists in English only. The lookup does not fall back to another language but reports
  // that there is no text.
  EXPECT_EQ(package.GetTranslation("GREET", std::string_view("ru")), std::nullopt);

  // The first language loaded stays current until one is chosen.
  EXPECT_EQ(package.CurrentLanguageCode(), "en");
  // One argument for two placeholders: {0} becomes Ann, and {1}, having no argument, stays in the
  // text as it is.
  const std::vector<std::string> args{"Ann"};
  EXPECT_EQ(package.GetTranslation("GREET", std::span<const std::string>(args)),
            "Hi Ann, level {1}");
}

TEST_F(LocalizationPackageTest, SetLanguageByCodeOrNameAndNotifies) {
  package.SetTerm("en", "K", "en text");
  package.SetTerm("ru", "K", "ru text");
  int changes = 0;
  package.SetOnLanguageChanged([&] { ++changes; });

  // The arguments are name, code, remember and force. An empty name leaves the code to find the
  // language.
  EXPECT_TRUE(package.SetLanguage("", "ru", false, false));
  EXPECT_EQ(package.GetTranslation("K"), "ru text");
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(package.SetLanguage("", "ru", false, false));
  EXPECT_EQ(changes, 1);  // already current
  EXPECT_TRUE(package.SetLanguage("", "ru", false, true));
  EXPECT_EQ(changes, 2);  // forced
  // SetTerm gave these languages no name, so the code "en" also answers as the name.
  EXPECT_TRUE(package.SetLanguage("en", "", false, false));  // by name
  EXPECT_EQ(package.CurrentLanguageCode(), "en");
  EXPECT_FALSE(package.SetLanguage("Klingon", "tlh", false, false));
  EXPECT_EQ(package.CurrentLanguageCode(), "en");
}

TEST_F(LocalizationPackageTest, MalformedTermFileIsRefusedAndLogged) {
  package.SetTerm("ru", "K", "kept");
  // Covers empty and cut-off text, a root that is no object, a code that is missing, empty or no
  // string, and terms that are no object. The entry for "ru" names an existing language, whose
  // terms must survive the refusal.
  for (const char* bad : {"", "{", "[]", R"({"terms":{}})", R"({"code":"","terms":{}})",
                          R"({"code":"ru","terms":[]})", R"({"code":5,"terms":{}})"}) {
    // A new capture for each input, so an error logged for an earlier one can't satisfy the check.
    engine::LogCapture capture;
    EXPECT_FALSE(package.LoadLanguageFile(bad)) << bad;
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "term file")) << bad;
  }
  EXPECT_EQ(package.GetTranslation("K"), "kept");
}

TEST_F(LocalizationPackageTest, NonTextTermsAreSkipped) {
  ASSERT_TRUE(package.LoadLanguageFile(R"({"code":"en","terms":{"A":"a","B":5,"C":null}})"));
  EXPECT_EQ(package.GetTranslation("A"), "a");
  // A value of the wrong type costs only its own term; the rest of the file still loads.
  EXPECT_EQ(package.GetTranslation("B"), std::nullopt);
  EXPECT_EQ(package.CurrentLanguage(), "en");  // the code stands in for a missing name
}

}  // namespace
}  // namespace platform::sdk

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/engine/engine.h"
#include "platform/engine/settings_store.h"
#include "support/project_files.h"

namespace platform::sdk {
namespace {

namespace fs = std::filesystem;

// The engine reads shipped files from the repository's data folder.
class ShippedTermsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run side by side out of each other's
    // settings.
    persistent_ = fs::temp_directory_path() /
                  ("shipped_terms_test_" + std::to_string(::getpid()) + "_" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Process ids come round again, so a folder left by an earlier run could otherwise bring its
    // settings along.
    fs::remove_all(persistent_);
    StartEngine(DataFolder());
  }
  void TearDown() override {
    // The engine goes first, so it no longer uses the folder when that is removed.
    engine_.reset();
    fs::remove_all(persistent_);
  }
  void StartEngine(const fs::path& package) {
    // Needed before make_unique: a plain assignment would build the new engine while the old one
    // was still alive.
    engine_.reset();
    engine::EngineConfig config;
    config.clock = &clock_;
    config.persistentDataPath = persistent_;
    config.streamingAssetsPath = package;
    engine_ = std::make_unique<engine::Engine>(config);
  }
  static fs::path DataFolder() {
    return test_support::ProjectFile("data");
  }

  fs::path persistent_;
  engine::FakeClock clock_;
  // Declared after the clock because the engine holds a pointer to it: members are destroyed in
  // reverse, so the clock outlives the engine.
  std::unique_ptr<engine::Engine> engine_;
};

TEST_F(ShippedTermsTest, EveryShippedLanguageHasTheSameKeysAndRussianComesFirst) {
  LocalizationPackage package;
  ASSERT_EQ(package.LoadShippedLanguages(), 2);
  EXPECT_EQ(package.CurrentLanguageCode(), "ru");
  const std::vector<std::string> ru = package.Keys("ru");
  // Compares whole lists, so a key that is missing or extra in either language fails here.
  EXPECT_EQ(package.Keys("en"), ru);
  for (const char* key : {"ANONYM_NAME", "POPUP_DISCONNECT_TITLE", "DAY_CASE_2", "MIN_CASE_0",
                          "NOTIFICATIONS_USER_BACK_5_NONAME", "CHEST_EPIC", "PREMIUM_WARNING"}) {
    EXPECT_TRUE(package.GetTranslation(key).has_value()) << key;
  }
  // A key with an empty text would pass the comparison of keys, so the texts are looked at as
  // well.
  for (const std::string& key : ru) {
    EXPECT_FALSE(package.GetTranslation(key, std::string_view("ru"))->empty()) << key;
    EXPECT_FALSE(package.GetTranslation(key, std::string_view("en"))->empty()) << key;
  }
}

TEST_F(ShippedTermsTest, RememberedLanguageIsPickedOnTheNextStart) {
  {
    LocalizationPackage package;
    package.LoadShippedLanguages();
    // Chosen by name with the code left empty, and with the remember flag set so that the choice
    // outlives this package.
    ASSERT_TRUE(package.SetLanguage("English", "", /*remember_language=*/true, false));
  }
  StartEngine(DataFolder());  // a restart over the same settings file
  LocalizationPackage package;
  package.LoadShippedLanguages();
  // Without the remembered choice this would be "ru", the language a new package starts with in
  // the test above.
  EXPECT_EQ(package.CurrentLanguageCode(), "en");
  EXPECT_EQ(package.GetTranslation("LEVEL"), "Level");
}

TEST_F(ShippedTermsTest, MissingFolderOrBadFileIsLogged) {
  // Inside the persistent folder, so TearDown removes it too.
  const fs::path package_dir = persistent_ / "pkg";
  fs::create_directories(package_dir / "localization");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // engine starts.
  std::ofstream(package_dir / "localization" / "ru.json") << R"({"code":"ru","terms":{"A":"a"}})";
  std::ofstream(package_dir / "localization" / "xx.json") << "{ broken";
  // The shipped folder is fixed when an engine is made, so pointing at this one takes a new
  // engine.
  StartEngine(package_dir);
  {
    engine::LogCapture capture;
    LocalizationPackage package;
    // The broken file is left out of the count and named in the log, while the good one beside it
    // still loads.
    EXPECT_EQ(package.LoadShippedLanguages(), 1);
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "xx.json"));
    EXPECT_EQ(package.GetTranslation("A"), "a");
  }
  // Taken away under the running engine, whose configured path now has no localization folder in
  // it.
  fs::remove_all(package_dir / "localization");
  engine::LogCapture capture;
  LocalizationPackage package;
  EXPECT_EQ(package.LoadShippedLanguages(), 0);
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "no term files"));
}

}  // namespace
}  // namespace platform::sdk
