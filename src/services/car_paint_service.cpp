/*
 * Supplies the car paint palette and remembers which paint each car wears. The constructor copies
 * the palette, reads the stored car and colour pairs or starts a default list, then listens for
 * two events. Loaded tables yield the levels that open paint groups, and user updates apply those
 * levels to the palette copy. A new choice changes the list in memory, is announced, and is then
 * written to the settings store as one JSON document.
 */
#include "services/car_paint_service.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/debug_mode.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/settings_store.h"
#include "server_api/trelk_api.h"
#include "server_api/trelk_table_experience_item.h"
#include "server_api/trelk_tables.h"
#include "server_api/user_attributes.h"
#include "services/main_scene_menu.h"

namespace services {

namespace engine = platform::engine;
using core::EventController;
using core::EventMessage;

namespace {
constexpr const char* kTag = "<color=cyan>[CarPaintService]: </color>";
}

CarPaintStorageSO* CarPaintStorageSO::Instance() { return engine::Resources::Load<CarPaintStorageSO>(kResourcePath); }

// The marker -1 becomes the car's table colour before the range check, so the logged id is the one
// looked up. Callers must handle the empty result.
std::optional<CarColor> CarPaintStorageSO::GetColor(int id, int tableColorId) {
  if (id == -1) id = tableColorId;
  const CarPaintStorageSO* storage = Instance();
  if (!storage || id < 0 || id >= static_cast<int>(storage->_colors.size())) {
    engine::Log::Error(std::string(kTag) + "no palette colour " + std::to_string(id));
    return std::nullopt;
  }
  return storage->_colors[static_cast<std::size_t>(id)];
}

void CarPaintStorageSO::RegisterDefault() {
  // A palette already registered under this path is kept.
  if (engine::Resources::Exists(kResourcePath)) return;
  auto palette = std::make_shared<CarPaintStorageSO>();
  for (int i = 0; i < kDefaultColors; ++i) {
    CarColor c;
    // Six neighbouring colours share a group: indices 0 to 5 are group 0, 6 to 11 are group 1.
    c.GroupID = i / 6;
    c.CarMatOffset = i + 1;
    c.CarIconHue = static_cast<float>(i) / kDefaultColors;
    // The icon tint: that hue at full saturation and brightness.
    const float h = c.CarIconHue * 6.0f;
    // Hue to RGB in six sectors, where x is the channel that rises or falls within the sector. A
    // hue of 0.25 gives h = 1.5, sector 1 and x = 0.5, so the colour is (0.5, 1, 0).
    const float x = 1.0f - std::abs(std::fmod(h, 2.0f) - 1.0f);
    const int sector = static_cast<int>(h) % 6;
    const float rgb[6][3] = {{1, x, 0}, {x, 1, 0}, {0, 1, x}, {0, x, 1}, {x, 0, 1}, {1, 0, x}};
    c.IconColor = engine::Color(rgb[sector][0], rgb[sector][1], rgb[sector][2], 1.0f);
    palette->_colors.push_back(c);
  }
  engine::Resources::Register(kResourcePath, std::move(palette));
}

std::string CarPaintService::ToJson(const std::vector<CarPaintPair>& pairs) {
  // Written by hand so the members keep their order: carId, then colorId.
  std::string out = "{\"carPaintData\":[";
  // Both members are integers, so nothing needs escaping. An empty list gives an empty array,
  // which FromJson reads back as an empty list.
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i) out += ',';
    out += "{\"carId\":" + std::to_string(pairs[i].carId) + ",\"colorId\":" + std::to_string(pairs[i].colorId) + "}";
  }
  return out + "]}";
}

std::optional<std::vector<CarPaintPair>> CarPaintService::FromJson(const std::string& text) {
  // With exceptions turned off, bad text comes back as a discarded value, tested next.
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  const auto it = json.find("carPaintData");
  if (it == json.end() || !it->is_array()) return std::nullopt;
  std::vector<CarPaintPair> out;
  for (const auto& entry : *it) {
    // One bad entry rejects the whole document, so the caller never gets a partial list. Numbers
    // written with a fraction, such as 2.0, are refused too.
    if (!entry.is_object()) return std::nullopt;
    CarPaintPair pair;
    const auto car = entry.find("carId");
    const auto color = entry.find("colorId");
    if (car == entry.end() || !car->is_number_integer() || color == entry.end() || !color->is_number_integer())
      return std::nullopt;
    pair.carId = car->get<int>();
    pair.colorId = color->get<int>();
    out.push_back(pair);
  }
  return out;
}

