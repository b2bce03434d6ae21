/*
 * Builds a second, self-contained garage with its own car grid, name labels, paint and close
 * buttons and model stand. The garage, the paint controller and the garage view sit together on
 * one holder and are linked to each other before the nodes they use are made. Button taps reach
 * them through weak references. The result carries all three components, so the caller can drive
 * the garage without searching for them.
 */
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/ui_events.h"
#include "platform/ui/view.h"
#include "ui/menus/car_garage.h"
#include "ui/menus/car_paint_controller.h"
#include "ui/menus/layouts/menu_layouts.h"
#include "ui/menus/main_scene_logic.h"
#include "ui/menus/ui_car_garage.h"

namespace ui::menus {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;

LevelUnlockGarage LevelUnlockGarage::Build(pu::RectTransform* parent) {
  // Comes first so that the paint popup is known before the paint button can ask for it. It may be
  // repeated, since RegisterPaintPopup returns at once when the name is taken.
  layouts::RegisterPaintPopup();
  using layouts::Term;
  LevelUnlockGarage out;
  // The components sit on an always-active holder: the hidden view is inactive and
  // would neither start them nor host their routines.
  pe::GameObject* holder = Node("LevelGarageHolder", parent, {1080, 1520});
  auto* garage = holder->AddComponent<CarGarage>();
  auto* paints = holder->AddComponent<CarPaintController>();
  auto* view = holder->AddComponent<UiCarGarage>();
  pe::GameObject* screen = ViewNode(MainSceneLogic::CATEGORY, kView, holder, {1080, 1520}, {0, 0}, true)->GetGameObject();
  garage->uiCarGarage = view;
  garage->paintController = paints;
  paints->carGarage = garage;
  view->carGarage = garage;

  // Four rows of tiles show, as in the garage.
  pe::GameObject* list = Node("LevelCarList", screen, {1000, 590}, {0, -465});
  // The mask cuts off tiles that lie outside the list. Its height of 590 holds four rows of 140,
  // which take 560, and 30 for the three gaps between them.
  list->AddComponent<pu::RectMask2D>();
  pe::GameObject* grid = Node("LevelCarGrid", list, {980, 590});
  auto* layout = grid->AddComponent<pu::GridLayoutGroup>();
  // Three columns of 320 with two gaps of 10 make 980, the width of the grid node. The vertical
  // gap is read from the view, so the grid and the view work from one figure.
  layout->cellSize = {320, 140};
  layout->spacing2 = {10, view->gridSpacing};
  layout->constraintCount = 3;
  view->carItemRoot = grid->GetTransform();
  view->carItemRootScroll = pu::RectTransform::Of(grid);

  view->carNameText = Text("LevelCarName", screen, {600, 80}, {0, 700});
  // Both name labels have the same place and size, so the locked one starts off to keep them from
  // being drawn over each other.
  view->carNameDisabled = Text("LevelCarNameLocked", screen, {600, 80}, {0, 700});
  view->carNameDisabled->GetGameObject()->SetActive(false);
  view->light = Node("StandLight", screen, {10, 10})->AddComponent<pu::Animator>();

  pu::UIButton* paint = Button("LevelPaintButton", screen, {260, 110}, {300, 60});
  Term("Label", paint, {240, 90}, {0, 0}, "GARAGE_PAINT");
  pe::WeakRef<CarPaintController> weakPaints(paints);
  paint->OnClick.Action = [weakPaints] {
    if (weakPaints) weakPaints->OpenPaint();
  };
  // The paint button joins the view's button list and the close button does not, so what the view
  // does to that list leaves closing alone.
  view->buttons.emplace_back(paint->GetGameObject());
  pe::GameObject* warning = Icon("NewPaint", paint, {40, 40}, {110, 40})->GetGameObject();
  warning->SetActive(false);
  paints->newPaintWarning = warning;

  pu::UIButton* close = Button("LevelGarageClose", screen, {260, 110}, {-300, 60});
  Term("Label", close, {240, 90}, {0, 0}, "BTN_CLOSE");
  pe::WeakRef<CarGarage> weakGarage(garage);
  close->OnClick.Action = [weakGarage] {
    if (!weakGarage) return;
    // The garage is told of the close while the view is still up, and the view is hidden after
    // that.
    weakGarage->OnGarageClose();
    pu::View::HideView(MainSceneLogic::CATEGORY, kView);
  };

  garage->FX = Node("OpenFx", screen, {10, 10})->AddComponent<pu::ParticleSystem>();
  // The model stand.
  garage->carContainer = pe::GameObject::Create("LevelGarageCarContainer")->GetTransform();

  out.garage = garage;
  out.view = view;
  out.paints = paints;
  return out;
}

}  // namespace ui::menus
