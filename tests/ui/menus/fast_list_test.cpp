/*
 * Runs the scrolling list that shows long data through a small pool of row objects. Build lays out
 * a 600-unit view and a template row, InitDataList hands in the data and sizes the pool, and
 * scrolling then gives rows new slots and new data. Test rows remember the number they show, so
 * the tests can compare it with the list's start index plus the row's slot. A global counter of
 * constructed rows tells whether scrolling made new ones. Animated scrolls need the engine driver
 * to pass time.
 */
#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "support/engine_driver.h"
#include "ui/menus/fast_list_controller.h"

namespace {

namespace pe = platform::engine;
namespace pu = platform::ui;
using pe::Vector2;
using ui::menus::FastListController;

// Counted in the constructor, so the template and its clones are included; Build sets it back to
// zero before making the template.
int g_rowsMade = 0;

// A row that remembers what it shows.
class TestRow : public ui::menus::FastListItem {
 public:
  TestRow() { ++g_rowsMade; }
  int shown = -1;
  bool outside = false;
  // Clears the outside mark because a pooled row may have served as the player's own row before.
  // The data must be int, as any_cast throws on another type.
  void SetListItemData(const std::vector<std::any>& list, int index) override {
    shown = std::any_cast<int>(list.at(index));
    outside = false;
  }
  // Leaves the outside mark alone, so it does not matter whether this or ModToOutsideElement is
  // called first.
  void SetListItemData(const std::any& data) override { shown = std::any_cast<int>(data); }
  void ModToOutsideElement() override { outside = true; }

 protected:
  // A fresh row, not a copy: it starts at -1, so a clone that was given no data cannot pass for
  // one showing its template's number.
  std::unique_ptr<pe::Component> Clone() const override { return std::make_unique<TestRow>(); }
};

class FastListTest : public ::testing::Test {
 protected:
  test_support::EngineDriver driver;
  pu::RectTransform* root = pu::RectTransform::Of(pu::Canvas::CreateRoot("Canvas"));
  FastListController* list = nullptr;
  pu::ScrollRect* scroll = nullptr;

