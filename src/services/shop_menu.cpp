/*
 * Fills two kinds of shop offer from server table rows and turns their clicks into popups. Each
 * Init keeps a copy of its row, and the click handlers do nothing until that copy exists. An
 * exchange click also announces the offer through OnOfferClicked, which ShopService remembers so
 * that it can play the effect once the server accepts.
 */
#include "services/shop_menu.h"

#include <string>

#include "core/common_controller.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/main_controller.h"
#include "interfaces/ui/popups/i_popup_chest_info_service.h"
#include "interfaces/ui/popups/i_popup_confirm_action_service.h"
#include "platform/engine/game_object.h"
#include "server_api/user_attributes.h"

namespace services {

void ShopChest::Init(const server_api::TrelkTableChestsItem& row, int index) {
  _chestItem = row;
  _chestID = row.id;
  _index = index;
  if (_priceText.IsAlive()) _priceText->SetText(std::to_string(row.buyPrice));
}

void ShopChest::OnClickChest() {
  auto* common = core::CommonController::Instance();
  if (!common || !_chestItem) return;
  common->ShowPopup<ui::popups::IPopupChestInfoService>({*_chestItem, _chestID, _index});
}

void CurrencyExchangeItem::Init(const server_api::TrelkTableCurrencyConvertItem& row) {
  _item = row;
  if (_softMoneyText.IsAlive()) _softMoneyText->SetText(std::to_string(row.softMoney));
  if (_hardMoneyText.IsAlive()) _hardMoneyText->SetText(std::to_string(row.hardMoney));
}

void CurrencyExchangeItem::ExchangeButton() {
  auto* common = core::CommonController::Instance();
  auto* main = core::MainController::Instance();
  if (!common || !main || !_item) return;
  // A balance equal to the price is enough. With a price of 50 and a balance of 40, the player
  // gets the shortage popup carrying 50, and no offer is announced.
  const int hardMoney = _item->hardMoney;
  if (main->AllAttrs()->hardMoney() < hardMoney) {
    common->ShowPopup<ui::popups::IPopupConfirmActionService>({std::string("NOT_ENOUGH_HARD"), hardMoney});
    return;
  }
  // Sent before the confirm popup, so the effect's source is already recorded when the exchange is
  // carried out. The last argument is false because this offer yields soft money, which selects
  // the soft force field.
  core::EventController::Invoke(core::EventMessage::OnOfferClicked, GetGameObject(), _ps.Get(), false);
  common->ShowPopup<ui::popups::IPopupConfirmActionService>({std::string("CURRENCY_EXCHANGE"), hardMoney});
}

}  // namespace services
