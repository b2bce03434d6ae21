/*
 * Builds placed UI nodes and hands back the component a caller wants to keep. The helpers stack:
 * Node creates and positions, Picture adds an Image to that, and Icon and Button adjust or extend
 * the picture. Sizes and offsets go through unchanged, so the anchors that CreateNode leaves
 * decide what an offset is measured from.
 */
#include "platform/ui/layout_builder.h"

#include <utility>

#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace platform::ui::layout {

engine::GameObject* Node(std::string name, Parent parent, engine::Vector2 size, engine::Vector2 at) {
  engine::GameObject* go = CreateNode(std::move(name), parent.rect, size);
  // CreateNode leaves the node at offset zero, so the position has to be set after it.
  RectTransform::Of(go)->SetAnchoredPosition(at);
  return go;
}

engine::GameObject* HiddenNode(std::string name, Parent parent, engine::Vector2 size, engine::Vector2 at) {
  engine::GameObject* go = Node(std::move(name), parent, size, at);
  go->SetActive(false);
  return go;
}

Label* Text(std::string name, Parent parent, engine::Vector2 size, engine::Vector2 at, std::string text) {
  return Node(std::move(name), parent, size, at)->AddComponent<Label>(std::move(text));
}

Image* Picture(std::string name, Parent parent, engine::Vector2 size, engine::Vector2 at, engine::SpritePtr sprite) {
  engine::GameObject* go = Node(std::move(name), parent, size, at);
  return sprite ? go->AddComponent<Image>(std::move(sprite)) : go->AddComponent<Image>();
}

Image* Icon(std::string name, Parent parent, engine::Vector2 size, engine::Vector2 at, engine::SpritePtr sprite) {
  Image* image = Picture(std::move(name), parent, size, at, std::move(sprite));
  image->raycastTarget = false;
  return image;
}

UIButton* Button(std::string name, Parent parent, engine::Vector2 size, engine::Vector2 at) {
  // The Image goes on first, so the node already has its picture when UIButton is added.
  return Picture(std::move(name), parent, size, at)->GetGameObject()->AddComponent<UIButton>();
}

View* ViewNode(const std::string& category, std::string name, Parent parent, engine::Vector2 size, engine::Vector2 at,
               bool hidden) {
  // Copied before the call below, which moves `name` away while the view still needs it.
  std::string viewName = name;
  return View::Create(Node(std::move(name), parent, size, at), category, std::move(viewName), hidden);
}

}  // namespace platform::ui::layout
