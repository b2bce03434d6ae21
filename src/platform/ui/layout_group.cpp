/*
 * Computes the size a group of children needs and puts each child in its slot. Rebuild optionally
 * resizes the node from PreferredSize and then calls Place, which walks the same active children
 * in the same order. Slots are measured in distances right and down from the parent's top left
 * corner, and PlaceAt turns them into anchored positions. Nothing is cached between passes: sizes,
 * active flags and column counts are read again each time.
 */
#include "platform/ui/layout_group.h"

#include <algorithm>
#include <vector>

#include "platform/engine/transform.h"
#include "platform/ui/rect_transform.h"

namespace platform::ui {

using engine::Vector2;

namespace {

std::vector<RectTransform*> ActiveChildren(const engine::Component* self) {
  std::vector<RectTransform*> out;
  for (engine::Transform* t : self->GetTransform()->Children()) {
    engine::GameObject* go = t->GetGameObject();
    // Tests the child's own flag, not its ancestors', so a group can be laid out while it is
    // itself inside an inactive parent.
    if (!go->ActiveSelf()) continue;
    if (auto* r = go->GetComponent<RectTransform>()) out.push_back(r);
  }
  return out;
}

void TopLeft(RectTransform* r) {
  // With both anchors on one point the size is just the size delta, so the child no longer
  // stretches with its parent.
  r->SetAnchors({0.0f, 1.0f}, {0.0f, 1.0f});
}

// Puts the child's top left corner at (x, -y) from the parent's top left.
void PlaceAt(RectTransform* r, float x, float y) {
  TopLeft(r);
  Vector2 s = r->Size();
  // The anchored position is where the pivot goes, and y grows upward. A 100 by 50 child with a
  // centre pivot placed at x = 10, y = 20 gets (60, -45).
  Vector2 p{x + r->Pivot().x * s.x, -(y + (1.0f - r->Pivot().y) * s.y)};
  Vector2 cur = r->AnchoredPosition();
  if (cur.x != p.x || cur.y != p.y) r->SetAnchoredPosition(p);
}

}  // namespace

void LayoutGroup::Rebuild() {
  if (!GetTransform()) return;
  if (fitToChildren)
    if (auto* r = RectTransform::Of(this)) {
      // Resized before Place, because centring reads the node's width.
      const Vector2 want = PreferredSize();
      if (r->SizeDelta().x != want.x || r->SizeDelta().y != want.y) r->SetSizeDelta(want);
    }
  Place();
}

float LayoutGroup::InnerWidth() const {
  auto* r = RectTransform::Of(this);
  return (r ? r->Width() : 0.0f) - padding.left - padding.right;
}

Vector2 HorizontalLayoutGroup::PreferredSize() const {
  auto kids = ActiveChildren(this);
  float w = padding.left + padding.right, h = 0.0f;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    w += kids[i]->Width() + (i ? spacing : 0.0f);
    h = std::max(h, kids[i]->Height());
  }
  return {w, h + padding.top + padding.bottom};
}

void HorizontalLayoutGroup::Place() {
  float x = padding.left;
  // Adding the padding back gives the full width, which matches PreferredSize. A width of 500,
  // side paddings of 20 and a preferred width of 340 shift the row by 80, to x = 100. A row that
  // is too wide starts at the left padding.
  if (centre) x += std::max(0.0f, (InnerWidth() + padding.left + padding.right - PreferredSize().x) / 2);
  for (RectTransform* r : ActiveChildren(this)) {
    PlaceAt(r, x, padding.top);
    x += r->Width() + spacing;
  }
}

std::unique_ptr<engine::Component> HorizontalLayoutGroup::Clone() const {
  auto c = std::make_unique<HorizontalLayoutGroup>();
  CopyTo(*c);
  return c;
}

Vector2 VerticalLayoutGroup::PreferredSize() const {
  auto kids = ActiveChildren(this);
  float h = padding.top + padding.bottom, w = 0.0f;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    h += kids[i]->Height() + (i ? spacing : 0.0f);
    w = std::max(w, kids[i]->Width());
  }
  return {w + padding.left + padding.right, h};
}

void VerticalLayoutGroup::Place() {
  float y = padding.top;
  for (RectTransform* r : ActiveChildren(this)) {
    // Each child is centred by its own width; one wider than the room stays at the left padding.
    PlaceAt(r, padding.left + (centre ? std::max(0.0f, (InnerWidth() - r->Width()) / 2) : 0.0f), y);
    y += r->Height() + spacing;
  }
}

std::unique_ptr<engine::Component> VerticalLayoutGroup::Clone() const {
  auto c = std::make_unique<VerticalLayoutGroup>();
  CopyTo(*c);
  return c;
}

int GridLayoutGroup::Columns() const {
  if (constraintCount > 0) return constraintCount;
  auto* r = RectTransform::Of(this);
  float inner = (r ? r->Width() : 0.0f) - padding.left - padding.right;
  // n cells have n - 1 gaps, so one gap is added to the room before dividing. A room of 320 with
  // cells of 100 and gaps of 10 gives 330 / 110 = 3 columns.
  int n = static_cast<int>((inner + spacing2.x) / (cellSize.x + spacing2.x));
  return std::max(1, n);
}

Vector2 GridLayoutGroup::PreferredSize() const {
  int n = static_cast<int>(ActiveChildren(this).size());
  int cols = std::max(1, std::min(Columns(), std::max(n, 1)));
  // Rounds up: 7 children in 3 columns take 3 rows. An empty grid has no rows, but keeps the width
  // of one column.
  int rows = (n + cols - 1) / cols;
  return {padding.left + padding.right + cols * cellSize.x + std::max(0, cols - 1) * spacing2.x,
          padding.top + padding.bottom + rows * cellSize.y + std::max(0, rows - 1) * spacing2.y};
}

void GridLayoutGroup::Place() {
  const int cols = Columns();
  const auto kids = ActiveChildren(this);
  const int n = static_cast<int>(kids.size());
  int i = 0;
  for (RectTransform* r : kids) {
    // Done before the size check, since the size delta equals the real size only once the anchors
    // meet.
    TopLeft(r);
    if (r->SizeDelta().x != cellSize.x || r->SizeDelta().y != cellSize.y) r->SetSizeDelta(cellSize);
    int col = i % cols, row = i / cols;
    float x = padding.left + col * (cellSize.x + spacing2.x);
    if (centre) {
      // The last row may be short: 5 children in 3 columns leave 2 in row 1. With cells of 100,
      // gaps of 10 and a room of 320, that row is 210 wide and shifts by 55.
      const int inRow = std::min(cols, n - row * cols);
      x += std::max(0.0f, (InnerWidth() - (inRow * cellSize.x + (inRow - 1) * spacing2.x)) / 2);
    }
    PlaceAt(r, x, padding.top + row * (cellSize.y + spacing2.y));
    ++i;
  }
}

std::unique_ptr<engine::Component> GridLayoutGroup::Clone() const {
  auto c = std::make_unique<GridLayoutGroup>();
  CopyTo(*c);
  c->cellSize = cellSize;
  c->spacing2 = spacing2;
  c->constraintCount = constraintCount;
  return c;
}

}  // namespace platform::ui
