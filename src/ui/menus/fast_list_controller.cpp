/*
 * Shows a long list through a few row objects that are refilled as the user scrolls. The first
 * InitDataList builds the row pool and an empty container that gives the scroll view its full
 * height; later calls swap the data and add rows if more fit. Both paths end in
 * OnFastListScrollValueChanged, which reads the container's position, works out the first visible
 * index, and gives each pooled row its slot and data. The flag mItemsRefreshed records whether
 * that pass has run since the data changed, because moving the scroll view may or may not trigger
 * it.
 */
#include "ui/menus/fast_list_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/transform.h"
#include "platform/ui/graphic.h"

namespace ui::menus {

namespace pe = platform::engine;
namespace pu = platform::ui;
using pe::Vector2;

// Entry point for both the first fill and every refill. The counts are set before the data is
// moved in because dataList.size() is needed here, and both later paths rely on them.
void FastListController::InitDataList(DataList dataList, bool inside, std::any self, bool resetScroll) {
  selfData = std::move(self);
  selfInsideRange = inside;
  trueElementCount = elementCount = std::min(maxElementCount, static_cast<int>(dataList.size()));
  // trueElementCount includes the extra row for the player's own record when it is outside the
  // data: 20 data rows give elementCount 20 and trueElementCount 21. Index 20 is then that record,
  // not an entry in mDataList.
  if (!selfInsideRange && showSelfOutsideResult) trueElementCount += 1;
  if (mListContainerHeight != 0.0f && mItemHeight > 0.0f)
    mVisibleCount = static_cast<int>(std::ceil(mListContainerHeight / mItemHeight));

  if (hasDataList_) {
    int c = static_cast<int>(mDataList.size());
    mDataList = std::move(dataList);
    GrowPool();
    SetContainerHeight();
    // Cleared before the scroll position is touched, so the check below can tell whether a scroll
    // event has already refilled the rows with the new data.
    mItemsRefreshed = false;
    pu::ScrollRect* scroll = ListScrollRect.Get();
    if (resetScroll) {
      RefreshScrollValue(true);
    } else if (c != 0 && trueElementCount != 0 && c != trueElementCount && scroll) {
      // A whole-number factor, as the list always had; kept inside the range
      // so a list that grew does not scroll past its end.
      float factor = static_cast<float>(trueElementCount / c);
      // Growing from 20 rows to 45 gives factor 2, so position 0.4 becomes 0.8.
      Vector2 n = scroll->NormalizedPosition() * factor;
      scroll->SetNormalizedPosition({std::clamp(n.x, 0.0f, 1.0f), std::clamp(n.y, 0.0f, 1.0f)});
    } else {
      RefreshScrollValue(false);
    }
    // Setting a position may raise no change event, for example when the value stays the same. The
    // rows would then keep the old data, so the pass is run by hand.
    if (!mItemsRefreshed && scroll) OnFastListScrollValueChanged(scroll->NormalizedPosition());
  } else {
    // The data must be in place before BuildFirstTime, which sizes the pool from it and fills the
    // rows at its end.
    mDataList = std::move(dataList);
    hasDataList_ = true;
    BuildFirstTime();
  }
  ready_ = true;
}

void FastListController::BuildFirstTime() {
  pu::ScrollRect* scroll = ListScrollRect.Get();
  FastListItem* prototype = ListItemPrototype.Get();
  if (!scroll || !prototype) return;
  pu::RectTransform* viewRect = pu::RectTransform::Of(scroll);
  pu::RectTransform* editorContent = scroll->Content();
  pu::RectTransform* protoRect = pu::RectTransform::Of(prototype);
  if (!viewRect || !protoRect) return;

  // Read before the content is replaced: this resting height is the base for row positions once
  // the list is scrolled.
  mStartY = editorContent ? editorContent->GetTransform()->LocalPosition().y : 0.0f;
  // Rows and container are siblings under the scroll view, so scrolling moves only the container,
  // and the rows are positioned from its offset. It copies the old content's anchors and pivot to
  // rest in the same place.
  pe::GameObject* fakeObject = pu::CreateNode("FakeContent", viewRect);
  auto* fake = pu::RectTransform::Of(fakeObject);
  if (editorContent) {
    fake->SetAnchors(editorContent->AnchorMin(), editorContent->AnchorMax());
    fake->SetPivot(editorContent->Pivot());
  }
  fake->SetSizeDelta({0.0f, 0.0f});
  fake->SetAnchoredPosition({0.0f, 0.0f});
  fakeObject->AddComponent<pu::NonDrawingGraphic>();
  mFakeItemsContainer = pe::WeakRef<pu::RectTransform>(fake);
  scroll->SetContent(fake);

  // Converts the template's height into the scroll view's own units. A height of 80 at scale 1.5
  // in a view of scale 1 gives 120; with a margin of 10, rows are 130 apart.
  float scrollScale = viewRect->GetTransform()->LossyScale().y;
  float protoHeight = protoRect->Height() * protoRect->GetTransform()->LossyScale().y;
  mItemHeight = (scrollScale != 0.0f ? protoHeight / scrollScale : protoHeight) + ItemsMargin;
  mListContainerHeight = viewRect->Height();
  if (mItemHeight <= 0.0f) {
    // Rows without height cannot be laid out: show none.
    pe::Log::Error("FastListController: the row template has no height; the list shows nothing");
    mVisibleCount = 0;
    return;
  }
  mVisibleCount = static_cast<int>(std::ceil(mListContainerHeight / mItemHeight));
  // The unrounded count is kept for scroll targets. A view of 700 with rows of 130 shows 5.38
  // rows, while mVisibleCount rounds up to 6.
  mVisibleCountForScroll = mListContainerHeight / mItemHeight;
  if (static_cast<int>(mDataList.size()) < mVisibleCount) mVisibleCount = static_cast<int>(mDataList.size());

  pe::WeakRef<FastListController> self(this);
  // The loop is inclusive, making one row more than fits, so a partly scrolled view has no gap at
  // its lower edge.
  for (int i = 0; i <= mVisibleCount; ++i) {
    FastListItem* item = pe::Object::Instantiate(prototype, viewRect->GetTransform());
    if (!item) continue;
    item->ListController = self;
    // InitialOrderIndex stays fixed as the row's identity in the pool; OrderIndex is recomputed
    // from it on every pass.
    item->OrderIndex = item->InitialOrderIndex = i;
    pe::Transform* t = item->CachedTransform();
    pe::Vector3 p = t->LocalPosition();
    t->SetLocalPosition({p.x, -mItemHeight * static_cast<float>(i), p.z});
    mItems.emplace_back(item);
  }

  fake->SetAsLastSibling();
  prototype->GetGameObject()->SetActive(false);
  pe::Object::Destroy(prototype->GetGameObject());
  ListItemPrototype.Reset();
  // If the content is the scroll view itself, destroying it would take the new rows and container
  // with it.
  if (editorContent && editorContent != viewRect) pe::Object::Destroy(editorContent->GetGameObject());

  SetContainerHeight();
  // Connected once the pool and row height exist. The weak reference lets a late event find the
  // list gone.
  valueChanged_ = scroll->onValueChanged.Connect([self](Vector2 n) {
    if (auto* s = self.Get()) s->OnFastListScrollValueChanged(n);
  });
  RefreshScrollValue(true);
  fake->SetOffsetMax({50.0f, fake->OffsetMax().y});
  fake->SetOffsetMin({-50.0f, fake->OffsetMin().y});
}

// The first fill sizes the pool for the rows it had; more rows later need
// as many as fit the view (plus the one that wraps), or the list would show
// only the first fill's count.
void FastListController::GrowPool() {
  // With a view of 700 and rows of 130, a first fill of 2 makes 3 rows; a refill of 40 needs 7, so
  // 4 are added. The pool is never reduced, and spare rows are switched off during the scroll
  // pass.
  pu::ScrollRect* scroll = ListScrollRect.Get();
  if (!scroll || mItems.empty() || mItemHeight <= 0.0f) return;
  const int fit = static_cast<int>(std::ceil(mListContainerHeight / mItemHeight));
  const int wanted = std::min(fit, static_cast<int>(mDataList.size())) + 1;
  FastListItem* model = nullptr;
  // The template was destroyed after the first build, so a living row serves as the model. The new
  // rows get their positions in the next scroll pass.
  for (auto& weak : mItems)
    if ((model = weak.Get())) break;
  if (!model) return;
  pu::RectTransform* viewRect = pu::RectTransform::Of(scroll);
  pe::WeakRef<FastListController> self(this);
  for (int i = static_cast<int>(mItems.size()); i < wanted; ++i) {
    FastListItem* item = pe::Object::Instantiate(model, viewRect->GetTransform());
    // Stopping here keeps the initial indices consecutive, which the modulo in the scroll pass
    // relies on.
    if (!item) break;
    item->ListController = self;
    item->OrderIndex = item->InitialOrderIndex = i;
    mItems.emplace_back(item);
  }
  if (auto* fake = mFakeItemsContainer.Get()) fake->SetAsLastSibling();
}

void FastListController::SetContainerHeight() {
  if (auto* fake = mFakeItemsContainer.Get())
    fake->SetSizeWithCurrentAnchors(pu::Axis::Vertical, mItemHeight * static_cast<float>(trueElementCount));
}

void FastListController::RefreshScrollValue(bool reset) {
  pu::ScrollRect* scroll = ListScrollRect.Get();
  if (!scroll) return;
  if (reset) {
    mItemsRefreshed = false;
    // One is the top of the list. The position is written only if it differs, and any event it
    // raises sets mItemsRefreshed, so the rows are not filled twice.
    if (scroll->VerticalNormalizedPosition() != 1.0f) scroll->SetNormalizedPosition({1.0f, 1.0f});
  }
  if (!mItemsRefreshed) OnFastListScrollValueChanged(scroll->NormalizedPosition());
}

void FastListController::OnFastListScrollValueChanged(Vector2) {
  mItemsRefreshed = true;
  pu::RectTransform* fake = mFakeItemsContainer.Get();
  if (mItems.empty() || mVisibleCount < 1 || !fake || mItemHeight <= 0.0f) return;
  float y = fake->GetTransform()->LocalPosition().y;
  float b = y / mItemHeight;
  // Rows scrolled past, held between 0 and the last full screen. With 20 data rows and 6 visible
  // it stops at 14, and slot 6 of the 7 pooled rows then reaches index 20, the outside record.
  mStartIndex = std::max(0, static_cast<int>(std::floor(std::min(b, static_cast<float>(elementCount - mVisibleCount)))));
  int d = std::min(mVisibleCount + 1, trueElementCount - mStartIndex);
  // Offset of slot 0. Above the top the rows follow the pull directly; otherwise it is the
  // distance scrolled beyond mStartIndex.
  float a = y <= 0.0f ? y : mStartY + mItemHeight * (b - static_cast<float>(mStartIndex));
  const int pool = static_cast<int>(mItems.size());
  for (auto& weak : mItems) {
    FastListItem* item = weak.Get();
    if (!item) continue;
    // One step down lowers each slot by one, and slot 0 wraps to the last. In a pool of 7, initial
    // index 2 has slot 1 at start 3, slot 0 at start 4 and slot 6 at start 5.
    item->OrderIndex = pool - 1 - ((item->InitialOrderIndex + mStartIndex) % pool);
    if (item->OrderIndex < d || item->OrderIndex + mStartIndex < trueElementCount) {
      pe::Transform* t = item->CachedTransform();
      mTempItemPosition = t->LocalPosition();
      if (item->OrderIndex + mStartIndex < elementCount) {
        // This runs for each row with data on every scroll change, not just for the one that
        // wrapped, so overrides should be cheap and safe to repeat.
        item->SetListItemData(mDataList, item->OrderIndex + mStartIndex);
        mTempItemPosition.y = a - mItemHeight * static_cast<float>(item->OrderIndex);
      } else {
        item->SetListItemData(selfData);
        item->ModToOutsideElement();
        mTempItemPosition.y =
            a - mItemHeight * static_cast<float>(item->OrderIndex) - static_cast<float>(selfOutsideMargin);
      }
      if (!item->GetGameObject()->ActiveSelf()) item->GetGameObject()->SetActive(true);
      t->SetLocalPosition(mTempItemPosition);
    } else if (item->GetGameObject()->ActiveSelf()) {
      item->GetGameObject()->SetActive(false);
    }
  }
}

void FastListController::ScrollToIndex(int index, pu::Ease ease, float time, std::function<void()> callback,
                                       bool center) {
  // With 40 rows and 5.4 visible, the range is 34.6 rows. Centring index 20 subtracts 2.2, giving
  // 17.8 and a target of about 0.49. Clamping keeps indices near either end from scrolling past
  // it.
  float r = static_cast<float>(std::min(index, trueElementCount));
  // Nothing to scroll, so the callback runs at once and the caller's next step is not held up.
  if (!hasDataList_ || trueElementCount <= mVisibleCount) {
    if (callback) callback();
    return;
  }
  float range = static_cast<float>(trueElementCount) - mVisibleCountForScroll;
  if (center) r -= (mVisibleCountForScroll - 1.0f) / 2.0f;
  r = std::max(std::min(r, range), 0.0f);
  float target = range > 0.0f ? 1.0f - r / range : 1.0f;
  ScrollToNormalizedPosition(target, time, ease, std::move(callback));
}

void FastListController::ScrollToNormalizedPosition(float target, float time, pu::Ease, std::function<void()> callback) {
  // Two running tweens would both write the scroll position.
  scrollTween.Kill();
  pu::ScrollRect* scroll = ListScrollRect.Get();
  if (!scroll) return;
  pe::WeakRef<pu::ScrollRect> weak(scroll);
  scrollTween = pu::DOVerticalNormalizedPos(scroll, target, time)
                    .SetEase(pu::Ease::InOutCubic)
                    .OnComplete([weak, target, callback = std::move(callback)] {
                      // Lands exactly on the target, if the scroll view outlived the tween; the
                      // callback runs either way.
                      if (auto* s = weak.Get()) s->SetVerticalNormalizedPosition(target);
                      if (callback) callback();
                    });
}

// Passes the places to the pooled rows only. The flag is raised after the rows are told, and
// DisablePlaceAnimationMode lowers it before telling them.
void FastListController::ActivatePlaceAnimationMode(int oldPlace, int newPlace) {
  for (auto& w : mItems)
    if (auto* i = w.Get()) i->ActivatePlaceAnimMode(oldPlace, newPlace);
  inPlaceAnimationMode = true;
}

void FastListController::ActivateOutsideAnimation(int oldPlace, int newPlace) {
  for (auto& w : mItems)
    if (auto* i = w.Get()) i->ActivateOutsideAnimation(oldPlace, newPlace);
  inPlaceAnimationMode = true;
}

void FastListController::DisablePlaceAnimationMode() {
  inPlaceAnimationMode = false;
  for (auto& w : mItems)
    if (auto* i = w.Get()) i->DeactivatePlaceAnimMode();
}

// Copies the settings alone. Pool, data and object references belong to this list's own scroll
// view, so the copy starts with those at their defaults.
std::unique_ptr<pe::Component> FastListController::Clone() const {
  auto c = std::make_unique<FastListController>();
  c->showSelfOutsideResult = showSelfOutsideResult;
  c->selfOutsideMargin = selfOutsideMargin;
  c->maxElementCount = maxElementCount;
  c->ItemsMargin = ItemsMargin;
  return c;
}

}  // namespace ui::menus
