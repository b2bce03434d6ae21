/*
 * Builds the lobby: the start button, the selected car's rating and stars, four chest slots and
 * the force fields for particles. BuildLobby makes the view and hands its parts to the scene's
 * logic and manager, with BuildChests filling in the slots on the way. The view hides and shows on
 * the same two game events as the top bar in BuildMainTop, so the two leave and return together; a
 * change to one set of names belongs in the other as well.
 */
#include <string>

#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_events.h"
#include "platform/ui/view.h"
#include "services/chest_slot.h"
#include "ui/menus/layouts/menu_layouts.h"
#include "ui/menus/main_scene_logic.h"
#include "ui/menus/main_scene_manager.h"
#include "ui/menus/rp_stars.h"

namespace ui::menus::layouts {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;
using pe::Vector2;

namespace {

constexpr pe::Color kSlotFrame{0.16f, 0.22f, 0.40f, 0.9f};
constexpr pe::Color kStarGold{1.0f, 0.8f, 0.2f, 1.0f};

// Lays out the four chest slots and adds each to the manager's list in order, so the slots follow
// one another there from left to right.
void BuildChests(pe::GameObject* lobby, MainSceneManager* manager) {
  pe::GameObject* row = Node("Chests", lobby, {1040, 260}, {0, -150});
  // Slot i is centred at -390 + 260 * i, that is -390, -130, 130 and 390. The 240 wide frames
  // stand 20 apart, and the outer edges at 510 either way stay inside the 1040 wide row.
  for (int i = 0; i < 4; ++i) {
    pu::Image* frame = Picture("ChestSlot" + std::to_string(i + 1), row, {240, 240}, {-390.0f + 260.0f * i, 0});
    // A slot is a frame; the chest it holds brings its own picture.
    frame->SetColor(kSlotFrame);
    pe::GameObject* node = frame->GetGameObject();
    auto* slot = node->AddComponent<services::ChestSlot>();
    // Each state look is a hidden node of the slot's full size, so looks shown together would
    // cover one another. The slot refers to them weakly; they live in the node tree.
    auto state = [&](const char* name) { return pe::WeakRef<pe::GameObject>(HiddenNode(name, node, {240, 240})); };
    slot->available = state("Available");
    slot->unavailable = state("Unavailable");
    slot->unlocking = state("Unlocking");
    slot->ready = state("Ready");
    slot->vip = state("Vip");
    slot->button = node->AddComponent<pu::UIButton>();
    slot->timer = Text("Timer", node, {220, 50}, {0, -90});
    slot->chestSlots.emplace_back(Node("Anchor", node, {10, 10})->GetTransform());
    // A won chest's flight ends on its slot, which it then frees.
    auto* landed = node->AddComponent<pu::GameEventListener>();
    // The event's text is ignored: each slot listens for an event name of its own, so its arrival
    // alone says which slot to free.
    landed->Event.AddListener([weak = pe::WeakRef<services::ChestSlot>(slot)](const std::string&) {
      if (weak) weak->UnlockSlot();
    });
    // It listens from its enable: enabled again once it knows its event.
    landed->SetEnabled(false);
    // Numbers start at 1, as in the node names: the slot with i = 0 listens for "ShakeChestSlot1".
    // Whoever sends the event has to count the same way.
    landed->GameEvent = "ShakeChestSlot" + std::to_string(i + 1);
    landed->SetEnabled(true);
    manager->chests.emplace_back(slot);
  }
  pu::UIButton* vipInfo = Button("VipInfo", row, {80, 80}, {480, 120});
  // The row has one info button for all its slots. It starts off, and the manager gets it to show
  // when needed.
  vipInfo->GetGameObject()->SetActive(false);
  manager->chestVipInfo = vipInfo;
}

}  // namespace

void BuildLobby(pe::GameObject* body, MainSceneLogic* logic, MainSceneManager* manager) {
  pu::View* lobby = ViewNode(MainSceneLogic::CATEGORY, "Lobby", body, {1080, 1520});
  lobby->HideOnGameEvents = {"MMClicked"};
  lobby->ShowOnGameEvents = {"GoTo Start"};
  pe::GameObject* view = lobby->GetGameObject();
  pu::UIButton* start = Button("StartButton", view, {420, 170}, {0, -560});
  Term("Label", start, {400, 120}, {0, 0}, "MENU_START");
  // The logic and the manager share this one button, while its animator goes to the logic alone.
  logic->startButton = start;
  logic->startButtonAnimator = start->GetGameObject()->AddComponent<pu::Animator>();
  manager->startBt = start;
  manager->selectedCarRpText = Text("CarRating", view, {200, 80}, {0, -340});
  pe::GameObject* starsGo = Node("CarStars", view, {400, 70}, {0, -420});
  auto* stars = starsGo->AddComponent<RpStars>();
  // Star i sits at -160 + 80 * i, so the five run from -160 to 160 with 20 between the 60 wide
  // pictures. Each starts off, so no rating shows until one is set.
  for (int i = 0; i < 5; ++i) {
    pu::Image* fill = Picture("Star" + std::to_string(i + 1), starsGo, {60, 60}, {-160.0f + 80.0f * i, 0});
    fill->SetColor(kStarGold);
    pe::GameObject* star = fill->GetGameObject();
    star->SetActive(false);
    stars->_starFills.emplace_back(star);
  }
  manager->selectedCarRpStars = stars;
  BuildChests(view, manager);
  pe::GameObject* particles = Node("Particles", view, {10, 10});
  manager->particlesCanvas = particles->GetTransform();
  auto field = [&](const char* name, Vector2 at) {
    return pe::WeakRef<pu::ParticleSystemForceField>(
        Node(name, view, {10, 10}, at)->AddComponent<pu::ParticleSystemForceField>());
  };
  // The soft and hard fields repeat the places of the two currency buttons in BuildMainTop: the
  // bar is at y 860 and its buttons are at x -110 and 150. If a button moves there, its field has
  // to move here.
  manager->softForceField = field("SoftField", {-110, 860});
  manager->hardForceField = field("HardField", {150, 860});
  manager->garageForceField = field("GarageField", {-405, -860});
}

}  // namespace ui::menus::layouts
