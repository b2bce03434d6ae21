/*
 * Checks that PlayerPrefsHelper stores values under the right key, saves each write at once and
 * recovers from writes that fail. Calls go through its static methods, while the raw SettingsStore
 * shows which keys and values were really stored. A write fault set on the store imitates a full
 * disk: failed writes wait in the helper, a popup is shown, and pressing its button tries them
 * again. The DebugMode switch picks the "live_" or "dev_" prefix, and it outlives a single test,
 * so the fixture resets it first.
 */
#include "core/player_prefs_helper.h"

#include <gtest/gtest.h>

#include <limits>

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/debug_mode.h"
#include "core/prefs.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "interfaces/ui/popups/i_popup.h"
#include "platform/engine/settings_store.h"
#include "support/engine_driver.h"

namespace {

namespace pe = platform::engine;
using core::DebugMode;
using core::PlayerPrefsHelper;

// The popup layer's no-space popup service stands in here: it keeps the
// button action it was shown with and an object while it shows.
class FakeNoSpacePopup : public ui::popups::IPopup {
 public:
  int shown = 0;
  int hidden = 0;
  // The retry action of the last ShowPopup; tests run it through Press.
  std::function<void()> button;

  // Reads the weak reference, so it gives null before the first show and again once the object has
  // been destroyed.
  pe::GameObject* Popup() const override { return object_.Get(); }
  void ShowPopup(const ui::popups::PopupArgs& args) override {
    ++shown;
    // any_cast needs the exact type: a bare lambda stored in the argument would throw
    // bad_any_cast, so the action must be passed as std::function<void()>.
    button = args.empty() ? nullptr : std::any_cast<std::function<void()>>(args[0]);
    object_ = pe::WeakRef<pe::GameObject>(pe::GameObject::Create("PopupNoSpace"));
  }
  // Animates out: the object goes at the end of the frame.
  void HidePopup() override {
    ++hidden;
    // The object may already be gone, so hiding again is still counted but destroys nothing.
    if (auto* go = object_.Get()) pe::Object::Destroy(go);
  }
  void Dispose() override {}

 private:
  pe::WeakRef<pe::GameObject> object_;
};

class PlayerPrefsHelperTest : public ::testing::Test {
 protected:
  // Config() reads folder_, and members are built in the order they are declared, so folder_ has
  // to stay above driver_.
  PlayerPrefsHelperTest() : driver_(Config()) {}

  void SetUp() override {
    // The mode belongs to the process, not to an engine. Without the reset, a test that switched
    // to test mode would give the next one the "dev_" prefix.
    DebugMode::ResetProcessMode();
    pe::GameObject* go = pe::GameObject::Create("Prefs");
    helper_ = go->AddComponent<PlayerPrefsHelper>();
    helper_->SetNoSpacePopup(popup_);
    driver_.Frame();
  }

  pe::EngineConfig Config() {
    pe::EngineConfig config;
    config.persistentDataPath = folder_.Path();
    return config;
  }
  // Goes round the helper and adds no prefix, so a key checked here is the one really stored.
  pe::SettingsStore& Store() { return driver_.Engine().Settings(); }
  void Press() {
    ASSERT_TRUE(popup_->button);
    // The action is copied first because a retry that fails shows the popup again, and that
    // assigns button. Replacing a std::function while it runs would destroy the code being
    // executed.
    auto press = popup_->button;
    press();
  }

