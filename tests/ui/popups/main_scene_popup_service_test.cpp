/*
 * Exercises the main scene's popup queue with numbered probe popups: the order of requests, the
 * delay before the first shows, the input lock, the queue lock, requests that cannot open, and the
 * events for a closed popup and a soft restart. A request is added, the driver runs the delay, and
 * closing the open popup hands over to the next one while the menu's input stays locked as long as
 * more are waiting. The last test puts MainScenePopupControlle, which queues ready popup instances
 * instead of requests, through the same ordering with a longer delay.
 */
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/mono_singleton.h"
#include "platform/engine/log.h"
#include "popup_fixture.h"
#include "probe_popups.h"
#include "platform/ui/image.h"
#include "ui/menus/easy_input_locker.h"

namespace popup_test {
namespace {

using ui::popups::PopupModel;

class PopupQueueTest : public PopupFixture {
 protected:
  void SetUp() override {
    PopupFixture::SetUp();
    // Two registrations are needed for a probe: this one supplies its popup, the registry entry
    // makes its service resolvable. Probe 5 gets only the second, so a request for it is valid but
    // opens nothing.
    ProbeService<1>::Register();
    ProbeService<2>::Register();
    ProbeService<3>::Register();
    ProbeService<4>::Register();
    registry.Register<IProbeService<1>, ProbeService<1>>();
    registry.Register<IProbeService<2>, ProbeService<2>>();
    registry.Register<IProbeService<3>, ProbeService<3>>();
    registry.Register<IProbeService<4>, ProbeService<4>>();
    registry.Register<IProbeService<5>, ProbeService<5>>();  // "Probe5" is not in the database
    Build();
    queue = Queue();
  }

  template <int N>
  static PopupModel Request(int value = N) {
    // The argument is stored as an int, the type the probe expects; a string in its place makes
    // the request fail when it is shown.
    return PopupModel::Of<IProbeService<N>>({value});
  }
  // Which probe is open ("" when none; "1+2" when several).
  std::string Open() {
    // Joining the numbers exposes popups that are open together: with 1 and 3 on screen the result
    // is "1+3", so a comparison with "1" also proves that probes 2 to 4 are closed.
    std::string out;
    auto add = [&](int n, pe::GameObject* go) {
      if (!go) return;
      if (!out.empty()) out += "+";
      out += std::to_string(n);
    };
    add(1, Popups()->GetPopup<IProbeService<1>>()->Popup());
    add(2, Popups()->GetPopup<IProbeService<2>>()->Popup());
    add(3, Popups()->GetPopup<IProbeService<3>>()->Popup());
    add(4, Popups()->GetPopup<IProbeService<4>>()->Popup());
    return out;
  }
  // Closes whatever probe is open by a tap on its overlay, as a player does
  // (the menu's input may be locked meanwhile), and lets the queue act.
  void CloseOpen() {
    // A popup ignores taps until it has finished showing, so the first Settle() must come before
    // the tap. The second covers both the closing and the arrival of the next popup, which Open()
    // then reports.
    Settle();
    TapOverlay();
    Settle();
  }
  static bool InputLocked() { return core::MonoSingleton<ui::menus::EasyInputLocker>::Instance()->IsLocked(); }

