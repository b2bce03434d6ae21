#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/resources.h"
#include "platform/engine/sprite.h"
#include "platform/engine/transform.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_element.h"

namespace race {

// The player's own result: place with its crown, points and the chest won.
// The continue button fires once per shown result.
class UiResultPersonal : public platform::engine::Component, public platform::ui::UiElement {
 public:
  platform::engine::WeakRef<platform::ui::Label> placeText;
  platform::engine::WeakRef<platform::ui::Label> scoreText;
  platform::engine::WeakRef<platform::ui::Button> continueBt;
  platform::engine::WeakRef<platform::ui::Image> crown;
  // Indexed by place - 1.
  std::vector<platform::engine::SpritePtr> _crowns;
  platform::engine::WeakRef<platform::engine::Transform> _chestSlot;
  platform::engine::WeakRef<platform::ui::Animator> _animator;
  std::function<void()> continueBtCallback;
  platform::engine::WeakRef<platform::engine::GameObject> _chestObject;

  // The imageID of the Chests row with that id, none without one; defaults
  // to the loaded design tables.
  std::function<std::optional<int>(int chestId)> chestImageId;

  // A place that is not a number from 1 to the crowns' count shows no crown
  // (logged).
  void SetPlace(std::string_view text);
  void SetScore(std::string_view text);
  // Chest id 0 is no reward: no model, "Prize" off. The model is entry
  // imageID - 1 of the chest model asset; an image id outside it shows none
  // (logged).
  void SetChest(int chestId);
  void StartTutorAnim();
  void StartFailAnim();
  void SetBtCallback(std::function<void()> action) { continueBtCallback = std::move(action); }

  const char* Kind() const override { return "PersonalResult"; }
  // " reward=<model>" or " reward=none".
  void DescribeState(std::string& out) const override;

 protected:
  void Start() override;

 private:
  std::optional<int> ChestImageId(int chestId) const;
};

}  // namespace race
