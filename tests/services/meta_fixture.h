#pragma once

// The meta-game services over the scripted game server with the project's
// design tables: a logged-in communicator, the real character service, the
// facades over a small container with a recording ad service, and a menu
// stand-in that records what the services ask of it.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "connected_fixture.h"
#include "core/common_controller.h"
#include "core/di_container.h"
#include "core/di_service.h"
#include "core/event_message.h"
#include "core/game_controller.h"
#include "core/main_controller.h"
#include "core/player_prefs_helper.h"
#include "core/service_provider.h"
#include "services/character_service.h"
#include "interfaces/services/i_ad_service.h"
#include "services/main_scene_menu.h"
#include "interfaces/ui/popups/i_main_scene_popup_service.h"
#include "interfaces/ui/popups/i_popup_service.h"

namespace services::testing {

class RecordingAdService : public IAdService {
 public:
  bool InterstitialAvailability() const override { return false; }
  bool RewardedAvailability() const override { return true; }
  void ShowRewarded(std::function<void()> callback) override { waiting.push_back(std::move(callback)); }
  void ShowInterstitial() override {}
  void Dispose() override {}
  // The player watched the ads shown so far.
  void Reward() {
    auto calls = std::move(waiting);
    waiting.clear();
    for (auto& c : calls)
      if (c) c();
  }
  std::vector<std::function<void()>> waiting;
};

// Popups shown at once and the menu's queue, which puts an ordinary entry
// behind the head of a non-empty queue and a high-priority one at the head.
class RecordingPopups : public ui::popups::IPopupService, public ui::popups::IMainScenePopupService {
 public:
  struct Shown {
    core::TypeToken type;
    ui::popups::PopupArgs args;
  };
  void ShowPopup(core::TypeToken type, const ui::popups::PopupArgs& args) override { shown.push_back({type, args}); }
  void HidePopup(core::TypeToken) override {}
  std::shared_ptr<ui::popups::IPopup> GetPopup(core::TypeToken) override { return nullptr; }
  void LockPopupQueue() override {}
  void UnlockPopupQueue() override {}
  void AddPopupToQueue(ui::popups::PopupModel popup) override {
    queue.insert(queue.begin() + (queue.empty() ? 0 : 1), std::move(popup));
  }
  void AddPopupToQueueHighPriority(ui::popups::PopupModel popup) override {
    queue.insert(queue.begin(), std::move(popup));
  }
  void Dispose() override {}
  // The key names, in order.
  std::vector<std::string> QueueNames() const {
    std::vector<std::string> out;
    for (const auto& p : queue) out.push_back(p.popupType.Name());
    return out;
  }
  template <class Key>
  int Count() const {
    int n = 0;
    for (const auto& s : shown) n += s.type == core::TypeToken::Of<Key>();
    return n;
  }
  std::vector<Shown> shown;
  std::vector<ui::popups::PopupModel> queue;
};

class FakeMenu : public IMainSceneMenu, public IGarageMenu, public IUiMainBottom {
 public:
  FakeMenu() { IMainSceneMenu::Current() = this; }
  ~FakeMenu() override {
    if (IMainSceneMenu::Current() == this) IMainSceneMenu::Current() = nullptr;
  }
  IGarageMenu* GarageMenu() override { return this; }
  IUiMainBottom* UiMainBottom() override { return this; }
  ChestSlot* Chest(int index) override {
    return index >= 0 && index < static_cast<int>(chests.size()) ? chests[static_cast<std::size_t>(index)] : nullptr;
  }
  void SetChestVipInfo(bool shown, std::function<void()> onPress) override {
    vipInfoShown = shown;
    vipInfoPress = std::move(onPress);
  }
  ShopMenu* Shop() override { return shop; }
  void OpenShopSection() override { ++shopOpened; }
  platform::engine::Transform* ParticlesCanvas() override { return particles; }
  platform::ui::ParticleSystemForceField* HardForceField() override { return hardField; }
  platform::ui::ParticleSystemForceField* SoftForceField() override { return softField; }