CarPaintService::CarPaintService(std::shared_ptr<ICharacterService> characterService)
    : _characterService(std::move(characterService)) {
  if (const CarPaintStorageSO* storage = CarPaintStorageSO::Instance()) {
    const auto& colors = storage->Colors();
    // A paint's id is its palette index, the same number GetColor takes. All paints start locked
    // until a recalculation opens their groups.
    for (std::size_t i = 0; i < colors.size(); ++i)
      _carPaints.push_back(CarPaintColor{false, colors[i], static_cast<int>(i), colors[i].GroupID});
  }
  const std::string stored = engine::SettingsStore::Current().GetString(kSettingsKey, "");
  std::optional<std::vector<CarPaintPair>> pairs;
  if (!stored.empty()) {
    pairs = FromJson(stored);
    // A document we cannot read must not stop the start: begin again.
    if (!pairs) engine::Log::Error(std::string(kTag) + "the stored paint document is unreadable; default paints used");
  }
  if (pairs) {
    _carPaintPairs = std::move(*pairs);
  } else {
    // -1 stands for the table's paint. The fresh list is written at once, replacing a document
    // that could not be read.
    for (int car = 1; car <= kDefaultCars; ++car) _carPaintPairs.push_back(CarPaintPair{car, -1});
    Write();
  }
  subscriptions_ += EventController::Listen<&CarPaintService::OnTablesLoaded>(EventMessage::OnTablesLoaded, this);
  subscriptions_ += EventController::Listen<&CarPaintService::OnUpdateUserInfo>(EventMessage::OnUpdateUserInfo, this);
}

CarPaintService::~CarPaintService() = default;

void CarPaintService::OnTablesLoaded() {
  // Cleared before the null check, so missing tables leave no old thresholds behind.
  _paintAvailabilityList.clear();
  const auto& tables = server_api::TrelkApi::Tables();
  if (!tables) return;
  const auto& rows = tables->Experience.Items();
  const int count = static_cast<int>(rows.size());
  for (int key = 1; key < count; ++key) {
    const auto row = tables->Experience.Get(key);
    if (!row) continue;
    // The row's key is the level that opens the group. This only refills the list; paints change
    // at the next recalculation.
    if (row->rewardType == "carColor") _paintAvailabilityList.push_back({row->reward1ID, key});
  }
  std::stable_sort(_paintAvailabilityList.begin(), _paintAvailabilityList.end(),
                   [](const CarPaintAvailability& a, const CarPaintAvailability& b) { return a.openLevel < b.openLevel; });
}

void CarPaintService::OnUpdateUserInfo() {
  if (_characterService && _characterService->AllAttrs()) RecalculatePaintAvailability();
}

void CarPaintService::RecalculatePaintAvailability() {
  // Group 0 is open at any level.
  OpenGroup(0);
  // With ProgressScale off the level list isn't consulted and groups 1 to 3 open at once.
  if (!core::DebugMode::ProgressScale) {
    for (int group : {1, 2, 3}) OpenGroup(group);
    return;
  }
  const auto attrs = _characterService ? _characterService->AllAttrs() : nullptr;
  // Without attributes the level counts as 0, below the lowest key collected, 1, so no level
  // reward opens.
  const int level = attrs ? attrs->level() : 0;
  for (std::size_t i = 0; i + 1 < _paintAvailabilityList.size(); ++i)
    if (_paintAvailabilityList[i].openLevel <= level) OpenGroup(_paintAvailabilityList[i].groupId);
}

void CarPaintService::OpenGroup(int group) {
  // Only ever opens paints, so running it again for the same group is harmless and a lower level
  // later closes nothing.
  for (auto& paint : _carPaints)
    if (paint.carColor.GroupID == group) paint.available = true;
}

void CarPaintService::SaveSelectedCarColor(int colorId) {
  IMainSceneMenu* menu = IMainSceneMenu::Current();
  // The selected car is known only to the garage screen, so with no menu or no garage nothing is
  // saved.
  IGarageMenu* garage = menu ? menu->GarageMenu() : nullptr;
  if (!garage) {
    engine::Log::Error(std::string(kTag) + "SaveSelectedCarColor without a garage screen");
    return;
  }
  SaveCarColor(garage->SelectedCarId(), colorId);
}

void CarPaintService::SaveCarColor(int carId, int colorId) {
  auto it = std::find_if(_carPaintPairs.begin(), _carPaintPairs.end(),
                         [carId](const CarPaintPair& p) { return p.carId == carId; });
  // A car beyond the stored list gets its own pair, so the choice is kept.
  if (it == _carPaintPairs.end())
    _carPaintPairs.push_back(CarPaintPair{carId, colorId});
  else
    it->colorId = colorId;
  // Raised after the list changes, so listeners that look up the car find the new colour, but
  // before the store is written.
  EventController::Invoke(EventMessage::OnCarColorChanged, carId, colorId);
  Write();
}

void CarPaintService::Write() {
  auto& store = engine::SettingsStore::Current();
  // The whole list is rewritten for each change, since all pairs share one settings key.
  store.SetString(kSettingsKey, ToJson(_carPaintPairs));
  store.Save();
}

}  // namespace services
