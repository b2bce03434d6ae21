/*
 * Keeps the menu's two currency counters and the selected car's figures in step with the character
 * data. User-info events and scene loads start a coroutine that waits for the attributes and the
 * menu manager, starts a one-second count per currency and then refreshes the car. Closing the
 * garage refreshes the car alone. Resuming the app requests new data unless a chest popup is open.
 */
#include "ui/menus/main_scene_service.h"

#include <string>
#include <utility>

#include "core/coroutine_controller.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/player_prefs_helper.h"
#include "interfaces/ui/popups/i_popup_open_chest_common_service.h"
#include "interfaces/ui/popups/i_popup_open_chest_consolation_service.h"
#include "interfaces/ui/popups/i_popup_open_chest_full_service.h"
#include "interfaces/ui/popups/i_popup_open_chest_level_service.h"
#include "platform/engine/log.h"
#include "platform/ui/tween.h"
#include "server_api/user_attributes.h"
#include "services/analytic_core.h"
#include "services/car_data.h"
#include "ui/menus/main_scene_manager.h"
#include "ui/menus/rp_stars.h"

namespace ui::menus {

namespace pe = platform::engine;
namespace pu = platform::ui;
using core::EventController;
using core::EventMessage;

namespace {
// The rating, once the car view model carries it.
template <class Car>
int RatingOf(const Car& car) {
  // The test is made at compile time, so a car type without an rp member still compiles and its
  // rating reads as 0.
  if constexpr (requires { car.rp; }) return car.rp;
  else return 0;
}
constexpr int kMainScene = 1;
constexpr int kBackToMenuScene = 5;
}  // namespace

MainSceneService::MainSceneService(std::shared_ptr<core::IServiceProvider> provider,
                                   std::shared_ptr<ui::popups::IPopupService> popups,
                                   std::shared_ptr<services::ICharacterService> character)
    : _provider(std::move(provider)), _popupService(std::move(popups)), _characterService(std::move(character)) {
  // The handlers are bound to this object by raw pointer, so the subscriptions must be cleared
  // before it goes; the destructor does that through Dispose.
  subscriptions_ += EventController::Listen<&MainSceneService::UpdateUserInfo>(EventMessage::OnUpdateUserInfo, this);
  subscriptions_ += EventController::Listen<&MainSceneService::OnSceneLoaded>(EventMessage::OnSceneLoaded, this);
  subscriptions_ += EventController::Listen<&MainSceneService::UpdateCarInfo>(EventMessage::OnGarageClosed, this);
  subscriptions_ += EventController::Listen<&MainSceneService::OnApplicationPause>(EventMessage::OnApplicationPause, this);
}

MainSceneService::~MainSceneService() { Dispose(); }

void MainSceneService::Dispose() {
  *_alive = false;
  subscriptions_.Clear();
}

// Looks the garage up on each call and stores nothing, so a failed lookup now does not prevent a
// later one from succeeding. Callers must accept null.
std::shared_ptr<services::IGarageService> MainSceneService::Garage() {
  if (!_provider) return nullptr;
  try {
    return _provider->GetService<services::IGarageService>();
  } catch (const std::exception&) {
    return nullptr;  // not registered (yet)
  }
}

bool MainSceneService::IsChestPopupOpened() {
  if (!_popupService) return false;
  using namespace ui::popups;
  for (core::TypeToken type :
       {core::TypeToken::Of<IPopupOpenChestCommonService>(), core::TypeToken::Of<IPopupOpenChestConsolationService>(),
        core::TypeToken::Of<IPopupOpenChestFullService>(), core::TypeToken::Of<IPopupOpenChestLevelService>()}) {
    // A popup object can exist without being up, so both the lookup and its Popup() must hold. The
    // first of the four types that passes ends the search.
    auto popup = _popupService->GetPopup(type);
    if (popup && popup->Popup()) return true;
  }
  return false;
}

void MainSceneService::OnSceneLoaded(int index) {
  // Scene 1 wires the currency buttons before refreshing, while scene 5 only refreshes. Other
  // indexes are ignored.
  if (index == kMainScene) {
    InitCurrencyBts();
    UpdateUserInfo();
  } else if (index == kBackToMenuScene) {
    UpdateUserInfo();
  }
}

void MainSceneService::InitCurrencyBts() {
  MainSceneManager* m = MainSceneManager::Instance();
  if (!m) return;
  // Assigning Action replaces the previous handler, so loading the scene repeatedly does not make
  // one click raise the event several times.
  if (m->softBt) m->softBt->OnClick.Action = [] { EventController::Invoke(EventMessage::NotEnoughSoft); };
  if (m->hardBt) m->hardBt->OnClick.Action = [] { EventController::Invoke(EventMessage::NotEnoughHard); };
}

void MainSceneService::UpdateUserInfo() { core::CoroutineController::StartCoroutine(CounterRoutine(), ROUTINE_ID); }

pe::Routine MainSceneService::CounterRoutine() {
  // Either the attributes or the manager may arrive after the event that started this routine.
  // Without a character service the condition never holds, so the code after the wait can use the
  // service without another null check.
  auto ready = [this] { return _characterService && _characterService->AllAttrs() && MainSceneManager::Instance(); };
  co_await pe::WaitUntil(ready);
  auto attrs = _characterService->AllAttrs();
  std::weak_ptr<bool> alive = _alive;
  // Builds the setter for one currency: the member pointer selects the stored amount and the bool
  // selects the labels. The manager is fetched again on each step because it can disappear during
  // the count; the amount is stored even then.
  auto counter = [this, alive](int MainSceneService::*shown, bool soft) {
    return [this, alive, shown, soft](int v) {
      // The lock fails once the service is destroyed, and the flag is false once it is disposed.
      // Both are tested before this is touched.
      auto flag = alive.lock();
      if (!flag || !*flag) return;
      this->*shown = v;
      MainSceneManager* m = MainSceneManager::Instance();
      if (!m) return;
      for (const auto& label : soft ? m->softMoneyTexts : m->hardMoneyTexts)
        if (label) label->SetText(std::to_string(v));
    };
  };
  // The count starts from the amount last shown, not from zero. With _softTemp at 300 and
  // softMoney at 500 it runs from 300 to 500 in one second, and a refresh that interrupts it at
  // 420 starts from 420.
  pu::Tweens::To([this] { return _softTemp; }, counter(&MainSceneService::_softTemp, true), attrs->softMoney(), 1.0f)
      .SetEase(pu::Ease::InOutCubic);
  pu::Tweens::To([this] { return _hardTemp; }, counter(&MainSceneService::_hardTemp, false), attrs->hardMoney(), 1.0f)
      .SetEase(pu::Ease::InOutCubic);
  // Runs as soon as the tweens are started, so the car's figures do not wait for the counters to
  // finish.
  UpdateCarInfo();
}

void MainSceneService::UpdateCarInfo() {
  MainSceneManager* m = MainSceneManager::Instance();
  // While the "tutor" preference is 1 the labels and stars keep what they had; nothing is cleared.
  if (!m || !_characterService || !_characterService->AllAttrs() || core::PlayerPrefsHelper::GetInt("tutor") == 1)
    return;
  auto garage = Garage();
  auto car = garage ? garage->GetSelectedCarData() : nullptr;
  if (!car) return;
  if (m->selectedCarRpText) m->selectedCarRpText->SetText(std::to_string(RatingOf(*car)));
  if (m->selectedCarRpStars) m->selectedCarRpStars->SetStars(car->currentGrade);
}

void MainSceneService::OnApplicationPause(bool pause) {
  // The data request is made only on resume, and an open chest popup holds it back. The analytics
  // call below is made in both directions with the value inverted, so a pause is reported as
  // false.
  if (!pause && !IsChestPopupOpened() && _characterService && _characterService->AllAttrs() &&
      MainSceneManager::Instance())
    _characterService->GetAllUserAttrs(false);
  if (auto* hub = services::AnalyticCore::Instance()) hub->CastAppStateChanged(!pause);
}

}  // namespace ui::menus
