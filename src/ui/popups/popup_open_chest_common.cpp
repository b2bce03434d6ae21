/*
 * Presents chest rewards as a sequence of cards that ends in a summary row. The service stores the
 * arguments in ReadArgs, and SetPopup passes them to the view's Init, which resets the state and
 * subscribes to the animation's events. "ChangePrize" runs SetupReward, which uses up the pending
 * currencies and then moves _currentRewardIndex along the list; "OnShowPrize" compares that index
 * with the list's size and calls Last at the end. Last fills _rewardCards, from which OnCloseClick
 * launches particles. The card setters serve both stages and tell them apart by
 * _currentRewardIndex and _last.
 */
#include "ui/popups/popup_open_chest_common.h"

#include <algorithm>
#include <string>

#include "core/common_controller.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/game_controller.h"
#include "core/main_controller.h"
#include "interfaces/ui/popups/i_popup_blueprint_info_service.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/transform.h"
#include "platform/physics/collider.h"
#include "ui/menus/asset_storages.h"
#include "services/car_data.h"
#include "ui/menus/main_scene_manager.h"
#include "ui/popups/popup_args.h"
#include "ui/popups/popup_game_server.h"

namespace ui::popups {

namespace pe = platform::engine;
namespace pu = platform::ui;
using server_api::BaseReward;

void PopupOpenChestCommon::StartRewards(std::vector<BaseReward> chestRewards, int softMoney, int hardMoney) {
  // Items are presented from the last one the server listed; the caller's list stays as it was.
  std::reverse(chestRewards.begin(), chestRewards.end());
  _chestRewards = std::move(chestRewards);
  _currentRewardIndex = 0;
  if (_eventListener.IsAlive())
    listenerConnection_ = _eventListener->Event.Connect([this](const std::string& name) { EventListener(name); });
  // The plain amounts are what is still to be presented and drop to zero once their card is
  // handled; the Temp copies keep the full amounts for the card text and the summary.
  _rewardHardMoney = _rewardTempHardMoney = hardMoney;
  _rewardSoftMoney = _rewardTempSoftMoney = softMoney;
  BindClose();
}

void PopupOpenChestCommon::BindClose() {
  // Assigning replaces the former handler, so a variant can bind the button on the closed chest
  // and StartRewards can bind it again with one handler left.
  if (_closeBt.IsAlive()) _closeBt->OnPress.Action = [this] { OnCloseClick(); };
}

void PopupOpenChestCommon::Init(std::vector<BaseReward> chestRewards, int chestImageID, int softMoney, int hardMoney) {
  StartRewards(std::move(chestRewards), softMoney, hardMoney);
  CreateChestModel(chestImageID, _chestContainer.Get());
}

void PopupOpenChestCommon::EventListener(const std::string& eventName) {
  if (eventName == "ChangePrize") {
    SetupReward();
  } else if (eventName == "OnShowPrize") {
    pe::Log::Info("OnShowPrize SetupReward _currentRewardIndex = " + std::to_string(_currentRewardIndex) +
                  ", count = " + std::to_string(_chestRewards.size()));
    // SetupReward has already moved the index past the item on display: with 3 rewards it is 3
    // while the third is shown. An empty list meets the test at once, as 0 == 0.
    if (_currentRewardIndex == _chestRewards.size()) {
      pe::Log::Info("LAST");
      if (_anim.IsAlive()) _anim->SetBool("Last", true);
      Last();
    }
  }
}

CardItem* PopupOpenChestCommon::AddCard(pe::Prefab* prefab, pe::GameObject* parent) {
  return CardsPrefabStorageSO::CreateCard(prefab, parent);
}

// Takes one step per "ChangePrize". A currency step returns without moving the index, so 100 soft,
// 5 hard and two items take four steps: soft, hard, item 0, item 1, which leaves the index at 2.
void PopupOpenChestCommon::SetupReward() {
  core::EventController::Invoke(core::EventMessage::OnNextRewardClick);
  if (_currentRewardIndex >= _chestRewards.size()) return;
  CardsPrefabStorageSO* cards = CardsPrefabStorageSO::Instance();
  if (!cards) {
    pe::Log::Error("PopupOpenChestCommon: no card templates");
    // Counting the reward as done lets the index still reach the list's size, so the reveal can
    // end without cards.
    ++_currentRewardIndex;
    return;
  }
  if (_rewardSoftMoney > 0) {
    if (CardItem* card = AddCard(cards->ItemCardSoft(), _cardItemContainer.Get())) {
      _currentCardItem = pe::WeakRef<CardItem>(card);
      SetSoftCardItem(*card);
    } else {
      // Zeroing an amount whose card could not be made lets the next step move on; otherwise the
      // same branch would be taken again.
      _rewardSoftMoney = 0;
    }
    return;
  }
  if (_rewardHardMoney > 0) {
    if (CardItem* card = AddCard(cards->ItemCardHard(), _cardItemContainer.Get())) {
      _currentCardItem = pe::WeakRef<CardItem>(card);
      SetHardCardItem(*card);
    } else {
      _rewardHardMoney = 0;
    }
    return;
  }
  if (_currentCardItem.IsAlive()) {
    _currentCardItem->GetGameObject()->SetActive(false);
    pe::Object::Destroy(_currentCardItem->GetGameObject());
    _currentCardItem = nullptr;
  }
  const BaseReward reward = _chestRewards[_currentRewardIndex];
  if (reward.type == "material") {
    if (CardItem* card = AddCard(cards->ItemCardMaterial(), _cardItemContainer.Get())) {
      _currentCardItem = pe::WeakRef<CardItem>(card);
      if (!SetMaterialCardItem(*card, reward, false)) {
        pe::Object::Destroy(card->GetGameObject());
        _currentCardItem = nullptr;
      }
    }
  } else if (reward.type == "blueprint") {
    if (CardItem* card = AddCard(cards->ItemCardBlueprint(), _cardItemContainer.Get())) {
      _currentCardItem = pe::WeakRef<CardItem>(card);
      SetBlueprintCardItem(*card, reward);
    }
  } else {
    pe::Log::Info("SetupReward type = " + reward.type);
  }
  // Unknown types and failed cards advance the index too, so a bad reward is skipped instead of
  // blocking the reveal. This must follow SetBlueprintCardItem, which reads the index.
  ++_currentRewardIndex;
}

void PopupOpenChestCommon::TintRarity(const pe::Color& color) {
  if (_rarityPs.IsAlive()) _rarityPs->startColor = color;
}

void PopupOpenChestCommon::SetSoftCardItem(CardItem& card) {
  if (card.rarityBg.IsAlive()) TintRarity(card.rarityBg->color);
  card.SetCount(_rewardTempSoftMoney);
  _rewardSoftMoney = 0;
}

void PopupOpenChestCommon::SetHardCardItem(CardItem& card) {
  if (card.rarityBg.IsAlive()) TintRarity(card.rarityBg->color);
  card.SetCount(_rewardTempHardMoney);
  _rewardHardMoney = 0;
}

void PopupOpenChestCommon::SetBlueprintCardItem(CardItem& card, const BaseReward& reward) {
  card.SetCount(reward.amount);
  if (card.rarityBg.IsAlive()) TintRarity(card.rarityBg->color);
  // During the reveal the index still points at this card's own reward, so even the second of two
  // passes (1 < 2). When Last builds the summary the index equals the size, so those cards open no
  // info popup.
  if (_currentRewardIndex < _chestRewards.size()) {
    pe::Log::Info("SetBlueprintCardItem car id = " + std::to_string(reward.id) +
                  ", amount = " + std::to_string(reward.amount));
    if (auto* common = core::CommonController::Instance())
      common->ShowPopup<IPopupBlueprintInfoService>({static_cast<int>(reward.id), static_cast<int>(reward.amount)});
  }
}

// The lookups that can fail come before any change to the card. On false the card is left as it
// was made, and the caller has to destroy it.
bool PopupOpenChestCommon::SetMaterialCardItem(CardItem& card, const BaseReward& reward, bool) {
  auto row = IPopupGameServer::Current().MaterialRow(reward.id);
  if (!row) {
    pe::Log::Error("PopupOpenChestCommon: material " + std::to_string(reward.id) + " is not in the Materials table");
    return false;
  }
  std::vector<int> info = ui::menus::CarData::GetMaterialInfo(row->stringID);
  if (info.size() < 2) {
    pe::Log::Error("PopupOpenChestCommon: material string id '" + row->stringID + "' has no icon and grade");
    return false;
  }
  auto color = ui::menus::GradeColorStorageSO::GradeColor(info[1]);
  // The icon number is shifted down by one for the storage, so 1 asks for entry 0.
  auto icon = ui::menus::MaterialsIconsStorageSO::Icon(info[0] - 1);
  if (!color || !icon) return false;
  TintRarity(*color);
  if (card.rarityGlow.IsAlive()) {
    // The glow is switched on just for the summary and for grades other than 1; its color is set
    // either way.
    if (info[1] != 1 && _last) card.rarityGlow->GetGameObject()->SetActive(true);
    card.rarityGlow->color = *color;
  }
  if (card.rarityBg.IsAlive()) card.rarityBg->color = *color;
  card.SetCount(reward.amount);
  if (card.itemImage.IsAlive()) card.itemImage->SetSprite(*icon);
  return true;
}

void PopupOpenChestCommon::Last() {
  // Set before any summary card is made, because SetMaterialCardItem reads it to decide on the
  // glow.
  _last = true;
  // The end of the reveal closes a blueprint popup its last card opened,
  // which would otherwise cover the summary and its close button for good.
  core::EventController::Invoke(core::EventMessage::OnNextRewardClick);
  CardsPrefabStorageSO* cards = CardsPrefabStorageSO::Instance();
  if (!cards) return;
  pe::GameObject* row = _cardItemRewardListContainer.Get();
  // Both currencies go in the summary.
  if (_rewardTempSoftMoney > 0) {
    if (CardItem* card = AddCard(cards->ItemCardSoft(), row)) {
      SetSoftCardItem(*card);
      _rewardCards.emplace_back(card);
    }
  }
  if (_rewardTempHardMoney > 0) {
    if (CardItem* card = AddCard(cards->ItemCardHard(), row)) {
      SetHardCardItem(*card);
      _rewardCards.emplace_back(card);
    }
  }
  for (const BaseReward& reward : _chestRewards) {
    if (reward.type == "material") {
      if (CardItem* card = AddCard(cards->ItemCardMaterial(), row)) {
        // Cards kept in _rewardCards send out particles on close; a material that cannot be shown
        // is destroyed and left out.
        if (SetMaterialCardItem(*card, reward, true)) _rewardCards.emplace_back(card);
        else pe::Object::Destroy(card->GetGameObject());
      }
    } else if (reward.type == "blueprint") {
      if (CardItem* card = AddCard(cards->ItemCardBlueprint(), row)) {
        SetBlueprintCardItem(*card, reward);
        _rewardCards.emplace_back(card);
      }
    } else {
      pe::Log::Error("SetupReward type = " + reward.type);
    }
  }
}

// Until Last has run _rewardCards is empty, so closing early or declining a closed chest skips the
// particles and goes on to the hide.
void PopupOpenChestCommon::OnCloseClick() {
  if (auto* main = core::MainController::Instance()) main->GetAllUserAttrs(true);
  auto* manager = ui::menus::MainSceneManager::Instance();
  for (auto& ref : _rewardCards) {
    CardItem* card = ref.Get();
    if (!card || !card->rewardPs.IsAlive()) continue;
    pu::ParticleSystem* ps = card->rewardPs.Get();
    ps->GetGameObject()->SetActive(true);
    if (!manager) continue;
    // The particles move from the card to the menu's canvas, so hiding the popup does not take
    // them along.
    if (manager->particlesCanvas.IsAlive()) ps->GetTransform()->SetParent(manager->particlesCanvas.Get(), true);
    pu::ParticleSystemForceField* field = nullptr;
    switch (card->rewardType) {
      case RewardType::Soft: field = manager->softForceField.Get(); break;
      case RewardType::Hard: field = manager->hardForceField.Get(); break;
      case RewardType::Material:
      case RewardType::Blueprint: field = manager->garageForceField.Get(); break;
      // Energy has no target: the field stays null and the particles play without being pulled.
      case RewardType::Energy: break;
    }
    if (!field) continue;
    ps->RemoveAllInfluences();
    ps->AddInfluence(field);
    ps->SetTriggerCollider(0, field->GetGameObject()->GetComponent<platform::physics::BoxCollider>());
  }
  if (auto* popup = GetGameObject()->GetComponent<pu::Popup>()) popup->Hide();
}

void PopupOpenChestCommon::CreateBlueprintDictionary() {
  _blueprints.clear();
  // Entries for the same car are summed: amounts 3 and 4 under one id give 7, as a new map entry
  // starts at 0. The level reveal below then subtracts once per car.
  for (const BaseReward& reward : _chestRewards)
    if (reward.type == "blueprint") _blueprints[reward.id] += reward.amount;
  for (const auto& [id, count] : _blueprints)
    pe::Log::Info("car id = " + std::to_string(id) + ", bp count = " + std::to_string(count));
  if (!IsLevelReveal()) return;
  pe::Log::Info("Popup is OpenChestLevel");
  auto* game = core::GameController::Instance();
  for (const auto& [id, count] : _blueprints) {
    auto car = game ? game->GetCarDataById(id) : nullptr;
    if (!car) {
      pe::Log::Error("PopupOpenChestLevel: no car view model for car id " + std::to_string(id));
      continue;
    }
    car->blueprintsCount -= count;
  }
}

void PopupOpenChestCommonService::ReadArgs(const PopupArgs& args) {
  _chestReward = RecordArg<std::vector<BaseReward>>(args, 0).value_or(std::vector<BaseReward>{});
  _tableChest = RecordArg<server_api::TrelkTableChestsItem>(args, 1);
  _rewardSoftMoney = ValueArg<int>(args, 2);
  _rewardHardMoney = ValueArg<int>(args, 3);
}

void PopupOpenChestCommonService::SetPopup(pu::Popup& popup) {
  // Only a reveal that is there takes the start button (and gives it back as it goes).
  ui::menus::MainSceneManager::SetStartButtonActive(false);
  if (auto* view = View<PopupOpenChestCommon>())
    view->Init(_chestReward, _tableChest ? _tableChest->imageID : 0, _rewardSoftMoney, _rewardHardMoney);
  popup.OnHideFinished = [] {
    ui::menus::MainSceneManager::SetStartButtonActive(true);
    core::EventController::Invoke(core::EventMessage::OnPopupClosed);
  };
}

void PopupOpenChestCommonService::HidePopup() {
  if (_popup.IsAlive() && _popup->GetGameObject()->ActiveInHierarchy()) {
    _popup->Hide();
    // Gives the button back as the hide starts; the OnHideFinished hook later sets the same state
    // again.
    ui::menus::MainSceneManager::SetStartButtonActive(true);
  }
  _popup = nullptr;
}

}  // namespace ui::popups
