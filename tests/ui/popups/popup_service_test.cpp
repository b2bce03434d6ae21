/*
 * Drives a popup service through show, hide, lookup and refused requests, using a probe that
 * counts its shows and writes its argument into a label. The popup and the services are registered
 * before the container is built, and the tests then reach the open popup through the service that
 * the container resolves. Checks placed before Settle look at the state right after a call, those
 * after it at the state once the animations have run.
 */
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/di_container.h"
#include "core/event_message.h"
#include "popup_fixture.h"
#include "probe_popups.h"

namespace popup_test {
namespace {

using ui::popups::PopupArgs;

// Key 1 has a service and a registered popup, key 2 a service without a popup, and key 3 no
// service at all, so a missing popup and a missing service can be told apart.
class PopupServiceTest : public PopupFixture {
 protected:
  void SetUp() override {
    PopupFixture::SetUp();
    ProbeService<1>::Register();
    registry.Register<IProbeService<1>, ProbeService<1>>();
    registry.Register<IProbeService<2>, ProbeService<2>>();  // "Probe2" is not in the database
    Build();
  }
  std::shared_ptr<ProbeService<1>> Probe() {
    return std::dynamic_pointer_cast<ProbeService<1>>(Popups()->GetPopup<IProbeService<1>>());
  }
};

TEST_F(PopupServiceTest, SecondShowWhileOpenIsDroppedAndAFreshInstanceFollowsTheClose) {
  Popups()->ShowPopup<IProbeService<1>>({1});
  pe::GameObject* first = Probe()->Popup();
  ASSERT_NE(first, nullptr);
  Popups()->ShowPopup<IProbeService<1>>({2});
  EXPECT_EQ(Probe()->Popup(), first);
  EXPECT_EQ(Text(first, "Container/Value"), "1") << "the dropped request's argument is lost";
  // The counter rises in SetPopup, so 1 means the second request never got as far as filling the
  // popup.
  EXPECT_EQ(Probe()->shows, 1);

  // A tap on the overlay during the show animation does nothing; after it, it closes.
  TapOverlay();
  EXPECT_NE(Probe()->Popup(), nullptr);
  Settle();
  TapOverlay();
  Settle();
  EXPECT_EQ(Probe()->Popup(), nullptr) << "closed by itself, without its service being told";

  Popups()->ShowPopup<IProbeService<1>>({3});
  ASSERT_NE(Probe()->Popup(), nullptr);
  EXPECT_EQ(Text(Probe()->Popup(), "Container/Value"), "3");
}

TEST_F(PopupServiceTest, ArgumentOfAnotherTypeIsRefusedAndShowsNothing) {
  // std::any_cast wants the exact type and converts nothing, so 1L is refused although its value
  // fits an int.
  const std::vector<std::pair<const char*, PopupArgs>> cases = {
      {"long", {std::any(1L)}},
      {"bool", {std::any(true)}},
      {"double", {std::any(1.0)}},
      {"text", {std::any(std::string("1"))}},
      {"none", {std::any()}},
      {"missing", {}},
  };
  for (const auto& [name, args] : cases) {
    EXPECT_THROW(Popups()->ShowPopup<IProbeService<1>>(args), std::bad_any_cast) << name;
    EXPECT_EQ(Probe()->Popup(), nullptr) << name;
  }
}

TEST_F(PopupServiceTest, HideAndLookupOfANeverShownPopupChangeNothing) {
  Popups()->HidePopup<IProbeService<1>>();
  auto probe = Probe();
  ASSERT_NE(probe, nullptr) << "the service is made on its first resolution";
  EXPECT_EQ(probe->Popup(), nullptr);
  EXPECT_EQ(probe->shows, 0);
  EXPECT_EQ(Popups()->GetPopup(core::TypeToken::Of<IProbeService<1>>()).get(),
            static_cast<ui::popups::IPopup*>(probe.get()))
      << "one service per key";
}

TEST_F(PopupServiceTest, HideOfAnInactivePopupForgetsItWithoutHidingIt) {
  Popups()->ShowPopup<IProbeService<1>>({1});
  Settle();
  // A weak reference can still be asked after Settle whether the object exists; a raw pointer
  // could not.
  pe::WeakRef<pe::GameObject> first(Probe()->Popup());
  first->SetActive(false);
  Popups()->HidePopup<IProbeService<1>>();
  EXPECT_EQ(Probe()->Popup(), nullptr);
  Settle();
  EXPECT_TRUE(first.IsAlive()) << "not hidden, so not destroyed";
  Popups()->ShowPopup<IProbeService<1>>({2});
  ASSERT_NE(Probe()->Popup(), nullptr);
  // The first object is still alive, so its address cannot have been reused and a different
  // pointer proves a new instance.
  EXPECT_NE(Probe()->Popup(), first.Get()) << "a second instance";
}

TEST_F(PopupServiceTest, HideRunsTheHideAndItsClosedEvent) {
  int closed = 0;
  core::EventController::AddListener(core::EventMessage::OnPopupClosed, static_cast<void*>(nullptr),
                                     [&closed] { ++closed; });
  Popups()->ShowPopup<IProbeService<1>>({1});
  Settle();
  Popups()->HidePopup<IProbeService<1>>();
  // The service lets go of the popup at once, before the hide has played out.
  EXPECT_EQ(Probe()->Popup(), nullptr);
  Settle();
  EXPECT_EQ(closed, 1);
}

TEST_F(PopupServiceTest, UnknownKeyAndMissingPopupName) {
  EXPECT_THROW(Popups()->ShowPopup<IProbeService<3>>({1}), core::ContainerError);
  Popups()->ShowPopup<IProbeService<2>>({1});
  EXPECT_EQ(Popups()->GetPopup<IProbeService<2>>()->Popup(), nullptr) << "nothing to show; stays closed";
}

}  // namespace
}  // namespace popup_test
