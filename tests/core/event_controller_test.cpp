/*
 * Exercises the static event bus, where listeners subscribe under a name and a raise calls them in
 * order with typed arguments. Probes write what they hear into a journal and the log is captured,
 * so both the calls and the refusals can be compared as text. Lists, stored argument states and
 * subscription records live outside the tests; RemoveAll clears the lists and records but keeps
 * the states, which is why names are made unique. The later tests destroy listeners without
 * unsubscribing, and check the sweep, the reuse of addresses and the connections that unsubscribe
 * by themselves.
 */
#include "core/event_controller.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base_event_message.h"
#include "core/event_message.h"
#include "interfaces/core/i_disposable.h"
#include "platform/engine/clock.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/subscriptions.h"

namespace core {
namespace {

using platform::engine::LogCapture;
using platform::engine::LogLevel;

// Writes what it hears into a shared journal, so the order of calls across
// listeners is visible.
struct Probe {
  // The journal is borrowed and must outlive the probe. The tag tells several probes apart in it.
  explicit Probe(std::vector<std::string>* journal, std::string tag = "")
      : journal(journal), tag(std::move(tag)) {}
  std::vector<std::string>* journal;
  std::string tag;

  void OnPing() { journal->push_back(tag + ":ping"); }
  void OnOther() { journal->push_back(tag + ":other"); }
  void OnInt(int v) { journal->push_back(tag + ":" + std::to_string(v)); }
  void OnBool(bool v) { journal->push_back(tag + (v ? ":true" : ":false")); }
  void OnText(const std::string& s) { journal->push_back(tag + ":" + s); }
  // Writes "view=" as a mark, so its entry can be told from that of OnText when both hear the same
  // raise.
  void OnView(std::string_view s) { journal->push_back(tag + ":view=" + std::string(s)); }
  void OnTwo(int a, int b) { journal->push_back(tag + ":" + std::to_string(a + b)); }
  void OnThree(std::string a, int b, bool c) {
    journal->push_back(tag + ":" + a + std::to_string(b) + (c ? "t" : "f"));
  }
  // Joins the texts and adds the numbers: "x", "y", 1.0 and 2 give "xy3".
  void OnFour(std::string a, std::string b, double c, int d) {
    journal->push_back(tag + ":" + a + b + std::to_string(static_cast<int>(c) + d));
  }
  void OnFive(int a, int b, int c, int d, int e) {
    journal->push_back(tag + ":" + std::to_string(a + b + c + d + e));
  }
  void Throw0() { throw std::runtime_error("boom"); }
  void Throw1(int) { throw std::runtime_error("boom"); }
  void Throw2(int, int) { throw std::runtime_error("boom"); }
  void Throw3(std::string, int, bool) { throw std::runtime_error("boom"); }
  void Throw5(int, int, int, int, int) { throw std::runtime_error("boom"); }
};

class EventControllerTest : public ::testing::Test {
 protected:
  // Listeners are static and point to probes on the stack of a test, so they are dropped before
  // and after each one.
  void SetUp() override { EventController::RemoveAll(); }
  void TearDown() override { EventController::RemoveAll(); }

  // A name that no earlier test raised, so it carries no stored state.
  static std::string Fresh(const char* base) {
    // One counter serves every base name, so two calls give different names even for the same
    // base. RemoveAll does not clear stored states, and a repeated name would find an old one.
    static int counter = 0;
    return std::string(base) + "#" + std::to_string(++counter);
  }

