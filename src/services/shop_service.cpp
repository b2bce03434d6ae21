/*
 * Fills the shop's offers from server tables when certain scenes load, scrolls the shop to a
 * section on request, and carries out currency exchanges. Fill checks that the menu's shop exists
 * and then runs the three Init steps, which rely on that check. An exchange spans several calls:
 * OnOfferClicked stores the clicked object and its effect, ExchangeCurrency asks the server, and
 * the reply plays the stored effect, updates the balances and announces the change. The stored
 * offer is held by weak references, so a menu that goes away in between only costs the effect.
 */
#include "services/shop_service.h"

#include "core/coroutine_controller.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/localization_controller.h"
#include "core/player_prefs_helper.h"
#include "interfaces/ui/popups/i_popup_confirm_action_service.h"
#include "interfaces/ui/popups/i_popup_premium_service.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/sdk/text_format.h"
#include "platform/ui/animator.h"
#include "server_api/trelk_api.h"
#include "server_api/trelk_api_module_action.h"
#include "server_api/trelk_api_module_vars.h"
#include "server_api/trelk_table_experience_item.h"
#include "server_api/trelk_tables.h"
#include "server_api/user_attributes.h"
#include "services/analytic_core.h"
#include "services/main_scene_menu.h"
#include "services/shop_menu.h"
#include "interfaces/ui/menus/plural_case.h"

