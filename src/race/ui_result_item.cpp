/*
 * Fills in the picture and colours of one results row. The id and address forms of SetAvatar both
 * end in the sprite form, at once for a built-in avatar and from a callback for a downloaded one.
 */
#include "race/ui_result_item.h"

#include "interfaces/ui/menus/avatar_collection.h"
#include "server_client/simple_image_loader.h"

namespace race {

namespace pe = platform::engine;
namespace pu = platform::ui;

void UiResultItem::SetAvatar(int avaId) {
  const auto* collection = ui::menus::AvatarCollection::Load();
  const auto* pair = collection ? collection->Find(avaId) : nullptr;
  if (!pair) return;
  SetAvatar(pair->sprite, pair->spriteName.empty() ? "avatar " + std::to_string(avaId) : pair->spriteName);
}

void UiResultItem::SetAvatar(const pe::SpritePtr& sprite, std::string spriteId) {
  if (auto* image = _avatar.Get()) image->SetSprite(sprite, std::move(spriteId));
}

void UiResultItem::SetAvatar(const std::string& url, const std::shared_ptr<services::MatchmakingUser>& user) {
  // The row is held weakly and the user strongly: the row may be gone when the picture arrives,
  // but the user must still be there to receive it.
  pe::WeakRef<UiResultItem> self(this);
  std::shared_ptr<services::MatchmakingUser> keep = user;
  server_client::SimpleImageLoader::Load(
      url,
      [self, keep, url](const pe::TexturePtr& texture) {
        // A failed load leaves both the row's picture and the user's stored sprite unchanged.
        if (!texture) return;
        auto sprite = pe::Sprite::Create(
            texture, pe::Rect{0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())},
            server_client::SimpleImageLoader::SPRITE_PIVOT);
        if (UiResultItem* row = self.Get()) row->SetAvatar(sprite, url);
        if (keep) keep->socialAvaSprite = sprite;
      },
      true);
}

void UiResultItem::SetStyle(int place, bool isMe) {
  // First place takes pattern 0 even on the player's own row. Place 3 takes pattern 2 if the row
  // is the player's and pattern 1 otherwise.
  int index = 0;
  if (place != 1) {
    if (auto* crown = _crown.Get()) crown->GetGameObject()->SetActive(false);
    index = isMe ? 2 : 1;
  }
  const ResultColorPattern& pattern = _colorPatterns[static_cast<std::size_t>(index)];
  // Runs parallel to _objectForColor, whose last two images share the frame colour. Both have four
  // entries and must change size together.
  const pe::Color colors[4] = {pattern.primary, pattern.secondary, pattern.frameColor, pattern.frameColor};
  for (std::size_t i = 0; i < _objectForColor.size(); ++i)
    if (auto* image = _objectForColor[i].Get()) image->SetColor(colors[i]);
  if (isMe)
    if (auto* glow = _glow.Get()) glow->SetActive(true);
}

void UiResultItem::DescribeState(std::string& out) const { out += " place=" + std::to_string(place); }

}  // namespace race