  std::vector<std::string> journal;
};

TEST_F(EventControllerTest, CallsListenersInSubscriptionOrderAndReaddingMovesToTheEnd) {
  const std::string name = Fresh("Order");
  Probe a(&journal, "a"), b(&journal, "b"), c(&journal, "c");
  EventController::AddListener<&Probe::OnPing>(name, &a);
  EventController::AddListener<&Probe::OnPing>(name, &b);
  EventController::AddListener<&Probe::OnPing>(name, &c);
  EventController::Invoke(name);
  EXPECT_EQ(journal, (std::vector<std::string>{"a:ping", "b:ping", "c:ping"}));

  journal.clear();
  // Removing and adding again gives a the last place; the earlier position is not remembered.
  EventController::RemoveListener<&Probe::OnPing>(name, &a);
  EventController::AddListener<&Probe::OnPing>(name, &a);
  EventController::Invoke(name);
  EXPECT_EQ(journal, (std::vector<std::string>{"b:ping", "c:ping", "a:ping"}));

  // Removing something that is not on the list changes nothing.
  EventController::RemoveListener<&Probe::OnOther>(name, &a);
  EXPECT_EQ(EventController::ListenerCount(name), 3u);
}

TEST_F(EventControllerTest, IdentityIsTargetAndMethod) {
  const std::string name = Fresh("Identity");
  Probe a(&journal, "a"), b(&journal, "b");
  LogCapture log;
  EventController::AddListener<&Probe::OnPing>(name, &a);
  // The same object with the same method is refused with one error. Changing either of them, as
  // the next two calls do, makes another listener.
  EventController::AddListener<&Probe::OnPing>(name, &a);
  EventController::AddListener<&Probe::OnPing>(name, &b);   // another object
  EventController::AddListener<&Probe::OnOther>(name, &a);  // another method
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Probe - OnPing Already exist"));
  EXPECT_EQ(log.Count(), 1u);

  EventController::Invoke(name);
  EXPECT_EQ(journal, (std::vector<std::string>{"a:ping", "b:ping", "a:other"}));
}

TEST_F(EventControllerTest, NoStateIsStoredWithoutListeners) {
  const std::string name = Fresh("Silent");
  EventController::Invoke(name, 5);
  // State is written only when there is a list with listeners. An event raised into silence leaves
  // nothing to replay.
  EXPECT_EQ(EventController::GetState(name), nullptr);

  Probe a(&journal);
  EventController::AddListener<&Probe::OnInt>(name, &a);
  // A list that has been emptied counts the same as no list at all.
  EventController::RemoveListener<&Probe::OnInt>(name, &a);
  EXPECT_EQ(EventController::ListenerCount(name), 0u);
  EventController::Invoke(name, 6);
  EXPECT_EQ(EventController::GetState(name), nullptr);
  EXPECT_TRUE(journal.empty());
}

TEST_F(EventControllerTest, StateHoldsTheArgumentsOfTheLastRaise) {
  const std::string name = Fresh("State");
  Probe a(&journal);
  EventController::AddListener<&Probe::OnThree>(name, &a);
  EventController::Invoke(name, "car", 7, true);
  const State* state = EventController::GetState(name);
  ASSERT_NE(state, nullptr);
  // The literal was passed as a character array but is stored as std::string, so a reader must
  // cast to that type.
  EXPECT_EQ(std::any_cast<std::string>(state->Arg1), "car");
  EXPECT_EQ(std::any_cast<int>(state->Arg2), 7);
  EXPECT_EQ(std::any_cast<bool>(state->Arg3), true);
  // Arguments that the raise did not have are empty, not default values.
  EXPECT_FALSE(state->Arg4.has_value());

  // A raise of other types calls nobody but still replaces the state.
  LogCapture log;
  // A single float against a list that takes three arguments. The earlier second argument is
  // cleared as well, so no mixture of two raises can be read.
  EventController::Invoke(name, 1.5f);
  EXPECT_EQ(journal, (std::vector<std::string>{":car7t"}));
  state = EventController::GetState(name);
  EXPECT_EQ(std::any_cast<float>(state->Arg1), 1.5f);
  EXPECT_FALSE(state->Arg2.has_value());
}

// Names are told apart by every character, whatever their length, and each
// keeps its own list and state however many there are.
TEST_F(EventControllerTest, EveryNameKeepsItsOwnListAndState) {
  // Close neighbours: they differ in the first, a middle or the last character, in letter case, or
  // in length by one. A lookup that compares less than the whole name would mix two of them up.
  std::vector<std::string> names = {"",
                                    "a",
                                    "b",
                                    "ab",
                                    "abc",
                                    "abd",
                                    "abcd",
                                    "abcde",
                                    "abcdefgh",
                                    "abcdefgi",
                                    "Abcdefgh",
                                    "abcdefghi",
                                    "OnTutorOnce",
                                    "OnTutorLoop",
                                    "abcdefghijklmnop",
                                    "abcdefghijklmnopq",
                                    "OnInsertMaterials-Click-Now",
                                    "OnInsertMaterialz-Click-Now",
                                    "OnInsertMaterials-Click-Nov"};
  // Brings the total to 19 + 150 = 169 names, enough to make the storage grow while earlier
  // entries are in use.
  for (int i = 0; i < 150; ++i) names.push_back(Fresh("Many"));
  std::vector<std::unique_ptr<Probe>> probes;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Held by pointer because the bus keeps the probe's address, and elements stored directly
    // would move when the vector grows.
    probes.push_back(std::make_unique<Probe>(&journal, std::to_string(i)));
    EventController::AddListener<&Probe::OnInt>(names[i], probes.back().get());
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE("\"" + names[i] + "\"");
    journal.clear();
    EventController::Invoke(names[i], static_cast<int>(i) * 10);
    // Tag and value both come from the index, so name 3 must give exactly "3:30"; a call to
    // another name's listener would show up.
    EXPECT_EQ(journal, (std::vector<std::string>{std::to_string(i) + ":" + std::to_string(i * 10)}));
    EXPECT_EQ(EventController::ListenerCount(names[i]), 1u);
  }
  // Runs after all raises are done, so a state overwritten by a later name would be noticed.
  for (std::size_t i = 0; i < names.size(); ++i) {
    const State* state = EventController::GetState(names[i]);
    ASSERT_NE(state, nullptr) << names[i];
    EXPECT_EQ(std::any_cast<int>(state->Arg1), static_cast<int>(i) * 10) << names[i];
  }
}

// The state follows every raise, of the same types (assigned where it is) or
// of others, small or large.
TEST_F(EventControllerTest, TheStateFollowsEveryRaiseWhateverItsTypes) {
  const std::string name = Fresh("Follow");
  Probe a(&journal);
  EventController::AddListener<&Probe::OnFour>(name, &a);
  const std::string longText(200, 'x');
  // Long, short, then one character longer than the first, so the stored text has to shrink and
  // grow again in place.
  for (const std::string& text : {longText, std::string("short"), longText + "y"}) {
    EventController::Invoke(name, text, "b", 2.0, 3);
    const State* state = EventController::GetState(name);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(std::any_cast<std::string>(state->Arg1), text);
    EXPECT_EQ(std::any_cast<int>(state->Arg4), 3);
  }
  LogCapture log;
  EventController::Invoke(name);  // another signature: nobody is called
  const State* state = EventController::GetState(name);
  ASSERT_NE(state, nullptr);
  EXPECT_FALSE(state->Arg1.has_value());
  // Five integers go into a state whose last raise had none, which shows that the slots are filled
  // afresh after being cleared.
  EventController::Invoke(name, 1, 2, 3, 4, 5);
  state = EventController::GetState(name);
  EXPECT_EQ(std::any_cast<int>(state->Arg5), 5);
  // Only the three raises with matching types reached the probe.
  EXPECT_EQ(journal.size(), 3u);
}

TEST_F(EventControllerTest, SubscribingAnotherSignatureIsRefusedAndTheListKeepsWorking) {
  const std::string name = Fresh("Subscribe");
  Probe a(&journal, "a"), b(&journal, "b");
  // The first listener fixes the signature of the list; later ones have to match it.
  EventController::AddListener<&Probe::OnBool>(name, &a);
  LogCapture log;
  EventController::AddListener<&Probe::OnInt>(name, &b);
  EXPECT_EQ(log.Texts(LogLevel::Error),
            (std::vector<std::string>{
                "Subscribe! Signatures do not match: new - void OnInt(int) <> old - void OnBool(bool)"}));
  // The refused listener left no trace: the raise reaches a with its bool and b hears nothing.
  EventController::Invoke(name, true);
  EXPECT_EQ(journal, (std::vector<std::string>{"a:true"}));

  log.Clear();
  // The signature is checked on removal too. A mismatch is reported as an error, unlike a removal
  // that merely finds no entry.
  EventController::RemoveListener<&Probe::OnInt>(name, &a);
  EXPECT_EQ(log.Texts(LogLevel::Error),
            (std::vector<std::string>{
                "Remove! Signatures do not match: new - void OnInt(int) <> old - void OnBool(bool)"}));
  EXPECT_EQ(EventController::ListenerCount(name), 1u);
}

TEST_F(EventControllerTest, MismatchedRaisesCallNobodyAndLogTheirArity) {
  Probe a(&journal);
  // Lambdas without captures convert to plain function pointers, so one table can hold differently
  // typed subscriptions and raises.
  struct Case {
    void (*subscribe)(const std::string&, Probe*);
    void (*raise)(const std::string&);
    const char* text;
  };
  // The text depends on the number of arguments: a raise without any names just the listener,
  // those with one to four say "source", and the one with five says "old". A bool is not converted
  // to int, so that pair is a mismatch as well.
  const Case cases[] = {
      {[](const std::string& n, Probe* p) { EventController::AddListener<&Probe::OnInt>(n, p); },
       [](const std::string& n) { EventController::Invoke(n); },
       "Invoke! Signatures do not match: void OnInt(int)"},
      {[](const std::string& n, Probe* p) { EventController::AddListener<&Probe::OnInt>(n, p); },
       [](const std::string& n) { EventController::Invoke(n, true); },
       "Invoke! Signatures do not match: incoming - bool <> source - void OnInt(int)"},
      {[](const std::string& n, Probe* p) { EventController::AddListener<&Probe::OnPing>(n, p); },
       [](const std::string& n) { EventController::Invoke(n, 1, 2); },
       "Invoke! Signatures do not match: incoming - int int <> source - void OnPing()"},
      {[](const std::string& n, Probe* p) { EventController::AddListener<&Probe::OnTwo>(n, p); },
       [](const std::string& n) { EventController::Invoke(n, "a", 1, false); },
       "Invoke! Signatures do not match: incoming - string int bool <> source - void OnTwo(int, int)"},
      {[](const std::string& n, Probe* p) { EventController::AddListener<&Probe::OnThree>(n, p); },
       [](const std::string& n) { EventController::Invoke(n, "a", "b", 1, 2); },
       "Invoke! Signatures do not match: incoming - string string int int <> source - "
       "void OnThree(string, int, bool)"},
      {[](const std::string& n, Probe* p) { EventController::AddListener<&Probe::OnFour>(n, p); },
       [](const std::string& n) { EventController::Invoke(n, 1, 2, 3, 4, 5); },
       "Invoke! Signatures do not match: incoming - int int int int int <> old - "
       "void OnFour(string, string, double, int)"},
  };
  for (const Case& c : cases) {
    // A new name for each case, since the list of the previous one already has its signature
    // fixed.
    const std::string name = Fresh("Mismatch");
    c.subscribe(name, &a);
    LogCapture log;
    c.raise(name);
    EXPECT_EQ(log.Texts(LogLevel::Error), (std::vector<std::string>{c.text}));
    // The state is stored although nobody was called, even for the raise without arguments.
    EXPECT_NE(EventController::GetState(name), nullptr) << c.text;
  }
  EXPECT_TRUE(journal.empty());
}

TEST_F(EventControllerTest, EveryArityDeliversItsArguments) {
  Probe a(&journal);
  const std::string n0 = Fresh("A0"), n1 = Fresh("A1"), n2 = Fresh("A2"), n3 = Fresh("A3"),
                    n4 = Fresh("A4"), n5 = Fresh("A5");
  EventController::AddListener<&Probe::OnPing>(n0, &a);
  EventController::AddListener<&Probe::OnText>(n1, &a);
  EventController::AddListener<&Probe::OnView>(n1, &a);  // text parameters share one signature
  EventController::AddListener<&Probe::OnTwo>(n2, &a);
  EventController::AddListener<&Probe::OnThree>(n3, &a);
  EventController::AddListener<&Probe::OnFour>(n4, &a);
  EventController::AddListener<&Probe::OnFive>(n5, &a);
  EventController::Invoke(n0);
  // One raise with a string_view reaches both the std::string and the view listener, which share
  // the list.
  EventController::Invoke(n1, std::string_view("view"));
  EventController::Invoke(n2, 2, 3);
  EventController::Invoke(n3, std::string("s"), 4, false);
  // The literals arrive as strings, and the number is 1 + 2 = 3.
  EventController::Invoke(n4, "x", "y", 1.0, 2);
  EventController::Invoke(n5, 1, 2, 3, 4, 5);
  EXPECT_EQ(journal, (std::vector<std::string>{":ping", ":view", ":view=view", ":5", ":s4f", ":xy3", ":15"}));
}

TEST_F(EventControllerTest, AThrowingListenerEndsTheRaiseAndIsLoggedAtEveryArity) {
  struct Case {
    // The thrower is subscribed first, so the second probe would be called only if the raise went
    // on after the exception.
    void (*subscribe)(const std::string&, Probe* thrower, Probe* after);
    void (*raise)(const std::string&);
  };
  const Case cases[] = {
      {[](const std::string& n, Probe* t, Probe* a) {
         EventController::AddListener<&Probe::Throw0>(n, t);
         EventController::AddListener<&Probe::OnPing>(n, a);
       },
       [](const std::string& n) { EventController::Invoke(n); }},
      {[](const std::string& n, Probe* t, Probe* a) {
         EventController::AddListener<&Probe::Throw1>(n, t);
         EventController::AddListener<&Probe::OnInt>(n, a);
       },
       [](const std::string& n) { EventController::Invoke(n, 1); }},
      {[](const std::string& n, Probe* t, Probe* a) {
         EventController::AddListener<&Probe::Throw2>(n, t);
         EventController::AddListener<&Probe::OnTwo>(n, a);
       },
       [](const std::string& n) { EventController::Invoke(n, 1, 2); }},
      {[](const std::string& n, Probe* t, Probe* a) {
         EventController::AddListener<&Probe::Throw3>(n, t);
         EventController::AddListener<&Probe::OnThree>(n, a);
       },
       [](const std::string& n) { EventController::Invoke(n, "a", 1, true); }},
      {[](const std::string& n, Probe* t, Probe* a) {
         EventController::AddListener<&Probe::Throw5>(n, t);
         EventController::AddListener<&Probe::OnFive>(n, a);
       },
       [](const std::string& n) { EventController::Invoke(n, 1, 2, 3, 4, 5); }},
  };
  Probe before(&journal, "before"), thrower(&journal, "thrower"), after(&journal, "after");
  for (const Case& c : cases) {
    const std::string name = Fresh("Throw");
    // This probe listens under an unrelated name and so must stay silent too.
    EventController::AddListener<&Probe::OnPing>(Fresh("unused"), &before);
    c.subscribe(name, &thrower, &after);
    LogCapture log;
    // The exception does not reach the code that raised the event; it ends up as a log line with
    // type and text.
    EXPECT_NO_THROW(c.raise(name));
    EXPECT_EQ(log.Texts(LogLevel::Error), (std::vector<std::string>{"runtime_error: boom"}));
  }
  // Neither the unrelated listener nor the one behind the thrower was called in any case.
  EXPECT_TRUE(journal.empty());
}

TEST_F(EventControllerTest, ARaiseCallsTheListAsItWasWhenItBegan) {
  const std::string name = Fresh("Reentrant");
  Probe late(&journal, "late"), removed(&journal, "removed");
  // Changes the list while it is being called: it adds one listener and removes another that has
  // not had its turn yet.
  struct Changer {
    std::string name;
    Probe* late;
    Probe* removed;
    std::vector<std::string>* journal;
    void OnPing() {
      journal->push_back("changer");
      EventController::AddListener<&Probe::OnPing>(name, late);
      EventController::RemoveListener<&Probe::OnPing>(name, removed);
    }
  } changer{name, &late, &removed, &journal};
  EventController::AddListener<&Changer::OnPing>(name, &changer);
  EventController::AddListener<&Probe::OnPing>(name, &removed);

  EventController::Invoke(name);
  // The removed probe is still called and the added one is not, because the first raise works on
  // the list as it stood at its start.
  EXPECT_EQ(journal, (std::vector<std::string>{"changer", "removed:ping"}));
  journal.clear();
  EventController::Invoke(name);
  // In the second raise late is already listed, so adding it again is refused and it is called
  // once.
  EXPECT_EQ(journal, (std::vector<std::string>{"changer", "late:ping"}));
}

TEST_F(EventControllerTest, ARaiseMayRaiseAgainInsideAListener) {
  const std::string outer = Fresh("Outer"), inner = Fresh("Inner");
  Probe probe(&journal, "p");
  struct Relay {
    std::string inner;
    // Raises the other event before returning, so its listeners finish before the outer raise
    // moves on.
    void OnInt(int v) { EventController::Invoke(inner, v + 1); }
  } relay{inner};
  EventController::AddListener<&Relay::OnInt>(outer, &relay);
  EventController::AddListener<&Probe::OnInt>(inner, &probe);
  EventController::AddListener<&Probe::OnInt>(outer, &probe);
  EventController::Invoke(outer, 1);
  // The outer raise with 1 calls the relay first, which raises 2 and gives "p:2"; then the outer
  // list continues with "p:1".
  EXPECT_EQ(journal, (std::vector<std::string>{"p:2", "p:1"}));
}

TEST_F(EventControllerTest, RemoveAllKeepsStatesForInstantNotification) {
  const std::string name = Fresh("Instant");
  Probe a(&journal, "a"), b(&journal, "b");
  EventController::AddListener<&Probe::OnInt>(name, &a);
  EventController::Invoke(name, 42);
  EventController::RemoveAll();
  EXPECT_EQ(EventController::ListenerCount(name), 0u);
  EXPECT_TRUE(EventController::WeakDelegates().empty());
  EventController::Invoke(name, 1);  // nobody listens: nothing stored
  // The raise with 1 found no listeners, so the stored value is still the 42 from before
  // RemoveAll.
  EXPECT_EQ(std::any_cast<int>(EventController::GetState(name)->Arg1), 42);

  // With the flag set, the new listener is called at once with the stored arguments, here 42,
  // without a new raise.
  EventController::AddListener<&Probe::OnInt>(name, &b, true);
  EXPECT_EQ(journal, (std::vector<std::string>{"a:42", "b:42"}));

  // Without the flag, or with stored arguments of other types, nothing is replayed.
  const std::string other = Fresh("InstantOther");
  EventController::AddListener<&Probe::OnBool>(other, &a);
  EventController::Invoke(other, true);
  EventController::RemoveAll();
  journal.clear();
  EventController::AddListener<&Probe::OnBool>(other, &b);
  // Empties the list so that its bool signature is gone. Otherwise the int listener below would be
  // refused on subscribing and would not get as far as the replay.
  EventController::RemoveAll();
  LogCapture log;
  EventController::AddListener<&Probe::OnInt>(other, &b, true);
  EXPECT_TRUE(journal.empty());
  // The stored bool does not fit the int listener, so the replay is reported like any mismatched
  // raise and the listener is not called.
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Invoke! Signatures do not match: incoming - bool"));
}

// A static function has no object through which to reach the journal, so it goes through this
// pointer. It must be set before the event is raised.
std::vector<std::string>* sink = nullptr;
struct Free {
  static void OnInt(int v) { sink->push_back("free:" + std::to_string(v)); }
};

TEST_F(EventControllerTest, CallablesWithAnOwnerAndFreeFunctions) {
  const std::string name = Fresh("Callable");
  sink = &journal;
  // The owner only gives the lambda an identity; none of its methods is called.
  Probe owner(&journal);
  int captured = 10;
  auto lambda = [&](int v) { journal.push_back("lambda:" + std::to_string(v + captured)); };
  LogCapture log;
  EventController::AddListener(name, &owner, lambda);
  EventController::AddListener(name, &owner, lambda);  // same owner and callable: one listener
  EXPECT_TRUE(log.Contains("Probe - <lambda> Already exist"));
  EventController::AddListener<&Free::OnInt>(name);
  EventController::Invoke(name, 1);
  // The lambda was added twice but runs once: 1 + 10 = 11. The free function follows in
  // subscription order.
  EXPECT_EQ(journal, (std::vector<std::string>{"lambda:11", "free:1"}));

  journal.clear();
  // Removal takes the same owner and callable as the subscription, so a caller that wants to
  // remove a lambda this way must keep it.
  EventController::RemoveListener(name, &owner, lambda);
  EventController::RemoveListener<&Free::OnInt>(name);
  EventController::Invoke(name, 1);
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(EventController::ListenerCount(name), 0u);
}

TEST_F(EventControllerTest, ABaseTypeCanBeNamedForDerivedArguments) {
  struct Command {
    virtual ~Command() = default;
    virtual std::string Id() const { return "base"; }
  };
  struct Exit : Command {
    std::string Id() const override { return "exit"; }
  };
  struct Presenter {
    std::string heard;
    void OnCommand(Command* c) { heard = c->Id(); }
  } presenter;
  const std::string name = Fresh("Command");
  EventController::AddListener<&Presenter::OnCommand>(name, &presenter);
  Exit exit;
  LogCapture log;
  EventController::Invoke(name, &exit);  // Exit* is not the list's type
  // Types are compared as they are spelled at the call, so a derived pointer does not match a list
  // for the base pointer.
  EXPECT_TRUE(log.Contains("incoming - Exit* <> source - void OnCommand(Command*)"));
  EXPECT_EQ(presenter.heard, "");
  // Naming the base type converts the pointer before the lookup. The object is unchanged, so the
  // virtual call still answers "exit".
  EventController::Invoke<Command*>(name, &exit);
  EXPECT_EQ(presenter.heard, "exit");
}

TEST_F(EventControllerTest, CheckSubscriberRemovesOnlyTheFirstSubscriptionOfItsTarget) {
  const std::string n1 = Fresh("Sub1"), n2 = Fresh("Sub2");
  Probe service(&journal, "s"), other(&journal, "o");
  EventController::AddListener<&Probe::OnPing>(n1, &other);
  EventController::AddListener<&Probe::OnPing>(n1, &service);
  // A second subscription of the same service under another name; it must survive the check.
  EventController::AddListener<&Probe::OnOther>(n2, &service);
  LogCapture log;
  EventController::CheckSubscriber(&service);
  EXPECT_EQ(log.Texts(LogLevel::Error),
            (std::vector<std::string>{"Unsubscribed method void OnPing() - Probe"}));
  EventController::Invoke(n1);
  EventController::Invoke(n2);
  // The service lost its place under the first name alone, and the other probe there was not
  // touched.
  EXPECT_EQ(journal, (std::vector<std::string>{"o:ping", "s:other"}));
}

TEST_F(EventControllerTest, OneRecordPerListenerNamingTheLastEvent) {
  const std::string n1 = Fresh("Rec1"), n2 = Fresh("Rec2");
  Probe a(&journal);
  EventController::AddListener<&Probe::OnPing>(n1, &a);
  EventController::AddListener<&Probe::OnPing>(n2, &a);
  auto records = EventController::WeakDelegates();
  // The record is kept per target and method, so the second subscription renames the existing
  // record instead of adding one.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].EventMessage, n2);
  EXPECT_EQ(records[0].ObjectName, "Probe");
  EXPECT_FALSE(records[0].Target.IsEngineObject());

  // Removing from either name deletes the record; the other subscription stays.
  EventController::RemoveListener<&Probe::OnPing>(n1, &a);
  EXPECT_TRUE(EventController::WeakDelegates().empty());
  EventController::Invoke(n2);
  EXPECT_EQ(journal, (std::vector<std::string>{":ping"}));
}

TEST(EventMessageTest, NamesAreSpelledAsTheirText) {
  // The constant's text is the key that listeners are found by, so its spelling has to stay the
  // same on both sides.
  EXPECT_EQ(EventMessage::InstaFninsh, "InstaFninsh");
  EXPECT_EQ(EventMessage::OnServerResponse, "OnServerResponse");
  // Both sets of names must hold the same text, or a listener using one would miss an event raised
  // with the other.
  EXPECT_EQ(EventMessage::OnSceneLoaded, BaseEventMessage::ON_SCENE_LOADED);
  EXPECT_EQ(EventMessage::OnSceneUnloaded, BaseEventMessage::ON_SCENE_UNLOADED);
  EXPECT_EQ(BaseEventMessage::ON_PRE_UNLOADED_SCENE, "OnPreUnLoadedScene");
  // Pins the length of the list, so adding or removing a message needs a change here as well.
  EXPECT_EQ(std::size(EventMessage::kAll), 71u);
}

// Scene components: destroyed targets are never called and are swept.

class Listening : public platform::engine::Component {
 public:
  int heard = 0;
  void OnPing() { ++heard; }
  void OnInt(int) { ++heard; }
};

// Built in one fixed storage: a second one takes the address of the first
// once that is freed, whatever the allocator (or a sanitizer's quarantine)
// would have done.
class ListeningInOneSlot : public Listening {
 public:
  static void* operator new(std::size_t size) {
    // Refuses when the object does not fit or the slot is still in use, so a second component made
    // too early fails at once instead of overwriting the first.
    if (size > sizeof(slot_) || taken_) throw std::bad_alloc();
    taken_ = true;
    return slot_;
  }
  // Frees the slot by clearing the flag; the bytes are left as they are.
  static void operator delete(void* p) noexcept {
    if (p == slot_) taken_ = false;
  }