  // A 600-unit view with rows of 90 + 5.
  void Build(int maxElements = 100, bool showSelf = false) {
    g_rowsMade = 0;
    auto* view = pu::RectTransform::Of(pu::CreateNode("List", root, {500, 600}));
    view->SetPivot({0.5f, 1.0f});
    view->GetGameObject()->AddComponent<pu::Image>();
    scroll = view->GetGameObject()->AddComponent<pu::ScrollRect>();
    scroll->horizontal = false;
    scroll->inertia = false;
    auto* content = pu::RectTransform::Of(pu::CreateNode("Content", view, {0, 0}));
    content->SetAnchors({0, 1}, {1, 1});
    content->SetPivot({0.5f, 1});
    content->SetAnchoredPosition({0, 0});
    scroll->SetContent(content);
    auto* row = pu::CreateNode("Row", view, {500, 90});
    auto* rowRect = pu::RectTransform::Of(row);
    rowRect->SetAnchors({0.5f, 1}, {0.5f, 1});
    rowRect->SetPivot({0.5f, 1});
    auto* proto = row->AddComponent<TestRow>();
    list = view->GetGameObject()->AddComponent<FastListController>();
    list->ListScrollRect = pe::WeakRef<pu::ScrollRect>(scroll);
    list->ListItemPrototype = pe::WeakRef<ui::menus::FastListItem>(proto);
    list->ItemsMargin = 5;
    list->maxElementCount = maxElements;
    list->showSelfOutsideResult = showSelf;
    list->selfOutsideMargin = 30;
  }
  static std::vector<std::any> Rows(int n) {
    std::vector<std::any> out;
    for (int i = 0; i < n; ++i) out.emplace_back(i);
    return out;
  }
  // Counts in the order the rows were made, which differs from their place on screen; OrderIndex
  // holds that. The cast holds because each pooled row is cloned from a TestRow.
  TestRow* Row(int creationIndex) const { return static_cast<TestRow*>(list->Items().at(creationIndex).Get()); }
  void ScrollTo(float y) { scroll->SetContentAnchoredPosition({0, y}); }
  // Data shown per slot, top first, of the active rows.
  std::map<int, int> Slots() const {
    // Pooled rows that are switched off are left out, and the map sorts by slot, so begin() is the
    // top row and rbegin() the lowest.
    std::map<int, int> out;
    for (const auto& w : list->Items())
      if (w->GetGameObject()->ActiveSelf()) out[w->OrderIndex] = static_cast<TestRow*>(w.Get())->shown;
    return out;
  }
};

TEST_F(FastListTest, PoolHoldsTheVisibleRowsPlusOne) {
  // 600 / 95 is 6.3, so seven rows can be in view at least in part, and one more makes 8. Three
  // rows of data need 3 + 1 = 4.
  struct Case {
    int rows, pool;
  } cases[] = {{100, 8}, {3, 4}};
  for (const Case& c : cases) {
    Build();
    list->InitDataList(Rows(c.rows), true, {}, false);
    EXPECT_TRUE(list->ready());
    EXPECT_FLOAT_EQ(list->GetItemHeight(), 95);
    EXPECT_EQ(list->Items().size(), static_cast<std::size_t>(c.pool)) << c.rows;
    EXPECT_EQ(g_rowsMade, c.pool + 1);  // the template and its copies
    EXPECT_NEAR(list->VisibleCountForScroll(), 600.0f / 95.0f, 1e-4f);
    EXPECT_FLOAT_EQ(list->GetFakeScrollTransform()->Height(), 95.0f * c.rows);
    EXPECT_EQ(scroll->Content(), list->GetFakeScrollTransform());
    pe::Object::Destroy(list->GetGameObject());
    driver.Frame();
  }
}

TEST_F(FastListTest, OneRowOfScrollMovesEveryRowUpAndWrapsOnlyTheTopOne) {
  Build();
  list->InitDataList(Rows(100), true, {}, false);
  // The first row made sits in the lowest slot and the last one made at the top, so creation index
  // 0 has slot 7.
  EXPECT_EQ(Row(0)->OrderIndex, 7);
  EXPECT_EQ(Row(7)->OrderIndex, 0);
  EXPECT_EQ(Row(7)->shown, 0);
  EXPECT_FLOAT_EQ(Row(7)->GetTransform()->LocalPosition().y, 0);
  ScrollTo(95);
  EXPECT_EQ(list->StartIndex(), 1);
  EXPECT_EQ(Row(0)->OrderIndex, 6);
  EXPECT_EQ(Row(0)->shown, 7);  // kept its data, one slot up
  // The row that left at the top takes the free slot at the bottom and is the one given new data:
  // start 1 + slot 7 = 8.
  EXPECT_EQ(Row(7)->OrderIndex, 7);
  EXPECT_EQ(Row(7)->shown, 8);
}

TEST_F(FastListTest, TenThousandRowsScrollEndToEndOnTheFirstPool) {
  Build(10000);
  list->InitDataList(Rows(10000), true, {}, false);
  const int made = g_rowsMade;
  const float end = 95.0f * 10000 - 600;
  int checks = 0;
  // Steps of 37 are shorter than a row of 95, so no start index is jumped over, and they stop at
  // many different offsets within a row.
  for (float y = 0; y <= end; y += 37.0f) {
    ScrollTo(y);
    auto slots = Slots();
    int first = list->StartIndex();
    for (const auto& [slot, shown] : slots) {
      ASSERT_EQ(shown, first + slot) << "at " << y;
      ++checks;
    }
  }
  ScrollTo(end);
  // The loop may stop short of the end, so it is visited exactly; the lowest active row must hold
  // the last number and nothing beyond it.
  EXPECT_EQ(Slots().rbegin()->second, 9999);
  EXPECT_EQ(g_rowsMade, made);
  // Guards against a loop that passes because Slots() came back empty.
  EXPECT_GT(checks, 10000);
  driver.Frame();
}

TEST_F(FastListTest, OwnRowOutsideTheListComesLastWithItsMargin) {
  Build(100, /*showSelf=*/true);
  list->InitDataList(Rows(100), false, std::any(150), false);
  EXPECT_EQ(list->GetTrueElementCount(), 101);
  // Puts the lower edge of the view at 95 * 101 = 9595, beyond the 9500 units of the hundred list
  // rows, so the own row comes into view.
  ScrollTo(95.0f * 101 - 600);
  auto it = std::find_if(list->Items().begin(), list->Items().end(),
                         [](const auto& w) { return static_cast<TestRow*>(w.Get())->outside; });
  ASSERT_NE(it, list->Items().end());
  auto* own = static_cast<TestRow*>(it->Get());
  EXPECT_EQ(own->shown, 150);
  // The hundred list rows take indexes 0 to 99, which leaves 100 for the own row.
  EXPECT_EQ(own->OrderIndex + list->StartIndex(), 100);
}

TEST_F(FastListTest, ScrollToIndexCentresTheRowAndCallsBack) {
  Build();
  list->InitDataList(Rows(100), true, {}, false);
  bool done = false;
  list->ScrollToIndex(39, pu::Ease::Linear, 1.0f, [&] { done = true; }, true);
  driver.RunFor(0.5);
  EXPECT_FALSE(done);
  driver.RunFor(0.6);
  EXPECT_TRUE(done);
  float visible = 600.0f / 95.0f;
  // Position 1 is the top and 0 the bottom. Centring leaves half of the other visible rows above
  // the target: (39 - 2.66) / 93.68 = 0.388, so the position is about 0.612.
  float expected = 1.0f - (39.0f - (visible - 1.0f) / 2.0f) / (100.0f - visible);
  EXPECT_NEAR(scroll->VerticalNormalizedPosition(), expected, 1e-4f);

  // A new scroll kills the running one: its callback never runs.
  int first = 0, second = 0;
  list->ScrollToIndex(0, pu::Ease::Linear, 1.0f, [&] { ++first; }, false);
  driver.RunFor(0.3);
  list->ScrollToIndex(99, pu::Ease::Linear, 0.5f, [&] { ++second; }, false);
  // 0.3 + 1.0 seconds is longer than the first scroll's full second, so its callback would have
  // run by now had it survived.
  driver.RunFor(1.0);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 0.0f, 1e-4f);
}