  test_support::TempFolder folder_;
  test_support::EngineDriver driver_;
  std::shared_ptr<FakeNoSpacePopup> popup_ = std::make_shared<FakeNoSpacePopup>();
  PlayerPrefsHelper* helper_ = nullptr;
};

TEST_F(PlayerPrefsHelperTest, PrefixFollowsTheModeAtEveryCall) {
  struct Case {
    bool testMode;
    const char* prefix;
  };
  for (Case mode : {Case{false, "live_"}, Case{true, "dev_"}}) {
    SCOPED_TRACE(mode.prefix);
    DebugMode::SetInTestMode(mode.testMode);
    const std::string p = mode.prefix;

    // Each mode stores a different number, 3 for live and 5 for dev, so the reads after the loop
    // show which key was used.
    PlayerPrefsHelper::SetInt("raceCount", mode.testMode ? 5 : 3);
    EXPECT_EQ(Store().GetInt(p + "raceCount", -1), mode.testMode ? 5 : 3);

    // The integer "tutor" is bare; a float or text "tutor" is not.
    PlayerPrefsHelper::SetInt("tutor", 0);
    EXPECT_EQ(Store().GetInt("tutor", -1), 0);
    EXPECT_FALSE(Store().HasKey(p + "tutor"));
    PlayerPrefsHelper::SetFloat("tutor", 2.5f);
    EXPECT_EQ(Store().GetFloat(p + "tutor", -1.0f), 2.5f);
    PlayerPrefsHelper::SetString("tutor", "x");
    EXPECT_EQ(Store().GetString(p + "tutor", "?"), "x");
    // The float and the text went to the prefixed key, so the bare integer must still be 0.
    EXPECT_EQ(Store().GetInt("tutor", -1), 0);

    // The comparison is exact.
    PlayerPrefsHelper::SetInt("Tutor", 7);
    EXPECT_EQ(Store().GetInt(p + "Tutor", -1), 7);
    EXPECT_EQ(PlayerPrefsHelper::IntKey("tutor"), "tutor");
    EXPECT_EQ(PlayerPrefsHelper::PrefixedKey("tutor"), p + "tutor");
  }

  // Each mode reads its own values; "tutor" is shared.
  DebugMode::SetInTestMode(false);
  EXPECT_EQ(PlayerPrefsHelper::GetInt("raceCount", -1), 3);
  EXPECT_EQ(PlayerPrefsHelper::GetInt("tutor", 1), 0);
  DebugMode::SetInTestMode(true);
  EXPECT_EQ(PlayerPrefsHelper::GetInt("raceCount", -1), 5);
  EXPECT_EQ(PlayerPrefsHelper::GetInt("tutor", 1), 0);
  EXPECT_EQ(popup_->shown, 0);
}

TEST_F(PlayerPrefsHelperTest, ReadsGiveTheDefaultForMissingKeys) {
  EXPECT_EQ(PlayerPrefsHelper::GetFloat("difficultyLevel", 1.0f), 1.0f);
  EXPECT_EQ(PlayerPrefsHelper::GetInt("tutor", 1), 1);
  EXPECT_EQ(PlayerPrefsHelper::GetString("LastStartTime", ""), "");
}

TEST_F(PlayerPrefsHelperTest, EveryWriteIsOnDiskAtOnce) {
  PlayerPrefsHelper::SetInt("tutor", 0);
  PlayerPrefsHelper::SetFloat("difficultyLevel", 3.25f);
  PlayerPrefsHelper::SetString(core::Velkor::Prefs::LAST_START_TIME, "2026-12-26 07:00:00");
  EXPECT_FALSE(Store().Dirty());
  // A second store reads the same file from disk, so these checks can't be met by values held only
  // in memory.
  pe::SettingsStore reread(Store().File());
  EXPECT_EQ(reread.GetInt("tutor", -1), 0);
  EXPECT_EQ(reread.GetFloat("live_difficultyLevel", 0.0f), 3.25f);
  EXPECT_EQ(reread.GetString("live_LastStartTime"), "2026-12-26 07:00:00");
}

TEST_F(PlayerPrefsHelperTest, TwoFailedWritesShowOnePopupAndRetryInOrder) {
  pe::LogCapture log;
  bool full = true;
  std::vector<std::string> attempts;
  Store().SetWriteFault([&](std::string_view key) {
    // The hook is called with the key for a single write and with an empty key for the save of the
    // file, so only real writes are listed. Returning true makes the operation fail.
    if (!key.empty()) attempts.emplace_back(key);
    return full;
  });

  PlayerPrefsHelper::SetInt("raceCount", 4);
  PlayerPrefsHelper::SetString("avatar", "a7");
  // The second failure joins the popup already showing and only adds its own retry.
  EXPECT_EQ(popup_->shown, 1);
  EXPECT_EQ(helper_->PendingRetries(), 2u);
  ASSERT_NE(helper_->NoSpacePopupShown(), nullptr);
  EXPECT_FALSE(Store().HasKey("live_raceCount"));

  // The retry keeps the key it was stored under, even after a mode change.
  DebugMode::SetInTestMode(true);
  full = false;
  // Forgets the failed attempts, so the list below holds only what the retry writes.
  attempts.clear();
  Press();
  // Retries run in the order the writes first failed, both with "live_" although the mode is now
  // "dev_".
  EXPECT_EQ(attempts, (std::vector<std::string>{"live_raceCount", "live_avatar"}));
  EXPECT_EQ(popup_->hidden, 1);
  EXPECT_EQ(helper_->PendingRetries(), 0u);
  EXPECT_EQ(Store().GetInt("live_raceCount", -1), 4);
  EXPECT_EQ(Store().GetString("live_avatar"), "a7");
  // Landed: nothing more is shown.
  EXPECT_EQ(popup_->shown, 1);
  // Hiding only marks the object for destruction; it goes with this frame, and only then is no
  // popup shown.
  driver_.Frame();
  EXPECT_EQ(helper_->NoSpacePopupShown(), nullptr);
}

// The extremes of every type are written and checked without overflow.
TEST_F(PlayerPrefsHelperTest, ExtremeValuesAreWrittenAndChecked) {
  for (int v : {std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), -1, 0}) {
    PlayerPrefsHelper::SetInt("n", v);
    // The default 7 is none of the written values, so a lost write would show up here.
    EXPECT_EQ(PlayerPrefsHelper::GetInt("n", 7), v);
  }
  for (float v : {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 0.0f}) {
    PlayerPrefsHelper::SetFloat("f", v);
    EXPECT_EQ(PlayerPrefsHelper::GetFloat("f", 7.0f), v);
  }
  EXPECT_EQ(helper_->PendingRetries(), 0u);
  EXPECT_EQ(popup_->shown, 0);
}

