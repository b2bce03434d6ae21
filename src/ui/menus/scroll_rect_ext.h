#pragma once

#include <memory>
#include <vector>

#include "platform/engine/object.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/scroll_rect.h"

namespace ui::menus {

// A paged scroll view: with `useSnap` it lays its content's active children
// out as pages one page size apart, snaps to a page after a drag (a fast
// short swipe turns one page), and marks the current page's selection image.
// A drag across the axes it does not scroll goes to `parentScrollRect`.
class ScrollRectExt : public platform::ui::ScrollRect {
 public:
  bool useSnap = false;
  int startingPage = 0;
  int spacing = 0;
  float fastSwipeThresholdTime = 0.3f;
  int fastSwipeThresholdDistance = 100;
  float decelerationSnapRate = 10.0f;
  platform::engine::WeakRef<platform::ui::Button> prevButton;
  platform::engine::WeakRef<platform::ui::Button> nextButton;
  std::vector<platform::engine::WeakRef<platform::ui::Image>> selectedPages;
  std::vector<platform::engine::WeakRef<platform::ui::Button>> pageButtons;
  platform::engine::WeakRef<platform::ui::ScrollRect> parentScrollRect;

  platform::ui::UiAction<int> OnPageSwitched;
  platform::ui::UiAction<> OnDragEvent;
  platform::ui::UiAction<> OnLerpEndEvent;
  platform::ui::UiAction<platform::ui::PointerEventData&> OnBeginDragging;

  void SetPage(int pageIndex);
  void LerpToPage(int pageIndex);
  void NextScreen() { LerpToPage(_currentPage + 1); }
  void PreviousScreen() { LerpToPage(_currentPage - 1); }
  int GetNearestPage() const;

  int CurrentPage() const { return _currentPage; }
  int PageCount() const { return _pageCount; }
  bool IsLerping() const { return _lerp; }
  const std::vector<platform::engine::Vector2>& PagePositions() const { return _pagePositions; }

  void OnInitializePotentialDrag(platform::ui::PointerEventData& e) override;
  void OnBeginDrag(platform::ui::PointerEventData& e) override;
  void OnDrag(platform::ui::PointerEventData& e) override;
  void OnEndDrag(platform::ui::PointerEventData& e) override;

  const char* Kind() const override { return "PagedScrollView"; }

 protected:
  void Start() override;
  void Update() override;
  std::unique_ptr<platform::engine::Component> Clone() const override;

 private:
  void SetPageSelection(int page);
  platform::engine::Vector2 ContentPosition() const;
  void SetContentPosition(platform::engine::Vector2 p);

  std::vector<platform::engine::WeakRef<platform::ui::RectTransform>> _childList;
  bool _isHorizontal = true;
  int _pageCount = 0;
  int _currentPage = 0;
  bool _lerp = false;
  platform::engine::Vector2 _lerpTo;
  std::vector<platform::engine::Vector2> _pagePositions;
  float _timeStamp = 0.0f;
  platform::engine::Vector2 _startPosition;
  bool isDragging = false;
  int _fastSwipeThresholdMaxLimit = 0;
  bool _showPageSelection = false;
  int _previousPageSelectionIndex = -1;
  bool _routeToParent = false;
};

// A carousel: its items wrap from one end to the other as the panel moves,
// and while not dragged the panel eases the item nearest the centre to it.
class ScrollRectSnap_CS : public platform::engine::Component {
 public:
  platform::engine::WeakRef<platform::ui::RectTransform> panel;
  std::vector<platform::engine::WeakRef<platform::ui::RectTransform>> bttn;
  platform::engine::WeakRef<platform::ui::RectTransform> center;

  void StartDrag() { dragging = true; }
  void EndDrag() { dragging = false; }
  void LerpToBttn(float position);
  int MinButtonNum() const { return minButtonNum; }

 protected:
  void Start() override;
  void Update() override;
  std::unique_ptr<platform::engine::Component> Clone() const override { return std::make_unique<ScrollRectSnap_CS>(); }

 private:
  std::vector<float> distance;
  std::vector<float> distReposition;
  bool dragging = false;
  int bttnDistance = 0;
  int minButtonNum = 0;
  int bttnLength = 0;
};

}  // namespace ui::menus
