#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "interfaces/services/matchmaking_start_data.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/sprite.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_element.h"
#include "race/race_result.h"

namespace race {

// One row of the results table: a finished racer, one still racing or one
// who left, by the template it was made from.
class UiResultItem : public platform::engine::Component, public platform::ui::UiElement {
 public:
  platform::engine::WeakRef<platform::ui::Label> _name, _time, _score, _place, _level;
  platform::engine::WeakRef<platform::engine::GameObject> _glow;
  platform::engine::WeakRef<platform::ui::Image> _crown;
  platform::engine::WeakRef<platform::ui::Image> _avatar;
  // [0] primary, [1] secondary, [2] and [3] frame colour.
  std::array<platform::engine::WeakRef<platform::ui::Image>, 4> _objectForColor;
  // 0 the winner, 1 other racers, 2 the player's own row.
  std::array<ResultColorPattern, 3> _colorPatterns;
  // Sort key: the place of a finished racer, 5 still racing, 6 left.
  int place = 0;

  void SetName(std::string_view text) { Write(_name, text); }
  void SetTime(std::string_view text) { Write(_time, text); }
  void SetScore(std::string_view text) { Write(_score, text); }
  void SetPlace(std::string_view text) { Write(_place, text); }
  void SetLevel(std::string_view text) { Write(_level, text); }

  // The built-in avatar of that id; an unknown id leaves the picture as it is.
  void SetAvatar(int avaId);
  void SetAvatar(const platform::engine::SpritePtr& sprite, std::string spriteId = {});
  // Downloads the picture through the image loader and keeps it on the user
  // for rows built later, whether this row still exists or not.
  void SetAvatar(const std::string& url, const std::shared_ptr<services::MatchmakingUser>& user);
  void SetStyle(int place, bool isMe);

  const char* Kind() const override { return "ResultRow"; }
  void DescribeState(std::string& out) const override;

 private:
  static void Write(const platform::engine::WeakRef<platform::ui::Label>& label, std::string_view text) {
    if (auto* l = label.Get()) l->SetText(text);
  }
};

}  // namespace race
