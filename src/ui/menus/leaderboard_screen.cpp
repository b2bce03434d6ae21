/*
 * Shows the leaderboards of three periods and celebrates a better place. When a board arrives, the
 * screen stores the player's place and hands the rows to that period's list after a short wait,
 * while the header refreshes its countdown. The header's toggles choose the period and pass it to
 * the screen, which scrolls to the player. On opening, the screen compares current places with
 * remembered ones; a rise switches the period, locks the input and starts the place animation.
 * Rows fill themselves from records and can count their place number.
 */
#include "ui/menus/leaderboard_screen.h"

#include <cmath>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/localization_controller.h"
#include "core/main_controller.h"
#include "core/player_prefs_helper.h"
#include "core/wall_clock.h"
#include "platform/engine/log.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/tween.h"
#include "server_client/json_decoder.h"
#include "server_client/simple_image_loader.h"
#include "server_client/trelk_object.h"
#include "services/leaderdoard.h"
#include "ui/menus/avatar_manager.h"
#include "ui/menus/easy_input_locker.h"

namespace ui::menus {

namespace pe = platform::engine;
namespace pu = platform::ui;
using core::EventController;
using core::EventMessage;
using services::LeaderboardPeriod;

namespace {
// The arrays of toggles, lists, places and animations are all indexed by the period's number, so
// its values must stay within 0 to 2.
constexpr const char* kTag = "<color=cyan>[UiLeaderboard]: </color>";
int Index(LeaderboardPeriod p) { return static_cast<int>(p); }
const std::string kPrevKey = "priviousPlaceLb";
}  // namespace

// --- header

std::string UiLeaderboardTopBehaviour::TimeLeftText(std::int64_t endTS, std::int64_t now) {
  using core::LocalizationController;
  const std::int64_t left = endTS - now;
  // The time is rounded up in the largest fitting unit. 90000 s is 25 h and reads 2 days; 5400 s
  // is 1.5 h and reads 2 hours; exactly 3600 s is not above one hour, so it reads 60 minutes.
  const float hours = static_cast<float>(left) / 3600.0f;
  const std::string ends = LocalizationController::GetString("TOURNAMENT_END_IN");
  auto text = [&](int n, const char* key) {
    // The number's grammatical case is appended to the key, so each unit needs one string per case
    // that GetCase can return.
    return ends + " " + std::to_string(n) + " " + LocalizationController::GetString(key + std::to_string(GetCase(n)));
  };
  if (hours >= 24.0f) return text(static_cast<int>(std::ceil(hours / 24.0f)), "DAY_CASE_");
  if (hours > 1.0f) return text(static_cast<int>(std::ceil(hours)), "HOUR_CASE_");
  const int minutes = static_cast<int>(std::ceil(hours * 60.0f));
  if (minutes > 0) return text(minutes, "MIN_CASE_");
  // Reached when the end has come or passed; the text then stays at one minute instead of showing
  // zero or a negative number.
  return ends + " 1 " + LocalizationController::GetString("MIN_CASE_0");
}

void UiLeaderboardTopBehaviour::Awake() {
  subscriptions_ += EventController::Listen<&UiLeaderboardTopBehaviour::OnLeaderboardReceived>(EventMessage::LeaderboardReceived,
                                                                                   this);
}

void UiLeaderboardTopBehaviour::Start() {
  for (int i = 0; i < 3; ++i)
    if (_toggles[i]) {
      pe::WeakRef<UiLeaderboardTopBehaviour> self(this);
      _toggles[i]->onValueChanged.AddListener([self, i](bool on) {
        if (self) self->OnToggleClick(static_cast<LeaderboardPeriod>(i), on);
      });
    }
}

void UiLeaderboardTopBehaviour::OnDestroy() {
  subscriptions_.Clear();
}

// The received period is ignored: whichever toggle is on is refreshed, or the first when none is
// on.
void UiLeaderboardTopBehaviour::OnLeaderboardReceived(LeaderboardPeriod) {
  int on = 0;
  for (int i = 0; i < 3; ++i)
    if (_toggles[i] && _toggles[i]->IsOn()) {
      on = i;
      break;
    }
  OnToggleClick(static_cast<LeaderboardPeriod>(on), true);
}

void UiLeaderboardTopBehaviour::OnToggleClick(LeaderboardPeriod period, bool isOn) {
  // Stopped before anything else, so that two countdowns never write to the same label, and a
  // period without a board does not keep counting for the previous one.
  countdown_.Stop();
  if (!isOn) return;
  auto* main = core::MainController::Instance();
  auto board = main ? main->GetLeaderboard(period) : nullptr;
  if (!board) return;
  const std::int64_t now = core::WallClock::UnixSeconds();
  if (_timeLeftText) _timeLeftText->SetText(TimeLeftText(board->endTS, now));
  if (auto screen = Context().leaderboard) screen->OnPeriodChangeClick(period);
  const std::int64_t left = board->endTS - now;
  pe::Log::Info(std::string(kTag) + "left " + std::to_string(left) + " s, " + std::to_string(left / 3600) + " h");
  // Counting only while the header is on screen.
  const bool shown = _timeLeftText && _timeLeftText->GetGameObject()->ActiveInHierarchy();
  if (shown) countdown_ = StartCoroutine(Countdown(board->endTS));
}

pe::Routine UiLeaderboardTopBehaviour::Countdown(std::int64_t endTS) {
  while (true) {
    // The time is worked out anew from the clock on each pass, so late wake-ups do not add up.
    if (_timeLeftText) _timeLeftText->SetText(TimeLeftText(endTS, core::WallClock::UnixSeconds()));
    co_await pe::WaitForSecondsRealtime{10.0f};
  }
}

void UiLeaderboardTopBehaviour::ChangePeriod(LeaderboardPeriod period, pe::Component* host) {
  pe::WeakRef<UiLeaderboardTopBehaviour> self(this);
  const int i = Index(period);
  // The lambda captures nothing and takes its values as parameters: a coroutine copies its
  // parameters into its frame, while captures would be lost with the temporary lambda at the first
  // wait. The host runs the wait, so it does not depend on the header being active.
  host->StartCoroutine([](pe::WeakRef<UiLeaderboardTopBehaviour> top, int index) -> pe::Routine {
    co_await pe::WaitForSecondsRealtime{0.1f};
    // Switched on directly: the view may still be fading in, when taps are not taken.
    if (top && top->_toggles[index]) top->_toggles[index]->SetIsOn(true);
  }(self, i));
}

// --- rows

template <class T>
T* UiLeaderboardItemView::Part(const char* name) const {
  // A missing part gives null, and callers skip it, so a row template may leave parts out.
  pe::Transform* t = GetTransform()->Find(name);
  return t ? t->GetGameObject()->GetComponent<T>() : nullptr;
}

std::unique_ptr<pe::Component> UiLeaderboardItemView::Clone() const {
  // Only the colours and the context are copied. Record data, animation mode and the running count
  // belong to one row.
  auto c = std::make_unique<UiLeaderboardItemView>();
  c->_colorPatterns = _colorPatterns;
  CopyMenuContextTo(*c);
  return c;
}

// ownRow marks a row filled from the player's separate record rather than from the list. It
// decides how the avatar is chosen and which rows are hidden during the animation.
void UiLeaderboardItemView::Fill(const server_api::LeaderboardRecord& record, bool ownRow) {
  auto set = [this](const char* name, const std::string& text) {
    if (auto* label = Part<pu::Label>(name)) label->SetText(text);
  };
  server_client::TrelkObjectPtr info;
  // Empty or unreadable info leaves info null, and the row falls back to question marks and avatar
  // 1 while still showing place and score.
  if (!record.info.empty()) {
    try {
      info = server_client::JSONDecoder(record.info, false).getValue().AsObject();
    } catch (const std::exception&) {
      pe::Log::Warning(std::string(kTag) + "unreadable player info of record " + std::to_string(record.id));
    }
  }
  auto* avatar = Part<pu::Image>("Avatar");
  if (info) {
    // A missing key reads as 0 here and as an empty string in the text helper below, so incomplete
    // info still fills the row.
    auto number = [&info](const char* key) {
      std::int32_t v = 0;
      if (const auto* value = info->Find(key)) value->TryConvert(v);
      return v;
    };
    auto text = [&info](const char* key) {
      const auto* value = info->Find(key);
      const std::string* s = value ? value->AsString() : nullptr;
      return s ? *s : std::string();
    };
    set("Level", std::to_string(number("level")));
    set("Name", text("name"));
    avaUrl = text("avatarURL");
    const int avatarId = number("avatarID");
    // The player's own row loads a picture whenever there is an address; other rows also need an
    // avatar number of 100 or more. Everything else uses a built-in sprite.
    if ((ownRow ? !avaUrl.empty() : avatarId >= 100) && !avaUrl.empty()) {
      pe::WeakRef<UiLeaderboardItemView> self(this);
      const std::string url = avaUrl;
      server_client::SimpleImageLoader::Load(
          url,
          [self, url](const pe::TexturePtr& texture) {
            if (!self || !texture || self->avaUrl != url) return;  // refilled for someone else meanwhile
            if (auto* image = self->Part<pu::Image>("Avatar"))
              image->SetSprite(pe::Sprite::Create(texture,
                                                  pe::Rect{0, 0, static_cast<float>(texture->Width()),
                                                           static_cast<float>(texture->Height())},
                                                  {0.5f, 0.5f}),
                               url);
          },
          true);
    } else if (avatar) {
      avatar->SetSprite(AvatarManager::Instance()->GetSprite(avatarId), "avatar" + std::to_string(avatarId));
    }
  } else {
    set("Level", "?");
    set("Name", "???");
    avaUrl.clear();
    if (avatar) avatar->SetSprite(AvatarManager::Instance()->GetSprite(1), "avatar1");
  }
  const int shown = record.place;
  // While counting, a refill keeps the counted number.
  if (updatingPlace) ShowPlace(place);
  else set("Place", shown >= 1000 ? "999" : std::to_string(shown));
  set("Score", std::to_string(static_cast<long long>(record.score)));
  const std::optional<std::int32_t> selfId = Context().SelfId();
  const bool own = selfId && record.id == *selfId;
  // Places 1 to 3 take patterns 0 to 2, even for the player; otherwise the player gets 3 and
  // everyone else 4. The player at place 2 therefore has pattern 1, and at place 8 pattern 3.
  const int pattern = shown >= 1 && shown <= 3 ? shown - 1 : (own ? 3 : 4);
  if (auto* image = GetGameObject()->GetComponent<pu::Image>()) image->SetColor(_colorPatterns[pattern].primary);
  if (pe::Transform* glow = GetTransform()->Find("Glow")) glow->GetGameObject()->SetActive(own);
  // Both values must be set before ApplyTransparency, which decides from them whether this row is
  // hidden. A recycled row would otherwise be judged by its former record.
  curentDataPlace = shown;
  ownRow_ = ownRow;
  ApplyTransparency();
}

void UiLeaderboardItemView::ApplyTransparency() {
  // While the copy floats, the list row at the new place is hidden so the player is not seen
  // twice, and the separate own row is hidden at the old place. Only alpha changes, so the row
  // stays active and keeps its slot.
  const bool hidden = inPlaceAnimMode && (curentDataPlace == _newPlace || (ownRow_ && curentDataPlace == _oldPlace));
  auto* group = GetGameObject()->GetComponent<pu::CanvasGroup>();
  if (!group) group = GetGameObject()->AddComponent<pu::CanvasGroup>();
  group->alpha = hidden ? 0.0f : 1.0f;
}

void UiLeaderboardItemView::SetListItemData(const std::vector<std::any>& list, int index) {
  if (index < 0 || index >= static_cast<int>(list.size())) return;
  // The pointer form of the cast gives null for another type instead of throwing, so a foreign
  // item leaves the row unchanged.
  const auto* record = std::any_cast<server_api::LeaderboardRecord>(&list[index]);
  if (!record) return;
  // Rows are recycled, so what ModToOutsideElement switched on for an earlier item has to be
  // undone here.
  if (pe::Transform* score = GetTransform()->Find("Score")) score->GetGameObject()->SetActive(true);
  if (pe::Transform* dots = GetTransform()->Find("Dots")) dots->GetGameObject()->SetActive(false);
  Fill(*record, false);
}

void UiLeaderboardItemView::SetListItemData(const std::any& data) {
  if (const auto* record = std::any_cast<server_api::LeaderboardRecord>(&data)) Fill(*record, true);
}

void UiLeaderboardItemView::ModToOutsideElement() {
  if (pe::Transform* dots = GetTransform()->Find("Dots")) dots->GetGameObject()->SetActive(true);
}

void UiLeaderboardItemView::ActivatePlaceAnimMode(int oldPlace, int newPlace) {
  // Row indices come in, but the row compares places, which start at 1: index 6 is stored as 7.
  // The mode is applied at once, since a visible row may not be refilled soon.
  _newPlace = newPlace + 1;
  _oldPlace = oldPlace + 1;
  inPlaceAnimMode = true;
  ApplyTransparency();
}

void UiLeaderboardItemView::DeactivatePlaceAnimMode() {
  inPlaceAnimMode = false;
  ApplyTransparency();
}

void UiLeaderboardItemView::ActivateOutsideAnimation(int startPlace, int endPlace) {
  // Every row may be asked, but only the one showing the end place reacts: for an end index of
  // 120, the row with place 121.
  if (curentDataPlace != endPlace + 1) return;
  StartPlaceChangeAnim(startPlace + 1, curentDataPlace, 1.5f);
  pe::WeakRef<pe::Transform> t(GetTransform());
  pu::DOScale(GetTransform(), 1.1f, 0.7f).SetEase(pu::Ease::InOutCubic).OnComplete([t] {
    if (t) pu::DOScale(t.Get(), 1.0f, 0.7f).SetEase(pu::Ease::InOutCubic);
  });
}

void UiLeaderboardItemView::StartPlaceChangeAnim(int startPlace, int endPlace, float time) {
  // A count still running would go on writing to the same number, so it is ended first. The flag
  // set below keeps refills from overwriting the counted number until the new count completes.
  placeTween_.Kill();
  place = startPlace;
  updatingPlace = true;
  ShowPlace(place);
  pe::WeakRef<UiLeaderboardItemView> self(this);
  // The tween may outlive the row, so the getter answers 0 and the setter does nothing once the
  // row is gone.
  placeTween_ = pu::Tweens::To([self] { return self ? self->place : 0; },
                               [self](int v) {
                                 if (!self) return;
                                 self->place = v;
                                 self->ShowPlace(v);
                               },
                               endPlace, time)
                    .SetEase(pu::Ease::InOutCubic)
                    .SetTarget(this)
                    .OnComplete([self] {
                      if (self) self->updatingPlace = false;
                    });
}

void UiLeaderboardItemView::ShowPlace(int value) {
  if (auto* label = Part<pu::Label>("Place")) label->SetText(std::to_string(value));
}

// --- the screen

void UiLeaderboardBehaviour::Awake() {
  subscriptions_ += EventController::Listen<&UiLeaderboardBehaviour::OnLeaderboardReceived>(EventMessage::LeaderboardReceived,
                                                                               this);
}

void UiLeaderboardBehaviour::Start() {
  // 0 stands for no remembered place, which is also the default when nothing has been saved.
  for (int i = 0; i < 3; ++i) _selfPreviousPlace[i] = core::PlayerPrefsHelper::GetInt(kPrevKey + std::to_string(i), 0);
}

void UiLeaderboardBehaviour::OnDestroy() {
  subscriptions_.Clear();
}

void UiLeaderboardBehaviour::OnLeaderboardReceived(LeaderboardPeriod period) {
  auto* main = core::MainController::Instance();
  auto board = main ? main->GetLeaderboard(period) : nullptr;
  if (!board) return;
  const int i = Index(period);
  // Without a remembered place, the one from the previous delivery serves. If 9 arrives first and
  // then 6, the first leaves the remembered place at 0 and raises no event; the second sets it to
  // 9, and 6 < 9 raises one.
  if (_selfPreviousPlace[i] == 0) _selfPreviousPlace[i] = _selfPlace[i];
  _selfPlace[i] = board->selfResult.place;
  if (_selfPlace[i] != 0 && _selfPlace[i] < _selfPreviousPlace[i])
    EventController::Invoke(EventMessage::OnLeaderboardPositionChange);
  self[i] = board->selfResult;
  std::vector<std::any> rows;
  for (const auto& r : board->leaderboard) rows.emplace_back(r);
  // No place on the board: no extra own row either.
  const bool selfInside = board->selfResult.place <= static_cast<int>(rows.size());
  pe::WeakRef<FastListController> list = _listParents[i];
  std::any selfData = board->selfResult;
  StartCoroutine([](pe::WeakRef<FastListController> target, std::vector<std::any> data, bool inside, std::any own,
                    float delay) -> pe::Routine {
    // The lists fill a quarter second apart, at 0.25, 0.5 and 0.75 s, rather than all at once when
    // the boards arrive together.
    co_await pe::WaitForSeconds{delay};
    if (target) target->InitDataList(std::move(data), inside, std::move(own), false);
  }(list, std::move(rows), selfInside, std::move(selfData), 0.25f * static_cast<float>(i + 1)));
}

void UiLeaderboardBehaviour::OnLeaderboardOpen() {
  int found = -1;
  // The first period with a better place wins, so one opening plays at most one animation. A
  // smaller number is a better place, and 0 means none.
  for (int i = 0; i < 3 && found < 0; ++i)
    if (_selfPlace[i] != 0 && _selfPlace[i] < _selfPreviousPlace[i]) found = i;
  if (found < 0) {
    if (uiLeaderboard) uiLeaderboard->OnToggleClick(currentPeriod, true);
    return;
  }
  const auto period = static_cast<LeaderboardPeriod>(found);
  // Switching the period calls OnPeriodChangeClick, which would scroll to the player and disturb
  // the animation. The lock covers the first second, which includes the switch after 0.1 s.
  lockScroll = true;
  StartCoroutine([](pe::WeakRef<UiLeaderboardBehaviour> screen) -> pe::Routine {
    co_await pe::WaitForSeconds{1.0f};
    if (screen) screen->UnlockScroll();
  }(pe::WeakRef<UiLeaderboardBehaviour>(this)));
  if (uiLeaderboard) uiLeaderboard->ChangePeriod(period, this);
  if (_listParents[found] && _listParents[found]->ready()) {
    // The animation unlocks the input when it ends.
    EasyInputLocker::Instance()->LockInput();
    // ChangePeriod switches only after its wait, so currentPeriod is still the old one here.
    // Another period gets 0.3 s for its list to appear first.
    OnPositonUp(period, period == currentPeriod ? 0.0f : 0.3f);
  }
  // Must come after OnPositonUp, which still needs the old places. All three periods are
  // remembered, so a rise in another period is not played at the next opening.
  for (int i = 0; i < 3; ++i) {
    _selfPreviousPlace[i] = _selfPlace[i];
    core::PlayerPrefsHelper::SetInt(kPrevKey + std::to_string(i), _selfPlace[i]);
  }
}

void UiLeaderboardBehaviour::OnPeriodChangeClick(LeaderboardPeriod period) {
  const bool placed = _selfPlace[Index(period)] != 0;
  // The search elements lead to the player's row, so they are hidden for a period in which the
  // player has no place.
  for (auto& go : _searchElements)
    if (go) go->SetActive(placed);
  currentPeriod = period;
  if (!lockScroll) ScrollToMyPos(period);
}

void UiLeaderboardBehaviour::ScrollToMyPos(LeaderboardPeriod period) {
  auto& list = _listParents[Index(period)];
  // A scroll now would cut the place animation's own scroll short, and with it
  // the end that unlocks the input.
  if (auto& anim = _placeAnims[Index(period)]; anim && anim->Running()) return;
  // Places start at 1 and rows at 0, so place 15 scrolls to row 14; place 0 has no row and is left
  // out.
  if (list && list->ready() && _selfPlace[Index(period)] > 0)
    list->ScrollToIndex(_selfPlace[Index(period)] - 1, pu::Ease::InOutCubic, 1.0f, nullptr, true);
}

void UiLeaderboardBehaviour::OnPositonUp(LeaderboardPeriod period, float delay) {
  const int i = Index(period);
  auto& list = _listParents[i];
  if (!list || !list->ready()) return;
  if (!_placeAnims[i]) {
    pe::Log::Error(std::string(kTag) + "no place animation on list " + std::to_string(i));
    // The caller has already locked the input, and with no animation to release it, it must be
    // released here.
    EasyInputLocker::Instance()->UnlockInput();
    return;
  }
  // Init takes indices, so places 12 and 7 go in as 11 and 6. They are passed by value, which lets
  // the caller overwrite the remembered places right afterwards.
  _placeAnims[i]->Init(_selfPlace[i] - 1, _selfPreviousPlace[i] - 1, self[i], delay);
}

}  // namespace ui::menus
