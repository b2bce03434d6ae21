/*
 * Drives settings writes that fail for lack of space out to the player's popup and back through
 * its retry button. The fixture puts a write fault on the store, PlayerPrefsHelper keeps the
 * writes that failed, and a tap on the button sends them again. The tests look at the popup, the
 * count of waiting retries and the store's file.
 */
#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <string>
#include <vector>

#include "core/player_prefs_helper.h"
#include "platform/engine/log.h"
#include "platform/engine/settings_store.h"
#include "popup_fixture.h"
#include "ui/popups/popup_notices.h"

namespace popup_test {
namespace {

using core::PlayerPrefsHelper;
using ui::popups::IPopupNoSpaceService;
using ui::popups::PopupNoSpace;

// The settings store with the real popup service behind it: its failed
// writes reach the player as the no-space popup, whose button retries them.
class NoSpacePopupTest : public PopupFixture {
 protected:
  void SetUp() override {
    PopupFixture::SetUp();
    registry.Register<IPopupNoSpaceService, ui::popups::PopupNoSpaceService>();
    Build();
    for (const char* key : {"NO_SPACE_TITLE", "NO_SPACE", "BTN_RETRY"}) Translate(key);
    pe::GameObject::Create("PlayerPrefsHelper")->AddComponent<PlayerPrefsHelper>();
    driver.Frame();
    // A true answer makes the write fail. The lambda reads full at each call, so writes go on
    // failing until a test installs another fault.
    Store().SetWriteFault([this](std::string_view) { return full; });
  }
  void TearDown() override {
    // The fault may hold references to locals of a test body that has already returned, so it has
    // to go before the base teardown can cause another write.
    Store().SetWriteFault(nullptr);
    PopupFixture::TearDown();
  }
  pe::SettingsStore& Store() { return driver.Engine().Settings(); }
  pe::GameObject* Shown() { return Popups()->GetPopup<IPopupNoSpaceService>()->Popup(); }
  static std::size_t Instances() { return pe::Object::FindObjectsOfType<PopupNoSpace>(true).size(); }
  void TapRetry() {
    ASSERT_NE(Shown(), nullptr);
    TapNode(Shown()->GetComponent<PopupNoSpace>()->retryButton->GetGameObject());
  }

  bool full = true;
  pe::LogCapture log;
};

TEST_F(NoSpacePopupTest, FailedWritesShowOnePopupWhoseButtonRetriesThemInOrder) {
  PlayerPrefsHelper::SetInt("raceCount", 4);
  PlayerPrefsHelper::SetString("avatar", "a7");
  Settle();
  ASSERT_NE(Shown(), nullptr);
  EXPECT_EQ(Shown()->Name(), "PopupNoSpace");
  EXPECT_EQ(Instances(), 1u);
  EXPECT_EQ(Text(Shown(), "Container/Panel/Title"), "<NO_SPACE_TITLE>");
  EXPECT_EQ(Text(Shown(), "Container/Panel/Body"), "<NO_SPACE>");
  EXPECT_EQ(Text(Shown(), "Container/Panel/RetryButton/Label"), "<BTN_RETRY>");
  EXPECT_EQ(PlayerPrefsHelper::Instance()->PendingRetries(), 2u);

  // Still full: the popup goes and comes back, one at a time.
  TapRetry();
  Settle();
  ASSERT_NE(Shown(), nullptr);
  EXPECT_EQ(Instances(), 1u);
  EXPECT_EQ(PlayerPrefsHelper::Instance()->PendingRetries(), 2u);

  std::vector<std::string> written;
  // Reporting no fault lets the retry through, and the list keeps the order in which the keys
  // reach the store.
  Store().SetWriteFault([&](std::string_view key) {
    if (!key.empty()) written.emplace_back(key);
    return false;
  });
  TapRetry();
  Settle();
  EXPECT_EQ(written, (std::vector<std::string>{"live_raceCount", "live_avatar"}));
  EXPECT_EQ(Shown(), nullptr);
  EXPECT_EQ(Instances(), 0u);
  EXPECT_EQ(PlayerPrefsHelper::Instance()->PendingRetries(), 0u);
  // A second store over the same file shows that the values were written out, not merely held in
  // memory.
  pe::SettingsStore reread(Store().File());
  EXPECT_EQ(reread.GetInt("live_raceCount", -1), 4);
  EXPECT_EQ(reread.GetString("live_avatar"), "a7");
}

TEST_F(NoSpacePopupTest, ThePopupNeedsItsButtonAction) {
  // The argument list must hold the button's action: an empty list and an int both throw, and no
  // popup object is left behind.
  EXPECT_THROW(Popups()->ShowPopup<IPopupNoSpaceService>({}), std::bad_any_cast);
  EXPECT_THROW(Popups()->ShowPopup<IPopupNoSpaceService>({1}), std::bad_any_cast);
  EXPECT_EQ(Shown(), nullptr);
  EXPECT_EQ(Instances(), 0u);
}

}  // namespace
}  // namespace popup_test
