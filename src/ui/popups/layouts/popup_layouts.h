#pragma once

#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/vector2.h"
#include "platform/engine/object.h"
#include "platform/ui/layout_builder.h"
#include "ui/popups/card_item.h"

namespace platform::ui {
class Label;
class UIButton;
}  // namespace platform::ui

// The game's popups, one layout a popup, each in its own file: the nodes and
// the parts its view looks up.
namespace ui::popups::layouts {

// A line of text and a button the size most popups use.
inline constexpr platform::engine::Vector2 kLineSize{600, 80};
inline constexpr platform::engine::Vector2 kButtonSize{360, 140};

// The popup's content rectangle, which its show and hide animations move.
platform::ui::RectTransform* Content(platform::engine::GameObject& root);
// The popup's backdrop "Panel" in its content.
platform::ui::RectTransform* Panel(platform::engine::GameObject& root, platform::engine::Vector2 size,
                                   platform::engine::Vector2 at = {0, 0});
platform::ui::Label* Line(const char* name, platform::ui::layout::Parent parent, platform::engine::Vector2 at = {0, 0});
platform::ui::UIButton* PopupButton(const char* name, platform::ui::layout::Parent parent, platform::engine::Vector2 at);
// A popup button that says what it does: the localised text of `term` across it.
platform::ui::UIButton* PopupButton(const char* name, platform::ui::layout::Parent parent, platform::engine::Vector2 at,
                                    const char* term);
// A line of text that fits inside a popup button: across it, or below its
// caption, which moves up.
platform::ui::Label* ButtonLine(const char* name, platform::ui::UIButton* button, bool belowCaption);

template <class T>
platform::engine::WeakRef<T> Ref(T* p) {
  return platform::engine::WeakRef<T>(p);
}

// The reward card template of `type`, registered at `path`.
platform::engine::Prefab* CardTemplate(const std::string& path, RewardType type);

void RegisterOpenChestCommon();
void RegisterOpenChestFull();
void RegisterOpenChestLevel();
void RegisterOpenChestConsolation();
void RegisterChestInfo();
void RegisterNoEnergy();
void RegisterNoSpace();
void RegisterConfirmAction();
void RegisterPremium();
void RegisterTournamentResult();
void RegisterFacebook();
void RegisterPolicy();
void RegisterNewVersion();
void RegisterBlueprintInfo();
void RegisterGarageAds();
void RegisterCarPaint();
void RegisterLevelUp();
void RegisterGetChest();

}  // namespace ui::popups::layouts
