/*
 * Drives a real engine frame by frame and checks which component hooks run, in what order, and
 * what becomes of objects and handles around them. Recorder components write to a journal that the
 * fixture owns and the tests drain with Take, so each expectation covers just the stretch since
 * the previous drain. Frames of zero length leave out the fixed step and keep the expected lists
 * short. Later tests cover lookup by type, by name and through the hierarchy, then cloning from
 * templates and from plain objects.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/resources.h"
#include "support/engine_driver.h"

namespace platform::engine {
namespace {

using ::testing::ElementsAre;
using test_support::EngineDriver;

// Points at the running fixture's journal, or is null outside a test, in which case Note drops the
// entry.
std::vector<std::string>* g_journal = nullptr;

void Note(const std::string& s) {
  if (g_journal) g_journal->push_back(s);
}

// Writes every hook it receives to the journal, tagged with its label.
class Recorder : public Component {
 public:
  // AddComponent forwards its arguments here, so several recorders in one test can be told apart
  // by label.
  explicit Recorder(std::string label = "R") : label_(std::move(label)) {}
  std::string label_;

 protected:
  void Awake() override { Note(label_ + ".Awake"); }
  void OnEnable() override { Note(label_ + ".OnEnable"); }
  void Start() override { Note(label_ + ".Start"); }
  void Update() override { Note(label_ + ".Update"); }
  void FixedUpdate() override { Note(label_ + ".FixedUpdate"); }
  void LateUpdate() override { Note(label_ + ".LateUpdate"); }
  void OnDisable() override { Note(label_ + ".OnDisable"); }
  void OnDestroy() override { Note(label_ + ".OnDestroy"); }
  void OnApplicationPause(bool p) override { Note(label_ + (p ? ".Pause" : ".Resume")); }
  void OnApplicationFocus(bool f) override { Note(label_ + (f ? ".Focus" : ".Blur")); }
  void OnApplicationQuit() override { Note(label_ + ".Quit"); }
};

// The journal is connected once the members exist and disconnected in the destructor body, before
// the members are destroyed. Hooks that run while the driver shuts down therefore find a null
// pointer and write nothing.
class LifecycleTest : public ::testing::Test {
 protected:
  LifecycleTest() { g_journal = &journal; }
  ~LifecycleTest() override { g_journal = nullptr; }
  // Returns the entries and leaves the journal empty in one step, so a call whose result is
  // ignored serves to discard setup noise.
  std::vector<std::string> Take() { return std::exchange(journal, {}); }

  std::vector<std::string> journal;
  EngineDriver driver;
};

TEST_F(LifecycleTest, HooksRunInEngineOrder) {
  auto* go = GameObject::Create("A");
  go->AddComponent<Recorder>("A");
  // Awake and OnEnable run inside AddComponent on an active object.
  EXPECT_THAT(Take(), ElementsAre("A.Awake", "A.OnEnable"));

  // A frame of 1/60 s holds one fixed step, and Start comes ahead of it. The second frame shows
  // that Start is not repeated.
  driver.Frame(1.0 / 60.0);
  EXPECT_THAT(Take(), ElementsAre("A.Start", "A.FixedUpdate", "A.Update", "A.LateUpdate"));

  driver.Frame(1.0 / 60.0);
  EXPECT_THAT(Take(), ElementsAre("A.FixedUpdate", "A.Update", "A.LateUpdate"));

  Object::Destroy(go);
  EXPECT_TRUE(Take().empty()) << "destroy is deferred to the end of the frame";
  // No time passes, so there is no FixedUpdate, but the object still gets Update and LateUpdate
  // before the pending destroy is carried out.
  driver.Frame(0.0);
  EXPECT_THAT(Take(), ElementsAre("A.Update", "A.LateUpdate", "A.OnDisable", "A.OnDestroy"));
}

TEST_F(LifecycleTest, ComponentAddedDuringFrameStartsBeforeItsFirstUpdate) {
  class Spawner : public Component {
   protected:
    void Update() override {
      // Without the done flag another recorder would be added in each frame and the second
      // expected list would not hold.
      if (!done) GetGameObject()->AddComponent<Recorder>("B");
      done = true;
    }
    bool done = false;
  };
  GameObject::Create("A")->AddComponent<Spawner>();
  driver.Frame(0.0);
  // Woken at once, started next frame before its first update.
  EXPECT_THAT(Take(), ElementsAre("B.Awake", "B.OnEnable"));
  driver.Frame(0.0);
  EXPECT_THAT(Take(), ElementsAre("B.Start", "B.Update", "B.LateUpdate"));
}

// Unlike an addition made in Update, one made in Start is picked up by the start pass already
// under way, so the new component also gets its updates in this frame.
TEST_F(LifecycleTest, ComponentAddedInStartStartsInTheSamePass) {
  class Starter : public Component {
   protected:
    void Start() override { GetGameObject()->AddComponent<Recorder>("C"); }
  };
  GameObject::Create("A")->AddComponent<Starter>();
  Take();
  driver.Frame(0.0);
  EXPECT_THAT(Take(), ElementsAre("C.Awake", "C.OnEnable", "C.Start", "C.Update", "C.LateUpdate"));
}

TEST_F(LifecycleTest, SetActiveRunsHooksDownTheHierarchy) {
  auto* parent = GameObject::Create("P");
  auto* child = GameObject::Create("C", parent->GetTransform());
  // Switching off the parent leaves the child's own flag set; ActiveInHierarchy is what decides
  // whether hooks run.
  parent->SetActive(false);
  child->AddComponent<Recorder>("C");
  EXPECT_TRUE(Take().empty()) << "nothing wakes on an inactive object";
  EXPECT_FALSE(child->ActiveInHierarchy());
  EXPECT_TRUE(child->ActiveSelf());

  // The Awake held back since AddComponent is delivered at the first activation, inside this call.
  parent->SetActive(true);
  EXPECT_THAT(Take(), ElementsAre("C.Awake", "C.OnEnable"));
  // This frame uses up Start and the first updates, so that later lists show just the effect of
  // switching.
  driver.Frame(0.0);
  Take();

  parent->SetActive(false);
  EXPECT_THAT(Take(), ElementsAre("C.OnDisable"));
  driver.Frame(0.0);
  EXPECT_TRUE(Take().empty()) << "inactive objects get no updates";

  parent->SetActive(true);
  EXPECT_THAT(Take(), ElementsAre("C.OnEnable")) << "wakes only once";
}

// Awake and OnEnable have already run when the component is disabled, but Start is still owed. It
// stays owed through disabled frames and is paid in the first frame after enabling, ahead of
// Update.
TEST_F(LifecycleTest, DisabledComponentWaitsForStartUntilEnabled) {
  auto* r = GameObject::Create("A")->AddComponent<Recorder>("A");
  r->SetEnabled(false);
  EXPECT_THAT(Take(), ElementsAre("A.Awake", "A.OnEnable", "A.OnDisable"));
  driver.Frame(0.0);
  EXPECT_TRUE(Take().empty());
  r->SetEnabled(true);
  driver.Frame(0.0);
  EXPECT_THAT(Take(), ElementsAre("A.OnEnable", "A.Start", "A.Update", "A.LateUpdate"));
}

TEST_F(LifecycleTest, DeferredDestroyKeepsHandlesAliveUntilFrameEnd) {
  auto* go = GameObject::Create("A");
  auto* r = go->AddComponent<Recorder>("A");
  WeakRef<GameObject> goRef(go);
  WeakRef<Recorder> rRef(r);

  // Destroy just queues the object. Handles stay usable until the end of the next driven frame,
  // then the object and its component go together.
  Object::Destroy(go);
  EXPECT_TRUE(goRef.IsAlive());
  EXPECT_EQ(goRef->Name(), "A");
  driver.Frame(0.0);
  EXPECT_FALSE(goRef.IsAlive());
  EXPECT_FALSE(rRef.IsAlive());
  EXPECT_EQ(goRef.Get(), nullptr);
  EXPECT_TRUE(goRef == nullptr);
  EXPECT_FALSE(static_cast<bool>(rRef));
  EXPECT_EQ(rRef.ToString(), "null");
  // Get returns null for a dead handle and can be tested, while the arrow operator throws, so a
  // forgotten check shows up as an error.
  EXPECT_THROW(rRef->Name(), MissingReferenceError);
  EXPECT_EQ(Object::FindObjectOfType<Recorder>(), nullptr);
}

TEST_F(LifecycleTest, DestroyImmediateTurnsHandlesDeadAtOnce) {
  auto* parent = GameObject::Create("P");
  auto* child = GameObject::Create("C", parent->GetTransform());
  child->AddComponent<Recorder>("C");
  WeakRef<GameObject> childRef(child);
  Take();

  // Both hooks run inside this call, with no frame needed, and destroying the parent is enough to
  // reach the child's component.
  Object::DestroyImmediate(parent);
  EXPECT_THAT(Take(), ElementsAre("C.OnDisable", "C.OnDestroy"));
  EXPECT_FALSE(childRef.IsAlive()) << "children go with their parent";
  EXPECT_EQ(GameObject::Find("C"), nullptr);
  // A further frame proves that the hooks are not delivered a second time.
  driver.Frame(0.0);
  EXPECT_TRUE(Take().empty());
}

TEST_F(LifecycleTest, DestroyingOnlyAComponentLeavesTheObject) {
  auto* go = GameObject::Create("A");
  go->AddComponent<Recorder>("A");
  auto* keep = go->AddComponent<Recorder>("K");
  Take();
  // With two recorders on the object, GetComponent gives the one added first, so A is destroyed
  // and K remains.
  Object::Destroy(go->GetComponent<Recorder>());
  driver.Frame(0.0);
  auto notes = Take();
  // The frame also writes update entries, so the test looks for single entries instead of matching
  // the whole list.
  EXPECT_THAT(notes, ::testing::Contains("A.OnDestroy"));
  EXPECT_THAT(notes, ::testing::Not(::testing::Contains("K.OnDestroy")));
  EXPECT_EQ(go->GetComponent<Recorder>(), keep);
  EXPECT_EQ(go->GetComponents<Recorder>().size(), 1u);
}

// The delay of 1 s loses 0.5 in the first frame, 5.0 * 0 = 0 in the second and 0.5 in the third.
// The object goes when the sum reaches the delay exactly.
TEST_F(LifecycleTest, DestroyWithDelayUsesScaledTime) {
  auto* go = GameObject::Create("A");
  WeakRef<GameObject> ref(go);
  Object::Destroy(go, 1.0f);
  driver.Frame(0.5);
  EXPECT_TRUE(ref.IsAlive());
  Time::SetTimeScale(0.0f);
  driver.Frame(5.0);
  EXPECT_TRUE(ref.IsAlive()) << "stopped time does not run the delay down";
  Time::SetTimeScale(1.0f);
  driver.Frame(0.5);
  EXPECT_FALSE(ref.IsAlive());
}

// The object is removed from under the loop that is visiting it. B is created after A, so its
// counter reaches 3 just if the loop carries on past the removed entry in the first frame.
TEST_F(LifecycleTest, ObjectDestroyingItselfInUpdateIsSafe) {
  class SelfDestroy : public Component {
   protected:
    void Update() override { Object::DestroyImmediate(GetGameObject()); }
  };
  class Counter : public Component {
   public:
    int updates = 0;

   protected:
    void Update() override { ++updates; }
  };
  GameObject::Create("A")->AddComponent<SelfDestroy>();
  auto* counter = GameObject::Create("B")->AddComponent<Counter>();
  driver.Frames(3, 0.0);
  EXPECT_EQ(counter->updates, 3) << "later components still update";
}

// An exception is caught around the failing hook, not around the whole frame, so B's Update still
// runs although A comes first.
TEST_F(LifecycleTest, FailingHookIsLoggedAndTheFrameGoesOn) {
  class Thrower : public Component {
   protected:
    void Update() override { throw std::runtime_error("boom"); }
  };
  GameObject::Create("A")->AddComponent<Thrower>();
  GameObject::Create("B")->AddComponent<Recorder>("B");
  // The capture has to exist before the frame that throws, or the message would be missed.
  LogCapture capture;
  Take();
  driver.Frame(0.0);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "boom"));
  EXPECT_THAT(Take(), ::testing::Contains("B.Update"));
}

// Using the dead handle throws inside Update, and the frame loop turns that into a logged error
// like that of other failing hooks.
TEST_F(LifecycleTest, DeadHandleCallIsAFailureNotACrash) {
  class UsesDeadHandle : public Component {
   public:
    WeakRef<GameObject> target;

   protected:
    void Update() override { target->SetActive(false); }
  };
  auto* victim = GameObject::Create("V");
  auto* user = GameObject::Create("U")->AddComponent<UsesDeadHandle>();
  user->target = victim;
  Object::DestroyImmediate(victim);
  LogCapture capture;
  driver.Frame(0.0);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "destroyed"));
}

TEST_F(LifecycleTest, ApplicationNotificationsReachActiveComponents) {
  GameObject::Create("A")->AddComponent<Recorder>("A");
  auto* off = GameObject::Create("B");
  off->AddComponent<Recorder>("B");
  off->SetActive(false);
  Take();
  // Notifications are sent on a change of state, so repeating the same value adds no entry. B is
  // inactive and gets none of them.
  driver.Engine().SetApplicationPause(true);
  driver.Engine().SetApplicationPause(true);  // no change, no call
  driver.Engine().SetApplicationFocus(false);
  driver.Engine().SetApplicationPause(false);
  EXPECT_THAT(Take(), ElementsAre("A.Pause", "A.Blur", "A.Resume"));
}

// Quit is requested in the third Update. Run returns the number of frames it ran, 3 of the 100
// allowed, and the quit hooks have been delivered by then.
TEST_F(LifecycleTest, QuitRunsQuitHooksOnceAndStopsRun) {
  class Quitter : public Component {
   protected:
    void Update() override {
      if (++frames == 3) Application::Quit();
    }
    int frames = 0;
  };
  GameObject::Create("A")->AddComponent<Quitter>();
  GameObject::Create("B")->AddComponent<Recorder>("B");
  Take();
  EXPECT_EQ(driver.Engine().Run(100), 3);
  auto notes = Take();
  EXPECT_EQ(std::count(notes.begin(), notes.end(), "B.Quit"), 1);
  EXPECT_TRUE(Application::IsQuitting());
}

// The frame loop visits only the hooks a type overrides, private and final
// overrides included.
class NoHooks : public Component {};
// The override is private, so a check for overridden hooks that needed access to the member would
// miss it or fail to compile.
class PrivateUpdate : public Component {
 public:
  int n = 0;

 private:
  void Update() override { ++n; }
};
class LateBase : public Component {
 protected:
  void LateUpdate() override { ++late; }

 public:
  int late = 0;
};
// Declares no hook itself, yet has to be visited because of the one it inherits.
class LateDerived : public LateBase {};
class FinalFixed final : public Component {
 public:
  int n = 0;

 protected:
  void FixedUpdate() override { ++n; }
};
// Awake is not part of the per-frame mask, so overriding it must leave the mask at zero.
class FinalNoHooks final : public Component {
 public:
  void Awake() override {}
};
// Bit 0 stands for FixedUpdate, bit 1 for Update and bit 2 for LateUpdate. A wrong mask would make
// the loop skip a hook silently, so these are checked at compile time.
static_assert(detail::HookMask<NoHooks>() == 0);
static_assert(detail::HookMask<Recorder>() == 0b111);
static_assert(detail::HookMask<LateDerived>() == 0b100);
static_assert(detail::HookMask<PrivateUpdate>() == 0b010);
static_assert(detail::HookMask<FinalFixed>() == 0b001);
// A final type with no hooks of its own (colliders, renderers, bodies) costs
// the frame loop nothing.
static_assert(detail::HookMask<FinalNoHooks>() == 0);

TEST_F(LifecycleTest, PrivateInheritedAndFinalOverridesAreCalled) {
  auto* go = GameObject::Create("A");
  auto* p = go->AddComponent<PrivateUpdate>();
  auto* l = go->AddComponent<LateDerived>();
  auto* f = go->AddComponent<FinalFixed>();
  // Each frame of 1/60 s holds one fixed step, so the fixed counter matches the other two.
  driver.Frames(2, 1.0 / 60.0);
  EXPECT_EQ(p->n, 2);
  EXPECT_EQ(l->late, 2);
  EXPECT_EQ(f->n, 2);
}

// ---------------------------------------------------------------- finding

class Marker : public Component {};
class Other : public Component {};

class Shape : public Component {};
class Round final : public Shape {};
class Square final : public Shape {};
// Not a Component, so a search for it has to go through the concrete object's type. The virtual
// destructor makes it polymorphic.
class Sign {
 public:
  virtual ~Sign() = default;
};
// The Sign part is a second base, so a Sign pointer to this object can differ from its Shape
// pointer and must come from a proper conversion.
class SignedSquare final : public Shape, public Sign {};

// A search by type sees every concrete type that is one, in the order the
// components were made, whatever was destroyed or switched off meanwhile.
TEST_F(LifecycleTest, FindByTypeKeepsCreationOrderAcrossConcreteTypes) {
  auto* a = GameObject::Create("A")->AddComponent<Round>();
  auto* b = GameObject::Create("B")->AddComponent<Square>();
  auto* c = GameObject::Create("C")->AddComponent<Round>();
  auto* d = GameObject::Create("D")->AddComponent<SignedSquare>();
  GameObject::Create("E")->AddComponent<Marker>();
  EXPECT_EQ(Object::FindObjectsOfType<Shape>(), (std::vector<Shape*>{a, b, c, d}));
  EXPECT_EQ(Object::FindObjectOfType<Shape>(), a);
  EXPECT_EQ(Object::FindObjectsOfType<Sign>(), (std::vector<Sign*>{d})) << "an interface beside the component";
  // Once the frame ends, a is gone and c is merely inactive, which leaves b and d for a plain
  // search and b, c, d when inactive ones are asked for.
  Object::Destroy(a->GetGameObject());
  c->GetGameObject()->SetActive(false);
  driver.Frame();
  EXPECT_EQ(Object::FindObjectsOfType<Shape>(), (std::vector<Shape*>{b, d}));
  EXPECT_EQ(Object::FindObjectOfType<Shape>(), b);
  EXPECT_EQ(Object::FindObjectsOfType<Shape>(true), (std::vector<Shape*>{b, c, d}));
  // The new Round goes after c, so the place freed by a does not disturb creation order.
  auto* e = GameObject::Create("F")->AddComponent<Round>();
  EXPECT_EQ(Object::FindObjectsOfType<Round>(true), (std::vector<Round*>{c, e}));
  EXPECT_EQ(Object::FindObjectOfType<Square>(), b);
}

TEST_F(LifecycleTest, FindSkipsInactiveUnlessAsked) {
  auto* a = GameObject::Create("A");
  a->AddComponent<Marker>();
  a->SetActive(false);
  auto* b = GameObject::Create("B");
  auto* mb = b->AddComponent<Marker>();
  EXPECT_EQ(Object::FindObjectOfType<Marker>(), mb);
  EXPECT_EQ(Object::FindObjectsOfType<Marker>().size(), 1u);
  EXPECT_EQ(Object::FindObjectsOfType<Marker>(true).size(), 2u);
  EXPECT_EQ(Object::FindObjectOfType<Other>(), nullptr);
  EXPECT_EQ(GameObject::Find("A"), nullptr);
  EXPECT_EQ(GameObject::Find("B"), b);
}

// Switching off Mid hides Leaf as well. Component searches reach it just when the flag is true,
// and Transform::Find follows the path regardless of activity, whereas GameObject::Find does not.
TEST_F(LifecycleTest, ComponentLookupsInChildrenAndParents) {
  auto* root = GameObject::Create("Root");
  auto* mid = GameObject::Create("Mid", root->GetTransform());
  auto* leaf = GameObject::Create("Leaf", mid->GetTransform());
  auto* hidden = leaf->AddComponent<Marker>();
  auto* top = root->AddComponent<Other>();
  mid->SetActive(false);

  EXPECT_EQ(root->GetComponentInChildren<Marker>(), nullptr);
  EXPECT_EQ(root->GetComponentInChildren<Marker>(true), hidden);
  EXPECT_EQ(root->GetComponentsInChildren<Marker>(true).size(), 1u);
  EXPECT_EQ(leaf->GetComponentInParent<Other>(true), top);
  EXPECT_EQ(root->GetTransform()->Find("Mid/Leaf"), leaf->GetTransform());
  EXPECT_EQ(GameObject::Find("Root/Mid/Leaf"), nullptr) << "inactive objects are not found";
}

// ---------------------------------------------------------------- templates

class Speed : public Component {
 public:
  float value = 1.0f;

 protected:
  // Stores what value was at waking time, so a test can tell whether the factory's settings were
  // in place by then. A result of -1 means Awake has not run.
  void Awake() override { awakeValue = value; }

 public:
  float awakeValue = -1.0f;
};

TEST_F(LifecycleTest, InstantiateBuildsFromTheTemplateAndNamesTheClone) {
  Prefab* prefab = Resources::RegisterPrefab("Prefabs/Car", [](GameObject& root) {
    // The value is set after AddComponent returns. If the component woke inside that call,
    // awakeValue would be 1 instead of 7, so waking has to wait until the factory is finished.
    root.AddComponent<Speed>()->value = 7.0f;
    GameObject::Create("Wheel", root.GetTransform())->AddComponent<Marker>();
  });
  ASSERT_EQ(Resources::Load<Prefab>("Prefabs/Car"), prefab);
  EXPECT_EQ(prefab->GetComponent<Speed>()->value, 7.0f);
  EXPECT_EQ(prefab->GetComponent<Speed>()->awakeValue, -1.0f) << "the template itself never wakes";
  EXPECT_EQ(Object::FindObjectOfType<Speed>(), nullptr) << "the template is not in a scene";

  auto* parent = GameObject::Create("Pool");
  // The parent is moved off the origin so that a position wrongly taken as relative to it would
  // show up, as x = 11 instead of 1.
  parent->GetTransform()->SetPosition({10, 0, 0});
  GameObject* car = Object::Instantiate(prefab, {1, 2, 3}, Quaternion::Euler(0, 90, 0), parent->GetTransform());
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->Name(), "Car(Clone)");
  EXPECT_EQ(car->GetTransform()->Parent(), parent->GetTransform());
  EXPECT_TRUE(car->GetTransform()->Position() == Vector3(1, 2, 3));
  EXPECT_EQ(car->GetTransform()->EulerAngles().y, 90.0f);
  EXPECT_EQ(car->GetComponent<Speed>()->awakeValue, 7.0f) << "woken after the factory ran";
  EXPECT_NE(car->GetComponentInChildren<Marker>(), nullptr);

  // The suffix is appended to the source's current name, so a clone of a clone carries it twice.
  GameObject* again = Object::Instantiate(car);
  EXPECT_EQ(again->Name(), "Car(Clone)(Clone)");
  // Instantiating a component clones its whole object and returns the matching component of the
  // copy.
  Speed* viaComponent = Object::Instantiate(prefab->GetComponent<Speed>());
  ASSERT_NE(viaComponent, nullptr);
  EXPECT_EQ(viaComponent->GetGameObject()->Name(), "Car(Clone)");
  // The three are car, again and viaComponent's object; the template is not counted.
  EXPECT_EQ(Object::FindObjectsOfType<Speed>().size(), 3u);
}

// With no factory to rerun, a plain object is copied part by part. A component that supplies Clone
// is carried over with its state; Marker supplies none, so it is left out and a warning names it.
// The tag and child objects are copied too.
TEST_F(LifecycleTest, InstantiateOfAPlainObjectCopiesCloneableParts) {
  class Cloneable : public Component {
   public:
    int n = 0;

   protected:
    // Fields have to be copied by hand here; one left out would keep its default in the copy.
    std::unique_ptr<Component> Clone() const override {
      auto c = std::make_unique<Cloneable>();
      c->n = n;
      return c;
    }
  };
  auto* go = GameObject::Create("Box");
  go->SetTag("Crate");
  go->AddComponent<Cloneable>()->n = 5;
  go->AddComponent<Marker>();
  GameObject::Create("Lid", go->GetTransform());
  LogCapture capture;
  GameObject* copy = Object::Instantiate(go);
  EXPECT_EQ(copy->Name(), "Box(Clone)");
  EXPECT_EQ(copy->Tag(), "Crate");
  EXPECT_EQ(copy->GetComponent<Cloneable>()->n, 5);
  EXPECT_EQ(copy->GetComponent<Marker>(), nullptr);
  EXPECT_TRUE(capture.Contains(LogLevel::Warning, "Marker"));
  EXPECT_NE(copy->GetTransform()->Find("Lid"), nullptr);
}

TEST_F(LifecycleTest, ObjectTextFormAndIdentity) {
  auto* go = GameObject::Create("Car");
  auto* m = go->AddComponent<Marker>();
  EXPECT_EQ(go->ToString(), "Car (GameObject)");
  EXPECT_EQ(m->ToString(), "Car (Marker)");
  EXPECT_EQ(Object::ToString(nullptr), "null");
  WeakRef<Component> asBase(m);
  WeakRef<Marker> same(m);
  // Handles compare by the object they refer to, so one converted from the derived type equals one
  // made directly for the base.
  EXPECT_TRUE(WeakRef<Component>(same) == asBase);
  EXPECT_EQ(ClassName<Marker>(), "Marker");
}

}  // namespace
}  // namespace platform::engine
