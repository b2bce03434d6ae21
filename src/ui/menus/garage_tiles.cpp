/*
 * Fills car tiles from their CarData and looks up the pictures they show. Init ties a tile to a
 * shared car record and draws it in full; UpdateItem later redraws from the same record, leaving
 * out the icon and the selection frame. Both work through small setters that pass over empty
 * widget references, so a tile may lack some widgets.
 */
#include "ui/menus/garage_tiles.h"

#include "platform/engine/log.h"
#include "platform/ui/rect_transform.h"
#include "services/car_paint_storage_so.h"

namespace ui::menus {

namespace pe = platform::engine;
namespace pu = platform::ui;

// The result points into the storage's own list, so it is not the caller's to free and changing
// that list can invalidate it. An id of "Car Hatch" looks for "Car Hatch Icon".
const CarIconStorageSO::Icon* CarIconStorageSO::GetCarIcon(const std::string& carStringId) {
  const CarIconStorageSO* storage = Instance();
  if (!storage) return nullptr;
  const std::string name = carStringId + " Icon";
  for (const Icon& icon : storage->_icons)
    if (icon.name == name) return &icon;
  return nullptr;
}

std::optional<pe::SpritePtr> CarGradeIconStorageSO::PartIcon(int part, int index) {
  const CarGradeIconStorageSO* storage = Instance();
  const std::vector<pe::SpritePtr>* list = nullptr;
  // A part other than 1, 2 or 3 leaves the list null, so a missing storage, an unknown part and a
  // bad index share the warning path below.
  if (storage) list = part == 1 ? &storage->Engines : part == 2 ? &storage->Transmissions : part == 3 ? &storage->Wheels : nullptr;
  if (!list || index < 0 || index >= static_cast<int>(list->size())) {
    pe::Log::Warning("[CarGradeIconStorageSO] no icon " + std::to_string(index) + " of part " + std::to_string(part));
    return std::nullopt;
  }
  // The sprite stored here may itself be null; nullopt means only that there is no such entry.
  return (*list)[index];
}

void CarGarageItem::Init(std::shared_ptr<CarData> carData, bool inPopup) {
  car = std::move(carData);
  // With a null record the old texts and overlay stay as they were, and later UpdateItem calls do
  // nothing.
  if (!car) return;
  // Must come before SetCarSprite, which searches by this copied id.
  carStringId_ = car->stringId;
  carName_ = car->name;
  SetCarSprite();
  SetState(car->state, inPopup);
  RecolorIcon(car->currentColorId);
  SetRating();
  Deselect();
  SetBlueprintTexts();
  UpdateStars();
}

void CarGarageItem::UpdateItem() {
  if (!car) return;
  RecolorIcon(car->currentColorId);
  // Passing false gives a NotAvailable car the unavailable overlay here, whatever Init was told.
  SetState(car->state, false);
  SetBlueprintTexts();
  SetRating();
  UpdateStars();
}

void CarGarageItem::SetCarSprite() {
  const CarIconStorageSO::Icon* icon = CarIconStorageSO::GetCarIcon(carStringId_);
  for (auto& image : _carImages)
    if (image) {
      // Without an icon the sprite is cleared, so a reused tile does not keep the previous car's
      // picture.
      if (icon) image->SetSprite(icon->sprite, icon->name);
      else image->SetSprite(nullptr);
    }
}

void CarGarageItem::SetState(CarState state, bool inPopup) {
  // Hiding all seven first leaves just the overlay chosen below.
  for (auto* go : {&unavailable, &available, &ready, &assembled, &upgradableParts, &upgradable, &installing})
    Show(*go, false);
  switch (state) {
    case CarState::NotAvailable: Show(inPopup ? available : unavailable, true); break;
    case CarState::NotAssembled: Show(available, true); break;
    case CarState::CanAssemble: Show(ready, true); break;
    case CarState::Default:
    case CarState::MaxLevel: Show(assembled, true); break;
    case CarState::PartsUpgradable: Show(upgradableParts, true); break;
    case CarState::InPartsUpgrade:
    case CarState::InUpgrade: Show(installing, true); break;
    case CarState::Upgradable: Show(upgradable, true); break;
  }
}

void CarGarageItem::RecolorIcon(int colorInd) {
  // Cleared before the lookup, so an unknown colour leaves no tint instead of the old one.
  tints.clear();
  std::optional<services::CarColor> color = services::CarPaintStorageSO::GetColor(colorInd);
  if (!color) return;  // logged by the palette
  // Image 0 stays untinted, so tints[k] belongs to _carImages[k + 1]: three images give two tints,
  // one image gives none.
  for (std::size_t i = 1; i < _carImages.size(); ++i)
    tints.push_back({colorInd, color->CarIconHue, color->CarIconSaturation, color->CarIconBrightness});
}

void CarGarageItem::SetRating() {
  for (auto& label : rpText)
    if (label && car) label->SetText(std::to_string(car->rp));
}

void CarGarageItem::SetBlueprintTexts() {
  for (auto& label : blueprintCountTexts)
    if (label && car)
      label->SetText(std::to_string(car->blueprintsCount) + "/" + std::to_string(car->blueprintsForNextGrade));
}

void CarGarageItem::UpdateStars() {
  for (auto& stars : _rpStars)
    if (stars && car) stars->SetStars(car->currentGrade);
}

std::string CarGarageItem::Overlay() const {
  const std::pair<const Ref<pe::GameObject>*, const char*> overlays[] = {
      {&unavailable, "unavailable"}, {&available, "available"},   {&ready, "ready"},
      {&assembled, "assembled"},     {&upgradableParts, "upgradableParts"}, {&upgradable, "upgradable"},
      {&installing, "installing"}};
  for (const auto& [go, name] : overlays)
    if (*go && (*go)->ActiveSelf()) return name;
  return "";
}

void CarGarageItem::DescribeState(std::string& out) const {
  out += " car=" + (carStringId_.empty() ? std::string("none") : carStringId_);
  out += " overlay=" + Overlay();
  // One recolour gives its tints the same colour index, so the first stands for them all.
  if (!tints.empty()) out += " tint=" + std::to_string(tints.front().colorInd);
  if (IsSelected()) out += " selected";
}

}  // namespace ui::menus
