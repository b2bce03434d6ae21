#pragma once

#include <any>
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/vector3.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/tween.h"
#include "ui/menus/fast_list_item.h"

namespace ui::menus {

// A long vertical list shown with a small pool of rows (the rows on screen
// plus one) in a scroll view. The scroll view's content is replaced by an
// empty container ("FakeContent") as tall as all the rows, so it scrolls as
// if every row existed; on each scroll the rows move one slot and only the
// row that leaves the screen wraps to the other end and takes new data.
// Data rows are boxed (std::any) and handed to the rows' hooks.
class FastListController : public platform::engine::Component {
 public:
  using DataList = std::vector<std::any>;

  platform::engine::WeakRef<FastListItem> ListItemPrototype;
  platform::engine::WeakRef<platform::ui::ScrollRect> ListScrollRect;
  bool showSelfOutsideResult = false;
  int selfOutsideMargin = 0;
  int maxElementCount = 100;
  float ItemsMargin = 0.0f;

  // (Re)fills the list; the first call builds the pool.
  void InitDataList(DataList dataList, bool selfInsideRange, std::any selfData, bool resetScroll);
  void ScrollToIndex(int index, platform::ui::Ease ease, float animationTime, std::function<void()> callback,
                     bool center);
  void ScrollToNormalizedPosition(float target, float animationTime, platform::ui::Ease ease,
                                  std::function<void()> callback);
  int StartIndex() const { return mStartIndex; }
  void SetStartIndex(int index) { ScrollToIndex(index, platform::ui::Ease::InOutCubic, 1.0f, nullptr, true); }

  const std::vector<platform::engine::WeakRef<FastListItem>>& Items() const { return mItems; }
  bool ready() const { return ready_; }
  float GetItemHeight() const { return mItemHeight; }
  int GetTrueElementCount() const { return trueElementCount; }
  platform::ui::RectTransform* GetFakeScrollTransform() const { return mFakeItemsContainer.Get(); }
  int VisibleCount() const { return mVisibleCount; }
  float VisibleCountForScroll() const { return mVisibleCountForScroll; }
  bool InPlaceAnimationMode() const { return inPlaceAnimationMode; }

  void ActivatePlaceAnimationMode(int oldPlace, int newPlace);
  void ActivateOutsideAnimation(int oldPlace, int newPlace);
  void DisablePlaceAnimationMode();
  void RefreshScrollValue(bool reset);
  virtual void OnFastListScrollValueChanged(platform::engine::Vector2 normalizedPosition);

 protected:
  std::unique_ptr<platform::engine::Component> Clone() const override;

 private:
  void BuildFirstTime();
  void GrowPool();
  void SetContainerHeight();

  int mStartIndex = 0;
  platform::engine::WeakRef<platform::ui::RectTransform> mFakeItemsContainer;
  float mStartY = 0.0f;
  float mItemHeight = 0.0f;
  float mListContainerHeight = 0.0f;
  int mVisibleCount = 0;
  float mVisibleCountForScroll = 0.0f;
  int trueElementCount = 0;
  int elementCount = 0;
  DataList mDataList;
  bool hasDataList_ = false;
  std::any selfData;
  bool selfInsideRange = false;
  std::vector<platform::engine::WeakRef<FastListItem>> mItems;
  platform::ui::Tween scrollTween;
  platform::engine::Vector3 mTempItemPosition;
  bool mItemsRefreshed = false;
  bool ready_ = false;
  bool inPlaceAnimationMode = false;
  platform::engine::ScopedConnection valueChanged_;
};

}  // namespace ui::menus
