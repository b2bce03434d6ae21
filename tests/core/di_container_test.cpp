/*
 * Exercises the service container through small services that write their construction and
 * disposal to one shared journal, so that order and number can be compared as a list.
 * Registrations go into the registry, and the container generated from it resolves, caches and
 * releases them. A service names its constructor parameters in Dependencies, and the container
 * builds those before the service itself. Further tests cover refusals, cycles, failing
 * constructors, event subscriptions dropped on release, late resolution through wrappers and
 * factories, and resolution from several threads.
 */
#include "core/di_container.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "core/abstract_factory_service.h"
#include "core/di_service.h"
#include "core/event_controller.h"
#include "core/lazy_service.h"
#include "core/service_provider.h"
#include "platform/engine/clock.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"

namespace core {
namespace {

using platform::engine::LogCapture;
using platform::engine::LogLevel;

// Shared by all services and tests here, so the fixture empties it before each test. It has no
// lock.
std::vector<std::string> journal;

// A service that notes its construction and disposal.
template <class Self, class Base = IDisposable>
class Noted : public Base {
 public:
  // A base constructor runs before the body of the derived one, so the entry is written even if
  // the derived body then throws. Dependencies are passed as arguments and so have made their own
  // entries earlier.
  Noted() { journal.push_back("new " + platform::engine::ClassName<Self>()); }
  void Dispose() override { journal.push_back("dispose " + platform::engine::ClassName<Self>()); }
};

class IStore : public IDisposable {
 public:
  virtual int Coins() const = 0;
};
// Passing IStore as the base of Noted makes the noted Dispose override the one that IStore
// inherits, without a second IDisposable in the object.
class Store : public Noted<Store, IStore> {
 public:
  int Coins() const override { return 7; }
};

// Not disposable itself. Profile gains IDisposable through Noted, so releasing an entry registered
// as IProfile depends on the object behind it and not on the interface.
class IProfile {
 public:
  virtual ~IProfile() = default;
  virtual int Level() const = 0;
};
class Profile : public IProfile, public Noted<Profile> {
 public:
  using Dependencies = Inject<IStore>;
  // The container takes the constructor with services, not the default one.
  Profile() = default;
  explicit Profile(std::shared_ptr<IStore> store) : store(std::move(store)) {}
  // Tells the two constructors apart: with the store the level is 7 + 1 = 8, and a default-built
  // profile gives -1.
  int Level() const override { return store ? store->Coins() + 1 : -1; }
  std::shared_ptr<IStore> store;
};

class Chests : public Noted<Chests> {
 public:
  using Dependencies = Inject<IProfile, IStore>;
  // The parameters follow the order of the Inject list, because the container resolves that list
  // from left to right.
  Chests(std::shared_ptr<IProfile> profile, std::shared_ptr<IStore> store)
      : profile(std::move(profile)), store(std::move(store)) {}
  std::shared_ptr<IProfile> profile;
  std::shared_ptr<IStore> store;
};

class Login : public Noted<Login> {};

// Declared ahead because the two classes name each other; a shared_ptr parameter is content with
// an incomplete type.
class CycleB;
class CycleA : public Noted<CycleA> {
 public:
  using Dependencies = Inject<CycleB>;
  explicit CycleA(std::shared_ptr<CycleB>) {}
};
class CycleB : public Noted<CycleB> {
 public:
  using Dependencies = Inject<CycleA>;
  explicit CycleB(std::shared_ptr<CycleA>) {}
};

class Faulty : public Noted<Faulty> {
 public:
  // Throws a standard exception, not a ContainerError, so the tests can see how the container
  // passes on a foreign failure.
  Faulty() { throw std::runtime_error("no tables"); }
};
class NeedsFaulty : public Noted<NeedsFaulty> {
 public:
  using Dependencies = Inject<Faulty>;
  explicit NeedsFaulty(std::shared_ptr<Faulty>) {}
};

class NoConstructor {
 public:
  // Takes an int and has no Dependencies list, so the container has no constructor it can call.
  explicit NoConstructor(int) {}
};
class NotDisposable {};

class ContainerTest : public ::testing::Test {
 protected:
  void SetUp() override { journal.clear(); }

  // The registry comes before the container that is generated from it, and so is destroyed after
  // it. A fresh pair for each test keeps registrations apart.
  DIService registry;
  std::shared_ptr<DIContainer> container = registry.GenerateContainer();
};

// Returns the text of a ContainerError, or "no error" if the call succeeds. Another exception type
// is not caught here and fails the test, so a match also proves the type that was thrown.
template <class F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const ContainerError& e) {
    return e.what();
  }
  return "no error";
}

