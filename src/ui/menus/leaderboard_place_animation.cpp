/*
 * Plays the player's climb in the leaderboard as a chain of timed steps, each started by the end
 * of the one before. Init picks a route: inside the list a copy of the row is made, lifted, moved
 * and settled, while beyond the list the list's own row does the counting. The in-list route ends
 * in Finish or Abort, and both clear the running flag and unlock the input. Callbacks hold this
 * component weakly, and each step looks its objects up again because they may be gone after a
 * wait.
 */
#include "ui/menus/leaderboard_place_animation.h"

#include <algorithm>
#include <string>

#include "platform/engine/log.h"
#include "platform/engine/transform.h"
#include "platform/ui/layout_group.h"
#include "ui/menus/easy_input_locker.h"
#include "ui/menus/leaderboard_screen.h"

namespace ui::menus {

namespace pe = platform::engine;
namespace pu = platform::ui;
using pe::Vector2;

namespace {
constexpr const char* kTag = "[LeaderboardPlaceAnimation] ";
void UnlockInput() { EasyInputLocker::Instance()->UnlockInput(); }
}  // namespace

// Only a size of 0 by 0 counts as not laid out; a size such as 0 by 800 is returned as it is. A
// null rectangle gives 0 by 0.
Vector2 RectTransformExtension::GetProperSize(const pu::RectTransform* rect) {
  if (!rect) return {};
  Vector2 size = rect->Size();
  if (size.x != 0.0f || size.y != 0.0f) return size;
  if (auto* layout = rect->GetGameObject()->GetComponent<pu::LayoutGroup>()) return layout->PreferredSize();
  return size;
}

void LeaderboardPlaceAnimation::Awake() {
  if (!_fastList) _fastList = pe::WeakRef<FastListController>(GetGameObject()->GetComponent<FastListController>());
}

// Only the template and the menu context are carried over. The places, the floating row and the
// running flag belong to one playing animation, and Awake finds the list on the copy's own object.
std::unique_ptr<pe::Component> LeaderboardPlaceAnimation::Clone() const {
  auto c = std::make_unique<LeaderboardPlaceAnimation>();
  c->_itemPrefab = _itemPrefab;
  CopyMenuContextTo(*c);
  return c;
}

// The wait is a tween over a throwaway number that nothing else reads; only its end matters. The
// getter and setter share the number through a shared pointer, so it lives as long as the tween
// does.
void LeaderboardPlaceAnimation::After(float seconds, bool realTime, std::function<void()> call) {
  auto clock = std::make_shared<float>(0.0f);
  pu::Tweens::To([clock] { return *clock; }, [clock](float v) { *clock = v; }, 1.0f, seconds)
      .SetUpdate(realTime)
      .SetTarget(this)
      .OnComplete(std::move(call));
}

UiLeaderboardItemView* LeaderboardPlaceAnimation::ItemView() const {
  return _item ? _item->GetComponent<UiLeaderboardItemView>() : nullptr;
}

void LeaderboardPlaceAnimation::Init(int newPlace, int oldPlace, const server_api::LeaderboardRecord& selfResut,
                                     float delay) {
  _newPlace = newPlace;
  _oldPlace = oldPlace;
  _selfResut = selfResut;
  running_ = true;
  pe::WeakRef<LeaderboardPlaceAnimation> self(this);
  // Rows run from 0 to 99, so index 99 (place 100) still plays in the list and index 100 goes
  // outside.
  if (_newPlace < kListRows) {
    After(delay, true, [self] {
      if (self) self->StartInList();
    });
  } else {
    After(0.2f + delay, true, [self] {
      if (self) self->StartOutside();
    });
  }
}

void LeaderboardPlaceAnimation::Abort(const char* why) {
  // Never leave the menu locked behind an animation that cannot play.
  pe::Log::Error(std::string(kTag) + why + "; the list stays as it is");
  running_ = false;
  UnlockInput();
}

void LeaderboardPlaceAnimation::StartInList() {
  FastListController* list = _fastList.Get();
  pu::RectTransform* content = list ? list->GetFakeScrollTransform() : nullptr;
  // Abort returns nothing, so it can be returned directly; it also gives back the input lock taken
  // before Init.
  if (!content || !_itemPrefab) return Abort("no list or no row template");
  if (!_scrollRect && GetTransform()->ChildCount() > 0)
    _scrollRect = pe::WeakRef<pu::RectTransform>(pu::RectTransform::Of(GetTransform()->GetChild(0)->GetGameObject()));
  h_ = list->GetItemHeight();
  v_ = RectTransformExtension::GetProperSize(_scrollRect.Get()).y;
  n_ = list->GetTrueElementCount();

  pe::GameObject* go = pe::Object::Instantiate(_itemPrefab, content->GetTransform());
  auto* view = go ? go->GetComponent<UiLeaderboardItemView>() : nullptr;
  auto* rect = pu::RectTransform::Of(go);
  if (!view || !rect) {
    if (go) pe::Object::Destroy(go);
    return Abort("the row template has no leaderboard row");
  }
  go->SetName("PlaceAnimationRow");
  // The context must be in place before the row is filled, because filling compares the record's
  // id with the player's own id from it.
  HandInMenuContext(go, MenuContextPtr());
  _item = pe::WeakRef<pe::GameObject>(go);
  _itemRect = pe::WeakRef<pu::RectTransform>(rect);
  go->SetActive(true);
  view->SetListItemData(std::any(_selfResut));
  // Rows hang downward from 0, one row height each: with a height of 100 and an old index of 7 the
  // copy starts at y = -700. An old place beyond the list starts just under row 99, at -10000.
  rect->SetAnchoredPosition({0.0f, -h_ * static_cast<float>(std::min(_oldPlace, kListRows))});
  // The copy is narrower than the list by 100 units on each side. The row keeps
  // its own anchors, so the width is set directly rather than through offsets
  // against a stretched anchor.
  rect->SetSizeDelta({content->Width() - 200.0f, rect->SizeDelta().y});

  // Done before the scroll, so that the list's rows are already in animation mode when they come
  // into view.
  list->ActivatePlaceAnimationMode(_oldPlace, _newPlace);
  pe::WeakRef<LeaderboardPlaceAnimation> self(this);
  list->ScrollToIndex(_oldPlace, pu::Ease::InOutCubic, 0.1f, [self] {
    if (self) self->OnReachedOldPlace();
  }, true);
}

void LeaderboardPlaceAnimation::OnReachedOldPlace() {
  pu::RectTransform* rect = _itemRect.Get();
  if (!rect) return Abort("the floating row is gone");
  pu::DOScale(rect->GetTransform(), 1.1f, 1.0f).SetEase(pu::Ease::InOutCubic);
  // Held by the viewport, the copy stays on screen while the list moves under it.
  if (pu::RectTransform* viewport = _scrollRect.Get()) rect->SetParent(viewport, true);
  const int below = n_ - _newPlace;
  pe::WeakRef<LeaderboardPlaceAnimation> self(this);
  // Near the end the list cannot bring the new row to the middle. With 100 rows, index 40 leaves
  // 60 below and takes StartAnim; index 98 leaves 2 and takes EndVariant, as does a list of four
  // rows or fewer.
  if (below >= 3 && n_ > 4) {
    After(0.5f, false, [self] {
      if (self) self->StartAnim();
    });
  } else {
    After(0.3f, true, [self] {
      if (self) self->EndVariant();
    });
  }
}

void LeaderboardPlaceAnimation::EndVariant() {
  pu::RectTransform* rect = _itemRect.Get();
  if (!rect) return Abort("the floating row is gone");
  if (UiLeaderboardItemView* view = ItemView()) view->StartPlaceChangeAnim(_oldPlace + 1, _newPlace + 1, 2.0f);
  const float below = static_cast<float>(n_ - _newPlace);
  pe::WeakRef<LeaderboardPlaceAnimation> self(this);
  // This is where the row stands in the viewport once the list is at its end. With 50 rows of 100,
  // a viewport of 800 and index 48, two rows remain, so y = 200 - 800 = -600. The list itself is
  // not scrolled here.
  pu::DOAnchorPos(rect, {0.0f, h_ * below - v_}, 1.2f).SetEase(pu::Ease::InOutBack).OnComplete([self] {
    if (self) self->Settle();
  });
}

void LeaderboardPlaceAnimation::StartAnim() {
  pu::RectTransform* rect = _itemRect.Get();
  FastListController* list = _fastList.Get();
  if (!rect || !list) return Abort("the floating row or the list is gone");
  // The old index less a tenth of the new one, as the move has always been timed.
  const float t = std::clamp(static_cast<float>(_oldPlace) - 0.1f * static_cast<float>(_newPlace), 0.3f, 2.0f);
  if (UiLeaderboardItemView* view = ItemView()) view->StartPlaceChangeAnim(_oldPlace + 1, _newPlace + 1, t);
  // The first two rows cannot be centred, since nothing above them fills the viewport. They go
  // straight to their own offset from the top, 0 or one row height down.
  if (_newPlace > 1) {
    pe::WeakRef<pu::RectTransform> weak(rect);
    // Centres the row by its top edge: a height of 100 in a viewport of 800 gives -350, so the row
    // covers -350 to -450 around the middle at -400.
    const Vector2 centre{0.0f, h_ / 2.0f - v_ / 2.0f};
    pu::DOAnchorPos(rect, rect->AnchoredPosition() + Vector2{0.0f, -100.0f}, 0.4f)
        .SetEase(pu::Ease::InOutCubic)
        .OnComplete([weak, centre] {
          if (weak) pu::DOAnchorPos(weak.Get(), centre, 1.2f).SetEase(pu::Ease::InOutCubic);
        });
  } else {
    pu::DOAnchorPos(rect, {0.0f, -h_ * static_cast<float>(_newPlace)}, 1.8f).SetEase(pu::Ease::InOutCubic);
  }
  pe::WeakRef<LeaderboardPlaceAnimation> self(this);
  // The scroll and the count share the time t, so the number and the list arrive together.
  list->ScrollToIndex(_newPlace, pu::Ease::InOutCubic, t, [self] {
    if (self) self->Settle();
  }, true);
}

void LeaderboardPlaceAnimation::Settle() {
  pu::RectTransform* rect = _itemRect.Get();
  FastListController* list = _fastList.Get();
  if (!rect) return Abort("the floating row is gone");
  // A short count leaves the centring move and the lift running; they would fight the settle.
  pu::Tweens::Kill(rect);
  pu::Tweens::Kill(rect->GetTransform());
  pe::WeakRef<LeaderboardPlaceAnimation> self(this);
  pu::DOScale(rect->GetTransform(), 1.0f, 1.0f).SetEase(pu::Ease::InOutBack).OnComplete([self] {
    if (self) self->Finish();
  });
  // Back under the content before the last move, because an anchored position is measured against
  // the parent: the target below is the row's place in the list, not in the viewport. The world
  // position is kept, so the copy does not jump.
  if (pu::RectTransform* content = list ? list->GetFakeScrollTransform() : nullptr) rect->SetParent(content, true);
  pu::DOAnchorPos(rect, {0.0f, -h_ * static_cast<float>(_newPlace)}, 1.1f);
}

// The copy goes first, then the list leaves animation mode and shows its real row in the same
// spot.
void LeaderboardPlaceAnimation::Finish() {
  if (_item) pe::Object::Destroy(_item.Get());
  _item.Reset();
  _itemRect.Reset();
  if (FastListController* list = _fastList.Get()) list->DisablePlaceAnimationMode();
  running_ = false;
  UnlockInput();
}

void LeaderboardPlaceAnimation::StartOutside() {
  // This route needs no lock: no copy floats over the list, so the input is freed before the
  // scroll begins.
  UnlockInput();
  FastListController* list = _fastList.Get();
  if (!list) {
    running_ = false;
    return;
  }
  pe::WeakRef<LeaderboardPlaceAnimation> self(this);
  list->ScrollToIndex(_oldPlace, pu::Ease::InOutCubic, 0.1f, [self] {
    if (!self) return;
    if (FastListController* l = self->_fastList.Get()) l->ActivateOutsideAnimation(self->_oldPlace, self->_newPlace);
    self->running_ = false;
  }, true);
}

}  // namespace ui::menus
