// The injection context: installers run once, objects (inactive children too)
// are filled from the bindings, and unbound references keep their value.

#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/injection.h"
#include "platform/engine/log.h"
#include "support/engine_driver.h"

namespace platform::engine {
namespace {

// Speed and Colour share a layout but are separate types, and the type alone is the key under
// which a binding is stored and looked up.
struct Speed {
  int value = 0;
};
struct Colour {
  int value = 0;
};

// Set speed before the context is built, because InstallBindings dereferences it without a check.
struct CountingInstaller final : IInstaller {
  Speed* speed = nullptr;
  int runs = 0;
  void InstallBindings(DiContainer& container) override {
    ++runs;
    // The container hands back the address of this very object, which is why the tests compare
    // with &speed rather than by value.
    container.BindInstance(*speed);
  }
};

// A field is assigned just when its lookup succeeds, so a null result cannot wipe a value set
// beforehand.
struct Wants final : Component, IInjectable {
  Speed* speed = nullptr;
  Colour* colour = nullptr;
  int injections = 0;
  void Inject(const DiContainer& container) override {
    ++injections;
    if (auto* s = container.TryResolve<Speed>()) speed = s;
    if (auto* c = container.TryResolve<Colour>()) colour = c;
  }
};

TEST(Injection, AContextFillsEveryInjectableOfAnObjectFromInstallersRunOnce) {
  test_support::EngineDriver driver;
  Speed speed;
  Colour own;
  auto installer = std::make_shared<CountingInstaller>();
  installer->speed = &speed;
  DiContext context;
  context.AddInstaller(installer);
  EXPECT_FALSE(context.IsBuilt());

  GameObject* root = GameObject::Create("Root");
  GameObject* child = GameObject::Create("Child");
  // Parenting comes before the injection so that the pass over root can reach the child.
  child->GetTransform()->SetParent(root->GetTransform());
  child->SetActive(false);
  auto* a = root->AddComponent<Wants>();
  auto* b = child->AddComponent<Wants>();
  b->colour = &own;
  context.InjectGameObject(root);
  // The pass over root already filled both objects, so this one raises b to 2 injections while a
  // stays at 1.
  context.InjectGameObject(child);

  EXPECT_EQ(installer->runs, 1) << "one build per context";
  EXPECT_EQ(a->speed, &speed);
  EXPECT_EQ(b->speed, &speed) << "an inactive child is set up too";
  EXPECT_EQ(b->colour, &own) << "an unbound type keeps what the scene set";
  EXPECT_EQ(a->injections, 1);
  EXPECT_EQ(b->injections, 2);
  context.InjectGameObject(nullptr);
  Object::DestroyImmediate(root);
}

TEST(Injection, ASecondBindingOfATypeIsRefusedAndTheFirstStays) {
  Speed first, second;
  DiContainer container;
  LogCapture log;
  EXPECT_TRUE(container.BindInstance(first));
  EXPECT_FALSE(container.BindInstance(second));
  EXPECT_EQ(container.TryResolve<Speed>(), &first);
  EXPECT_EQ(container.TryResolve<Colour>(), nullptr);
  EXPECT_EQ(container.Count(), 1u);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "already bound"));
}

TEST(Injection, AnInstallerAddedAfterTheBuildIsNotRun) {
  Speed speed;
  auto late = std::make_shared<CountingInstaller>();
  late->speed = &speed;
  DiContext context;
  // Building with no installers still closes the context to later ones.
  context.Build();
  LogCapture log;
  context.AddInstaller(late);
  context.Build();
  EXPECT_EQ(late->runs, 0);
  EXPECT_FALSE(context.Container().HasBinding<Speed>());
  // The capture spans AddInstaller and the second Build, so the two calls together may log one
  // error.
  EXPECT_EQ(log.Count(LogLevel::Error), 1u);
}

}  // namespace
}  // namespace platform::engine