 private:
  // Aligned for any ordinary type, since a component is constructed directly in these bytes.
  alignas(std::max_align_t) static inline std::byte slot_[1024];
  static inline bool taken_ = false;
};

class EventControllerSweepTest : public EventControllerTest {
 protected:
  platform::engine::FakeClock clock;
  // The lambda runs while the members are being initialised and takes the address of clock, which
  // must therefore be declared above. RemoveAll in TearDown still runs while the engine exists.
  platform::engine::Engine engine{[this] {
    platform::engine::EngineConfig config;
    config.clock = &clock;
    return config;
  }()};
};

TEST_F(EventControllerSweepTest, ADestroyedComponentIsNeverCalledAndIsSweptWithItsName) {
  const std::string name = Fresh("Sweep"), other = Fresh("SweepOther");
  auto* go = platform::engine::GameObject::Create("Hud");
  auto* gone = go->AddComponent<Listening>();
  auto* kept = platform::engine::GameObject::Create("Kept")->AddComponent<Listening>();
  Probe service(&journal, "service");
  EventController::AddListener<&Listening::OnPing>(name, gone);
  EventController::AddListener<&Listening::OnPing>(name, kept);
  EventController::AddListener<&Probe::OnPing>(name, &service);
  // The doomed component gets a second method under a second name, so the sweep has two records to
  // remove.
  EventController::AddListener<&Listening::OnInt>(other, gone);

  platform::engine::Object::DestroyImmediate(go);
  EventController::Invoke(name);  // before the sweep: the dead target is skipped
  EXPECT_EQ(kept->heard, 1);
  // The listener after the dead one is still called; a dead target is skipped and does not end the
  // raise.
  EXPECT_EQ(journal, (std::vector<std::string>{"service:ping"}));

  LogCapture log;
  EventController::CheckMonoSubscribers();
  // One line for each record removed, in the order in which they were added.
  EXPECT_EQ(log.Texts(LogLevel::Error),
            (std::vector<std::string>{"Unsubscribed Method - void OnPing(), Object - Hud (Listening)",
                                      "Unsubscribed Method - void OnInt(int), Object - Hud (Listening)"}));
  // The kept component and the plain service remain, while the other name has lost its one
  // listener.
  EXPECT_EQ(EventController::ListenerCount(name), 2u);
  EXPECT_EQ(EventController::ListenerCount(other), 0u);

  // Nothing more to sweep; live targets and services stay.
  log.Clear();
  EventController::CheckMonoSubscribers();
  EXPECT_EQ(log.Count(), 0u);
  EXPECT_EQ(EventController::WeakDelegates().size(), 2u);
}

TEST_F(EventControllerSweepTest, SweepRemovesAMethodOnlyFromTheNameAddedLast) {
  const std::string n1 = Fresh("Last1"), n2 = Fresh("Last2");
  auto* go = platform::engine::GameObject::Create("Twice");
  auto* c = go->AddComponent<Listening>();
  EventController::AddListener<&Listening::OnPing>(n1, c);
  // The single record for this method now names n2, and the sweep works from the records.
  EventController::AddListener<&Listening::OnPing>(n2, c);
  platform::engine::Object::DestroyImmediate(go);
  LogCapture log;
  EventController::CheckMonoSubscribers();
  // The entry under n1 has no record pointing to it, so the sweep does not find it. It still
  // counts as listed, but a raise skips it because its target is dead.
  EXPECT_EQ(EventController::ListenerCount(n1), 1u);  // still listed, never called
  EXPECT_EQ(EventController::ListenerCount(n2), 0u);
  EventController::Invoke(n1);
}

TEST_F(EventControllerSweepTest, ALambdaOwnedByAComponentGoesWithIt) {
  const std::string name = Fresh("Owned");
  auto* go = platform::engine::GameObject::Create("Owner");
  auto* c = go->AddComponent<Listening>();
  int calls = 0;
  // The owner decides how long the lambda is called. The counter it refers to lives in the test
  // and outlasts the component.
  EventController::AddListener(name, c, [&calls] { ++calls; });
  EventController::Invoke(name);
  platform::engine::Object::DestroyImmediate(go);
  EventController::Invoke(name);
  // Just the raise before the destruction counted.
  EXPECT_EQ(calls, 1);
  LogCapture log;
  EventController::CheckMonoSubscribers();
  EXPECT_EQ(EventController::ListenerCount(name), 0u);
  EXPECT_TRUE(log.Contains("Unsubscribed Method - void <lambda>(), Object - Owner (Listening)"));
}

// A service (a disposable) that is destroyed without unsubscribing: the
// count lives outside it, so a call into the dead object shows.
int g_deadServiceCalls = 0;
struct CountingService : IDisposable {
  void Dispose() override {}
  void OnPing() { ++g_deadServiceCalls; }
  void OnInt(int) { ++g_deadServiceCalls; }
};

TEST_F(EventControllerTest, ADestroyedServiceIsNeverCalledAndItsAddressMayListenAgain) {
  const std::string name = Fresh("DeadService");
  g_deadServiceCalls = 0;
  auto service = std::make_unique<CountingService>();
  EventController::AddListener<&CountingService::OnPing>(name, service.get());
  EventController::Invoke(name);
  EXPECT_EQ(g_deadServiceCalls, 1);
  // Destroys the service while it is still subscribed, leaving an entry whose target is gone.
  service.reset();
  EventController::Invoke(name);  // a use after free before
  EXPECT_EQ(g_deadServiceCalls, 1);

  // Whatever takes the freed memory next is a new listener.
  std::vector<std::unique_ptr<CountingService>> next;
  LogCapture log;
  // Which address an allocation gets cannot be forced here, so 64 objects of the same type are
  // made to give the freed one a good chance of being reused.
  for (int i = 0; i < 64; ++i) {
    next.push_back(std::make_unique<CountingService>());
    EventController::AddListener<&CountingService::OnPing>(name, next.back().get());
  }
  // An entry compared by address alone would take a new service at the old place for the dead one
  // and refuse it.
  EXPECT_FALSE(log.Contains("Already exist"));
  EventController::Invoke(name);
  // One call from before plus one for each of the 64 new services makes 65; the dead one adds
  // nothing.
  EXPECT_EQ(g_deadServiceCalls, 65);
}

TEST_F(EventControllerSweepTest, ANewComponentAtADestroyedOnesAddressHearsTheEvent) {
  const std::string name = Fresh("Reused");
  LogCapture log;
  auto* first = platform::engine::GameObject::Create("First")->AddComponent<ListeningInOneSlot>();
  const void* address = first;
  EventController::AddListener<&Listening::OnPing>(name, first);
  platform::engine::Object::DestroyImmediate(first->GetGameObject());
  // Needed before the next component is made: until the memory is released the slot is taken and
  // its operator new throws.
  engine.Step();  // frees the dead object
  Listening* again = platform::engine::GameObject::Create("Next")->AddComponent<ListeningInOneSlot>();
  // Proves that the address really is reused; without that the rest would show nothing.
  ASSERT_EQ(static_cast<const void*>(again), address);
  EventController::AddListener<&Listening::OnPing>(name, again);
  EXPECT_FALSE(log.Contains("Already exist"));
  EventController::Invoke(name);
  EXPECT_EQ(again->heard, 1);
  // The sweep must tell the dead component from the live one at the same address, and the raise
  // after it shows that the live one is still subscribed.
  EventController::CheckMonoSubscribers();
  EventController::Invoke(name);
  EXPECT_EQ(again->heard, 2);
  // One entry is left: the live one.
  EXPECT_EQ(EventController::ListenerCount(name), 1u);
}

TEST_F(EventControllerTest, AKeptListenerOfEachFormGoesWithItsConnection) {
  const std::string name = Fresh("Kept");
  sink = &journal;
  Probe probe(&journal, "member");
  platform::engine::Subscriptions subs;
  subs += EventController::Listen<&Probe::OnInt>(name, &probe);
  subs += EventController::Listen<&Free::OnInt>(name);
  // The lambda is a temporary, so there is nothing to pass to RemoveListener later; the connection
  // is the handle for ending it.
  subs += EventController::Listen(name, &probe, [&](int v) { journal.push_back("lambda:" + std::to_string(v)); });
  EventController::Invoke(name, 1);
  EXPECT_EQ(journal, (std::vector<std::string>{"member:1", "free:1", "lambda:1"}));

  LogCapture log;
  // Ends all three subscriptions together, and the records go with them.
  subs.Clear();
  journal.clear();
  EventController::Invoke(name, 2);
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(EventController::ListenerCount(name), 0u);
  EXPECT_TRUE(EventController::WeakDelegates().empty());
  // Unsubscribing through a connection is ordinary use and writes nothing to the log, unlike a
  // sweep.
  EXPECT_EQ(log.Count(), 0u);
}

TEST_F(EventControllerTest, AKeptListenerWithInstantNotifyHearsTheLastRaise) {
  const std::string name = Fresh("KeptInstant");
  Probe early(&journal, "early"), late(&journal, "late");
  // The connection has to be held in a named variable: it ends the subscription when it is
  // destroyed, and a discarded one would do so at once.
  platform::engine::ScopedConnection first = EventController::Listen<&Probe::OnInt>(name, &early);
  EventController::Invoke(name, 7);
  platform::engine::ScopedConnection second = EventController::Listen<&Probe::OnInt>(name, &late, true);
  // The replay goes to the new listener alone; the early one hears 7 once.
  EXPECT_EQ(journal, (std::vector<std::string>{"early:7", "late:7"}));
}

class KeepingListener : public Listening {
 public:
  // A member, so it is destroyed together with the component and takes the subscriptions along.
  platform::engine::Subscriptions subscriptions;
};

TEST_F(EventControllerSweepTest, AComponentsKeptListenersGoWithItAndNothingIsLeftToSweep) {
  const std::string name = Fresh("KeptByComponent");
  auto* c = platform::engine::GameObject::Create("Keeper")->AddComponent<KeepingListener>();
  c->subscriptions += EventController::Listen<&Listening::OnPing>(name, c);
  EventController::Invoke(name);
  EXPECT_EQ(c->heard, 1);
  // This destruction is deferred, and the step after it carries it out.
  platform::engine::Object::Destroy(c->GetGameObject());
  engine.Step();
  EXPECT_EQ(EventController::ListenerCount(name), 0u);
  LogCapture log;
  EventController::CheckMonoSubscribers();
  // The entry was already gone before the sweep ran, so it had nothing to report.
  EXPECT_EQ(log.Count(), 0u);
}

TEST_F(EventControllerSweepTest, ADeadListenersConnectionLeavesTheNextOneAtItsAddressListening) {
  const std::string name = Fresh("KeptReused");
  auto* first = platform::engine::GameObject::Create("First")->AddComponent<ListeningInOneSlot>();
  const void* address = first;
  // A connection that is ended by hand, so it can be kept past the death of its listener and used
  // later.
  platform::engine::Connection kept = EventController::Listen<&Listening::OnPing>(name, first);
  platform::engine::Object::DestroyImmediate(first->GetGameObject());
  engine.Step();
  Listening* again = platform::engine::GameObject::Create("Next")->AddComponent<ListeningInOneSlot>();
  ASSERT_EQ(static_cast<const void*>(again), address);
  platform::engine::ScopedConnection current = EventController::Listen<&Listening::OnPing>(name, again);
  // Both subscriptions have the same name, method and address. The old connection must recognise
  // that its own listener is gone and leave the new one in place.
  kept.Disconnect();
  EventController::Invoke(name);
  EXPECT_EQ(again->heard, 1);
}

}  // namespace
}  // namespace core
