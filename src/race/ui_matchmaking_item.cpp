/*
 * Switches one matchmaking slot between its searching, locked and filled looks by turning scene
 * objects on and off. The spinner object itself holds the searching state, so IsSearching needs no
 * separate flag.
 */
#include "race/ui_matchmaking_item.h"

namespace race {

namespace pe = platform::engine;

namespace {

// A reference that is unset or whose object is gone is passed over, so a slot may lack some parts.
void SetActive(const pe::WeakRef<pe::GameObject>& go, bool on) {
  if (pe::GameObject* g = go.Get()) g->SetActive(on);
}

}  // namespace

// The two sets of three objects are switched as opposites, so that the locked and normal looks do
// not overlap.
void UiMatchmakingItem::SetLocked(bool locked) {
  SetActive(_shadowLockedGO, locked);
  SetActive(_bgLockedGO, locked);
  SetActive(_avatarLockedGO, locked);
  SetActive(_shadowGO, !locked);
  SetActive(_bgGO, !locked);
  SetActive(_avatarGO, !locked);
}

void UiMatchmakingItem::Enable() {
  SetActive(_preloader, true);
  SetActive(_text, true);
  SetLocked(false);
}

void UiMatchmakingItem::Disable() {
  SetActive(_preloader, false);
  SetActive(_text, false);
}

void UiMatchmakingItem::ActivateItem(const pe::SpritePtr& avatar, std::string spriteId, std::string_view name) {
  if (auto* image = _avatar.Get()) image->SetSprite(avatar, std::move(spriteId));
  if (auto* label = _name.Get()) label->SetText(name);
  // A slot without a normal-look shadow skips the switch, which would otherwise hide its locked
  // parts with nothing to replace them.
  if (_shadowGO.IsAlive()) SetLocked(false);
}

void UiMatchmakingItem::SetSocialAvatar(const pe::SpritePtr& sprite, std::string spriteId) {
  if (auto* image = _avatar.Get()) image->SetSprite(sprite, std::move(spriteId));
}

bool UiMatchmakingItem::IsSearching() const {
  pe::GameObject* spinner = _preloader.Get();
  return spinner && spinner->ActiveSelf();
}

void UiMatchmakingItem::DescribeState(std::string& out) const {
  if (IsSearching()) out += " searching";
}

}  // namespace race