  void Init(const std::vector<std::shared_ptr<ui::menus::CarData>>& cars, int selectedCarId) override {
    ++inits;
    initCars = cars.size();
    initSelected = selectedCarId;
  }
  void SetSelectedFrame(int carId) override { framed = carId; }
  int SelectedCarId() const override { return framed; }
  void EnableGarageMark() override { mark = true; }
  void DisableGarageMark() override { mark = false; }

  int inits = 0;
  std::size_t initCars = 0;
  int initSelected = 0;
  int framed = 0;
  bool mark = false;
  std::vector<ChestSlot*> chests;
  bool vipInfoShown = false;
  std::function<void()> vipInfoPress;
  ShopMenu* shop = nullptr;
  int shopOpened = 0;
  platform::engine::Transform* particles = nullptr;
  platform::ui::ParticleSystemForceField* hardField = nullptr;
  platform::ui::ParticleSystemForceField* softField = nullptr;
};

// One owned car of a "car.get" answer.
struct ScriptCar {
  int id = 0;      // the server's id
  int itemID = 0;  // the Cars row
  int grade = 1;
  int upgradeTimeLeft = 0;
  // Per slot 1..3: {materialState, materialTimeLeft}.
  std::array<std::pair<int, int>, 3> parts{};

  std::string Json() const {
    std::string p;
    for (int s = 0; s < 3; ++s) {
      if (s) p += ",";
      p += R"({"slotID":)" + std::to_string(s + 1) + R"(,"itemID":0,"materialState":)" +
           std::to_string(parts[s].first) + R"(,"materialTimeLeft":)" + std::to_string(parts[s].second) + "}";
    }
    return R"({"id":)" + std::to_string(id) + R"(,"itemID":)" + std::to_string(itemID) + R"(,"grade":)" +
           std::to_string(grade) + R"(,"rating":10,"visualAccel":60,"visualSpeed":47,"visualHandling":40,)" +
           R"("physicsAccel":1.0,"physicsSpeed":1.0,"physicsHandling":1.0,"upgradeTimeLeft":)" +
           std::to_string(upgradeTimeLeft) + R"(,"parts":[)" + p + "]}";
  }
};

class MetaGameTest : public ConnectedTest {
 protected:
  bool ServeTables() const override { return true; }

  void SetUp() override {
    ConnectedTest::SetUp();
    core::PlayerPrefsHelper::SetInt("tutor", 0);
    script.Set("attr.getAll", "ok",
               R"({"data":[{"key":"level","val":3},{"key":"exp","val":120},{"key":"hardMoney","val":50},)"
               R"({"key":"softMoney","val":5000}]})");
    script.Set("vars.getAll", "ok", R"({"data":[{"key":"TimeBoostHard","val":60},{"key":"vip.price","val":20}]})");
    character = std::make_shared<CharacterService>(nullptr, nullptr);
    registry.RegisterInstance<ICharacterService>(character);
    registry.RegisterInstance<IAdService>(ads);
    registry.RegisterInstance<ui::popups::IPopupService>(popups);
    registry.RegisterInstance<ui::popups::IMainScenePopupService>(popups);
    registry.Register<core::CommonController>();
    registry.Register<core::GameController>();
    registry.Register<core::MainController>();
    container = registry.GenerateContainer();
    registry.RegisterInstance<core::IServiceProvider>(std::make_shared<core::ServiceProvider>(*container));
    container->Resolve<core::CommonController>();
    container->Resolve<core::GameController>();
    container->Resolve<core::MainController>();
    // Off the start scene, so the profile chain does not load the menu.
    platform::engine::SceneManager::RegisterScene("Main", 1, [](const platform::engine::Scene&) {});
    platform::engine::SceneManager::LoadScene("Main");
    driver.Frame(0.0);
  }
  // The whole profile chain once: variables, attributes, cars and chests.
  void LoadProfile() {
    const int cars = bus[std::string(core::EventMessage::OnUpdateCarInfo)];
    const int chests = bus[std::string(core::EventMessage::OnUpdateChestInfo)];
    character->GetVars();
    ASSERT_TRUE(Pump([&] {
      return bus[std::string(core::EventMessage::OnUpdateCarInfo)] > cars &&
             bus[std::string(core::EventMessage::OnUpdateChestInfo)] > chests;
    }));
    driver.Frames(3, 0.0);
  }
  void TearDown() override {
    if (container) container->ReleaseAll();
    character.reset();
    ConnectedTest::TearDown();
  }

