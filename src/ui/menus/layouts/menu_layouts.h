#pragma once

#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/vector2.h"
#include "platform/ui/layout_builder.h"

namespace platform::ui {
class Label;
}

namespace ui::menus {
struct MainScene;
class MainSceneLogic;
class MainSceneManager;
class UiAvatarListItemView;
class UiPrizeItem;
}  // namespace ui::menus

// The menu's screens and popups, one builder a screen, each in its own file.
// They make the nodes and hand the behaviours the parts they look up.
namespace ui::menus::layouts {

// A label that shows the localised text of `term`.
platform::ui::Label* Term(std::string name, platform::ui::layout::Parent parent, platform::engine::Vector2 size,
                          platform::engine::Vector2 at, std::string term);

// The top bar: avatar, level, login, the currencies and the energy.
void BuildMainTop(platform::engine::GameObject* root, MainSceneLogic* logic, MainSceneManager* manager, MainScene& out);
// The lobby: the start button, the selected car's rating and the chest slots.
void BuildLobby(platform::engine::GameObject* body, MainSceneLogic* logic, MainSceneManager* manager);
// The garage: the car tiles, the car's details and actions, its three part slots.
void BuildGarage(platform::engine::GameObject* body, MainSceneManager* manager);
// The profile: statistics, avatar and name, and the level track.
void BuildProfile(platform::engine::GameObject* body, platform::engine::GameObject* root, MainScene& out);
// The level-prize track below `parent`, and its controller on `root`.
void BuildLevelTrack(platform::engine::GameObject* parent, platform::engine::GameObject* root);
// One prize of the level track, `width` wide, at the end of `track`; the
// track wires its tap.
UiPrizeItem* BuildPrizeItem(platform::ui::RectTransform* track, const char* name, float width);
// The bottom bar's four tabs and the screens they bring in.
void BuildMainBottom(platform::engine::GameObject* root, MainSceneManager* manager, MainScene& out);
// The level prize popups, where none are registered yet.
void RegisterPrizePopups();
// The profile's popups (avatar choice, name, options), where none are registered yet.
void RegisterChangeAvatarPopup();
void RegisterChangeNamePopup();
void RegisterOptionsPopup();
// The avatar choice's cell number `index`, in the list's five columns.
UiAvatarListItemView* BuildAvatarCell(platform::engine::GameObject* list, int index);
// A colour cell on `cell`: swatch, available and locked looks, marks, unlock effect.
void BuildColorCell(platform::engine::GameObject& cell);
// The paint choice popup of the level-unlock garage, where none is registered yet.
void RegisterPaintPopup();

}  // namespace ui::menus::layouts
