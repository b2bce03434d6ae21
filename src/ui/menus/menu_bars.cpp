/*
 * Runs the menu's bottom tab bar and its top bar. A tab press goes through OnMenuBtClick, which
 * sets the camera, clears the tab's mark, announces the garage opening or closing and then records
 * the tab in state for the next press. Marks and icon animations are addressed by tab index, and
 * an index without an icon is ignored. The top bar follows avatar, user-info and scene events to
 * update its picture and level.
 */
#include "ui/menus/menu_bars.h"

#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/main_controller.h"
#include "interfaces/ui/menus/avatar_collection.h"
#include "platform/engine/game_object.h"
#include "server_api/user_attributes.h"
#include "ui/menus/avatar_manager.h"
#include "ui/menus/level_progress_controller.h"
#include "ui/menus/temp_scene_camera_controller.h"

namespace ui::menus {

namespace pe = platform::engine;
namespace pu = platform::ui;
using core::EventController;
using core::EventMessage;

void UiMainBottom::Start() {
  iconsStartPos.clear();
  // A missing rect still adds a zero position, so an index means the same icon in both lists.
  // FixIconPosRoutine relies on that when it puts an icon back.
  for (const auto& rect : iconsRects) iconsStartPos.push_back(rect ? rect->AnchoredPosition() : pe::Vector2{});
  levelProgressController = Context().track;
  for (std::size_t i = 0; i < warningIcons.size(); ++i) SetMark(static_cast<int>(i), false);
  subscriptions_ += EventController::Listen<&UiMainBottom::EnableLeaderboardMark>(EventMessage::OnLeaderboardPositionChange, this);
}

void UiMainBottom::OnDestroy() {
  subscriptions_.Clear();
}

// The range is tested before the element is read, so a negative or too large index does nothing.
void UiMainBottom::SetMark(int ind, bool on) {
  if (ind >= 0 && ind < static_cast<int>(warningIcons.size()) && warningIcons[ind])
    warningIcons[ind]->GetGameObject()->SetActive(on);
}

bool UiMainBottom::MarkShown(int ind) const {
  return ind >= 0 && ind < static_cast<int>(warningIcons.size()) && warningIcons[ind] &&
         warningIcons[ind]->GetGameObject()->ActiveSelf();
}

void UiMainBottom::Trigger(int ind, const char* trigger) {
  if (ind >= 0 && ind < static_cast<int>(iconsAnimations.size()) && iconsAnimations[ind])
    iconsAnimations[ind]->SetTrigger(trigger);
}

void UiMainBottom::OnMenuBtClick(int btInd) {
  auto* camera = TempSceneCameraController::Instance();
  // The camera is enabled for each press and disabled again below for two tabs, so leaving the
  // profile for the lobby brings it back without knowing the previous tab.
  camera->EnableCamera();
  // The garage mark survives a press on its tab; DisableGarageMark is what removes it.
  if (btInd != GARAGE) {
    SetMark(btInd, false);
    Trigger(btInd, "ToIdle");
  }
  if (btInd == LEADERBOARD || btInd == PROFILE) camera->DisableCamera();
  if (btInd != LOBBY && levelProgressController) levelProgressController->UpdateScrollPos();
  // The closed event depends on the tab being left. Lobby to garage sends opened, garage to
  // profile sends closed, and profile to lobby sends neither. Pressing the garage tab twice sends
  // opened twice.
  if (btInd == GARAGE) EventController::Invoke(EventMessage::OnGarageOpened);
  else if (state == GARAGE) EventController::Invoke(EventMessage::OnGarageClosed);
  // Must come after the test above, which needs the previous tab.
  state = btInd;
}

void UiMainBottom::EnableGarageMark() {
  Trigger(GARAGE, "DoJump");
  SetMark(GARAGE, true);
}

void UiMainBottom::DisableGarageMark() {
  SetMark(GARAGE, false);
  Trigger(GARAGE, "ToIdle");
}

void UiMainBottom::EnableProfileMark() {
  Trigger(PROFILE, "DoJump");
  SetMark(PROFILE, true);
}

void UiMainBottom::EnableLeaderboardMark() {
  auto* main = core::MainController::Instance();
  // A position change below the experience threshold is dropped, not remembered, so the mark waits
  // for the next such event after the threshold is reached.
  if (main && main->AllAttrs()->exp() >= kLeaderboardMarkExp) SetMark(LEADERBOARD, true);
}

namespace {
pe::Routine After(float seconds, UiMainBottom* bar) {
  co_await pe::WaitForSeconds{seconds};
  bar->ClickOnLobby();
}
}  // namespace

void UiMainBottom::SetFocusOnLobby() { StartCoroutine(After(2.0f, this)); }

void UiMainBottom::ClickOnLobby() {
  // Clicks the lobby control instead of calling OnMenuBtClick, so whatever is attached to that
  // control runs as well.
  if (lobby) lobby->Click();
}

void UiMainBottom::FixIconPos(int ind) { StartCoroutine(FixIconPosRoutine(ind)); }

pe::Routine UiMainBottom::FixIconPosRoutine(int ind) {
  co_await pe::WaitForSecondsRealtime{0.2f};
  // Both lists are checked because the start positions are filled only in Start and can be shorter
  // than iconsRects if rects are added later.
  if (ind >= 0 && ind < static_cast<int>(iconsRects.size()) && ind < static_cast<int>(iconsStartPos.size()) &&
      iconsRects[ind])
    iconsRects[ind]->SetAnchoredPosition(iconsStartPos[ind]);
}

void UiMainTopBehaviour::Awake() {
  subscriptions_ += EventController::Listen<&UiMainTopBehaviour::OnSaveChangedAvatar>(EventMessage::SaveChangedAvatar, this);
  subscriptions_ += EventController::Listen<&UiMainTopBehaviour::OnUpdateUserInfo>(EventMessage::OnUpdateUserInfo, this);
  subscriptions_ += EventController::Listen<&UiMainTopBehaviour::OnSceneLoaded>(EventMessage::OnSceneLoaded, this);
}

void UiMainTopBehaviour::OnDestroy() {
  subscriptions_.Clear();
}

void UiMainTopBehaviour::OnUpdateUserInfo() {
  auto* main = core::MainController::Instance();
  // HasAllAttrs is asked before AllAttrs is dereferenced, so an event that comes before the
  // player's data leaves the old text in place.
  if (!main || !main->HasAllAttrs() || !_levelText) return;
  _levelText->SetText(std::to_string(main->AllAttrs()->level()));
}

void UiMainTopBehaviour::OnSceneLoaded(int index) {
  // These are the same two scene indexes on which MainSceneService refreshes its counters.
  if (index == 1 || index == 5) OnUpdateUserInfo();
}

void UiMainTopBehaviour::OnSaveChangedAvatar(int obj) {
  if (!_avatarImage) return;
  // The social picture is left to AvatarManager because it is not looked up in the collection. For
  // other ids, one that the collection lacks keeps the current picture.
  if (obj == kSocialAvatarId) {
    AvatarManager::Instance()->SetSocialAvatar();
    return;
  }
  const AvatarCollection* avatars = AvatarManager::Instance()->GetAvatarCollection();
  const AvatarCollection::Pair* pair = avatars ? avatars->Find(obj) : nullptr;
  if (pair) _avatarImage->SetSprite(pair->sprite, pair->spriteName);
}

void UiMainTopBehaviour::OnFacebookInitialized(const std::string&, pe::SpritePtr sprite) {
  if (_avatarImage) _avatarImage->SetSprite(std::move(sprite));
  // The button is hidden even when there is no avatar image to fill.
  if (_facebookButton) _facebookButton->GetGameObject()->SetActive(false);
}

}  // namespace ui::menus
