#pragma once

#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/sprite.h"
#include "platform/engine/vector2.h"
#include "platform/ui/rect_transform.h"

namespace platform::ui {

class Image;
class Label;
class UIButton;
class View;

// The few shapes every screen and popup is made of, each a node placed by its
// size and its centre's offset from the parent's centre:
//   using namespace platform::ui::layout;
//   UIButton* ok = Button("OkButton", panel, {360, 140}, {0, -250});
//   Text("Label", ok, {320, 100}, {}, "OK");
namespace layout {

// Where a node goes: under an object or under its rectangle.
struct Parent {
  Parent(RectTransform* r) : rect(r) {}
  Parent(engine::GameObject* go) : rect(RectTransform::Of(go)) {}
  Parent(engine::Component* c) : rect(RectTransform::Of(c)) {}
  RectTransform* rect;
};

engine::GameObject* Node(std::string name, Parent parent, engine::Vector2 size, engine::Vector2 at = {0, 0});
// A node left inactive: a state or a piece the behaviour shows when it needs it.
engine::GameObject* HiddenNode(std::string name, Parent parent, engine::Vector2 size, engine::Vector2 at = {0, 0});
Label* Text(std::string name, Parent parent, engine::Vector2 size, engine::Vector2 at = {0, 0}, std::string text = {});
Image* Picture(std::string name, Parent parent, engine::Vector2 size, engine::Vector2 at = {0, 0},
               engine::SpritePtr sprite = nullptr);
// A picture that takes no taps: an icon or a badge over something tappable.
Image* Icon(std::string name, Parent parent, engine::Vector2 size, engine::Vector2 at = {0, 0},
            engine::SpritePtr sprite = nullptr);
// A tappable picture.
UIButton* Button(std::string name, Parent parent, engine::Vector2 size, engine::Vector2 at = {0, 0});
// A node that is a view of `category`, named after it.
View* ViewNode(const std::string& category, std::string name, Parent parent, engine::Vector2 size,
               engine::Vector2 at = {0, 0}, bool hidden = false);

}  // namespace layout
}  // namespace platform::ui
