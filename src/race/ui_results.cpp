/*
 * Builds the race results table from two lists, the line-up in _userList and the results gathered
 * in resultList, matched by racer id. UpdateList and an accepted AddResult each change one list
 * and then run UpdateResults, which destroys the old rows, makes new ones from the finished, left
 * or still-racing template, and has SortRows move them into place order. ClearResults only empties
 * the results, so the rows already shown stay until the next rebuild. A click on the continue
 * button goes through CastContinueCallback to whatever callback is set at that moment.
 */
#include "race/ui_results.h"

#include <algorithm>
#include <any>
#include <string>

#include "core/main_controller.h"
#include "platform/engine/log.h"
#include "platform/engine/transform.h"
#include "race/screen_support.h"
#include "server_client/simple_image_loader.h"

namespace race {

namespace pe = platform::engine;
namespace pu = platform::ui;

namespace {

// The type is compared first because an any_cast to a reference throws on a different type. A
// stored null SpritePtr counts as no sprite, so a caller may cast and use the value once this
// returns true.
bool HasSprite(const services::MatchmakingUser& user) {
  return user.socialAvaSprite.has_value() && user.socialAvaSprite.type() == typeid(pe::SpritePtr) &&
         std::any_cast<const pe::SpritePtr&>(user.socialAvaSprite) != nullptr;
}

// Picture rule of a row: built-in avatar ids (below 100) of finished racers
// always show the built-in picture; otherwise a picture address is used when
// the image loader would fetch it.
void ApplyAvatar(UiResultItem& row, const std::shared_ptr<services::MatchmakingUser>& user, bool finished) {
  if (finished && user->avatarID < 100) {
    row.SetAvatar(user->avatarID);
    return;
  }
  if (user->avatarURL.empty()) {
    row.SetAvatar(user->avatarID);
    return;
  }
  if (HasSprite(*user)) {
    row.SetAvatar(std::any_cast<const pe::SpritePtr&>(user->socialAvaSprite), user->avatarURL);
    return;
  }
  if (!server_client::SimpleImageLoader::IsFetchableUrl(user->avatarURL)) {
    pe::Log::Warning(std::string(kScreensTag) + "avatar address of racer " + std::to_string(user->id) +
                     " refused; built-in avatar shown");
    row.SetAvatar(user->avatarID);
    return;
  }
  row.SetAvatar(user->avatarURL, user);
}

}  // namespace

void UiResults::Start() {
  if (auto* bt = continueBt.Get()) {
    // The listener holds a weak reference, so a click that arrives after the table is gone gets
    // null and does nothing.
    pe::WeakRef<UiResults> self(this);
    bt->onClick.AddListener([self] {
      if (UiResults* table = self.Get()) table->CastContinueCallback();
    });
  }
}

void UiResults::CastContinueCallback() {
  if (continueBtCallback) continueBtCallback();
}

void UiResults::SetButtonState(bool interactable) {
  if (auto* bt = continueBt.Get()) bt->SetInteractable(interactable);
}

void UiResults::UpdateList(const std::vector<services::MatchmakingUser>& users) {
  std::vector<std::shared_ptr<services::MatchmakingUser>> next;
  next.reserve(users.size());
  for (const auto& u : users) {
    auto copy = std::make_shared<services::MatchmakingUser>(u);
    // This has to run before _userList is replaced, since the old entries are the source of the
    // sprite. A sprite that comes with the new line-up wins over the kept one.
    if (!HasSprite(*copy))
      for (const auto& old : _userList)
        if (old->id == copy->id && HasSprite(*old)) copy->socialAvaSprite = old->socialAvaSprite;
    next.push_back(std::move(copy));
  }
  _userList = std::move(next);
  UpdateResults();
}

void UiResults::AddResult(const RaceResult& result) {
  if (result.place < 1 || result.place > MAX_PLACE) {
    pe::Log::Warning(std::string(kScreensTag) + "result of racer " + std::to_string(result.id) +
                     " with place " + std::to_string(result.place) + " ignored");
    return;
  }
  // Results are appended without a check for duplicates, and UpdateResults takes the first match:
  // if one racer is added with place 2 and then with place 3, the row shows 2.
  resultList.push_back(result);
  UpdateResults();
}

int UiResults::SignedInUserId() const {
  if (signedInUserId) return signedInUserId();
  return race::SignedInUserId();
}

int UiResults::LevelOf(const services::MatchmakingUser& user) const {
  // A level of 0 counts as not given and is worked out from experience; with neither levelOfExp
  // nor a main controller it stays 0.
  if (user.level != 0) return user.level;
  if (levelOfExp) return levelOfExp(user.exp);
  core::MainController* main = core::MainController::Instance();
  return main ? main->CalculateLevel(user.exp)[0] : 0;
}

UiResultItem* UiResults::MakeRow(const pe::Prefab* prefab, int slot) {
  pu::RectTransform* parent = listParent.Get();
  if (!prefab || !parent) {
    pe::Log::Error(std::string(kScreensTag) + "results table has no row template or slots");
    return nullptr;
  }
  pe::Transform* slots = parent->GetGameObject()->GetTransform();
  if (slot >= slots->ChildCount()) {
    pe::Log::Warning(std::string(kScreensTag) + "no results slot " + std::to_string(slot) + "; racer not listed");
    return nullptr;
  }
  pe::GameObject* go = pe::Object::Instantiate(prefab, slots->GetChild(slot));
  auto* row = go ? go->GetComponent<UiResultItem>() : nullptr;
  if (!row) pe::Log::Error(std::string(kScreensTag) + "row template without a row component");
  return row;
}

void UiResults::UpdateResults() {
  for (auto& ref : resultObjectList)
    if (UiResultItem* row = ref.Get()) {
      row->GetGameObject()->SetActive(false);
      pe::Object::Destroy(row->GetGameObject());
    }
  resultObjectList.clear();

  const int me = SignedInUserId();
  for (std::size_t i = 0; i < _userList.size(); ++i) {
    const auto& user = _userList[i];
    const int slot = static_cast<int>(i);
    auto found = std::find_if(resultList.begin(), resultList.end(),
                              [&](const RaceResult& r) { return r.id == user->id; });
    UiResultItem* row = nullptr;
    if (found != resultList.end()) {
      row = MakeRow(resultsPrefab, slot);
      // A racer without a row is skipped but still uses up index i, so later racers are created in
      // their own slots until SortRows closes the gap.
      if (!row) continue;
      row->SetName(user->name);
      row->SetPlace(std::to_string(found->place));
      row->SetScore(std::to_string(found->points));
      row->SetStyle(found->place, user->id == me);
      row->place = found->place;
      row->SetTime(FormatRaceTime(found->time));
      row->SetLevel(std::to_string(LevelOf(*user)));
      ApplyAvatar(*row, user, true);
    } else {
      const bool left = user->hasLeft;
      row = MakeRow(left ? leftPrefab : notReadyPrefab, slot);
      if (!row) continue;
      row->SetName(user->name);
      row->SetLevel(std::to_string(LevelOf(*user)));
      ApplyAvatar(*row, user, false);
      // Both values lie above MAX_PLACE, so unfinished racers sort below the finished ones, and
      // those who left come last.
      row->place = left ? LEFT_PLACE : RACING_PLACE;
    }
    resultObjectList.emplace_back(row);
  }
  SortRows();
}

void UiResults::SortRows() {
  // Descending stable, then reversed: ascending by place, and rows of equal
  // place in the reverse of their creation order.
  std::vector<UiResultItem*> rows;
  for (auto& ref : resultObjectList)
    if (UiResultItem* row = ref.Get()) rows.push_back(row);
  // For rows A, B, C, D created with places 5, 2, 5, 1, the sort gives A, C, B, D and the reversal
  // D, B, C, A.
  std::stable_sort(rows.begin(), rows.end(), [](UiResultItem* a, UiResultItem* b) { return a->place > b->place; });
  std::reverse(rows.begin(), rows.end());
  pu::RectTransform* parent = listParent.Get();
  if (!parent) return;
  pe::Transform* slots = parent->GetGameObject()->GetTransform();
  for (std::size_t k = 0; k < rows.size() && static_cast<int>(k) < slots->ChildCount(); ++k)
    rows[k]->GetGameObject()->GetTransform()->SetParent(slots->GetChild(static_cast<int>(k)), false);
  resultObjectList.clear();
  for (UiResultItem* row : rows) resultObjectList.emplace_back(row);
}

}  // namespace race
