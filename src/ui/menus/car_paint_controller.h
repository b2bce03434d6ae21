#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/subscriptions.h"
#include "platform/ui/button.h"
#include "services/car_paint_storage_so.h"
#include "ui/menus/menu_context.h"
#include "ui/menus/ui_color_item.h"

namespace ui::menus {

class CarGarage;
class CarPaintController;

// The level-unlock garage's paint popup: one colour cell per palette entry
// under `colorItemsRoot`, in palette order, and a save button.
class UiCarPaintPopup : public platform::engine::Component {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  Ref<platform::engine::Transform> colorItemsRoot;
  Ref<UiColorItem> selectedItem, savedItem;
  Ref<CarPaintController> carPaintController;
  Ref<platform::ui::UIButton> saveButton;

  void Init(const std::vector<services::CarPaintColor>& carPaints, int selectedColor, CarPaintController* controller,
            int defaultColor, int openedGroup);
  void OnItemSelect(UiColorItem* item);
  void Show();
  void Hide();
  void OnSaveClick();
  void OnPopupClosed();
};

// The level-unlock garage's own paint bookkeeping: its picker list, the
// groups opened by level and the paint of each car, kept as JSON under
// "carPaintData". Main thread only.
class CarPaintController : public platform::engine::Component, public WithMenuContext {
 public:
  static constexpr const char* kSettingsKey = "carPaintData";
  static constexpr const char* kPopupName = "LevelGaragePaintPopup";

  platform::engine::WeakRef<CarGarage> carGarage;
  // Shown when a paint group was unlocked and the picker was not opened since.
  platform::engine::WeakRef<platform::engine::GameObject> newPaintWarning;
  std::vector<services::CarPaintColor> carPaints;
  std::vector<services::CarPaintAvailability> paintAvailabilityList;
  std::vector<services::CarPaintPair> carPaintPairs;
  int openedGroup = 0;
  bool built = false;

  // The paint button: hides the garage buttons and opens the picker for the car shown.
  void OpenPaint();
  void PreviewColor(const services::CarPaintColor& color);
  // Keeps a colour for the car shown and recolours its tile.
  void SaveColor(int colorInd);
  // The picker closed: the car shown takes its kept colour again.
  void RevertPaint();
  void OnPaintOpened();
  void OnPaintOpened(int group) { openedGroup = group; }
  // The entry with that palette index, else the first; none while the list is empty.
  const services::CarPaintColor* GetColorById(int id) const;
  // The colour kept for a car; its table colour when none is kept.
  int GetColorPairByCarName(const std::string& stringId);
  UiCarPaintPopup* Popup() const { return popup_.Get(); }

 protected:
  void Start() override;
  void OnDisable() override;

 private:
  platform::engine::Routine Init();
  void OnUpdateUserInfo();
  void Build();
  void ShowGarageButtons(bool on);
  void Write();

  platform::engine::WeakRef<UiCarPaintPopup> popup_;
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace ui::menus
