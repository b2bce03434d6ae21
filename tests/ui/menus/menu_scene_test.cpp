#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/popup.h"
#include "platform/ui/ui_dump.h"
#include "platform/ui/ui_events.h"
#include "platform/ui/view.h"
#include "support/engine_driver.h"
#include "support/ui_pointer.h"
#include "ui/menus/easy_input_locker.h"

namespace {

namespace pe = platform::engine;
namespace pu = platform::ui;
using pe::Vector2;

// A small menu built the way a scene builder would: a lobby with a start
// button, a search screen that the start button's UI event brings in, and
// a shop button that opens a popup by name with an argument.
struct Menu {
  pe::WeakRef<pu::View> lobby, matchMaking;
  pe::WeakRef<pu::Popup> popup;
  int popupsClosed = 0;

  void Build() {
    auto* root = pu::RectTransform::Of(pu::Canvas::CreateRoot("MenuCanvas"));
    auto* lobbyGo = pu::CreateNode("Lobby", root, {1080, 1920});
    lobby = pe::WeakRef<pu::View>(pu::View::Create(lobbyGo, "Vireka", "Lobby"));
    lobby->HideOnGameEvents = {"MMClicked"};
    lobby->ShowOnGameEvents = {"GoTo Start"};
    auto* start = pu::CreateNode("StartButton", pu::RectTransform::Of(lobbyGo), {400, 160});
    pu::RectTransform::Of(start)->SetAnchoredPosition({0, -600});
    start->AddComponent<pu::Image>();
    start->AddComponent<pu::UIButton>()->OnClick.GameEvents = {"MMClicked"};
    auto* shop = pu::CreateNode("ShopButton", pu::RectTransform::Of(lobbyGo), {200, 200});
    pu::RectTransform::Of(shop)->SetAnchoredPosition({400, 800});
    shop->AddComponent<pu::Image>();
    shop->AddComponent<pu::UIButton>()->OnClick.Action = [this] { OpenPopup({std::string("Get more energy")}); };

    auto* mmGo = pu::CreateNode("MatchMaking", root, {1080, 1920});
    matchMaking = pe::WeakRef<pu::View>(pu::View::Create(mmGo, "Vireka", "MatchMaking", true));
    matchMaking->ShowOnGameEvents = {"MMClicked"};
    matchMaking->HideOnGameEvents = {"GoTo Start"};
    pu::CreateNode("Countdown", pu::RectTransform::Of(mmGo), {300, 100})->AddComponent<pu::Label>("10");
  }

  // What a popup service does: a fresh instance by name, filled from the
  // arguments, hooks assigned, then shown.
  void OpenPopup(const std::vector<std::any>& args) {
    if (popup) return;
    popup = pe::WeakRef<pu::Popup>(pu::Popup::GetPopup("PopupNoEnergy"));
    if (!popup) return;
    auto* note = popup->GetGameObject()->GetTransform()->Find("Container/Note");
    note->GetGameObject()->GetComponent<pu::Label>()->SetText(std::any_cast<std::string>(args.at(0)));
    pe::WeakRef<pu::Popup> p = popup;
    popup->OnShowFinished = [p] {
      if (p) p->HideOnClickOverlay = true;
    };
    popup->OnHideFinished = [this] { ++popupsClosed; };
    popup->Show();
  }
};

class MenuSceneTest : public ::testing::Test {
 protected:
  test_support::EngineDriver driver;
  Menu menu;

  void SetUp() override {
    pu::PopupDatabase::Register("PopupNoEnergy", [](pe::GameObject& root) {
      auto* container = pu::RectTransform::Of(root.GetComponent<pu::Popup>()->Container());
      auto* panel = pu::CreateNode("Panel", container, {700, 500});
      panel->AddComponent<pu::Image>();
      pu::CreateNode("Note", container, {600, 100})->AddComponent<pu::Label>();
    });
    pe::SceneManager::RegisterScene("Main", 1, [this](const pe::Scene&) { menu.Build(); });
    pe::SceneManager::LoadScene("Main");
    driver.Frame();
  }
};

TEST_F(MenuSceneTest, StartButtonSwitchesViewsThroughUiEventsAndBack) {
  ASSERT_TRUE(menu.lobby);
  test_support::Tap(driver, {540, 360});  // the start button
  EXPECT_TRUE(menu.lobby->IsHiding());
  EXPECT_TRUE(menu.matchMaking->IsShowing());
  driver.RunFor(0.3);
  EXPECT_TRUE(pu::View::IsViewVisible("Vireka", "MatchMaking"));
  EXPECT_FALSE(menu.lobby->GetGameObject()->ActiveSelf());
  // The hidden lobby takes no taps: its start button is gone from the hit test.
  EXPECT_EQ(pu::EventSystem::RaycastTop({540, 360}), nullptr);

  pu::GameEvents::Send("GoTo Start");
  driver.RunFor(0.3);
  EXPECT_TRUE(menu.lobby->IsVisible());
  EXPECT_TRUE(menu.matchMaking->IsHidden());
  EXPECT_EQ(pu::EventSystem::RaycastTop({540, 360})->Name(), "StartButton");
}

TEST_F(MenuSceneTest, PopupOpensWithItsArgumentClosesOnTheOverlayAndItsHandleDies) {
  test_support::Tap(driver, {940, 1760});  // the shop button
  ASSERT_TRUE(menu.popup);
  driver.RunFor(0.3);
  EXPECT_TRUE(menu.popup->IsVisible());
  std::string dump = pu::DumpUi();
  EXPECT_NE(dump.find("PopupNoEnergy [Popup] (0, 0, 1080, 1920) popup=PopupNoEnergy state=visible"), std::string::npos)
      << dump;
  EXPECT_NE(dump.find("Note [Label] (240, 910, 600, 100) text=\"Get more energy\""), std::string::npos) << dump;
  EXPECT_EQ(dump.find("MatchMaking"), std::string::npos);  // hidden views are left out

  // A tap on the content does not close it; a tap on the overlay does.
  test_support::Tap(driver, {540, 1000});
  EXPECT_TRUE(menu.popup->IsVisible());
  // The menu's locked input leaves a popup over it free to close.
  auto* locker = core::MonoSingleton<ui::menus::EasyInputLocker>::Instance();
  locker->LockInput();
  test_support::Tap(driver, {100, 100});
  driver.RunFor(0.3);
  EXPECT_EQ(menu.popupsClosed, 1);
  EXPECT_FALSE(menu.popup.IsAlive());

  // While locked, the menu itself takes nothing; once free, the next request
  // makes a fresh instance.
  test_support::Tap(driver, {940, 1760});
  EXPECT_FALSE(menu.popup.IsAlive());
  locker->UnlockInput();
  test_support::Tap(driver, {940, 1760});
  EXPECT_TRUE(menu.popup.IsAlive());
}

}  // namespace