TEST_F(ContainerTest, BuildsDependenciesFirstInDeclarationOrderAndCachesSingletons) {
  registry.Register<IStore, Store>();
  registry.Register<IProfile, Profile>();
  auto chests = container->Resolve<Chests>();  // not registered: becomes a singleton
  // Chests asks for its profile first, but the profile needs the store, so the store is built
  // before both. When Chests then asks for the store itself, the cached one is used.
  EXPECT_EQ(journal, (std::vector<std::string>{"new Store", "new Profile", "new Chests"}));
  EXPECT_EQ(chests->profile->Level(), 8);
  EXPECT_EQ(chests->store, container->Resolve<IStore>());
  EXPECT_EQ(chests, container->Resolve<Chests>());
  // Still three entries: the two later resolutions built nothing.
  EXPECT_EQ(journal.size(), 3u);
}

TEST_F(ContainerTest, TransientsAreNewEachTimeAndNotDisposed) {
  registry.Register<Login>(ServiceLifeTime::Transient);
  auto first = container->Resolve<Login>();
  auto second = container->Resolve<Login>();
  EXPECT_NE(first, second);
  container->ReleaseAll();
  // No "dispose" entry appears: the container keeps no hold on transient objects, so ending them
  // is up to whoever resolved them.
  EXPECT_EQ(journal, (std::vector<std::string>{"new Login", "new Login"}));
}

TEST_F(ContainerTest, RefusalsCarryTheirMessages) {
  registry.Register<IStore, Store>();
  // Registering an interface without an implementation is accepted; the refusal comes when it is
  // resolved.
  registry.Register<IProfile>();
  registry.Register<NoConstructor>();
  struct Case {
    std::function<void()> call;
    std::string text;
  };
  const Case cases[] = {
      {[&] { registry.Register<IStore, Store>(); }, "Already exist IStore"},
      {[&] { registry.Register<IStore>(); }, "Already exist IStore"},
      {[&] { container->Resolve<IDisposable>(); }, "Service of type IDisposable is not found"},
      {[&] { container->Resolve<IProfile>(); }, "Cannot instantiate abstract classes or interfaces IProfile"},
      {[&] { container->Resolve<NoConstructor>(); }, "NoConstructor has no public constructors "},
  };
  // The texts are compared whole, including the trailing space in the message about constructors.
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.call), c.text);
  // The failed interface resolution registered nothing.
  registry.Register<IDisposable, Store>();
  // Had the refused resolution left an entry behind, the registration just before would have
  // failed with "Already exist".
  EXPECT_NE(container->Resolve<IDisposable>(), nullptr);
}

TEST_F(ContainerTest, AnUnregisteredParameterIsNotRegisteredOnTheFly) {
  LogCapture log;
  // Chests itself may be unknown, since it is concrete and asked for directly. Its parameters get
  // no such treatment and must be registered beforehand.
  EXPECT_EQ(ErrorOf([&] { container->Resolve<Chests>(); }), "Service of type IProfile is not found");
  EXPECT_EQ(log.Count(LogLevel::Error), 1u);
}

TEST_F(ContainerTest, CircularConstructionIsRefusedAndTheContainerCarriesOn) {
  registry.Register<CycleA>();
  registry.Register<CycleB>();
  LogCapture log;
  // A needs B and B needs A again; the error names the type whose construction was already under
  // way, which is the one first asked for.
  EXPECT_EQ(ErrorOf([&] { container->Resolve<CycleA>(); }), "CycleA has circular dependency!");
  EXPECT_TRUE(journal.empty());
  registry.Register<IStore, Store>();
  // A resolution that works after the refusal shows that the marks of the abandoned construction
  // do not block other services.
  EXPECT_EQ(container->Resolve<IStore>()->Coins(), 7);
  // Asked again, the cycle is refused again rather than half-built.
  EXPECT_EQ(ErrorOf([&] { container->Resolve<CycleB>(); }), "CycleB has circular dependency!");
}

TEST_F(ContainerTest, AFailingConstructorIsLoggedByEveryEnclosingCreationAndRetried) {
  LogCapture log;
  // The first attempt fails because the parameter is not registered, which is a different failure
  // from the throwing constructor below.
  EXPECT_EQ(ErrorOf([&] { container->Resolve<NeedsFaulty>(); }), "Service of type Faulty is not found");
  log.Clear();
  registry.Register<Faulty>();
  // The text of the runtime_error arrives in a ContainerError, the type that ErrorOf catches.
  EXPECT_EQ(ErrorOf([&] { container->Resolve<NeedsFaulty>(); }), "no tables");
  const auto lines = log.Texts(LogLevel::Error);
  // One line comes from creating Faulty and one from creating NeedsFaulty around it. A direct
  // request for Faulty, further down, has a single level and logs one line.
  ASSERT_EQ(lines.size(), 2u);
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the line and leaves the text after the line break open.
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("no tables\n", 0), 0u) << line;
  // Nothing was cached: the next resolution tries again.
  log.Clear();
  EXPECT_EQ(ErrorOf([&] { container->Resolve<Faulty>(); }), "no tables");
  EXPECT_EQ(log.Count(LogLevel::Error), 1u);
}

