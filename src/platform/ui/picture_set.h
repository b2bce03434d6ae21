#pragma once

#include <string>
#include <string_view>

#include "platform/engine/sprite.h"

namespace platform::ui {

// The pictures shipped with the game: one PNG per sprite name, in the
// package folder's "pictures" folder ("avatar1" is "pictures/avatar1.png").
// The renderer draws a named sprite from its file; the UI dump marks a name
// that has none.
class PictureSet {
 public:
  static constexpr std::string_view kFolder = "pictures";

  // The package path of a sprite name's picture.
  static std::string PathOf(std::string_view spriteName);
  // A picture file is shipped under the name (looked up once per engine and
  // name). False for an empty name or one that is not a plain file name.
  static bool Has(std::string_view spriteName);
  // Something to draw: a texture in memory (a downloaded photo) or a shipped
  // picture of its name.
  static bool HasPicture(const engine::Sprite& sprite);
  // Forgets what was looked up (the package folder changed).
  static void Forget();
};

}  // namespace platform::ui
