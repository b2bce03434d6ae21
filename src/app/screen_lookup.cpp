/*
 * Answers questions about the live UI by searching the engine's objects anew on each call, keeping
 * nothing between calls. Two of the lookups work by position: they cast a ray at the middle of a
 * control and climb from the hit object through its parents. The others go by component type and
 * mostly add conditions, such as an active button, before they return a match. A failed lookup is
 * an ordinary result, given as null, false or an empty optional.
 */
#include "app/screen_lookup.h"

#include "platform/engine/scene_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/event_system.h"
#include "platform/ui/rect_transform.h"
#include "race/car_controller.h"
#include "race/ui_result_personal.h"
#include "race/ui_results.h"
#include "services/chest_slot.h"
#include "ui/menus/garage_menu.h"
#include "ui/menus/main_scene.h"
#include "ui/menus/main_scene_logic.h"
#include "ui/popups/popup_chest_info.h"
#include "ui/popups/popup_open_chest_common.h"

namespace app::screen {

namespace en = platform::engine;

namespace {

// Null for an object at the root of the hierarchy, which is what ends the climbing loops below.
en::GameObject* ParentOf(en::GameObject* go) {
  en::Transform* parent = go->GetTransform()->Parent();
  return parent ? parent->GetGameObject() : nullptr;
}

}  // namespace

std::optional<en::Vector2> TapPoint(en::GameObject* control, std::string& why) {
  if (!control || !control->ActiveInHierarchy()) {
    why = "it is not on the screen";
    return std::nullopt;
  }
  auto* rect = platform::ui::RectTransform::Of(control);
  if (!rect) {
    why = "it has no place on the screen";
    return std::nullopt;
  }
  const en::Rect r = rect->WorldRect();
  // With x = 100 and width = 40 the tap lands at 120.
  const en::Vector2 at{r.x + r.width / 2, r.y + r.height / 2};
  en::GameObject* top = platform::ui::EventSystem::RaycastTop(at);
  // The ray may hit a label or icon inside the control, so a hit counts when the control is the
  // hit object or any of its ancestors.
  for (en::GameObject* go = top; go; go = ParentOf(go))
    if (go == control) return at;
  std::string chain;
  // Lists names from the hit object outwards, as in "Label < Panel < PopupCanvas". The length is
  // tested before each name is added, so the text can run past 200.
  for (en::GameObject* go = top; go && chain.size() < 200; go = ParentOf(go))
    chain += (chain.empty() ? "" : " < ") + go->Name();
  why = "something else covers it (" + (top ? chain : std::string("nothing")) + ")";
  return std::nullopt;
}

en::GameObject* PopupCovering(en::GameObject* control) {
  auto* rect = control ? platform::ui::RectTransform::Of(control) : nullptr;
  if (!rect) return nullptr;
  const en::Rect r = rect->WorldRect();
  for (en::GameObject* go = platform::ui::EventSystem::RaycastTop({r.x + r.width / 2, r.y + r.height / 2}); go;) {
    en::GameObject* up = ParentOf(go);
    // Returns the ancestor directly beneath the canvas, not the object hit: for Label < Panel <
    // PopupCanvas that is Panel. A hit on the canvas itself gives null.
    if (up && up->Name() == "PopupCanvas") return go;
    go = up;
  }
  return nullptr;
}

bool Shown(const en::WeakRef<platform::ui::UIButton>& button) {
  return button && button->GetGameObject()->ActiveInHierarchy();
}

en::GameObject* StartButton() {
  auto* logic = en::Object::FindObjectOfType<ui::menus::MainSceneLogic>();
  auto* button = logic ? logic->startButton.Get() : nullptr;
  return button && button->GetGameObject()->ActiveInHierarchy() ? button->GetGameObject() : nullptr;
}

bool MenuUp() {
  return en::Object::FindObjectOfType<ui::menus::MainSceneLogic>() != nullptr &&
         en::SceneManager::IsSceneLoaded(ui::menus::MainScene::TEMP_SCENE);
}

services::ChestSlot* SlotWithChest() {
  for (auto* slot : en::Object::FindObjectsOfType<services::ChestSlot>())
    if (slot->Chest() && slot->button && slot->button->GetGameObject()->ActiveInHierarchy()) return slot;
  return nullptr;
}

ui::popups::PopupChestInfo* ChestInfo() { return en::Object::FindObjectOfType<ui::popups::PopupChestInfo>(); }

ui::popups::PopupOpenChestCommon* ChestReveal() {
  return en::Object::FindObjectOfType<ui::popups::PopupOpenChestCommon>();
}

ui::menus::GarageMenu* GarageWithCars() {
  auto* menu = en::Object::FindObjectOfType<ui::menus::GarageMenu>();
  // A garage that is open but has no items yet counts as not there, so callers can simply ask
  // again.
  return menu && menu->GetGameObject()->ActiveInHierarchy() && !menu->Items().empty() ? menu : nullptr;
}

race::UiResultPersonal* PersonalResult() {
  auto* personal = en::Object::FindObjectOfType<race::UiResultPersonal>();
  auto* bt = personal ? personal->continueBt.Get() : nullptr;
  return bt && bt->GetGameObject()->ActiveInHierarchy() ? personal : nullptr;
}

race::UiResults* ResultsTable() {
  auto* results = en::Object::FindObjectOfType<race::UiResults>();
  auto* bt = results ? results->continueBt.Get() : nullptr;
  // Stricter than PersonalResult: a button that is visible but not yet interactable still gives
  // null.
  return bt && bt->GetGameObject()->ActiveInHierarchy() && bt->Interactable() ? results : nullptr;
}

race::CarController* LocalCar() {
  for (auto* car : en::Object::FindObjectsOfType<race::CarController>())
    if (car->IsLocalPlayer()) return car;
  return nullptr;
}

}  // namespace app::screen