  std::shared_ptr<ui::popups::MainScenePopupService> queue;
};

TEST_F(PopupQueueTest, NewestNormalRequestShowsSecondAndHighPriorityGoesFirst) {
  // Normal requests line up behind the first, newest foremost: after these three calls the order
  // is 1, 3, 2.
  queue->AddPopupToQueue(Request<1>());
  queue->AddPopupToQueue(Request<2>());
  queue->AddPopupToQueue(Request<3>());
  EXPECT_EQ(Open(), "") << "shown after 0.1 s";
  // 0.05 s lies before the 0.1 s delay and the next step, 0.15 s in total, after it.
  driver.RunFor(0.05);
  EXPECT_EQ(Open(), "");
  driver.RunFor(0.1);
  EXPECT_EQ(Open(), "1");
  EXPECT_TRUE(InputLocked());
  // A high-priority request jumps the waiting ones.
  queue->AddPopupToQueueHighPriority(Request<4>());
  driver.RunFor(0.2);
  EXPECT_EQ(Open(), "1") << "one at a time";

  // With 1 open, 3 and 2 are waiting; the high-priority 4 goes ahead of both, which gives 1, 4, 3,
  // 2.
  std::vector<std::string> order;
  // The limit of 8 rounds ends the loop even if a popup fails to close.
  for (int i = 0; i < 8 && !Open().empty(); ++i) {
    order.push_back(Open());
    CloseOpen();
  }
  EXPECT_EQ(order, (std::vector<std::string>{"1", "4", "3", "2"}));
  EXPECT_FALSE(queue->PopupIsShowing());
  EXPECT_FALSE(InputLocked());
}

TEST_F(PopupQueueTest, TheLastRequestShowsWithInputUnlocked) {
  queue->AddPopupToQueue(Request<1>());
  queue->AddPopupToQueue(Request<2>());
  driver.RunFor(0.2);
  EXPECT_EQ(Open(), "1");
  // Request 2 is still waiting, so the menu stays locked; once 2 itself is on screen nothing waits
  // and the input is free although a popup is open.
  EXPECT_TRUE(InputLocked());
  CloseOpen();
  EXPECT_EQ(Open(), "2");
  EXPECT_FALSE(InputLocked()) << "handed over by the close with nothing behind it";
  EXPECT_TRUE(queue->PopupIsShowing());
}

TEST_F(PopupQueueTest, LockedQueueWaitsButAClosingPopupStillHandsOver) {
  queue->LockPopupQueue();
  queue->AddPopupToQueue(Request<1>());
  queue->AddPopupToQueue(Request<2>());
  // A full second is ten times the usual delay, so the queue is held back by its lock and not
  // merely late.
  driver.RunFor(1.0);
  EXPECT_EQ(Open(), "");
  EXPECT_EQ(queue->Queue().size(), 2u);

  // A popup shown directly closes: the queue hands over, locked or not.
  Popups()->ShowPopup<IProbeService<3>>({0});
  CloseOpen();
  EXPECT_EQ(Open(), "1");
  CloseOpen();
  EXPECT_EQ(Open(), "2");
  CloseOpen();
  EXPECT_EQ(Open(), "");

  // The lock outlasts the emptied queue: a new request still waits, and unlocking alone is enough
  // to start it.
  queue->AddPopupToQueue(Request<4>());
  driver.RunFor(1.0);
  EXPECT_EQ(Open(), "");
  queue->UnlockPopupQueue();
  driver.RunFor(0.2);
  EXPECT_EQ(Open(), "4");
}

// The queue keeps the menu locked while its popups show one after another;
// each popup still takes the tap that closes it, the menu behind takes none
// until the last one has gone.
TEST_F(PopupQueueTest, QueuedPopupsTakeTheirTapsWhileTheMenuBehindStaysLocked) {
  auto* menu = pu::RectTransform::Of(pu::Canvas::CreateRoot("Menu"));
  // The button covers the whole 1080 by 1920 node, so a tap that slips past a popup would be
  // counted.
  auto* start = pu::CreateNode("Start", menu, {1080, 1920});
  start->AddComponent<pu::Image>();
  int menuTaps = 0;
  start->AddComponent<pu::Button>()->onClick.AddListener([&] { ++menuTaps; });

  queue->AddPopupToQueue(Request<1>());
  queue->AddPopupToQueue(Request<2>());
  queue->AddPopupToQueue(Request<3>());
  driver.RunFor(0.2);
  std::vector<std::string> order;
  for (int i = 0; i < 5 && !Open().empty(); ++i) {
    order.push_back(Open());
    // The open popup is already in order: sizes 1 and 2 mean that others wait and the input is
    // locked, size 3 means the last one is up and it is free.
    EXPECT_EQ(InputLocked(), order.size() < 3) << "locked while more wait, after " << Open();
    Settle();
    TapOverlay();
    Settle();
  }
  EXPECT_EQ(order, (std::vector<std::string>{"1", "3", "2"}));
  EXPECT_EQ(menuTaps, 0) << "every tap went to a popup";
  EXPECT_FALSE(InputLocked());
  EXPECT_FALSE(queue->PopupIsShowing());
  // The same tap that closed the popups now reaches the button behind them, which shows that the
  // earlier count of 0 was due to the popups and not to a dead button.
  TapOverlay();
  EXPECT_EQ(menuTaps, 1) << "the menu takes taps once the queue is done";

  // Locked with no popup over it, the menu takes nothing.
  core::MonoSingleton<ui::menus::EasyInputLocker>::Instance()->LockInput();
  TapOverlay();
  EXPECT_EQ(menuTaps, 1);
}

TEST_F(PopupQueueTest, RequestThatOpensNothingIsPassedOver) {
  struct Case {
    const char* name;
    PopupModel bad;
  };
  // Both requests are accepted by the queue and fail only when it tries to show them, one for want
  // of a popup, the other on a string where an int is expected.
  const std::vector<Case> cases = {
      {"name not in the database", Request<5>()},
      {"wrong argument type", PopupModel::Of<IProbeService<2>>({std::string("x")})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pe::LogCapture log;
    // Alone in the queue: nothing shows and the input is free again.
    queue->AddPopupToQueue(c.bad);
    driver.RunFor(0.2);
    EXPECT_FALSE(queue->PopupIsShowing());
    EXPECT_FALSE(InputLocked());
    EXPECT_EQ(Open(), "");
    EXPECT_FALSE(log.Lines().empty()) << "the queue says why";

    // With a request behind it, that one shows instead.
    queue->AddPopupToQueue(c.bad);
    // The failing request is first in line. It has to be dropped and the next one shown within the
    // same 0.2 s, and it must not be put back, hence the empty queue below.
    queue->AddPopupToQueue(Request<1>());
    driver.RunFor(0.2);
    EXPECT_EQ(Open(), "1");
    EXPECT_TRUE(queue->PopupIsShowing());
    EXPECT_TRUE(queue->Queue().empty());
    CloseOpen();
    EXPECT_EQ(Open(), "");
    EXPECT_FALSE(queue->PopupIsShowing());
    EXPECT_FALSE(InputLocked());
  }
}

// A request whose popup is open (shown directly, outside the queue) stays
// first and shows after it: never that popup and the next request together.
TEST_F(PopupQueueTest, RequestForAnOpenPopupWaitsForItToClose) {
  // The values tell the two uses of probe 3 apart: 30 is the popup shown directly, 31 the queued
  // request.
  Popups()->ShowPopup<IProbeService<3>>({30});
  Settle();
  queue->AddPopupToQueue(Request<3>(31));
  queue->AddPopupToQueue(Request<1>());
  driver.RunFor(0.3);
  EXPECT_EQ(Open(), "3") << "the next request does not show beside it";
  EXPECT_EQ(queue->Queue().size(), 2u);
  // The queue reports a popup as showing although it did not open this one itself and both its
  // requests are still waiting.
  EXPECT_TRUE(queue->PopupIsShowing());

  std::vector<std::string> seen;
  for (int i = 0; i < 4 && !Open().empty(); ++i) {
    // Open() gives "3" for both popups of this probe, so the value is read from the concrete
    // service to see which of them is up.
    const auto* probe = dynamic_cast<ProbeService<3>*>(Popups()->GetPopup<IProbeService<3>>().get());
    seen.push_back(Open() == "3" ? "3:" + std::to_string(probe->value) : Open());
    CloseOpen();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"3:30", "3:31", "1"}));
  EXPECT_FALSE(InputLocked());
  EXPECT_FALSE(queue->PopupIsShowing());
}

// One that goes without "OnPopupClosed" (destroyed) does not hold the queue.
TEST_F(PopupQueueTest, RequestWaitingForAnOpenPopupGoesOnWhenThatOneIsDestroyed) {
  Popups()->ShowPopup<IProbeService<3>>({30});
  queue->AddPopupToQueue(Request<3>(31));
  driver.RunFor(0.2);
  ASSERT_EQ(Open(), "3");
  // Destroying the object skips the normal hide and its closed event, so the queue has to notice
  // by itself that the popup is gone; 0.1 s must be enough.
  pe::Object::Destroy(Popups()->GetPopup<IProbeService<3>>()->Popup());
  driver.RunFor(0.1);
  EXPECT_EQ(Open(), "3");
  EXPECT_EQ(dynamic_cast<ProbeService<3>*>(Popups()->GetPopup<IProbeService<3>>().get())->value, 31);
  EXPECT_TRUE(queue->Queue().empty());
}

TEST_F(PopupQueueTest, ClosedEventWithNothingQueuedFreesTheInput) {
  // The lock is set by hand with nothing queued. If it stayed, the menu would take no taps and
  // there would be no popup left whose closing could free it.
  core::MonoSingleton<ui::menus::EasyInputLocker>::Instance()->LockInput();
  queue->FbPopupFailFix();
  core::EventController::Invoke(core::EventMessage::OnPopupClosed);
  EXPECT_FALSE(InputLocked());
  EXPECT_FALSE(queue->PopupIsShowing());
}

TEST_F(PopupQueueTest, SoftRestartEmptiesTheQueueAndKeepsTheLock) {
  queue->AddPopupToQueue(Request<1>());
  queue->AddPopupToQueue(Request<2>());
  driver.RunFor(0.2);
  ASSERT_TRUE(queue->PopupIsShowing());
  // Locked while popup 1 is open and 2 waits. The restart drops the request and the showing state
  // but neither lock, so the queue shows nothing new until someone calls UnlockPopupQueue().
  queue->LockPopupQueue();
  core::EventController::Invoke(core::EventMessage::OnSoftRestart);
  EXPECT_TRUE(queue->Queue().empty());
  EXPECT_FALSE(queue->PopupIsShowing());
  EXPECT_TRUE(queue->QueueIsLocked());
  EXPECT_TRUE(InputLocked()) << "the input locker is left as it is";
}

}  // namespace
}  // namespace popup_test