  // Answers "car.get" with these cars from now on, plus blueprints and materials.
  void Cars(const std::vector<ScriptCar>& cars, const std::string& blueprints = "[]",
            const std::string& materials = "[]") {
    std::string list;
    for (const auto& c : cars) list += (list.empty() ? "" : ",") + c.Json();
    script.Set("action.run/car.get", "ok",
               R"({"actionID":"car.get","blueprints":)" + blueprints + R"(,"materials":)" + materials +
                   R"(,"cars":[)" + list + "]}");
  }
  // Refreshes the profile and waits for the cars' answer to be handled.
  void Refresh() {
    const int before = bus[std::string(core::EventMessage::OnUpdateCarInfo)];
    character->GetAllUserAttrs(false);
    ASSERT_TRUE(Pump([&] { return bus[std::string(core::EventMessage::OnUpdateCarInfo)] > before; }));
    driver.Frames(3, 0.0);
  }
  // Waits until the server has seen everything sent so far and its answers
  // have been handled here: one connection keeps the order both ways, and the
  // answers reach the main thread in the order they came.
  void Fence() {
    const int before = script.Count("test.fence");
    int answered = 0;
    platform::engine::ScopedConnection fenceAnswer = communicator->MessageReceived.Connect(
        [&answered](const std::string& type, const std::string&, const server_client::TrelkObjectPtr&, std::int32_t) {
          answered += type == "test.fence";
        });
    communicator->Client()->SendRequest("test.fence", std::make_shared<server_client::TrelkObject>());
    ASSERT_TRUE(Pump([&] { return script.Count("test.fence") > before && answered > 0; }));
    driver.Frames(2, 0.0);
  }
  // One property of the analytics events of a name, in order.
  std::vector<std::string> Events(const std::string& name, const std::string& key) const {
    std::vector<std::string> out;
    for (const auto& e : analytics->Named(name)) {
      const auto* v = e.Find(key);
      if (!v) out.push_back("<none>");
      else if (const auto* text = std::get_if<std::string>(v)) out.push_back(*text);
      else if (const auto* i = std::get_if<std::int64_t>(v)) out.push_back(std::to_string(*i));
      else if (const auto* b = std::get_if<bool>(v)) out.push_back(*b ? "true" : "false");
      else out.push_back("?");
    }
    return out;
  }
  bool PumpFor(const std::string& key, int count) {
    return Pump([&] { return script.Count(key) >= count; });
  }

  core::DIService registry;
  std::shared_ptr<core::DIContainer> container;
  std::shared_ptr<CharacterService> character;
  std::shared_ptr<RecordingAdService> ads = std::make_shared<RecordingAdService>();
  std::shared_ptr<RecordingPopups> popups = std::make_shared<RecordingPopups>();
  BusCounter bus{{std::string(core::EventMessage::OnUpdateCarInfo), std::string(core::EventMessage::OnUpdateChestInfo),
                  std::string(core::EventMessage::NotEnoughHard), std::string(core::EventMessage::NotEnoughSoft),
                  std::string(core::EventMessage::OnUpdateUserInfo)}};
};

}  // namespace services::testing
