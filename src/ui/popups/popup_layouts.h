#pragma once

namespace ui::popups {

// Registers the game's popup layouts in the popup database, with their view
// components wired, and the reward card templates. The looks (sprites,
// animations) come with the assets; these give every popup its parts.
void RegisterPopupLayouts();

}  // namespace ui::popups