TEST_F(ContainerTest, RegisterInstanceReplacesTheInstanceOfAnEntry) {
  auto given = std::make_shared<Store>();
  registry.Register<IStore, Store>();
  // Unlike Register, this accepts a type that already has an entry. The given object is handed out
  // instead of a built one, and a later one takes its place.
  registry.RegisterInstance<IStore>(given);
  EXPECT_EQ(container->Resolve<IStore>(), given);
  auto other = std::make_shared<Store>();
  registry.RegisterInstance<IStore>(other);
  EXPECT_EQ(container->Resolve<IStore>(), other);
}

TEST_F(ContainerTest, ReleaseAllDisposesInRegistrationOrderAndEmptiesTheRegistry) {
  // Registered in the reverse of the order in which they are built (store, profile, chests), so
  // the disposal list below can only match the registration order.
  registry.Register<Chests>();
  registry.Register<IProfile, Profile>();
  registry.Register<IStore, Store>();
  // The provider entry neither writes to the journal nor stops the release.
  registry.RegisterInstance<IServiceProvider>(std::make_shared<ServiceProvider>(*container));
  auto chests = container->Resolve<Chests>();
  journal.clear();
  container->ReleaseAll();
  EXPECT_EQ(journal, (std::vector<std::string>{"dispose Chests", "dispose Profile", "dispose Store"}));

  // Empty afterwards: a concrete type is registered and built anew.
  journal.clear();
  EXPECT_EQ(ErrorOf([&] { container->Resolve<IStore>(); }), "Service of type IStore is not found");
  // The release left the container usable: Login is unknown again, but being concrete it is
  // registered and built on request.
  auto login = container->Resolve<Login>();
  EXPECT_EQ(journal, (std::vector<std::string>{"new Login"}));
  registry.Register<IStore, Store>();  // no "Already exist"
}

TEST_F(ContainerTest, ReleaseAllStopsAtAnObjectThatCannotBeDisposed) {
  registry.Register<Login>();
  // Placed between two disposable services. The one before it is disposed, the release then fails
  // here, and the store after it is left alone.
  registry.RegisterInstance(std::make_shared<NotDisposable>());
  registry.Register<IStore, Store>();
  container->Resolve<Login>();
  container->Resolve<IStore>();
  journal.clear();
  EXPECT_EQ(ErrorOf([&] { container->ReleaseAll(); }), "NotDisposable does not implement IDisposable");
  EXPECT_EQ(journal, (std::vector<std::string>{"dispose Login"}));
  EXPECT_NE(container->Resolve<IStore>(), nullptr);  // the map was not emptied
}

struct Listener : Noted<Listener> {
  void OnPing() {}
  void OnPong() {}
};

// The method subscribes twice under different names, so a release that dropped just one
// subscription would show in the counts.
TEST_F(ContainerTest, ReleaseDisposesOneServiceAndDropsAllItsSubscriptions) {
  registry.Register<Listener>();
  auto listener = container->Resolve<Listener>();
  EventController::AddListener<&Listener::OnPing>("ReleasePing", listener.get());
  EventController::AddListener<&Listener::OnPong>("ReleasePong", listener.get());
  LogCapture log;
  container->Release<Listener>();
  EXPECT_EQ(EventController::ListenerCount("ReleasePing"), 0u);
  EXPECT_EQ(EventController::ListenerCount("ReleasePong"), 0u);
  EXPECT_TRUE(log.Contains("Unsubscribed method void OnPing() - Listener"));
  EXPECT_TRUE(log.Contains("Unsubscribed method void OnPong() - Listener"));
  // The test still holds the old object, so its address cannot be reused and a different pointer
  // proves a new instance.
  EXPECT_NE(container->Resolve<Listener>(), listener);
  EXPECT_EQ(journal, (std::vector<std::string>{"new Listener", "dispose Listener", "new Listener"}));
  EventController::RemoveAll();
}

// Asks for wrappers instead of the services, so building a Server builds neither a Login nor a
// store.
struct Server : Noted<Server> {
  using Dependencies = Inject<LazyService<Login>, LazyService<IStore>>;
  Server(std::shared_ptr<LazyService<Login>> login, std::shared_ptr<LazyService<IStore>> store)
      : login(std::move(login)), store(std::move(store)) {}
  std::shared_ptr<LazyService<Login>> login;
  std::shared_ptr<LazyService<IStore>> store;
};

