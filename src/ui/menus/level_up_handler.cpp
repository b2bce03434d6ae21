/*
 * Holds two independent components. One copies the player's level into a setting on each update of
 * the user info, and the other wires the close button of a level-up popup and sets its text.
 */
#include "ui/menus/level_up_handler.h"

#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/main_controller.h"
#include "core/player_prefs_helper.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/ui/popup.h"
#include "server_api/user_attributes.h"
#include "ui/menus/level_progress_controller.h"

namespace ui::menus {

namespace pe = platform::engine;
namespace pu = platform::ui;
using core::EventController;
using core::EventMessage;

void LevelUpHandler::Start() {
  subscriptions_ += EventController::Listen<&LevelUpHandler::CheckLvlUp>(EventMessage::OnUpdateUserInfo, this);
}

void LevelUpHandler::OnDestroy() {
  subscriptions_.Clear();
}

void LevelUpHandler::CheckLvlUp() {
  auto* main = core::MainController::Instance();
  // The event may come before the attributes are loaded; the stored level is then left as it was.
  if (!main || !main->HasAllAttrs()) return;
  core::PlayerPrefsHelper::SetInt("level", main->AllAttrs()->level());
}

void UiLevelUpPopup::Start() {
  if (!closeButton) return;
  pe::WeakRef<UiLevelUpPopup> self(this);
  closeButton->OnClick.Action = [self] {
    if (!self) return;
    // Climbs from this view towards the root and hides the nearest popup, so the view may sit at
    // any depth inside it.
    for (pe::Transform* t = self->GetTransform(); t; t = t->Parent())
      if (auto* popup = t->GetGameObject()->GetComponent<pu::Popup>()) {
        popup->Hide();
        return;
      }
  };
}

void UiLevelUpPopup::SetLevelText(const std::string& text) {
  if (levelText) levelText->SetText(text);
}

}  // namespace ui::menus