TEST_F(FastListTest, AListThatFitsCallsBackAtOnceAndDoesNotMove) {
  Build();
  list->InitDataList(Rows(3), true, {}, false);
  bool done = false;
  // Three rows take 285 of 600 units. The callback has to come inside the call itself, and the
  // second that follows would reveal an animation started anyway.
  Vector2 before = scroll->Content()->AnchoredPosition();
  list->ScrollToIndex(2, pu::Ease::Linear, 1.0f, [&] { done = true; }, true);
  EXPECT_TRUE(done);
  driver.RunFor(1.0);
  EXPECT_EQ(scroll->Content()->AnchoredPosition(), before);
}

TEST_F(FastListTest, RefillsScaleThePositionByTheWholeNumberFactorKeptInRange) {
  Build(200);
  list->InitDataList(Rows(100), true, {}, false);
  scroll->SetVerticalNormalizedPosition(0.6f);
  list->InitDataList(Rows(50), true, {}, false);  // 50 / 100 = 0: the bottom end
  EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 0.0f, 1e-4f);
  // Set again because the refill before left the position at 0, where any factor would give 0.
  scroll->SetVerticalNormalizedPosition(0.6f);
  list->InitDataList(Rows(150), true, {}, false);  // 150 / 50 = 3, kept at 1
  EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 1.0f, 1e-4f);
  EXPECT_FLOAT_EQ(list->GetFakeScrollTransform()->Height(), 95.0f * 150);
  EXPECT_EQ(Slots().begin()->second, 0);
}

// A list first filled with few rows (an empty board, say) grows its pool
// when more come: as many rows show as fit, and scrolling shows them all.
TEST_F(FastListTest, APoolSizedByAShortFirstFillGrowsWithTheData) {
  // The cases cover growth from a few rows, from none and from one to fewer than fit, and a refill
  // that shrinks, where the spare rows must be switched off.
  struct Case {
    int first, then, shown;
  } cases[] = {{3, 100, 8}, {0, 100, 8}, {1, 5, 5}, {3, 2, 2}};  // 8: the 7 that fit and the one below
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.then));
    Build();
    list->InitDataList(Rows(c.first), true, {}, false);
    list->InitDataList(Rows(c.then), true, {}, false);
    std::map<int, int> slots = Slots();
    EXPECT_EQ(static_cast<int>(slots.size()), c.shown);
    for (const auto& [slot, shown] : slots) EXPECT_EQ(shown, slot);
    // Five rows take 475 units and do not scroll. With 100 rows the stops are 30 units into a row,
    // the very end and the top again.
    if (c.then > 7) {
      // To the end and back, every slot shows its row.
      for (float y : {95.0f * 40 + 30, 95.0f * c.then - 600, 0.0f}) {
        ScrollTo(y);
        for (const auto& [slot, shown] : Slots()) EXPECT_EQ(shown, list->StartIndex() + slot) << "at " << y;
        EXPECT_GE(static_cast<int>(Slots().size()), 7);
      }
    }
    pe::Object::Destroy(list->GetGameObject());
    driver.Frame();
  }
}

TEST_F(FastListTest, WithoutAScrollViewOnlyTheDataIsKept) {
  auto* go = pu::CreateNode("Bare", root);
  auto* bare = go->AddComponent<FastListController>();
  bare->InitDataList(Rows(10), true, {}, false);
  EXPECT_TRUE(bare->ready());
  EXPECT_TRUE(bare->Items().empty());
  bool done = false;
  // The call must cope with having no scroll view to move, and it must not take the shortcut of a
  // list that fits.
  bare->ScrollToIndex(5, pu::Ease::Linear, 1, [&] { done = true; }, false);
  EXPECT_FALSE(done);  // ten rows do not fit zero visible rows
}

}  // namespace