// While the disk is full, writes queue one retry per key, the last value
// winning, and the popup comes from its source when none was set.
TEST_F(PlayerPrefsHelperTest, FailedWritesQueueOnePerKeyAndThePopupComesFromItsSource) {
  pe::LogCapture log;
  bool full = true;
  Store().SetWriteFault([&](std::string_view) { return full; });
  // Takes away the popup given in SetUp, so the helper has to ask the source.
  helper_->SetNoSpacePopup({});
  int asked = 0;
  helper_->SetNoSpacePopupSource([&] {
    ++asked;
    return std::static_pointer_cast<ui::popups::IPopup>(popup_);
  });
  // A thousand failed writes of one key leave one waiting entry holding 999, and "avatar" adds the
  // second. The source is asked once, as the popup is already up for the later failures.
  for (int i = 0; i < 1000; ++i) PlayerPrefsHelper::SetInt("raceCount", i);
  PlayerPrefsHelper::SetString("avatar", "a7");
  EXPECT_EQ(helper_->PendingRetries(), 2u);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(popup_->shown, 1);
  full = false;
  Press();
  EXPECT_EQ(Store().GetInt("live_raceCount", -1), 999);
  EXPECT_EQ(Store().GetString("live_avatar"), "a7");
  EXPECT_EQ(helper_->PendingRetries(), 0u);
}

TEST_F(PlayerPrefsHelperTest, AFailedOverwriteOfAnExistingKeyIsCaught) {
  pe::LogCapture log;
  PlayerPrefsHelper::SetInt("raceCount", 1);
  ASSERT_EQ(Store().GetInt("live_raceCount"), 1);
  // The key exists; only reading the value back shows the write was lost.
  Store().SetWriteFault([](std::string_view key) { return key == "live_raceCount"; });
  PlayerPrefsHelper::SetInt("raceCount", 2);
  EXPECT_EQ(popup_->shown, 1);
  EXPECT_EQ(helper_->PendingRetries(), 1u);
}

TEST_F(PlayerPrefsHelperTest, AFailedSaveIsAFailedWrite) {
  pe::LogCapture log;
  // Only the save fails here; the value itself is accepted into the store. The helper must still
  // treat it as a failed write, or the value would be lost at exit.
  Store().SetWriteFault([](std::string_view key) { return key.empty(); });
  PlayerPrefsHelper::SetFloat("difficultyLevel", 2.0f);
  EXPECT_EQ(popup_->shown, 1);
  EXPECT_EQ(helper_->PendingRetries(), 1u);

  Store().SetWriteFault(nullptr);
  Press();
  // The value may have been in memory since the first try, so only the file shows that the retry
  // saved it.
  pe::SettingsStore reread(Store().File());
  EXPECT_EQ(reread.GetFloat("live_difficultyLevel", 0.0f), 2.0f);
}

