/*
 * Turns a scroll view into a row or column of pages, and further down runs a separate wrapping
 * carousel. Start stores, for each page, the content position that centres it; SetPage jumps to
 * such a position, while LerpToPage only records it as a target that Update then moves the content
 * towards. The drag handlers choose between this view and its parent when a drag begins, and pick
 * the page to glide to when it ends. Until Start has found pages, SetPage and LerpToPage do
 * nothing.
 */
#include "ui/menus/scroll_rect_ext.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/ui/layout_group.h"

namespace ui::menus {

namespace pe = platform::engine;
namespace pu = platform::ui;
using pe::Vector2;

Vector2 ScrollRectExt::ContentPosition() const {
  pu::RectTransform* c = Content();
  return c ? c->AnchoredPosition() : Vector2{};
}

void ScrollRectExt::SetContentPosition(Vector2 p) {
  pu::RectTransform* c = Content();
  if (!c) return;
  c->SetAnchoredPosition(p);
  SetContentAnchoredPosition(p);  // raises the value change
}

void ScrollRectExt::Start() {
  if (!useSnap) return;
  pu::RectTransform* content = Content();
  if (!content) return;
  _childList.clear();
  for (pe::Transform* t : content->GetTransform()->Children()) {
    pe::GameObject* go = t->GetGameObject();
    // Inactive children and those without a RectTransform get no page, so page numbers follow this
    // list and not the child index.
    if (!go->ActiveInHierarchy()) continue;
    if (auto* r = go->GetComponent<pu::RectTransform>()) _childList.emplace_back(r);
  }
  _pageCount = static_cast<int>(_childList.size());

  if (horizontal == vertical) {
    pe::Log::Warning("Confusing setting of horizontal/vertical direction. Default set to horizontal.");
    _isHorizontal = true;
  } else {
    _isHorizontal = horizontal;
  }

  if (_pageCount == 0) {
    pe::Log::Error("There are none items in content");
    return;
  }
  pu::RectTransform* first = _childList[0].Get();
  // The page step is the first page's size plus the spacing, so the pages are taken to be equally
  // large. A width of 280 with spacing 20 gives 300.
  int u = static_cast<int>(_isHorizontal ? first->Width() : first->Height()) + spacing;
  _fastSwipeThresholdMaxLimit = u;
  _pagePositions.assign(_pageCount, Vector2{});
  if (_isHorizontal) {
    content->SetSizeDelta({static_cast<float>(_pageCount * u), 0.0f});
    content->SetAnchoredPosition({static_cast<float>(_pageCount * u / 2), 0.0f});
  } else {
    content->SetSizeDelta({0.0f, static_cast<float>(_pageCount * u)});
    content->SetAnchoredPosition({0.0f, static_cast<float>(_pageCount * u / 2)});
  }
  for (int i = 0; i < _pageCount; ++i) {
    // Children are laid out evenly about the content's centre, and a page's scroll position is the
    // negative of its child's place. With 3 pages and a step of 300, the children sit at x -300, 0
    // and 300, and the positions are 300, 0 and -300. The vertical axis flips the sign so that
    // page 0 is at the top.
    float along = static_cast<float>(u / 2 + i * u - _pageCount * u / 2);
    Vector2 child = _isHorizontal ? Vector2{along, 0.0f} : Vector2{0.0f, -along};
    if (auto* r = _childList[i].Get()) r->SetAnchoredPosition(child);
    _pagePositions[i] = -child;
  }

  SetPage(startingPage);
  _showPageSelection = false;
  if (!selectedPages.empty()) {
    if (static_cast<int>(selectedPages.size()) == _pageCount) {
      _showPageSelection = true;
      // No icon counts as lit yet, so the SetPageSelection call below is not skipped as a repeat.
      _previousPageSelectionIndex = -1;
      for (auto& img : selectedPages)
        if (auto* i = img.Get()) i->SetEnabled(false);
    } else {
      pe::Log::Warning("Different count of pages and selection icons - will not show page selection");
    }
  }
  SetPageSelection(std::clamp(startingPage, 0, _pageCount - 1));

  // The buttons hold these listeners, so they take a weak reference and do nothing once this view
  // is gone.
  pe::WeakRef<ScrollRectExt> self(this);
  if (auto* b = nextButton.Get()) b->onClick.AddListener([self] { if (self) self->NextScreen(); });
  if (auto* b = prevButton.Get()) b->onClick.AddListener([self] { if (self) self->PreviousScreen(); });
  for (int i = 0; i < static_cast<int>(pageButtons.size()); ++i)
    if (auto* b = pageButtons[i].Get()) b->onClick.AddListener([self, i] { if (self) self->LerpToPage(i); });

  if (auto* h = content->GetComponent<pu::HorizontalLayoutGroup>()) h->Rebuild();
  if (auto* v = content->GetComponent<pu::VerticalLayoutGroup>()) v->Rebuild();
}

void ScrollRectExt::SetPage(int i) {
  if (_pageCount == 0) return;
  i = std::clamp(i, 0, _pageCount - 1);
  SetContentPosition(_pagePositions[i]);
  _currentPage = i;
  OnPageSwitched.Invoke(i);
}

void ScrollRectExt::LerpToPage(int i) {
  if (_pageCount == 0) return;
  i = std::clamp(i, 0, _pageCount - 1);
  _lerp = true;
  _lerpTo = _pagePositions[i];
  // Listeners get the new page number while CurrentPage() still returns the old one; SetPage
  // updates it before it notifies.
  OnPageSwitched.Invoke(i);
  _currentPage = i;
}

int ScrollRectExt::GetNearestPage() const {
  Vector2 p = ContentPosition();
  float best = std::numeric_limits<float>::max();
  int page = _currentPage;
  for (int i = 0; i < static_cast<int>(_pagePositions.size()); ++i) {
    float d = (p - _pagePositions[i]).SqrMagnitude();
    // The strict comparison gives a tie to the lower page; with no pages the current page is
    // returned.
    if (d < best) {
      best = d;
      page = i;
    }
  }
  return page;
}

void ScrollRectExt::SetPageSelection(int page) {
  if (!_showPageSelection || page == _previousPageSelectionIndex) return;
  if (_previousPageSelectionIndex >= 0 && _previousPageSelectionIndex < static_cast<int>(selectedPages.size()))
    if (auto* i = selectedPages[_previousPageSelectionIndex].Get()) i->SetEnabled(false);
  if (page >= 0 && page < static_cast<int>(selectedPages.size()))
    if (auto* i = selectedPages[page].Get()) i->SetEnabled(true);
  _previousPageSelectionIndex = page;
}

void ScrollRectExt::Update() {
  if (!_lerp) return;
  // Each frame covers a share of the way still left: at rate 10 and a 0.02 s frame, a fifth of it.
  // The cap at 1 keeps a long frame from overshooting.
  float t = std::min(decelerationSnapRate * pe::Time::DeltaTime(), 1.0f);
  Vector2 p = ContentPosition();
  Vector2 next{p.x + (_lerpTo.x - p.x) * t, p.y + (_lerpTo.y - p.y) * t};
  SetContentPosition(next);
  if ((next - _lerpTo).SqrMagnitude() < 0.25f) {
    SetContentPosition(_lerpTo);
    // Cleared before the event, so a glide that a listener starts from it is not cancelled here.
    _lerp = false;
    StopMovement();
    OnLerpEndEvent.Invoke();
  }
  SetPageSelection(GetNearestPage());
}

void ScrollRectExt::OnInitializePotentialDrag(pu::PointerEventData& e) {
  if (auto* parent = parentScrollRect.Get()) parent->OnInitializePotentialDrag(e);
  ScrollRect::OnInitializePotentialDrag(e);
}

void ScrollRectExt::OnBeginDrag(pu::PointerEventData& e) {
  OnBeginDragging.Invoke(e);
  float dx = std::fabs(e.delta.x), dy = std::fabs(e.delta.y);
  // A drag mostly along an axis this view does not scroll belongs to the parent: a delta of (3,
  // 10) on a horizontal-only view is passed on, while equal deltas stay here. The choice holds
  // until OnEndDrag.
  if ((!horizontal && dx > dy) || (!vertical && dx < dy)) {
    _routeToParent = true;
    if (auto* parent = parentScrollRect.Get()) parent->OnBeginDrag(e);
    return;
  }
  _routeToParent = false;
  ScrollRect::OnBeginDrag(e);
  if (useSnap) {
    // The next OnDrag then records a new start, and ending the glide keeps Update from pulling
    // against the finger.
    isDragging = false;
    _lerp = false;
  }
}

void ScrollRectExt::OnDrag(pu::PointerEventData& e) {
  if (_routeToParent) {
    if (auto* parent = parentScrollRect.Get()) parent->OnDrag(e);
    OnDragEvent.Invoke();
    return;
  }
  ScrollRect::OnDrag(e);
  if (!useSnap) return;
  if (!isDragging) {
    isDragging = true;
    _timeStamp = pe::Time::UnscaledTime();
    _startPosition = ContentPosition();
  } else {
    SetPageSelection(GetNearestPage());
  }
  OnDragEvent.Invoke();
}

void ScrollRectExt::OnEndDrag(pu::PointerEventData& e) {
  if (_routeToParent) {
    if (auto* parent = parentScrollRect.Get()) parent->OnEndDrag(e);
  } else {
    ScrollRect::OnEndDrag(e);
    if (useSnap) {
      Vector2 p = ContentPosition();
      // Positive means towards the next page on either axis. With a step of 300 and the default
      // thresholds, moving from 300 to 180 in 0.2 s gives d = 120 and turns a page; the same move
      // in 0.5 s goes to the nearest page, still page 0. LerpToPage clamps a swipe past either
      // end.
      float d = _isHorizontal ? _startPosition.x - p.x : p.y - _startPosition.y;
      float elapsed = pe::Time::UnscaledTime() - _timeStamp;
      int target;
      if (elapsed < fastSwipeThresholdTime && std::fabs(d) > static_cast<float>(fastSwipeThresholdDistance) &&
          std::fabs(d) < static_cast<float>(_fastSwipeThresholdMaxLimit))
        target = d > 0.0f ? _currentPage + 1 : _currentPage - 1;
      else
        target = GetNearestPage();
      LerpToPage(target);
      isDragging = false;
    }
  }
  _routeToParent = false;
}

std::unique_ptr<pe::Component> ScrollRectExt::Clone() const {
  auto c = std::make_unique<ScrollRectExt>();
  CopyTo(*c);
  c->useSnap = useSnap;
  c->startingPage = startingPage;
  c->spacing = spacing;
  c->fastSwipeThresholdTime = fastSwipeThresholdTime;
  c->fastSwipeThresholdDistance = fastSwipeThresholdDistance;
  c->decelerationSnapRate = decelerationSnapRate;
  return c;
}

// ---- carousel

void ScrollRectSnap_CS::Start() {
  bttnLength = static_cast<int>(bttn.size());
  distance.assign(bttnLength, 0.0f);
  distReposition.assign(bttnLength, 0.0f);
  // The gap between the first two items stands for all gaps, so the items need even spacing.
  if (bttnLength >= 2 && bttn[0] && bttn[1])
    bttnDistance = static_cast<int>(std::fabs(bttn[1]->AnchoredPosition().x - bttn[0]->AnchoredPosition().x));
}

void ScrollRectSnap_CS::Update() {
  pu::RectTransform* c = center.Get();
  if (!c || bttnLength == 0 || static_cast<int>(distance.size()) != bttnLength) return;
  float centreX = c->GetTransform()->Position().x;
  for (int i = 0; i < bttnLength; ++i) {
    pu::RectTransform* item = bttn[i].Get();
    if (!item) continue;
    distReposition[i] = centreX - item->GetTransform()->Position().x;
    distance[i] = std::fabs(distReposition[i]);
    // An item more than 1200 units from the centre jumps by the length of the whole ring: with 5
    // items 300 apart it moves 1500, which puts it at the other end.
    float shift = static_cast<float>(bttnDistance * bttnLength);
    if (distReposition[i] > 1200.0f) item->SetAnchoredX(item->AnchoredPosition().x + shift);
    else if (distReposition[i] < -1200.0f) item->SetAnchoredX(item->AnchoredPosition().x - shift);
  }
  float minDistance = *std::min_element(distance.begin(), distance.end());
  // The minimum is a copy of one of these values, so exact comparison finds it; on a tie the last
  // item wins.
  for (int i = 0; i < bttnLength; ++i)
    if (distance[i] == minDistance) minButtonNum = i;
  if (!dragging)
    if (pu::RectTransform* target = bttn[minButtonNum].Get()) LerpToBttn(-target->AnchoredPosition().x);
}

void ScrollRectSnap_CS::LerpToBttn(float position) {
  pu::RectTransform* p = panel.Get();
  if (!p) return;
  float x = p->AnchoredPosition().x;
  // Five times the frame time, so a 0.02 s frame covers a tenth of the way left.
  float t = std::clamp(pe::Time::DeltaTime() * 5.0f, 0.0f, 1.0f);
  p->SetAnchoredX(x + (position - x) * t);
}

}  // namespace ui::menus
