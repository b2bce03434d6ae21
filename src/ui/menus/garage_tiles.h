#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/resources.h"
#include "platform/engine/sprite.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_element.h"
#include "services/car_data.h"
#include "ui/menus/rp_stars.h"

namespace ui::menus {

// Car icons, each named after its car's string id followed by " Icon".
class CarIconStorageSO {
 public:
  static constexpr const char* kResourcePath = "CarIconStorage";
  struct Icon {
    std::string name;
    platform::engine::SpritePtr sprite;
  };
  std::vector<Icon> _icons;

  static CarIconStorageSO* Instance() { return platform::engine::Resources::Load<CarIconStorageSO>(kResourcePath); }
  // The first icon named carStringId + " Icon"; none when there is none.
  static const Icon* GetCarIcon(const std::string& carStringId);
};

// Part icons of parts 1, 2 and 3 by grade index 0 to 4.
class CarGradeIconStorageSO {
 public:
  static constexpr const char* kResourcePath = "CarGradeIconStorage";
  std::vector<platform::engine::SpritePtr> Engines, Transmissions, Wheels;

  static CarGradeIconStorageSO* Instance() {
    return platform::engine::Resources::Load<CarGradeIconStorageSO>(kResourcePath);
  }
  // Icon `index` of part 1, 2 or 3; nullopt (logged) outside the lists.
  static std::optional<platform::engine::SpritePtr> PartIcon(int part, int index);
};

// One car tile: icon, state overlay, paint tint, rating, blueprints, stars
// and the selection frame.
class CarGarageItem : public platform::engine::Component, public platform::ui::UiElement {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;

  std::vector<Ref<platform::ui::Image>> _carImages;
  Ref<platform::engine::GameObject> _selected, _unlockAnim;
  std::vector<Ref<RpStars>> _rpStars;
  Ref<platform::engine::GameObject> unavailable, available, ready, assembled, upgradableParts, upgradable, installing;
  Ref<platform::ui::UIButton> button;
  std::vector<Ref<platform::ui::Label>> blueprintCountTexts;
  std::vector<Ref<platform::ui::Label>> rpText;
  std::shared_ptr<CarData> car;

  // The tint the icons took from the last recolour (no shader headless).
  struct Tint {
    int colorInd = -1;
    float hue = 0, saturation = 0, brightness = 0;
  };
  std::vector<Tint> tints;  // one per tinted image, fresh on every recolour

  const std::string& CarStringIdName() const { return carStringId_; }
  const std::string& CarName() const { return carName_; }

  void Init(std::shared_ptr<CarData> carData, bool inPopup);
  void UpdateItem();
  void SetCarSprite();
  void SetState(CarState state, bool inPopup);
  void RecolorIcon(int colorInd);
  void SetRating();
  void SetBlueprintTexts();
  void UpdateStars();
  void Select() { Show(_selected, true); }
  void Deselect() { Show(_selected, false); }
  bool IsSelected() const { return _selected && _selected->ActiveSelf(); }
  // The name of the overlay shown ("" when none).
  std::string Overlay() const;

  const char* Kind() const override { return "CarGarageItem"; }
  void DescribeState(std::string& out) const override;

  // A tile template: icon (plus one tinted copy), overlays, texts, stars, frame.
  static void BuildTemplate(platform::engine::GameObject& root);

 private:
  static void Show(const Ref<platform::engine::GameObject>& go, bool on) {
    if (go) go->SetActive(on);
  }
  std::string carStringId_, carName_;
};

}  // namespace ui::menus