#include "ui/popups/main_scene_popup_controlle.h"

namespace popup_test {
namespace {

using ui::popups::MainScenePopupControlle;

TEST_F(PopupQueueTest, SceneQueueShowsItsInstancesInTheSameOrderAndPassesOverGoneOnes) {
  auto* sceneQueue = core::MonoSingleton<MainScenePopupControlle>::Instance();
  // Builds a hidden popup that closes on an overlay tap. The weak reference lets the test ask
  // later whether the instance still exists.
  auto make = [](int n) {
    auto* p = pu::Popup::GetPopup("Probe" + std::to_string(n));
    ui::popups::HideOnOverlayAfterShow(*p);
    return pe::WeakRef<pu::Popup>(p);
  };
  auto a = make(1), b = make(2), c = make(3), gone = make(4);
  sceneQueue->AddPopupToQueue(a.Get());
  sceneQueue->AddPopupToQueue(b.Get());
  sceneQueue->AddPopupToQueue(c.Get());
  // This queue waits about half a second: the popup is still hidden at 0.4 s and showing at 0.6 s.
  driver.RunFor(0.4);
  EXPECT_TRUE(a->IsHidden());
  driver.RunFor(0.2);
  EXPECT_TRUE(a->IsShownOrShowing());
  EXPECT_TRUE(InputLocked());

  // Placed at the front and then destroyed while popup 1 is open, so the queue meets a dead entry
  // first when 1 closes and must go on to 3.
  sceneQueue->AddPopupToQueueHightPriority(gone.Get());
  pe::Object::Destroy(gone->GetGameObject());
  std::vector<std::string> order;
  for (int i = 0; i < 3; ++i) {
    // All three are checked in every round, so two popups open together would add an extra name
    // and break the comparison below.
    for (auto* p : {&a, &b, &c})
      if (p->IsAlive() && (*p)->IsShownOrShowing()) order.push_back((*p)->PopupName());
    Settle();
    core::MonoSingleton<ui::menus::EasyInputLocker>::Instance()->UnlockInput();
    TapOverlay();
    Settle();
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Probe1", "Probe3", "Probe2"}));
  EXPECT_FALSE(sceneQueue->popupIsShowning);
  EXPECT_FALSE(InputLocked());

  sceneQueue->LockPopupQueue();
  auto d = make(1);
  sceneQueue->AddPopupToQueue(d.Get());
  // Twice the normal delay passes, so the popup stays hidden because of the lock; after unlocking,
  // 0.6 s is again enough to show it.
  driver.RunFor(1.0);
  EXPECT_TRUE(d->IsHidden());
  sceneQueue->UnlockPopupQueue();
  driver.RunFor(0.6);
  EXPECT_TRUE(d->IsShownOrShowing());
}

}  // namespace
}  // namespace popup_test