namespace services {

namespace engine = platform::engine;
using core::EventController;
using core::EventMessage;

namespace {

// Looked up again on each call rather than cached, so no pointer to a menu of an earlier scene is
// kept. Null when there is no current menu.
ShopMenu* Menu() {
  IMainSceneMenu* menu = IMainSceneMenu::Current();
  return menu ? menu->Shop() : nullptr;
}

}  // namespace

// Wraps a callback that may arrive after the service is gone. It holds a weak pointer to the
// shared cell self_, which contains the service's address, and calls f only while the cell exists
// and is not null. Locking keeps the cell alive, not the service, so this relies on callbacks and
// destruction sharing the main thread.
template <class F>
auto ShopService::Guarded(F f) {
  std::weak_ptr<ShopService*> weak = self_;
  return [weak, f](auto&&... args) {
    if (auto self = weak.lock(); self && *self) f(**self, args...);
  };
}

ShopService::ShopService(std::shared_ptr<ui::popups::IPopupService> popupService,
                         std::shared_ptr<ICharacterService> characterService)
    : _popupService(std::move(popupService)),
      _characterService(std::move(characterService)),
      self_(std::make_shared<ShopService*>(this)) {
  // The two shortage listeners go into their own set because Dispose ends them alone. The scene,
  // restart and offer listeners stay until the service is destroyed.
  notEnoughMoney_ += EventController::Listen<&ShopService::OnNotEnoughHard>(EventMessage::NotEnoughHard, this);
  notEnoughMoney_ += EventController::Listen<&ShopService::OnNotEnoughSoft>(EventMessage::NotEnoughSoft, this);
  subscriptions_ += EventController::Listen<&ShopService::OnSceneLoaded>(EventMessage::OnSceneLoaded, this);
  subscriptions_ += EventController::Listen<&ShopService::OnSoftRestart>(EventMessage::OnSoftRestart, this);
  subscriptions_ += EventController::Listen<&ShopService::OnOfferClicked>(EventMessage::OnOfferClicked, this);
}

// Nulling the cell first makes Guarded callbacks do nothing from here on, even before the members
// are destroyed.
ShopService::~ShopService() { *self_ = nullptr; }

void ShopService::Dispose() { notEnoughMoney_.Clear(); }

void ShopService::OpenShop(float y) {
  IMainSceneMenu* menu = IMainSceneMenu::Current();
  if (!menu) return;
  menu->OpenShopSection();
  // Only y moves; the list keeps its own x. Without a live list the section still opens, just
  // unscrolled.
  if (ShopMenu* shop = menu->Shop(); shop && shop->shopListRect.IsAlive()) {
    const auto at = shop->shopListRect->AnchoredPosition();
    shop->shopListRect->SetAnchoredPosition({at.x, y});
  }
}

// Scene 1 refills the offers at every load and marks the service ready. Scene 5 fills them only
// while that mark is missing, and does not set it, so it fills again at each load until scene 1
// has run. OnSoftRestart clears the mark. Nothing is filled while the "tutor" preference is 1.
void ShopService::OnSceneLoaded(int index) {
  const bool tutorial = core::PlayerPrefsHelper::GetInt("tutor", 0) == 1;
  if (index == 5) {
    if (!_ready && !tutorial) {
      Fill();
      engine::Log::Error("ShopService Inited");
    }
  } else if (index == 1) {
    if (!tutorial) {
      Fill();
      _ready = true;
    }
  }
}

// Overwrites the previous offer, so the effect played on a successful exchange belongs to the
// latest click.
void ShopService::OnOfferClicked(engine::GameObject* offer, platform::ui::ParticleSystem* ps, bool isHard) {
  _lastOfferBtObj = engine::WeakRef<engine::GameObject>(offer);
  _lastOfferPs = engine::WeakRef<platform::ui::ParticleSystem>(ps);
  _lastOfferIsHard = isHard;
  engine::Log::Error("OnOfferClicked ended");
}

void ShopService::Fill() {
  if (!Menu()) return;
  CurrencyExchangeInit();
  ChestsInit();
  VipInit();
}

// Call through Fill, which has checked that the shop exists. Missing or empty tables are logged,
// and the loop then finds no rows and leaves the items as they were.
void ShopService::CurrencyExchangeInit() {
  ShopMenu* shop = Menu();
  const auto& tables = server_api::TrelkApi::Tables();
  if (!tables || tables->CurrencyConvert.Items().empty())
    engine::Log::Error(std::string("CurrencyExchangeInit ERROR TrelkApi.Tables.Loaded ") +
                       (tables && tables->Loaded() ? "True" : "False"));
  for (std::size_t i = 0; i < shop->currencyExchangeItems.size(); ++i) {
    // Row ids start at 1 while slots start at 0: slot 0 shows row 1, slot 1 row 2. A missing row
    // skips only its own slot.
    const auto row = tables ? tables->CurrencyConvert.Get(static_cast<int>(i) + 1) : nullptr;
    auto& item = shop->currencyExchangeItems[i];
    if (row && item.IsAlive()) item->Init(*row);
  }
}

// The player's level picks an experience row, and that row names the chests for the six slots.
// Without attributes the level counts as 0. Call through Fill, like the other Init steps.
void ShopService::ChestsInit() {
  ShopMenu* shop = Menu();
  const auto& tables = server_api::TrelkApi::Tables();
  const auto attrs = _characterService ? _characterService->AllAttrs() : nullptr;
  const int level = attrs ? attrs->level() : 0;
  engine::Log::Error("level = " + std::to_string(level) + ", count = " +
                     std::to_string(tables ? tables->Experience.Items().size() : 0));
  const auto experience = tables ? tables->Experience.Get(level) : nullptr;
  // A level without a row leaves the offers as they were.
  if (!experience) return;
  const int ids[6] = {experience->chestShop1ID, experience->chestShop2ID, experience->chestShop3ID,
                      experience->chestShop4ID, experience->chestShop5ID, experience->chestShop6ID};
  // Bounded by both the menu's slots and the six ids. Slot i = 2 takes chestShop3ID and is given
  // the position 3. The tables need no further null check, since an experience row was found in
  // them.
  for (std::size_t i = 0; i < shop->shopChests.size() && i < 6; ++i) {
    const auto row = tables->Chests.Get(ids[i]);
    auto& offer = shop->shopChests[i];
    if (!row) {
      engine::Log::Error("no Chests row " + std::to_string(ids[i]) + " for shop chest " + std::to_string(i + 1));
      continue;
    }
    if (offer.IsAlive()) offer->Init(*row, static_cast<int>(i) + 1);
  }
}

// Sets up at most three offers, one for each entry of kVipDays. Without server variables the price
// per day is 0, so the labels show 0.
void ShopService::VipInit() {
  ShopMenu* shop = Menu();
  const auto vars = _characterService ? _characterService->Vars() : nullptr;
  const int vipPrice = vars ? vars->vipPrice() : 0;
  for (std::size_t i = 0; i < shop->vipButtonList.size() && i < 3; ++i) {
    VipButton* button = shop->vipButtonList[i].Get();
    if (!button) continue;
    const int days = kVipDays[i];
    if (button->titleText.IsAlive())
      button->titleText->SetText(platform::sdk::TextFormat::Format(
          core::LocalizationController::GetString("PREMIUM_BUTTON_TITLE"),
          {std::to_string(days), core::LocalizationController::GetString("DAY_CASE_" + std::to_string(ui::menus::PluralCase(days)))}));
    // The price grows linearly with the days: at 20 a day the offers show 20, 60 and 140.
    if (button->price.IsAlive()) button->price->SetText(std::to_string(vipPrice * days));
    // The handlers capture the popup service by shared ownership, not this object, so a click
    // still works if the button outlives the shop service. Assigning Action instead of adding to
    // it keeps a repeated Fill from stacking handlers.
    auto popups = _popupService;
    if (button->infoButton.IsAlive())
      button->infoButton->OnClick.Action = [popups] {
        if (popups) popups->ShowPopup<ui::popups::IPopupPremiumService>({true});
      };
    if (button->buyButton.IsAlive())
      button->buyButton->OnClick.Action = [popups, days] {
        if (popups) popups->ShowPopup<ui::popups::IPopupConfirmActionService>({std::string("VIP_BUY"), days});
      };
  }
}

void ShopService::ExchangeCurrency(int hardMoney) {
  const auto& action = server_api::TrelkApi::Action();
  if (!action) return;
  // The reply comes later, hence the Guarded wrapper. On "ok", hard and soft are the balances
  // after the exchange, not differences, and are set as such. "notEnoughMoney" leads the player to
  // the hard currency section; other codes change nothing.
  action->MoneyConvert(hardMoney, Guarded([](ShopService& s, const std::string& code, std::int32_t hard,
                                             std::int32_t soft) {
    if (code == "ok") {
      s.StartOfferPS();
      if (auto* analytics = AnalyticCore::Instance()) analytics->CastShopBuy("soft", soft, "", hard, 0);
      // The attributes must be updated before OnUpdateUserInfo goes out, so that its listeners
      // read the new balances.
      if (auto attrs = s._characterService ? s._characterService->AllAttrs() : nullptr) {
        attrs->SetSoftMoney(soft);
        attrs->SetHardMoney(hard);
      }
      EventController::Invoke(EventMessage::OnUpdateUserInfo);
    } else if (code == "notEnoughMoney") {
      s.OpenShop(kHardPlace);
    }
  }));
}

void ShopService::StartOfferPS() {
  platform::ui::ParticleSystem* ps = _lastOfferPs.Get();
  IMainSceneMenu* menu = IMainSceneMenu::Current();
  // No offer clicked (or it is gone): there is no effect to play.
  if (!ps || !menu) return;
  // The effect leaves its offer for the particles canvas while it plays; the delayed step below
  // brings it back.
  if (engine::Transform* canvas = menu->ParticlesCanvas()) ps->GetTransform()->SetParent(canvas, true);
  ps->Play();
  platform::ui::ParticleSystemForceField* field = _lastOfferIsHard ? menu->HardForceField() : menu->SoftForceField();
  // Old influences are removed first, otherwise a field from an earlier run would keep pulling on
  // the particles beside the new one.
  ps->RemoveAllInfluences();
  if (field) ps->AddInfluence(field);
  ps->SetTriggerCollider(0, field);
  // Copies, because another click within the delay replaces the members; this effect must still
  // return to its own offer. Both ends are checked again when the delay is over, as either may be
  // destroyed by then.
  auto psRef = _lastOfferPs;
  auto home = _lastOfferBtObj;
  core::CoroutineController::WaitForSeconds(
      [psRef, home] {
        if (psRef.IsAlive() && home.IsAlive()) psRef->GetTransform()->SetParent(home->GetTransform(), true);
      },
      kOfferEffectSeconds);
}

}  // namespace services