TEST_F(PlayerPrefsHelperTest, ARetryThatFailsAgainShowsTheRetryAgain) {
  pe::LogCapture log;
  Store().SetWriteFault([](std::string_view) { return true; });
  PlayerPrefsHelper::SetInt("raceVictory", 9);
  ASSERT_EQ(popup_->shown, 1);

  // The press hides the popup, writes again, fails and shows it a second time. The entry stays
  // queued and isn't doubled.
  Press();  // still full
  EXPECT_EQ(popup_->hidden, 1);
  EXPECT_EQ(popup_->shown, 2);
  EXPECT_EQ(helper_->PendingRetries(), 1u);

  Store().SetWriteFault(nullptr);
  Press();
  EXPECT_EQ(Store().GetInt("live_raceVictory", -1), 9);
  EXPECT_EQ(popup_->shown, 2);
  EXPECT_EQ(helper_->PendingRetries(), 0u);
}

TEST_F(PlayerPrefsHelperTest, TheCopyBroughtByAReloadedSceneRemovesItself) {
  // A weak reference, because the duplicate destroys its own object and the test has to ask about
  // it afterwards.
  pe::WeakRef<pe::GameObject> second(pe::GameObject::Create("Prefs"));
  second->AddComponent<PlayerPrefsHelper>();
  // The duplicate notices the first helper within this frame and removes itself, leaving the first
  // as the instance.
  driver_.Frame();
  EXPECT_FALSE(second.IsAlive());
  EXPECT_EQ(PlayerPrefsHelper::Instance(), helper_);
}

TEST_F(PlayerPrefsHelperTest, TheModeSurvivesTheReplacementOfTheDebugSwitches) {
  pe::GameObject* first = pe::GameObject::Create("DebugMode");
  first->AddComponent<DebugMode>();
  driver_.Frame();
  EXPECT_FALSE(DebugMode::InTestMode());
  DebugMode::SetInTestMode(true);  // the server service, after the remote configuration
  PlayerPrefsHelper::SetInt("raceCount", 2);
  EXPECT_EQ(Store().GetInt("dev_raceCount", -1), 2);

  // The soft restart destroys the switches and "Start" brings new ones.
  pe::Object::Destroy(first);
  // Destruction takes effect in this frame; until new switches are created there is no instance at
  // all.
  driver_.Frame();
  EXPECT_EQ(DebugMode::Instance(), nullptr);
  pe::GameObject* second = pe::GameObject::Create("DebugMode");
  auto* fresh = second->AddComponent<DebugMode>();
  driver_.Frame();

  EXPECT_EQ(DebugMode::Instance(), fresh);
  // The mode was not kept in the destroyed component, and the new one takes it over into devField
  // instead of resetting it.
  EXPECT_TRUE(DebugMode::InTestMode());
  EXPECT_TRUE(fresh->devField);
  // Still reads "dev_raceCount", the value written before the switches were replaced.
  EXPECT_EQ(PlayerPrefsHelper::GetInt("raceCount", -1), 2);
  PlayerPrefsHelper::SetInt("raceCount", 3);
  EXPECT_EQ(Store().GetInt("dev_raceCount", -1), 3);
  EXPECT_FALSE(Store().HasKey("live_raceCount"));
}

TEST(PrefsTest, DeleteAllRemovesTheUnprefixedChoices) {
  test_support::TempFolder folder;
  pe::EngineConfig config;
  config.persistentDataPath = folder.Path();
  test_support::EngineDriver driver(config);
  auto& store = driver.Engine().Settings();
  using core::Velkor::Prefs;
  // The constants hold full key names, so the values go straight into the store with no mode
  // prefix.
  for (const char* key : {Prefs::FIRST_SESSION_FINISHED, Prefs::SOUND_ENABLED, Prefs::MUSIC_ENABLED,
                          Prefs::CONVERT_TO_MILES, Prefs::SELECTED_CAR_IND, Prefs::FB_REWARD, Prefs::POLICY_APPROVED,
                          Prefs::CAR_PAINT_DATA})
    store.SetInt(key, 1);
  // Takes no store argument and works on the settings of the running engine, so the driver must be
  // alive here.
  Prefs::DeleteAll();
  EXPECT_FALSE(store.HasKey("com.velkor.app.SoundEnabled"));
  EXPECT_FALSE(store.HasKey("FbReward"));
  EXPECT_FALSE(store.HasKey("com.velkor.app.SelectedCarInd"));
  // Not in the list.
  EXPECT_TRUE(store.HasKey("com.velkor.app.PolicyApproved"));
  EXPECT_TRUE(store.HasKey("com.velkor.app.CarPaintData"));
}

}  // namespace
