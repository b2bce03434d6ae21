/*
 * Runs DisconnectPopupCaster over a popup template registered in code and checks which texts it
 * shows, which result each cast returns, what it logs and reports to analytics, and when it
 * refuses. The fixture makes a fresh caster for every test; a test casts a request built by
 * Data(), inspects the popup through Shown() and dismisses it with PressButton(). A cast is
 * refused while an earlier popup is open or while a lock time is running, so tests that cast
 * several times have to close the popup and let the driver run the time down in between.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "popup_fixture.h"
#include "ui/popups/disconnect_popup_caster.h"

namespace popup_test {
namespace {

using ui::popups::DisconnectPopupCaster;
using ui::popups::DisconnectPopupData;
using ui::popups::DisonnectBtn;
using ui::popups::DisonnectNote;
using ui::popups::DisonnectTitle;
using ui::popups::ErrorType;

class DisconnectPopupTest : public PopupFixture {
 protected:
  void SetUp() override {
    PopupFixture::SetUp();
    // Tests expect each label as its key in angle brackets, for example "<BTN_OK>", so a label
    // built from the wrong key shows up directly in the comparison.
    for (const char* key : {"POPUP_DISCONNECT_TITLE", "POPUP_DISCONNECT_TITLE_MMERROR",
                            "POPUP_DISCONNECT_TITLE_MMTIMEOUT", "POPUP_DISCONNECT_TITLE_RACE",
                            "POPUP_DISCONNECT_NOTE_DEFAULT", "POPUP_DISCONNECT_NOTE_MMERROR",
                            "POPUP_DISCONNECT_NOTE_MMTIMEOUT", "POPUP_DISCONNECT_NOTE_RACE", "BTN_CONNECT", "BTN_OK"})
      Translate(key);
    DisconnectPopupCaster::RegisterTemplate();
    caster = pe::GameObject::Create("DisconnectPopupCaster")->AddComponent<DisconnectPopupCaster>();
    // The component is added in code, so its template name has to be set by hand; with the name
    // empty a cast shows nothing.
    caster->_disconnectPopup = DisconnectPopupCaster::kTemplateName;
    driver.Frame();
  }
  void TearDown() override {
    // The caster goes before the base fixture is torn down, and the check covers a test in which
    // it is already destroyed.
    if (caster.IsAlive()) pe::Object::DestroyImmediate(caster->GetGameObject());
    PopupFixture::TearDown();
  }
  // The callback keeps the raw pointer, so the counter must outlive the popup. With a null pointer
  // no callback is set at all, which gives a request without an action.
  static DisconnectPopupData Data(int* presses = nullptr, DisonnectTitle t = DisonnectTitle::TITLE,
                                  DisonnectNote n = DisonnectNote::NOTE_DEFAULT,
                                  DisonnectBtn b = DisonnectBtn::CONNECT) {
    DisconnectPopupData d;
    d._disconnectTitle = t;
    d._disconnectNote = n;
    d._disconnectBtn = b;
    if (presses) d.btCallback = [presses] { ++*presses; };
    return d;
  }
  // Gives null once the popup is destroyed, so tests can compare against null instead of touching
  // a dead object.
  pe::GameObject* Shown() { return caster->disconnectPopup.IsAlive() ? caster->disconnectPopup->GetGameObject() : nullptr; }
  // The first Settle() lets the popup finish appearing before the tap, the second lets it finish
  // closing, so a test may cast again right afterwards.
  void PressButton() {
    Settle();
    TapNode(Shown(), "Container/Panel/Button");
    Settle();
  }

  pe::WeakRef<DisconnectPopupCaster> caster;
};

TEST_F(DisconnectPopupTest, CallersReachTheCasterThroughItsInterface) {
  EXPECT_EQ(ui::popups::IDisconnectPopupCaster::Current(), caster.Get());
  EXPECT_EQ(ui::popups::IDisconnectPopupCaster::Current()->CastDisconnectPopup(Data(), 0), ErrorType::OK);
  EXPECT_NE(Shown(), nullptr);
  // ASSERT stops the test here when the event is missing, because the next line indexes element 0.
  ASSERT_EQ(analytics->Named("Window shown").size(), 1u);
  EXPECT_EQ(std::get<std::string>(*analytics->Named("Window shown")[0].Find("type")), "noConnection");
}

TEST_F(DisconnectPopupTest, TextsFollowTheRequest) {
  struct Case {
    DisonnectTitle title;
    DisonnectNote note;
    DisonnectBtn btn;
    const char* titleKey;
    const char* noteKey;
    const char* btnKey;
  };
  // The last row shows that the fallbacks differ: an unknown title or note takes the default text,
  // while an unknown button takes BTN_OK, not the CONNECT that Data() uses by default.
  const std::vector<Case> cases = {
      {DisonnectTitle::TITLE, DisonnectNote::NOTE_DEFAULT, DisonnectBtn::CONNECT, "POPUP_DISCONNECT_TITLE",
       "POPUP_DISCONNECT_NOTE_DEFAULT", "BTN_CONNECT"},
      {DisonnectTitle::MMERROR, DisonnectNote::MMERROR, DisonnectBtn::OK, "POPUP_DISCONNECT_TITLE_MMERROR",
       "POPUP_DISCONNECT_NOTE_MMERROR", "BTN_OK"},
      {DisonnectTitle::MMTIMEOUT, DisonnectNote::MMTIMEOUT, DisonnectBtn::OK, "POPUP_DISCONNECT_TITLE_MMTIMEOUT",
       "POPUP_DISCONNECT_NOTE_MMTIMEOUT", "BTN_OK"},
      {DisonnectTitle::RACE, DisonnectNote::RACE, DisonnectBtn::OK, "POPUP_DISCONNECT_TITLE_RACE",
       "POPUP_DISCONNECT_NOTE_RACE", "BTN_OK"},
      // Values outside the enumerations take the plain keys.
      {static_cast<DisonnectTitle>(9), static_cast<DisonnectNote>(-1), static_cast<DisonnectBtn>(5),
       "POPUP_DISCONNECT_TITLE", "POPUP_DISCONNECT_NOTE_DEFAULT", "BTN_OK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.titleKey);
    ASSERT_EQ(caster->CastDisconnectPopup(Data(nullptr, c.title, c.note, c.btn), 0), ErrorType::OK);
    EXPECT_EQ(Text(Shown(), "Container/Panel/Title"), std::string("<") + c.titleKey + ">");
    EXPECT_EQ(Text(Shown(), "Container/Panel/Note"), std::string("<") + c.noteKey + ">");
    EXPECT_EQ(Text(Shown(), "Container/Panel/Button/Text"), std::string("<") + c.btnKey + ">");
    // One caster serves all rows, so each popup must be gone before the next row casts; otherwise
    // that cast would return STILL_OPENED.
    PressButton();
    ASSERT_EQ(Shown(), nullptr) << "the template closes itself on its button";
  }
}

TEST_F(DisconnectPopupTest, SecondFailureIsRefusedAndOnlyTheFirstActionRuns) {
  int first = 0, second = 0;
  pe::LogCapture log;
  EXPECT_EQ(caster->CastDisconnectPopup(Data(&first), 0), ErrorType::OK);
  EXPECT_EQ(caster->CastDisconnectPopup(Data(&second), 0), ErrorType::STILL_OPENED);
  EXPECT_EQ(log.Texts(pe::LogLevel::Error).size(), 2u) << "every cast logs, refused or not";
  // rfind with start position 0 can only match at the beginning, so this checks that the refused
  // cast's message starts with the prefix.
  EXPECT_EQ(log.Texts(pe::LogLevel::Error)[1].rfind("DISCONNECT_POPUP", 0), 0u);
  PressButton();
  EXPECT_EQ(first, 1);
  // The refused request must not replace the stored action: the only press went to the first
  // popup's callback.
  EXPECT_EQ(second, 0);
  EXPECT_EQ(caster->CastDisconnectPopup(Data(&second), 0), ErrorType::OK) << "a press with lock time 0 leaves it free";
  // Three casts but two events, since the refused one showed no window.
  EXPECT_EQ(analytics->Named("Window shown").size(), 2u);
}

TEST_F(DisconnectPopupTest, LockTimeRefusesCastsForThatManySecondsOfScaledTime) {
  caster->LockForTime(1.0f);
  EXPECT_EQ(caster->CastDisconnectPopup(Data(), 0), ErrorType::LOCKED_BY_TIME);
  // 0.9 s is still inside the 1 s lock; the further 0.2 s makes 1.1 s and ends it. The refused
  // casts pass lock time 0, yet they do not cut the running lock short.
  driver.RunFor(0.9);
  EXPECT_EQ(caster->CastDisconnectPopup(Data(), 0), ErrorType::LOCKED_BY_TIME);
  driver.RunFor(0.2);
  EXPECT_EQ(caster->CastDisconnectPopup(Data(), 0), ErrorType::OK);

  // A press sets the cast's lock time; without an action it does only that.
  PressButton();
  EXPECT_EQ(caster->CastDisconnectPopup(Data(), 2.0f), ErrorType::OK);
  PressButton();
  // The lock already runs down while PressButton() settles, so the test asks for more than 1 of
  // the 2 seconds instead of an exact value.
  EXPECT_GT(caster->_lockTime, 1.0f);
  EXPECT_EQ(caster->CastDisconnectPopup(Data(), 0), ErrorType::LOCKED_BY_TIME);
  driver.RunFor(2.0);
  EXPECT_EQ(caster->CastDisconnectPopup(Data(), 0), ErrorType::OK);
}

TEST_F(DisconnectPopupTest, CasterWithoutTemplateSaysOkButLogsThatNothingShowed) {
  caster->_disconnectPopup.clear();
  pe::LogCapture log;
  // The return value alone does not tell a caller that nothing appeared; only the log does, and no
  // analytics event is sent.
  EXPECT_EQ(caster->CastDisconnectPopup(Data(), 0), ErrorType::OK);
  EXPECT_EQ(Shown(), nullptr);
  EXPECT_TRUE(log.Contains(pe::LogLevel::Error, "DISCONNECT_POPUP"));
  EXPECT_TRUE(log.Contains(pe::LogLevel::Error, "no popup template"));
  EXPECT_TRUE(analytics->Named("Window shown").empty());
}

}  // namespace
}  // namespace popup_test
