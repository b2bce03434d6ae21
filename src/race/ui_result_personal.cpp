/*
 * Presents the player's own result: crown, score, chest and the continue button. SetPlace makes
 * the button usable again and a click locks it after the callback has run. SetChest,
 * StartTutorAnim and StartFailAnim drive the same animator by setting the "Prize" and "Fail" flags
 * and then "Ready". SetChest also replaces the chest model, which DescribeState reports.
 */
#include "race/ui_result_personal.h"

#include <charconv>

#include "platform/engine/log.h"
#include "race/screen_support.h"
#include "server_api/trelk_api.h"
#include "server_api/trelk_tables.h"
#include "services/chest_prefab_storage_so.h"

namespace race {

namespace pe = platform::engine;
namespace pu = platform::ui;

namespace {

// Accepts the text only if all of it is a number that fits an int. "2" gives 2, while "2nd", " 2"
// and an empty text give nothing.
std::optional<int> ParseWhole(std::string_view text) {
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace

void UiResultPersonal::Start() {
  if (auto* bt = continueBt.Get()) {
    pe::WeakRef<UiResultPersonal> self(this);
    bt->onClick.AddListener([self] {
      UiResultPersonal* screen = self.Get();
      if (!screen) return;
      // Runs a local copy, so the callback may replace or clear the member while it is being
      // called.
      if (auto action = screen->continueBtCallback) action();
      // Looked up again because the callback may have destroyed this screen, which makes the
      // earlier pointer unusable.
      if (UiResultPersonal* still = self.Get())
        if (auto* b = still->continueBt.Get()) b->SetInteractable(false);
    });
  }
}

void UiResultPersonal::SetPlace(std::string_view text) {
  if (auto* bt = continueBt.Get()) bt->SetInteractable(true);
  if (auto* label = placeText.Get()) label->SetText(text);
  pu::Image* image = crown.Get();
  if (!image) return;
  const std::optional<int> place = ParseWhole(text);
  // Places count from 1 and _crowns from 0, so place 3 uses entry 2. Text that is no number, or a
  // place without a crown, switches the image off instead of leaving the previous crown on show.
  if (!place || *place < 1 || *place > static_cast<int>(_crowns.size())) {
    pe::Log::Warning(std::string(kScreensTag) + "no crown for place \"" + std::string(text) + "\"");
    image->SetEnabled(false);
    return;
  }
  image->SetEnabled(true);
  image->SetSprite(_crowns[static_cast<std::size_t>(*place - 1)], "crown " + std::to_string(*place));
}

void UiResultPersonal::SetScore(std::string_view text) {
  if (auto* label = scoreText.Get()) label->SetText(text);
}

// The hook, where set, answers alone. Otherwise an empty result means the tables are not loaded or
// have no such chest, and SetChest then shows no model.
std::optional<int> UiResultPersonal::ChestImageId(int chestId) const {
  if (chestImageId) return chestImageId(chestId);
  const auto& tables = server_api::TrelkApi::Tables();
  if (!tables) return std::nullopt;
  auto row = tables->Chests.Get(chestId);
  if (!row) return std::nullopt;
  return row->imageID;
}

void UiResultPersonal::SetChest(int chestId) {
  if (pe::GameObject* shown = _chestObject.Get()) {
    // Switched off first, so the old chest is out of sight however soon the destruction takes
    // effect.
    shown->SetActive(false);
    pe::Object::Destroy(shown);
  }
  // Cleared before the early returns below, so that a call which finds no model leaves no
  // reference to the old chest.
  _chestObject = nullptr;
  if (auto* animator = _animator.Get()) {
    // Both flags are set before the trigger, so a transition started by "Ready" sees this result's
    // values and not the last one's. Chest id 0 means no prize.
    animator->SetBool("Fail", false);
    animator->SetBool("Prize", chestId != 0);
    animator->SetTrigger("Ready");
  }
  const std::optional<int> imageId = ChestImageId(chestId);
  if (!imageId) return;
  const services::ChestPrefabStorageSO* storage = services::ChestPrefabStorageSO::Instance();
  const int count = storage ? static_cast<int>(storage->ChestPrefabs.size()) : 0;
  // Image ids count from 1: id 3 picks entry 2. Id 0 becomes -1 and fails the range test, as does
  // any id when the storage is missing and the count is 0.
  const int index = *imageId - 1;
  const pe::Prefab* model = index >= 0 && index < count ? storage->ChestPrefabs[static_cast<std::size_t>(index)] : nullptr;
  if (!model) {
    pe::Log::Warning(std::string(kScreensTag) + "chest " + std::to_string(chestId) + " has image id " +
                     std::to_string(*imageId) + " without a model; none shown");
    return;
  }
  pe::Transform* slot = _chestSlot.Get();
  if (!slot) return;
  _chestObject = pe::Object::Instantiate(model, slot);
}

void UiResultPersonal::StartTutorAnim() {
  if (auto* animator = _animator.Get()) {
    // Clears both flags, the same combination SetChest leaves for chest id 0.
    animator->SetBool("Prize", false);
    animator->SetBool("Fail", false);
    animator->SetTrigger("Ready");
  }
}

void UiResultPersonal::StartFailAnim() {
  if (auto* animator = _animator.Get()) {
    animator->SetBool("Prize", false);
    animator->SetBool("Fail", true);
    animator->SetTrigger("Ready");
  }
}

void UiResultPersonal::DescribeState(std::string& out) const {
  pe::GameObject* chest = _chestObject.Get();
  out += " reward=" + (chest ? chest->Name() : std::string("none"));
}

}  // namespace race
