/*
 * Drives the tutorial hint overlay from events heard between OnEnable and OnDisable. A once or
 * loop hint takes the wait overlay away and plays the matching hand animation, while releases and
 * counted taps bring the overlay back. The tap event passes through here on its way to the rest of
 * the game as OnTutorTapOnce.
 */
#include "race/tutor_helper.h"

#include "core/app_config.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/ui/ui_events.h"

namespace race {

using core::EventController;
using core::EventMessage;

void TutorHelper::SetActive(const platform::engine::WeakRef<platform::engine::GameObject>& go, bool on) {
  if (auto* g = go.Get()) g->SetActive(on);
}

void TutorHelper::OnEnable() {
  subscriptions_ += EventController::Listen<&TutorHelper::OnTutorOnce>(EventMessage::OnTutorOnce, this);
  subscriptions_ += EventController::Listen<&TutorHelper::OnTutorLoop>(EventMessage::OnTutorLoop, this);
  subscriptions_ += EventController::Listen<&TutorHelper::OnTutorRelease>(EventMessage::OnTutorRelease, this);
  subscriptions_ += EventController::Listen<&TutorHelper::OnTutorialStarted>(EventMessage::TutorialStarted, this);
  // The listener holds a weak reference, so a tap event that outlives the component does nothing.
  platform::engine::WeakRef<TutorHelper> self = this;
  tapOnce_ = platform::ui::GameEvents::Listen("TapOnce", [self](const std::string&) {
    if (auto* h = self.Get()) h->OnTapOnce();
  });
}

void TutorHelper::OnDisable() {
  tapOnce_.Disconnect();
  subscriptions_.Clear();
}

void TutorHelper::OnTutorialStarted() {
  if (!core::AppConfig::tutorialAutotap.load()) SetActive(stepWait, true);
}

void TutorHelper::OnTutorOnce() {
  SetActive(stepWait, false);
  SetActive(text, false);
  if (auto* a = tapAnimator.Get()) a->Play(once);
}

void TutorHelper::OnTutorLoop() {
  SetActive(stepWait, false);
  SetActive(text, true);
  if (auto* a = tapAnimator.Get()) a->Play(loop);
}

void TutorHelper::OnTutorRelease() {
  // With autotap one release brings the overlay back, otherwise three do; later releases return
  // early without counting.
  const int limit = core::AppConfig::tutorialAutotap.load() ? 1 : 3;
  if (releaseCount >= limit) return;
  SetActive(stepWait, true);
  ++releaseCount;
}

void TutorHelper::OnTapOnce() {
  EventController::Invoke(EventMessage::OnTutorTapOnce);
  ++tapOnceCount;
  // Equality, not a minimum: the second tap shows the overlay, the third leaves it alone.
  if (tapOnceCount == 2) SetActive(stepWait, true);
}

}  // namespace race
