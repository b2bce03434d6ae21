/*
 * Runs the composition root inside a driven engine, with recording doubles for the game's
 * services, and checks what is created, raised and disposed, and in which order. Loading the start
 * scene adds a root that is given a sub-container asset. The facades then exist before the
 * services, and each service writes its name to one shared journal as it is built. The tests go on
 * to load and unload scenes, pause the engine or destroy the root, and compare the entries made
 * since the journal was last emptied. The event bus is shared by the whole process, so it must be
 * cleared between tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/abstract_factory_service.h"
#include "core/base_event_message.h"
#include "core/common_controller.h"
#include "composition/composition_root.h"
#include "composition/sub_container.h"
#include "core/coroutine_controller.h"
#include "core/event_controller.h"
#include "core/game_controller.h"
#include "core/main_controller.h"
#include "platform/engine/application.h"
#include "server_api/trelk_api_module_vars.h"
#include "server_api/user_attributes.h"
#include "platform/engine/engine.h"
#include "support/engine_driver.h"

namespace composition {
namespace {

namespace engine = platform::engine;
using engine::LogCapture;
using engine::LogLevel;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using test_support::EngineDriver;

// Constructors, listeners, service calls and disposal all append here, so a single comparison can
// check how they interleave. The journal outlives each test, which is why the fixture empties it
// in its constructor.
std::vector<std::string> g_journal;
void Note(std::string s) { g_journal.push_back(std::move(s)); }

// ---- test doubles of the game's services, with the constructor parameters
// that the game's classes declare.

template <class I>
using Ptr = std::shared_ptr<I>;

// Notes its creation and disposal; subscribes one bus listener, as the
// services do in their constructors.
class Recorded {
 public:
  // The name is noted before the derived constructor's body runs, so a service whose own body
  // throws still leaves its entry. The bus is given a plain pointer to this object, which obliges
  // the destructor to take it back.
  explicit Recorded(std::string name) : name_(std::move(name)) {
    Note(name_);
    core::EventController::AddListener<&Recorded::OnPause>(core::BaseEventMessage::ON_APPLICATION_PAUSE, this);
  }
  // A service can also be destroyed without an orderly shut-down, for example when a derived
  // constructor throws, and the bus must not keep its address then. After a shut-down the bus is
  // already empty and there is nothing left to remove here.
  virtual ~Recorded() {
    core::EventController::RemoveListener<&Recorded::OnPause>(core::BaseEventMessage::ON_APPLICATION_PAUSE, this);
  }
  void OnPause(bool) { Note(name_ + " heard pause"); }
  // Called from each double's Dispose and not from the destructor, so the journal records disposal
  // by the container and not the mere release of memory. A service still subscribed at this point
  // would add a "heard pause" entry between the disposal entries, and the exact comparison in the
  // shut-down test would fail.
  void Disposed() {
    Note("~" + name_);
    // The bus is already clear: nobody may hear this.
    core::EventController::Invoke(core::BaseEventMessage::ON_APPLICATION_PAUSE, true);
  }

 private:
  std::string name_;
};

class PopupFactory : public core::AbstractFactoryService<ui::popups::IPopup> {
 public:
  // Keeps no journal, so the factory is absent from the expected creation order although
  // PopupService depends on its interface.
  explicit PopupFactory(core::DIContainer& container) : AbstractFactoryService(container) {}
};

class PopupService : public ui::popups::IPopupService, Recorded {
 public:
  using Dependencies = core::Inject<core::IFactoryService<ui::popups::IPopup>>;
  explicit PopupService(Ptr<core::IFactoryService<ui::popups::IPopup>>) : Recorded("PopupService") {
    // This is the first service to be created, so facades that exist at this moment exist before
    // all the services. The flag is static because the test holds no pointer to the service. The
    // fixture resets it, or a true left by an earlier test would hide a failure.
    facadesReady = core::CommonController::Instance() && core::GameController::Instance() && core::MainController::Instance();
  }
  void ShowPopup(core::TypeToken type, const ui::popups::PopupArgs& args) override {
    // The number is the count of popup arguments: a call for IPopupNewVersionService without
    // arguments gives "ShowPopup IPopupNewVersionService 0".
    Note("ShowPopup " + type.Name() + " " + std::to_string(args.size()));
  }
  void HidePopup(core::TypeToken) override {}
  Ptr<ui::popups::IPopup> GetPopup(core::TypeToken) override { return nullptr; }
  void Dispose() override { Disposed(); }
  static inline bool facadesReady = false;
};

class MainScenePopupService : public ui::popups::IMainScenePopupService, Recorded {
 public:
  using Dependencies = core::Inject<ui::popups::IPopupService>;
  explicit MainScenePopupService(Ptr<ui::popups::IPopupService>) : Recorded("MainScenePopupService") {}
  void LockPopupQueue() override { Note("LockPopupQueue"); }
  void UnlockPopupQueue() override {}
  void AddPopupToQueue(ui::popups::PopupModel popup) override { Note("Queued " + popup.popupType.Name()); }
  void AddPopupToQueueHighPriority(ui::popups::PopupModel) override {}
  void Dispose() override { Disposed(); }
};

// The notifications service needs this one, both directly and through the chest and garage
// services. An eager dependency in return would be a cycle with no possible creation order. The
// lazy wrapper puts that resolution off, so this service can be the third one made.
class CharacterService : public services::ICharacterService, Recorded {
 public:
  using Dependencies = core::Inject<core::LazyService<services::INotificationsService>, ui::popups::IPopupService>;
  CharacterService(Ptr<core::LazyService<services::INotificationsService>>, Ptr<ui::popups::IPopupService>)
      : Recorded("CharacterService") {}
  Ptr<server_api::TrelkApiModuleVars> Vars() const override { return nullptr; }
  // The null is what the facade test needs: MainController must still answer AllAttrs with an
  // object, because its callers do not test for null.
  Ptr<server_api::UserAttributes> AllAttrs() const override { return nullptr; }
  std::vector<Ptr<server_api::ChestItem>> Chests() const override { return {}; }
  std::vector<Ptr<server_api::CarItem>> UserCars() const override { return {}; }
  std::vector<Ptr<server_api::BlueprintItem>> UserBlueprints() const override { return {}; }
  std::vector<Ptr<server_api::MaterialItem>> UserMaterials() const override { return {}; }
  Ptr<server_client::SocialUserProfile> FacebookProfile() const override { return nullptr; }
  void BuildExpTable() override {}
  int VipTimeLeft() const override { return 3600; }
  int ExperienceForLevel() const override { return 0; }
  void SetExperienceForLevel(int) override {}
  std::vector<int> ExpTable() const override { return {10, 20}; }
  // Integer division gives the level, so 35 becomes {3, 20}. That cannot be confused with the {0,
  // 0} which the facade gives in the test of the game's own container.
  std::array<int, 2> CalculateLevel(int exp) override { return {exp / 10, 20}; }
  float GetProgressToLevel(int, int) override { return 0.5f; }
  void GetAllUserAttrs(bool) override {}
  void GetVars() override {}
  void GetLogic() override {}
  bool MainSceneCanBeLoaded() const override { return true; }
  void FacebookInit() override { Note("FacebookInit"); }
  void FacebookLogout() override {}
  void Dispose() override { Disposed(); }
};

class ShopService : public services::IShopService, Recorded {
 public:
  using Dependencies = core::Inject<ui::popups::IPopupService, services::ICharacterService>;
  ShopService(Ptr<ui::popups::IPopupService>, Ptr<services::ICharacterService>) : Recorded("ShopService") {}
  void ShowVip() override {}
  void ExchangeCurrency(int) override {}
  void Dispose() override { Disposed(); }
};

class ChestService : public services::IChestService, Recorded {
 public:
  using Dependencies = core::Inject<ui::popups::IPopupService, ui::popups::IMainScenePopupService,
                              services::IShopService, services::ICharacterService>;
  ChestService(Ptr<ui::popups::IPopupService>, Ptr<ui::popups::IMainScenePopupService>, Ptr<services::IShopService>,
               Ptr<services::ICharacterService>)
      : Recorded("ChestService") {}
  // The leading 5 shows that the facade passes on this list, since its answer without any chests
  // is -100 four times.
  std::vector<int> ChestTimes() const override { return {5, -100, -100, -100}; }
  void Dispose() override { Disposed(); }
};

class CarPaintService : public services::ICarPaintService, Recorded {
 public:
  using Dependencies = core::Inject<services::ICharacterService>;
  explicit CarPaintService(Ptr<services::ICharacterService>) : Recorded("CarPaintService") {}
  void SaveSelectedCarColor(int) override {}
  void SaveCarColor(int, int) override {}
  std::vector<services::CarPaintColor>& CarPaints() override { return paints; }
  const std::vector<services::CarPaintPair>& CarPaintPairs() const override { return pairs; }
  void Dispose() override { Disposed(); }
  std::vector<services::CarPaintColor> paints;
  std::vector<services::CarPaintPair> pairs;
};

class GarageService : public services::IGarageService, Recorded {
 public:
  using Dependencies = core::Inject<services::ICarPaintService, services::ICharacterService>;
  GarageService(Ptr<services::ICarPaintService>, Ptr<services::ICharacterService>) : Recorded("GarageService") {}
  Ptr<ui::menus::CarData> GetSelectedCarData() override { return nullptr; }
  std::string GetRandomCarName() override { return "Car_03"; }
  Ptr<ui::menus::CarData> GetCarDataById(int) override { return nullptr; }
  std::vector<Ptr<ui::menus::CarData>> CarData() const override { return {}; }
  void Dispose() override { Disposed(); }
};

// The seven services created before this one are all among its direct or indirect dependencies.
// The chest service brings in the shop and both popup services, the garage service brings in car
// paint, and all of them lead to the character service.
class NotificationsService : public services::INotificationsService, Recorded {
 public:
  using Dependencies = core::Inject<services::IChestService, services::IGarageService, services::ICharacterService>;
  NotificationsService(Ptr<services::IChestService>, Ptr<services::IGarageService>, Ptr<services::ICharacterService>)
      : Recorded("NotificationsService") {}
  void InitNotifications() override { Note("InitNotifications"); }
  void Dispose() override { Disposed(); }
};

class AdService : public services::IAdService, Recorded {
 public:
  AdService() : Recorded("AdService") {}
  bool InterstitialAvailability() const override { return false; }
  bool RewardedAvailability() const override { return true; }
  // The callback runs before the call returns, so a test can check its effect on the next line
  // without driving a frame. An empty function would throw std::bad_function_call here.
  void ShowRewarded(std::function<void()> callback) override { callback(); }
  void ShowInterstitial() override {}
  void Dispose() override { Disposed(); }
};

class ServerService : public services::IServerService, Recorded {
 public:
  using Dependencies = core::Inject<core::LazyService<services::ILoginService>, ui::popups::IPopupService>;
  // The login service needs this one, so only its lazy wrapper is taken, which breaks the cycle.
  // Nothing here opens the wrapper, and so no LoginService entry appears at start-up.
  ServerService(Ptr<core::LazyService<services::ILoginService>> login, Ptr<ui::popups::IPopupService>)
      : Recorded("ServerService"), login_(std::move(login)) {}
  std::int64_t UnixEpoch() const override { return 0; }
  bool IsReconnect() const override { return false; }
  void SetIsReconnect(bool) override {}
  std::optional<std::string> ConnectionID() const override { return std::nullopt; }
  void ShowDisconnectPopup() override {}
  void Dispose() override { Disposed(); }
  Ptr<core::LazyService<services::ILoginService>> login_;
};

class LeaderboardService : public services::ILeaderboardService, Recorded {
 public:
  LeaderboardService() : Recorded("LeaderboardService") {}
  void LoadTable(services::LeaderboardPeriod period) override { Note("LoadTable " + std::string(ToString(period))); }
  void LoadPreviousTable(services::LeaderboardPeriod) override {}
  Ptr<services::Leaderdoard> GetLeaderboard(services::LeaderboardPeriod) override { return nullptr; }
  Ptr<services::Leaderdoard> GetPreviousLeaderboard(services::LeaderboardPeriod) override { return nullptr; }
  void Dispose() override { Disposed(); }
};

class MainSceneService : public ui::menus::IMainSceneService, Recorded {
 public:
  using Dependencies = core::Inject<services::IGarageService, ui::popups::IPopupService, services::ICharacterService>;
  MainSceneService(Ptr<services::IGarageService>, Ptr<ui::popups::IPopupService>, Ptr<services::ICharacterService>)
      : Recorded("MainSceneService") {}
  bool IsChestPopupOpened() override { return true; }
  void Dispose() override { Disposed(); }
};

class MatchmakingService : public services::IMatchmakingService, Recorded {
 public:
  using Dependencies = core::Inject<services::ICharacterService>;
  explicit MatchmakingService(Ptr<services::ICharacterService>) : Recorded("MatchmakingService") {}
  std::vector<services::RoomUserData> RoomUsers() const override { return {}; }
  // Builds a new object for each call. The room number 42 lets the facade test recognise data that
  // came from this double.
  Ptr<services::MatchmakingStartData> MatchmakingUsersData() const override {
    auto data = std::make_shared<services::MatchmakingStartData>();
    data->roomID = 42;
    return data;
  }
  std::vector<std::string> GetOpponentsIds() override { return {"bot", "17"}; }
  void OnMMCancelClick() override {}
  void Dispose() override { Disposed(); }
};

class LoginService : public services::ILoginService, Recorded {
 public:
  using Dependencies = core::Inject<services::IServerService, services::ICharacterService>;
  LoginService(Ptr<services::IServerService>, Ptr<services::ICharacterService>) : Recorded("LoginService") {}
  void LoginInit() override {}
  void Dispose() override { Disposed(); }
};

// Replaces the service types by hiding the aliases of the same name in the base. The right-hand
// sides are qualified because an unqualified name would be looked up in this class and its base
// first. The order of the aliases matches the disposal order that the shut-down test expects.
struct TestBindings : GameBindings {
  using PopupFactoryService = PopupFactory;
  using LoginService = composition::LoginService;
  using AdService = composition::AdService;
  using MainSceneService = composition::MainSceneService;
  using ChestService = composition::ChestService;
  using GarageService = composition::GarageService;
  using CarPaintService = composition::CarPaintService;
  using ShopService = composition::ShopService;
  using MainScenePopupService = composition::MainScenePopupService;
  using NotificationsService = composition::NotificationsService;
  using CharacterService = composition::CharacterService;
  using ServerService = composition::ServerService;
  using LeaderboardService = composition::LeaderboardService;
  using MatchmakingService = composition::MatchmakingService;
  using PopupService = composition::PopupService;
};

// A menu-scene component that hears the scene notifications and never
// unsubscribes.
class SceneListener : public engine::Component {
 public:
  void OnSceneLoaded(int index) { Note("listener loaded " + std::to_string(index)); }
  void OnSceneUnloaded(int index) { Note("listener unloaded " + std::to_string(index)); }

 protected:
  // Both subscriptions are still on the bus when the menu scene goes. The unload test depends on
  // that: something other than the component has to remove them, or the next raise would call into
  // a destroyed object.
  void Awake() override {
    core::EventController::AddListener<&SceneListener::OnSceneLoaded>(core::BaseEventMessage::ON_SCENE_LOADED, this);
    core::EventController::AddListener<&SceneListener::OnSceneUnloaded>(core::BaseEventMessage::ON_SCENE_UNLOADED, this);
  }
};

// Notes what the bus carries of the lifecycle names.
struct BusTap {
  void PreLoaded(int i) { Note("OnPreLoadedScene " + std::to_string(i)); }
  void Loaded(int i) { Note("OnSceneLoaded " + std::to_string(i)); }
  void PreUnloaded(int i) { Note("OnPreUnLoadedScene " + std::to_string(i)); }
  void Unloaded(int i) { Note("OnSceneUnloaded " + std::to_string(i)); }
  void Pause(bool p) { Note(std::string("OnApplicationPause ") + (p ? "true" : "false")); }
  void Focus(bool f) { Note(std::string("OnApplicationFocus ") + (f ? "true" : "false")); }
  // The bus gets the address of the tap, and nothing here takes it back. A tap is a local of a
  // test and dies with the test body, so the fixture's destructor has to clear the bus afterwards.
  // Where a test calls this relative to the boot decides whether the start-up messages are
  // recorded.
  void Listen() {
    core::EventController::AddListener<&BusTap::PreLoaded>(core::BaseEventMessage::ON_PRE_LOADED_SCENE, this);
    core::EventController::AddListener<&BusTap::Loaded>(core::BaseEventMessage::ON_SCENE_LOADED, this);
    core::EventController::AddListener<&BusTap::PreUnloaded>(core::BaseEventMessage::ON_PRE_UNLOADED_SCENE, this);
    core::EventController::AddListener<&BusTap::Unloaded>(core::BaseEventMessage::ON_SCENE_UNLOADED, this);
    core::EventController::AddListener<&BusTap::Pause>(core::BaseEventMessage::ON_APPLICATION_PAUSE, this);
    core::EventController::AddListener<&BusTap::Focus>(core::BaseEventMessage::ON_APPLICATION_FOCUS, this);
  }
};

// Each service stands after those it needs eagerly. LoginService is missing because it is reached
// only through a lazy wrapper, and MatchmakingService because it is made when the menu scene loads
// or when its data is first read. The position of AdService, index 8, matters to the test of a
// failing constructor, which cuts this list by count.
const std::vector<std::string> kCreationOrder = {
    "PopupService",    "MainScenePopupService", "CharacterService",   "ShopService",
    "ChestService",    "CarPaintService",       "GarageService",      "NotificationsService",
    "AdService",       "ServerService",         "LeaderboardService", "MainSceneService"};

class CompositionRootTest : public ::testing::Test {
 protected:
  CompositionRootTest() {
    g_journal.clear();
    PopupService::facadesReady = false;
    // The bus must be cleared before the asset is loaded. Loading already subscribes the asset, so
    // clearing afterwards would drop its listener and scene loads would no longer reach it.
    core::EventController::RemoveAll();
    core::CoroutineController::Reset();
    asset = SubContainerSO::Load<BasicSubContainer<TestBindings>>();
    // Captures the fixture and not the asset, so the member is read when the scene loads. Each
    // further load of this scene creates another root with the same asset, which is how the test
    // of the second root gets its duplicate.
    engine::SceneManager::RegisterScene("Start", 0, [this](const engine::Scene&) {
      engine::GameObject::Create("CompositionRoot")
          ->AddComponent<CompositionRoot>(std::vector<std::shared_ptr<SubContainerSO>>{asset});
    });
    engine::SceneManager::RegisterScene("Main", 1, [](const engine::Scene&) {
      engine::GameObject::Create("Menu")->AddComponent<SceneListener>();
    });
    engine::SceneManager::RegisterScene("TempScene", 2, [](const engine::Scene&) {});
  }
  // The body runs before the members are destroyed. A test's own BusTap is dead by now, and its
  // address has to be off the bus before the end of the driver can raise anything more.
  ~CompositionRootTest() override {
    core::EventController::RemoveAll();
    core::CoroutineController::Reset();
  }

  void Boot() {
    engine::SceneManager::LoadScene("Start");
    driver.Frame();
  }
  engine::GameObject* Root() { return engine::GameObject::Find("CompositionRoot"); }
  // Moves the entries out and leaves the journal empty, so the next call returns only what
  // happened in between. Tests also call it and drop the result, to discard entries from their
  // preparation.
  std::vector<std::string> Take() { return std::exchange(g_journal, {}); }

  std::shared_ptr<BasicSubContainer<TestBindings>> asset;
  // Declared after the asset and therefore destroyed before it, so a root that is still alive when
  // the engine ends is destroyed while the fixture's asset exists.
  EngineDriver driver;
};

TEST_F(CompositionRootTest, StartUpCreatesServicesInTheFixedOrder) {
  EXPECT_EQ(core::CommonController::Instance(), nullptr) << "no facade before start-up";
  BusTap tap;
  // Subscribed before the boot, so the tap hears scene 0, but after the asset, which joined the
  // bus in the fixture's constructor. That order decides the last two entries expected below.
  tap.Listen();
  Boot();
  EXPECT_EQ(engine::Application::TargetFrameRate(), 60);
  EXPECT_EQ(engine::Application::SleepTimeoutSetting(), engine::SleepTimeout::NeverSleep);
  EXPECT_TRUE(PopupService::facadesReady) << "the three facades come first";

  // Twelve creations are followed by two bus messages. For scene 0 to be reported at all, the root
  // must be listening to the engine's scene notification before the very scene that created it
  // counts as loaded.
  std::vector<std::string> expected = kCreationOrder;
  // The asset heard "OnPreLoadedScene" first (it subscribed first) and
  // raised "OnSceneLoaded" inside it.
  expected.push_back("OnSceneLoaded 0");
  expected.push_back("OnPreLoadedScene 0");
  EXPECT_THAT(Take(), ElementsAreArray(expected)) << "the login service is made only on demand";
  EXPECT_TRUE(Root()->IsPersistent());
}

TEST_F(CompositionRootTest, RegistrationActsBeforeSceneLoadedListeners) {
  Boot();
  Take();
  engine::SceneManager::LoadScene("Main", engine::LoadSceneMode::Additive);
  driver.Frame();
  // The service entry comes first because the asset acts on the earlier message, before the one
  // that the menu component listens to is raised. Code in the menu may therefore expect
  // matchmaking to be registered when it hears of its scene.
  EXPECT_THAT(Take(), ElementsAre("MatchmakingService", "listener loaded 1"));

  engine::SceneManager::UnloadSceneAsync("Main");
  driver.Frame();
  // Discards the entries of the unload, so the second load is judged alone. The menu component is
  // a new one by then, and the matchmaking service is still the first.
  Take();
  engine::SceneManager::LoadScene("Main", engine::LoadSceneMode::Additive);
  driver.Frame();
  EXPECT_THAT(Take(), ElementsAre("listener loaded 1")) << "one matchmaking service";
}

TEST_F(CompositionRootTest, UnloadRaisesBothNamesThenSweepsDestroyedListeners) {
  Boot();
  BusTap tap;
  tap.Listen();
  engine::SceneManager::LoadScene("Main", engine::LoadSceneMode::Additive);
  driver.Frame();
  // Counted while the menu is loaded, so both the tap and the menu's component are in it. The
  // later check uses the difference of one and does not depend on who else is subscribed.
  const std::size_t withMenu = core::EventController::ListenerCount(core::BaseEventMessage::ON_SCENE_LOADED);
  Take();

  // Capturing starts just before the unload, so the error line checked below must come from the
  // removal of the menu's leftover listeners.
  LogCapture log;
  engine::SceneManager::UnloadSceneAsync("Main");
  driver.Frame();
  EXPECT_THAT(Take(), ElementsAre("OnSceneUnloaded 1", "OnPreUnLoadedScene 1"))
      << "the menu's own listener went with its scene";
  EXPECT_EQ(core::EventController::ListenerCount(core::BaseEventMessage::ON_SCENE_LOADED), withMenu - 1);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Unsubscribed Method"));

  engine::SceneManager::LoadScene("TempScene", engine::LoadSceneMode::Additive);
  driver.Frame();
  // A surviving subscription of the destroyed menu component would add "listener loaded 2" here,
  // or call into freed memory. The exact match rules out such an entry.
  EXPECT_THAT(Take(), ElementsAre("OnSceneLoaded 2", "OnPreLoadedScene 2"));
}

TEST_F(CompositionRootTest, PauseAndFocusReachTheBus) {
  Boot();
  BusTap tap;
  tap.Listen();
  Take();
  driver.Engine().SetApplicationPause(true);
  driver.Engine().SetApplicationFocus(false);
  auto journal = Take();
  // Looks for single entries and not for an exact list, because every service that start-up
  // created also notes the pause.
  EXPECT_THAT(journal, ::testing::Contains("OnApplicationPause true"));
  EXPECT_THAT(journal, ::testing::Contains("OnApplicationFocus false"));
  EXPECT_THAT(journal, ::testing::Contains("AdService heard pause")) << "services subscribed in their constructors";
}

TEST_F(CompositionRootTest, SecondRootDestroysItselfAndChangesNothing) {
  Boot();
  engine::GameObject* first = Root();
  // Both pointers are kept to compare identity. The second root's object carries the same name, so
  // finding something called CompositionRoot would not show which of the two survived.
  auto* common = core::CommonController::Instance();
  Take();

  engine::SceneManager::LoadScene("Start");  // as the soft restart does
  driver.Frame();
  driver.Frame();
  EXPECT_EQ(engine::Object::FindObjectsOfType<CompositionRoot>().size(), 1u);
  EXPECT_EQ(Root(), first);
  EXPECT_EQ(core::CommonController::Instance(), common);
  auto journal = Take();
  EXPECT_THAT(journal, ::testing::Not(::testing::Contains("PopupService"))) << "no service made twice";
  EXPECT_THAT(journal, ::testing::Contains("OnSceneLoaded 0").Times(0));
  // The persistent root's subscriptions stay: a pause still reaches the services.
  driver.Engine().SetApplicationPause(true);
  EXPECT_THAT(Take(), ::testing::Contains("AdService heard pause"));
}

TEST_F(CompositionRootTest, ShutDownStopsRoutinesClearsTheBusThenDisposes) {
  // The engine's scene events may have other subscribers, so the baseline is taken before the
  // boot. One hook on each event is expected while the root lives and none after its end.
  const std::size_t loadedBefore = engine::SceneManager::SceneLoaded().Count();
  const std::size_t unloadedBefore = engine::SceneManager::SceneUnloaded().Count();
  Boot();
  EXPECT_EQ(engine::SceneManager::SceneLoaded().Count(), loadedBefore + 1);
  EXPECT_EQ(engine::SceneManager::SceneUnloaded().Count(), unloadedBefore + 1);
  bool routineDone = false;
  // Still pending when the root is destroyed. Its callback sets a flag, so the frames driven at
  // the end of the test can show whether it was really stopped.
  core::CoroutineController::WaitForSeconds([&] { routineDone = true; }, 1.0f, "Pending");
  Take();
  LogCapture log;
  // Destroys at once and not at the end of a frame, so every check up to the driven frames sees
  // the state that the destruction itself left behind.
  engine::Object::DestroyImmediate(Root());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "All coroutines are stopped"));
  EXPECT_EQ(core::CommonController::Instance(), nullptr);
  EXPECT_EQ(core::GameController::Instance(), nullptr);
  EXPECT_EQ(core::MainController::Instance(), nullptr);
  // The disposal notices are logged as errors, so they are collected from that level. Each must
  // occur exactly once, which also catches a facade that is disposed twice. LoginService and
  // MatchmakingService are missing from the disposal list below because this test never causes
  // them to be made.
  const std::vector<std::string> errors = log.Texts(LogLevel::Error);
  for (const char* facade : {"CommonController is disposed", "GameController is disposed",
                             "MainController is disposed"})
    EXPECT_EQ(std::count(errors.begin(), errors.end(), facade), 1) << facade;
  // Registration order; nobody hears the raises made during disposal.
  EXPECT_THAT(Take(), ElementsAre("~AdService", "~MainSceneService", "~ChestService", "~GarageService",
                                  "~CarPaintService", "~ShopService", "~MainScenePopupService",
                                  "~NotificationsService", "~CharacterService", "~ServerService",
                                  "~LeaderboardService", "~PopupService"));
  driver.Frames(90);
  EXPECT_FALSE(routineDone);
  // The root's scene hooks went with it.
  EXPECT_EQ(engine::SceneManager::SceneLoaded().Count(), loadedBefore);
  EXPECT_EQ(engine::SceneManager::SceneUnloaded().Count(), unloadedBefore);
}

TEST_F(CompositionRootTest, FacadesForwardToTheServices) {
  Boot();
  Take();
  EXPECT_TRUE(core::CommonController::Instance()->IsRewardAdAvailable());
  bool rewarded = false;
  core::CommonController::Instance()->ShowRewardedAd([&] { rewarded = true; });
  EXPECT_TRUE(rewarded);
  core::CommonController::Instance()->FacebookLogin();
  core::CommonController::Instance()->InitNotifications();
  core::CommonController::Instance()->ShowPopup<ui::popups::IPopupNewVersionService>();
  EXPECT_THAT(Take(), ElementsAre("FacebookInit", "InitNotifications", "ShowPopup IPopupNewVersionService 0"));

  // The values expected from here on are the fixed answers of the doubles, so a match shows that
  // the facade reached the service. For instance, 35 experience points give 35 / 10 = 3 as the
  // level.
  core::MainController& main = *core::MainController::Instance();
  EXPECT_THAT(main.ChestsTime(), ElementsAre(5, -100, -100, -100));
  EXPECT_EQ((main.CalculateLevel(35)), (std::array<int, 2>{3, 20}));
  EXPECT_FLOAT_EQ(main.GetProgressToLevel(1, 15), 0.5f);
  EXPECT_EQ(main.VipTimeLeft(), 3600);
  EXPECT_THAT(main.ExpTable(), ElementsAre(10, 20));
  EXPECT_TRUE(main.IsChestPopupOpened());
  EXPECT_NE(main.AllAttrs(), nullptr) << "an empty object even when the service has none yet";
  main.LockPopupQueue();
  main.AddPopupToQueue(ui::popups::PopupModel::Of<ui::popups::IPopupPolicyService>());
  main.LoadTable(services::LeaderboardPeriod::exp_30days);
  EXPECT_THAT(Take(), ElementsAre("LockPopupQueue", "Queued IPopupPolicyService", "LoadTable exp_30days"));

  // Read before the menu scene has loaded: the matchmaking service is made
  // now, and the scene load later finds it.
  core::GameController& game = *core::GameController::Instance();
  EXPECT_EQ(game.MatchmakingUsersData()->roomID, 42);
  EXPECT_THAT(game.GetOpponentsIds(), ElementsAre("bot", "17"));
  EXPECT_EQ(game.GetRandomCarName(), "Car_03");
  engine::SceneManager::LoadScene("Main", engine::LoadSceneMode::Additive);
  driver.Frame();
  EXPECT_THAT(Take(), ElementsAre("MatchmakingService", "listener loaded 1"));
}

class FailingAdService : public AdService {
 public:
  // The base class is complete when this throws, so "AdService" is already in the journal. The
  // base destructor then runs and takes the listener off the bus again.
  FailingAdService() { throw std::runtime_error("no ads SDK"); }
};
// Only the advertising service differs; the other aliases are inherited from TestBindings, so
// start-up runs normally up to that point.
struct FailingBindings : TestBindings {
  using AdService = FailingAdService;
};

// A failure in eager resolution is not caught by the root: start-up ends
// there, later services are not made and no scene notification is hooked.
TEST_F(CompositionRootTest, FailingConstructorEndsStartUpThere) {
  // Releases the fixture's asset, and with it the bus listeners that it added when it was loaded.
  // Otherwise two assets would be subscribed during this boot.
  asset = nullptr;
  auto failing = SubContainerSO::Load<BasicSubContainer<FailingBindings>>();
  // Registers the start scene anew in place of the fixture's. The asset is captured by value, so
  // the scene builder owns a share of it and does not depend on the local variable.
  engine::SceneManager::RegisterScene("Start", 0, [failing](const engine::Scene&) {
    engine::GameObject::Create("CompositionRoot")
        ->AddComponent<CompositionRoot>(std::vector<std::shared_ptr<SubContainerSO>>{failing});
  });
  BusTap tap;
  tap.Listen();
  LogCapture log;
  Boot();
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no ads SDK"));
  // Nine names reach from PopupService to AdService. Dropping the last leaves the eight services
  // that were completed, and only that many journal entries are compared. ServerService would be
  // the next to be made, so its absence shows that resolution stopped there.
  std::vector<std::string> expected(kCreationOrder.begin(), kCreationOrder.begin() + 9);
  expected.pop_back();  // the failing one notes itself before it throws
  auto journal = Take();
  ASSERT_GE(journal.size(), expected.size());
  EXPECT_THAT(std::vector<std::string>(journal.begin(), journal.begin() + 8), ElementsAreArray(expected));
  EXPECT_THAT(journal, ::testing::Not(::testing::Contains("ServerService")));
  EXPECT_THAT(journal, ::testing::Not(::testing::Contains("OnSceneLoaded 0")));
}

// The game's own asset registers only what is built: the facades answer
// empty, with a log line, for every service that is not there yet.
TEST(GameSubContainerTest, FacadesAnswerEmptyWithoutTheirServices) {
  // There is no fixture here, so the test clears the shared controllers itself, at the start and
  // again at the end.
  core::EventController::RemoveAll();
  core::CoroutineController::Reset();
  {
    // Lives in an inner block, so the engine ends before the last check and the test can see what
    // that end does to the facades.
    EngineDriver driver;
    auto asset = SubContainerSO::Load<SubContainer>();
    engine::GameObject::Create("CompositionRoot")
        ->AddComponent<CompositionRoot>(std::vector<std::shared_ptr<SubContainerSO>>{asset});
    // An assertion and not an expectation, because the lines below dereference the facades without
    // testing them again.
    ASSERT_NE(core::MainController::Instance(), nullptr);

    LogCapture log;
    EXPECT_EQ(core::MainController::Instance()->ChestsTime(), (std::vector<int>{-100, -100, -100, -100}))
        << "no chests before the profile";
    EXPECT_EQ(core::GameController::Instance()->MatchmakingUsersData(), nullptr);
    EXPECT_EQ(core::GameController::Instance()->GetRandomCarName(), "") << "the garage has no list before the profile";
    EXPECT_FALSE(core::CommonController::Instance()->IsRewardAdAvailable()) << "the ad service has no ad loaded yet";
    // The popup service is there; without its layout the notice shows nothing.
    EXPECT_NO_THROW(core::CommonController::Instance()->ShowPopup<ui::popups::IPopupNewVersionService>());
    EXPECT_EQ((core::MainController::Instance()->CalculateLevel(10)), (std::array<int, 2>{0, 0}));
    std::size_t missing = 0;
    // The comparison with npos adds 1 for each error line that contains the text. The expected
    // total of 0 means that the facade calls above logged no such line; the two calls further down
    // are not part of the count.
    for (const auto& text : log.Texts(LogLevel::Error)) missing += text.find("is not found") != std::string::npos;
    EXPECT_EQ(missing, 0u) << "one line per call to a missing service";
    // Callers read these without a null test.
    EXPECT_NE(core::MainController::Instance()->AllAttrs(), nullptr);
    EXPECT_NE(core::MainController::Instance()->Vars(), nullptr);
  }
  EXPECT_EQ(core::MainController::Instance(), nullptr) << "the engine's end destroys the root, which disposes";
  core::EventController::RemoveAll();
  core::CoroutineController::Reset();
}

// An asset that counts the scene loads it hears.
class CountingAsset : public SubContainerSO {
 public:
  int loads = 0;

 protected:
  // Reached through the bus message ON_PRE_LOADED_SCENE, for which the base class subscribes. The
  // other two overrides are empty because the asset is never given to a root here.
  void OnSceneLoaded(int) override { ++loads; }
  void Registration() override {}
  void Resolve() override {}
};

TEST(SubContainerSOTest, AnAssetHearsSceneLoadsOnlyWhileEnabledAndItsEndTakesItsListenersAlong) {
  core::EventController::RemoveAll();
  auto asset = SubContainerSO::Load<CountingAsset>();
  // The steps share one asset and build on each other, so their order matters. "enabled again"
  // needs the step that disabled it, and "enabled twice" shows that a repeated Enable adds no
  // second listener, which would make the count 2.
  struct Step {
    const char* name;
    void (SubContainerSO::*change)();  // nullptr: as it is
    int heard;
  };
  const Step steps[] = {
      {"loaded", nullptr, 1},
      {"disabled", &SubContainerSO::Disable, 0},
      {"enabled again", &SubContainerSO::Enable, 1},
      {"enabled twice", &SubContainerSO::Enable, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.change) (asset.get()->*step.change)();
    // The counter runs through all the steps, so only its growth during this step is compared.
    const int before = asset->loads;
    core::EventController::Invoke(core::BaseEventMessage::ON_PRE_LOADED_SCENE, 1);
    EXPECT_EQ(asset->loads - before, step.heard);
  }
  // The bus holds the asset's address, not the asset: nothing may be left.
  asset.reset();
  // An exact zero can be expected because the bus was cleared before the asset was loaded, so
  // nobody else is subscribed.
  EXPECT_EQ(core::EventController::ListenerCount(core::BaseEventMessage::ON_PRE_LOADED_SCENE), 0u);
  EXPECT_EQ(core::EventController::ListenerCount(core::BaseEventMessage::ON_PRE_UNLOADED_SCENE), 0u);
  // Raised once more after the asset's end: a listener left behind would be called here through
  // the address of a destroyed object.
  core::EventController::Invoke(core::BaseEventMessage::ON_PRE_LOADED_SCENE, 1);
}

}  // namespace
}  // namespace composition
