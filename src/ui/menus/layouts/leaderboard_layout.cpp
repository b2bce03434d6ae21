/*
 * Builds the leaderboard screen: three period toggles, a find-me button and one scrolling list a
 * period, plus the row those lists show. The behaviours go on the holder and the visible nodes
 * under the view. The first loop makes the toggles and the second makes the lists and subscribes
 * list i to toggle i, so the loops can't change places. BuildRow serves twice, for the live row in
 * each list and as the builder of the registered row prefab.
 */
#include <string>

#include "platform/engine/resources.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/toggle.h"
#include "ui/menus/fast_list_controller.h"
#include "ui/menus/layouts/menu_layouts.h"
#include "ui/menus/leaderboard_place_animation.h"
#include "ui/menus/leaderboard_screen.h"
#include "ui/menus/ui_leaderboard_top_behaviour.h"

namespace ui::menus {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;

// Makes the row's children first and the view component last. The view gets only its colours here;
// no label or picture is assigned to it, so the node names are what tells the children apart and
// should not be changed lightly.
void UiLeaderboardItemView::BuildRow(pe::GameObject& root) {
  auto* rect = pu::EnsureRect(&root);
  rect->SetSizeDelta({1000, 110});
  // Anchor and pivot are both at the top centre, so a row's position is the distance of its top
  // edge from its parent's top, and y falls as rows go down.
  rect->SetAnchors({0.5f, 1}, {0.5f, 1});
  rect->SetPivot({0.5f, 1});
  root.AddComponent<pu::Image>();
  Text("Place", rect, {100, 80}, {-440, 0});
  Icon("Avatar", rect, {90, 90}, {-330, 0});
  Text("Level", rect, {80, 60}, {-240, 0});
  Text("Name", rect, {420, 80}, {20, 0})->SetRichText(false);  // other players' names are shown as typed
  Text("Score", rect, {160, 80}, {400, 0});
  HiddenNode("Glow", rect, {1000, 110});
  HiddenNode("Dots", rect, {60, 30});
  auto* view = root.AddComponent<UiLeaderboardItemView>();
  view->_colorPatterns = {{{pe::Color(1, 0.8f, 0, 1), pe::Color(1, 1, 1, 1), pe::Color(1, 0.9f, 0.2f, 1)},
                           {pe::Color(0.8f, 0.8f, 0.8f, 1), pe::Color(1, 1, 1, 1), pe::Color(0.9f, 0.9f, 0.9f, 1)},
                           {pe::Color(0.8f, 0.5f, 0.2f, 1), pe::Color(1, 1, 1, 1), pe::Color(0.9f, 0.6f, 0.3f, 1)},
                           {pe::Color(0, 1, 0.85f, 1), pe::Color(1, 1, 1, 1), pe::Color(0, 0.8f, 0.7f, 1)},
                           {pe::Color(0.3f, 0.3f, 0.4f, 1), pe::Color(1, 1, 1, 1), pe::Color(0.2f, 0.2f, 0.3f, 1)}}};
}

void BuildLeaderboardScreen(pe::GameObject* holder, pe::GameObject* view) {
  pe::GameObject* header = Node("LeaderboardTop", view, {1080, 220}, {0, 650});
  // The components sit on the always-active holder, so they hear the boards arrive while the view is hidden.
  auto* top = holder->AddComponent<UiLeaderboardTopBehaviour>();
  top->_timeLeftText = Text("TimeLeft", header, {800, 60}, {0, -60});
  auto* group = header->AddComponent<pu::ToggleGroup>();
  const char* names[] = {"Period7", "Period30", "Period90"};
  // Toggle i sits at -330 + 330 * i, that is -330, 0 and 330, which leaves 30 between the 300 wide
  // pictures.
  for (int i = 0; i < 3; ++i) {
    pe::GameObject* t = Picture(names[i], header, {300, 100}, {-330.0f + 330.0f * i, 40})->GetGameObject();
    auto* toggle = t->AddComponent<pu::Toggle>();
    // The first period starts on. No listener is attached yet, so this does not switch any list;
    // the second loop sets the matching start state itself, with the same i == 0 test.
    toggle->SetIsOn(i == 0, false);
    toggle->SetGroup(group);
    top->_toggles[i] = toggle;
  }
  auto* screen = holder->AddComponent<UiLeaderboardBehaviour>();
  screen->uiLeaderboard = top;
  auto* findMe = Button("FindMe", view, {160, 100}, {430, 520});
  pe::GameObject* search = findMe->GetGameObject();
  // The handler keeps a weak reference, so a click that comes after the screen component is gone
  // does nothing.
  pe::WeakRef<UiLeaderboardBehaviour> weak(screen);
  findMe->OnClick.Action = [weak] {
    if (weak) weak->OnLeaderboardMenuClick();
  };
  // The button starts inactive. The screen receives it in _searchElements, and nothing in this
  // function turns it on.
  search->SetActive(false);
  screen->_searchElements.emplace_back(search);
  for (int i = 0; i < 3; ++i) {
    // names[i] + 6 skips the six letters of "Period", so "Period30" gives "List30". A new period
    // name must keep a prefix of that length.
    auto* listRect = pu::RectTransform::Of(Node("List" + std::string(names[i] + 6), view, {1000, 1100}, {0, -80}));
    // Moves the pivot to the top edge without moving the list: centred at -80 and 1100 tall, its
    // top lies at -80 + 550 = 470, the position set next.
    listRect->SetPivot({0.5f, 1.0f});
    listRect->SetAnchoredPosition({0, 470});
    listRect->GetGameObject()->AddComponent<pu::Image>();
    auto* scroll = listRect->GetGameObject()->AddComponent<pu::ScrollRect>();
    scroll->horizontal = false;
    auto* content = pu::RectTransform::Of(Node("Content", listRect, {0, 0}));
    // Anchored along the whole top edge with a zero size, the content is as wide as the list and
    // has no height at first. The pivot at the top makes it grow downwards, so the first row stays
    // in place as it gets taller.
    content->SetAnchors({0, 1}, {1, 1});
    content->SetPivot({0.5f, 1});
    scroll->SetContent(content);
    pe::GameObject* row = Node("Row", listRect, {1000, 110});
    UiLeaderboardItemView::BuildRow(*row);
    // The lookup comes first so that the later passes, and a later build of the screen, reuse a
    // row prefab that is already there.
    pe::Prefab* rowPrefab = pe::Resources::LoadPrefab(UiLeaderboardItemView::kRowPrefab);
    if (!rowPrefab) rowPrefab = pe::Resources::RegisterPrefab(UiLeaderboardItemView::kRowPrefab, &UiLeaderboardItemView::BuildRow);
    auto* list = listRect->GetGameObject()->AddComponent<FastListController>();
    list->ListScrollRect = scroll;
    // The list gets the live row and the animation below gets the prefab. Both come from BuildRow,
    // so a moving row looks like those in the list.
    list->ListItemPrototype = row->GetComponent<UiLeaderboardItemView>();
    list->ItemsMargin = 10;
    list->maxElementCount = 100;
    list->showSelfOutsideResult = true;
    list->selfOutsideMargin = 20;
    screen->_listParents[i] = list;
    auto* anim = listRect->GetGameObject()->AddComponent<LeaderboardPlaceAnimation>();
    anim->_itemPrefab = rowPrefab;
    anim->_fastList = list;
    // The scroll view is its own viewport here.
    anim->_scrollRect = listRect;
    screen->_placeAnims[i] = anim;
    // Only the chosen period's list shows.
    listRect->GetGameObject()->SetActive(i == 0);
    // Each toggle drives just its own list: on shows it, off hides it. A change of period
    // therefore needs both toggles to report, the one going off and the one going on. The weak
    // reference covers a list that is destroyed before its toggle.
    pe::WeakRef<pe::GameObject> listGo(listRect->GetGameObject());
    top->_toggles[i]->onValueChanged.AddListener([listGo](bool on) {
      if (listGo) listGo->SetActive(on);
    });
  }
}

}  // namespace ui::menus
