// Every screen of the menu and every popup as the game builds them, read from
// their rectangles at the 1080 x 1920 reference: no two buttons side by side
// cover each other, a button's texts stay inside it, every button says what it
// does (a text or a picture), and what can be tapped lies on the screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "app/scripted_server_game.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/popup.h"
#include "platform/ui/rect_transform.h"
#include "ui/menus/ui_nodes.h"

namespace {

namespace en = platform::engine;
namespace pu = platform::ui;

constexpr float kSlack = 1.0f;  // units of rounding either way

bool Inside(const en::Rect& inner, const en::Rect& outer) {
  return inner.x >= outer.x - kSlack && inner.y >= outer.y - kSlack &&
         inner.x + inner.width <= outer.x + outer.width + kSlack &&
         inner.y + inner.height <= outer.y + outer.height + kSlack;
}

float Overlap(const en::Rect& a, const en::Rect& b) {
  const float w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const float h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return w > kSlack && h > kSlack ? w * h : 0.0f;
}

en::Rect WorldRect(const en::GameObject* go) { return pu::RectTransform::Of(go)->WorldRect(); }

template <class T>
T* Above(const en::GameObject* go) {
  for (const en::Transform* t = go->GetTransform()->Parent(); t; t = t->Parent())
    if (auto* c = t->GetGameObject()->GetComponent<T>()) return c;
  return nullptr;
}

// Buttons whose words or picture come with the data the screen is shown for
// (a chest in its slot, a car's tile, a paint's colour, the words the popup's
// service or caster writes).
constexpr std::string_view kFilledWhenShown[] = {"ChestSlot", "CarTile", "Color", "Button", "RetryButton"};

// Buttons the behaviour shows one at a time in the same place, by state.
struct Alternates {
  std::string_view a, b;
};
constexpr Alternates kOneAtATime[] = {
    {"UnlockFree", "OpenFree"},   {"UnlockFree", "UnlockHard"}, {"UnlockFree", "Ads"},
    {"OpenFree", "UnlockHard"},   {"OpenFree", "Ads"},
};

bool FilledWhenShown(const std::string& name) {
  for (std::string_view prefix : kFilledWhenShown)
    if (name.rfind(prefix, 0) == 0 && (name.size() == prefix.size() || std::isdigit(static_cast<unsigned char>(name[prefix.size()]))))
      return true;
  return false;
}

bool OneAtATime(const std::string& a, const std::string& b) {
  for (const Alternates& alt : kOneAtATime)
    if ((alt.a == a && alt.b == b) || (alt.a == b && alt.b == a)) return true;
  return false;
}

// A button's words, or its picture: a label with text, or an image that shows a named picture.
bool SaysWhatItDoes(const pu::Selectable& button) {
  for (const pu::Label* label : button.GetGameObject()->GetComponentsInChildren<pu::Label>(false))
    if (!label->Text().empty()) return true;
  for (const pu::Image* image : button.GetGameObject()->GetComponentsInChildren<pu::Image>(false))
    if (!image->SpriteId().empty()) return true;
  return false;
}

// What is wrong with the shown buttons below `root`.
std::vector<std::string> Faults(const en::GameObject& root) {
  std::vector<std::string> faults;
  std::vector<pu::Selectable*> buttons;
  for (pu::Selectable* s : root.GetComponentsInChildren<pu::Selectable>(false))
    if (s->GetGameObject()->ActiveInHierarchy() && pu::RectTransform::Of(s) && WorldRect(s->GetGameObject()).width > 0)
      buttons.push_back(s);
  const en::Rect screen{0, 0, 1080, 1920};
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const en::GameObject* a = buttons[i]->GetGameObject();
    const std::string name = a->Name();
    const en::Rect r = WorldRect(a);
    const bool masked = Above<pu::RectMask2D>(a) != nullptr;
    if (!masked && !Inside(r, screen)) faults.push_back(name + " leaves the screen");
    const bool pressed = a->GetComponent<pu::UIButton>() || a->GetComponent<pu::Button>();
    if (pressed && !FilledWhenShown(name) && !SaysWhatItDoes(*buttons[i]))
      faults.push_back(name + " has neither a text nor a picture");
    for (const pu::Label* label : a->GetComponentsInChildren<pu::Label>(false))
      if (!Inside(WorldRect(label->GetGameObject()), r))
        faults.push_back(name + "'s " + label->GetGameObject()->Name() + " sticks out of it");
    for (std::size_t j = i + 1; j < buttons.size(); ++j) {
      const en::GameObject* b = buttons[j]->GetGameObject();
      if (b->GetTransform()->Parent() != a->GetTransform()->Parent()) continue;
      if (Overlap(r, WorldRect(b)) > 0.0f && !OneAtATime(name, b->Name()))
        faults.push_back(name + " and " + b->Name() + " overlap");
    }
  }
  return faults;
}

std::string Lines(const std::vector<std::string>& faults) {
  std::string out;
  for (const auto& f : faults) out += "\n  " + f;
  return out;
}

class ScreenGeometryTest : public test_support::ScriptedServerGame {
 protected:
  void SetUp() override {
    ScriptedServerGame::SetUp();
    script.Set("attr.getAll", "ok", R"({"data":[{"key":"level","val":3},{"key":"energy","val":5}]})");
    script.Set("action.run/car.get", "ok",
               R"({"actionID":"car.get","blueprints":[],"materials":[],"cars":[{"id":901,"itemID":11,"grade":1,"parts":[]}]})");
  }
  void BootToMenu() {
    Boot(0, true);
    ASSERT_TRUE(RunUntil([] {
      en::GameObject* start = menu_test::FindNode("StartButton");
      return start && start->ActiveInHierarchy() && en::SceneManager::GetActiveScene().Name() == "TempScene" &&
             !en::SceneManager::IsSceneLoaded("Main");
    })) << "the menu over the showroom";
  }
  void Settle() {
    for (int i = 0; i < 90; ++i) driver->Frame();
  }
};

TEST_F(ScreenGeometryTest, EveryMenuScreenAndEveryPopupHasItsButtonsApartLabelledAndOnTheScreen) {
  BootToMenu();
  // The screens as a player brings them in: a tab, or the coins for the shop.
  struct Screen {
    const char* tap;
    const char* shown;
  };
  const Screen screens[] = {{"LobbyTab", "Lobby"},   {"GarageTab", "Garage"}, {"LeaderboardTab", "Leaderboard"},
                            {"ProfileTab", "Profile"}, {"SoftButton", "Shop"}};
  for (const Screen& s : screens) {
    SCOPED_TRACE(s.shown);
    if (std::string(s.tap) == "SoftButton") menu_test::TapNode(*driver, "LobbyTab");
    menu_test::TapNode(*driver, s.tap);
    Settle();
    en::GameObject* shown = menu_test::FindNode(s.shown);
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->ActiveInHierarchy());
    en::GameObject* menu = menu_test::FindNode("MainMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Lines(Faults(*menu)), "");
  }
  const std::vector<std::string> names = pu::PopupDatabase::Names();
  EXPECT_GE(names.size(), 20u) << "the game's popups are registered";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    pu::Popup* popup = pu::Popup::GetPopup(name);
    ASSERT_NE(popup, nullptr);
    popup->Show();
    Settle();
    EXPECT_EQ(Lines(Faults(*popup->Container())), "");
    popup->Hide();
    Settle();
  }
}

}  // namespace