TEST_F(ContainerTest, ReleaseAllDropsTheSubscriptionsOfEveryDisposedService) {
  registry.Register<Listener>();
  auto listener = container->Resolve<Listener>();
  // The subscription is made on the service's raw address, so it has to be gone before the object
  // may die.
  EventController::AddListener<&Listener::OnPing>("ReleaseAllPing", listener.get());
  container->ReleaseAll();
  EXPECT_EQ(EventController::ListenerCount("ReleaseAllPing"), 0u);
  EventController::RemoveAll();
}

TEST_F(ContainerTest, LazyServiceAndProviderResolveAtTheMomentOfUse) {
  // The wrappers are handed in ready-made because they need the container they will later resolve
  // from.
  registry.RegisterInstance(std::make_shared<LazyService<Login>>(*container));
  registry.RegisterInstance(std::make_shared<LazyService<IStore>>(*container));
  registry.Register<Login>(ServiceLifeTime::Transient);
  auto server = container->Resolve<Server>();
  EXPECT_EQ(journal, (std::vector<std::string>{"new Server"}));
  registry.Register<IStore, Store>();  // registered after the wrapper was handed out
  // The store has the default lifetime and comes back as the same object, while the transient
  // login differs at each call.
  EXPECT_EQ(server->store->GetService(), server->store->GetService());
  EXPECT_NE(server->login->GetService(), server->login->GetService());

  ServiceProvider provider(*container);
  IServiceProvider& facadeView = provider;
  EXPECT_EQ(facadeView.GetService<IStore>(), server->store->GetService());
}

class SceneHud : public platform::engine::Component, public IDisposable {
 public:
  void Dispose() override { journal.push_back("dispose SceneHud"); }
};

TEST_F(ContainerTest, ReleaseAllLeavesSceneComponentsToTheEngine) {
  // The clock is declared before the engine that keeps a pointer to it, so it is destroyed later.
  platform::engine::FakeClock clock;
  platform::engine::EngineConfig config;
  config.clock = &clock;
  platform::engine::Engine engine(config);
  auto* hud = platform::engine::GameObject::Create("Hud")->AddComponent<SceneHud>();
  // The engine owns the component: the registry holds it without owning it.
  registry.RegisterInstance(std::shared_ptr<SceneHud>(std::shared_ptr<void>(), hud));
  registry.Register<IStore, Store>();
  container->Resolve<IStore>();
  journal.clear();
  container->ReleaseAll();
  // Dispose on the component would have added "dispose SceneHud"; its absence shows that the
  // release passed over it.
  EXPECT_EQ(journal, (std::vector<std::string>{"dispose Store"}));
  EXPECT_TRUE(hud->IsAlive());
}

// Atomic because the constructor may be reached from several threads if the container fails to
// build just one.
std::atomic<int> built{0};
struct Shared : Noted<Shared> {
  Shared() { ++built; }
};

TEST_F(ContainerTest, ConcurrentResolutionsBuildOneSingleton) {
  // Sized before the threads start, so the elements do not move and each thread writes to its own
  // one without a lock.
  std::vector<std::shared_ptr<Shared>> seen(8);
  std::vector<std::thread> threads;
  for (auto& slot : seen) threads.emplace_back([&] { slot = container->Resolve<Shared>(); });
  // The joins must come before the results are read; they make the writes of the threads visible
  // here.
  for (auto& t : threads) t.join();
  EXPECT_EQ(built.load(), 1);
  for (const auto& s : seen) EXPECT_EQ(s, seen[0]);
}

class IPopup {
 public:
  virtual ~IPopup() = default;
  virtual std::string Key() const = 0;
};
class IPopupChestInfo : public IDisposable {};
// The two interfaces are unrelated; this class joins them. That is what lets a service registered
// under one be returned as the other.
class PopupChestInfo : public IPopupChestInfo, public IPopup {
 public:
  std::string Key() const override { return "chest"; }
  void Dispose() override {}
};
class PopupFactory : public AbstractFactoryService<IPopup> {
 public:
  explicit PopupFactory(DIContainer& container) : AbstractFactoryService<IPopup>(container) {}
};

TEST_F(ContainerTest, FactoryResolvesARunTimeTypeAsItsItemType) {
  registry.Register<IPopupChestInfo, PopupChestInfo>();
  registry.RegisterInstance<IFactoryService<IPopup>>(std::make_shared<PopupFactory>(*container));
  auto factory = container->Resolve<IFactoryService<IPopup>>();
  auto popup = factory->GetService(TypeToken::Of<IPopupChestInfo>());
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->Key(), "chest");
  // The cast crosses from one interface to the other inside the same object, so equal addresses
  // show that the factory returned the cached singleton.
  EXPECT_EQ(popup.get(), dynamic_cast<IPopup*>(container->Resolve<IPopupChestInfo>().get()));
  // Login is a known concrete type but not an IPopup, so the conversion to the item type fails
  // rather than giving null.
  EXPECT_THROW(factory->GetService(TypeToken::Of<Login>()), std::bad_cast);
}

}  // namespace
}  // namespace core
