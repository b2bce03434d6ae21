#pragma once

#include <optional>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/rect_transform.h"
#include "server_api/trelk_table_chests_item.h"
#include "server_api/trelk_table_currency_convert_item.h"

namespace services {

// One chest offer of the shop.
class ShopChest : public platform::engine::Component {
 public:
  platform::engine::WeakRef<platform::ui::Label> _priceText;
  int _chestID = 0;
  int _index = 0;
  std::optional<server_api::TrelkTableChestsItem> _chestItem;

  void Init(const server_api::TrelkTableChestsItem& row, int index);
  // Opens the chest's info popup in its shop form.
  void OnClickChest();

 protected:
  std::unique_ptr<platform::engine::Component> Clone() const override { return std::make_unique<ShopChest>(); }
};

// One exchange of hard currency into soft currency.
class CurrencyExchangeItem : public platform::engine::Component {
 public:
  platform::engine::WeakRef<platform::ui::Label> _softMoneyText;
  platform::engine::WeakRef<platform::ui::Label> _hardMoneyText;
  platform::engine::WeakRef<platform::ui::ParticleSystem> _ps;
  std::optional<server_api::TrelkTableCurrencyConvertItem> _item;

  void Init(const server_api::TrelkTableCurrencyConvertItem& row);
  // Asks to confirm the exchange, or tells the player the hard currency is short.
  void ExchangeButton();

 protected:
  std::unique_ptr<platform::engine::Component> Clone() const override {
    return std::make_unique<CurrencyExchangeItem>();
  }
};

// One VIP offer.
class VipButton : public platform::engine::Component {
 public:
  platform::engine::WeakRef<platform::ui::UIButton> buyButton;
  platform::engine::WeakRef<platform::ui::UIButton> infoButton;
  platform::engine::WeakRef<platform::ui::Label> price;
  platform::engine::WeakRef<platform::ui::Label> titleText;

 protected:
  std::unique_ptr<platform::engine::Component> Clone() const override { return std::make_unique<VipButton>(); }
};

// The shop section of the menu.
class ShopMenu : public platform::engine::Component {
 public:
  std::vector<platform::engine::WeakRef<ShopChest>> shopChests;
  std::vector<platform::engine::WeakRef<VipButton>> vipButtonList;
  std::vector<platform::engine::WeakRef<CurrencyExchangeItem>> currencyExchangeItems;
  platform::engine::WeakRef<platform::ui::RectTransform> shopListRect;

 protected:
  std::unique_ptr<platform::engine::Component> Clone() const override { return std::make_unique<ShopMenu>(); }
};

}  // namespace services
