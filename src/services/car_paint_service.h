#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interfaces/core/inject.h"
#include "services/i_car_paint_service.h"
#include "interfaces/services/i_character_service.h"
#include "platform/engine/subscriptions.h"

namespace services {

// The paint picker's list, the open colour groups and the player's paint
// per car, kept as JSON in the engine's settings store. Local only.
class CarPaintService : public ICarPaintService {
 public:
  using Dependencies = core::Inject<ICharacterService>;

  static constexpr const char* kSettingsKey = "com.velkor.app.CarPaintData";
  static constexpr int kDefaultCars = 30;

  explicit CarPaintService(std::shared_ptr<ICharacterService> characterService);
  ~CarPaintService() override;

  void SaveSelectedCarColor(int colorId) override;
  void SaveCarColor(int carId, int colorId) override;
  std::vector<CarPaintColor>& CarPaints() override { return _carPaints; }
  const std::vector<CarPaintPair>& CarPaintPairs() const override { return _carPaintPairs; }
  const std::vector<CarPaintAvailability>& PaintAvailability() const { return _paintAvailabilityList; }
  void RecalculatePaintAvailability();
  void Dispose() override {}

  // The stored document's text for a list of pairs (no whitespace).
  static std::string ToJson(const std::vector<CarPaintPair>& pairs);
  // nullopt when the text is not such a document.
  static std::optional<std::vector<CarPaintPair>> FromJson(const std::string& text);

 private:
  void OnTablesLoaded();
  void OnUpdateUserInfo();
  void OpenGroup(int group);
  void Write();

  std::shared_ptr<ICharacterService> _characterService;
  std::vector<CarPaintColor> _carPaints;
  std::vector<CarPaintPair> _carPaintPairs;
  std::vector<CarPaintAvailability> _paintAvailabilityList;
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace services
