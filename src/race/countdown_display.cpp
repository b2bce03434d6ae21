/*
 * Turns the real time since the object was switched on into the label's text and size. OnEnable
 * restarts the clock, Update advances it and ends the display, and both draw through Show.
 */
#include "race/countdown_display.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"

namespace race {

namespace pe = platform::engine;

// Drawing at once keeps the text of an earlier run from showing until the first Update.
void CountdownDisplay::OnEnable() {
  elapsed_ = 0.0f;
  Show();
}

void CountdownDisplay::Update() {
  elapsed_ += pe::Time::UnscaledDeltaTime();
  // With these constants the object switches off after 3 + 0.8 = 3.8 seconds.
  if (elapsed_ >= static_cast<float>(kFrom) + kGoSeconds) {
    GetGameObject()->SetActive(false);
    return;
  }
  Show();
}

void CountdownDisplay::Show() {
  platform::ui::Label* label = number.Get();
  if (!label) return;
  const int step = static_cast<int>(std::floor(elapsed_));
  label->SetText(step < kFrom ? std::to_string(kFrom - step) : goText);
  // Each number lands from half again its size within its first fifth of a second.
  const float t = std::clamp((elapsed_ - static_cast<float>(step)) / 0.2f, 0.0f, 1.0f);
  // At 1.1 s the step is 1, the text "2", t = 0.5 and the scale 1 + 0.5 * 0.25 = 1.125; from 1.2 s
  // it rests at 1.
  const float scale = 1.0f + 0.5f * (1.0f - t) * (1.0f - t);
  label->GetGameObject()->GetTransform()->SetLocalScale({scale, scale, 1.0f});
}

// The label reference is not carried over, so a copy shows nothing until its own number is set.
std::unique_ptr<pe::Component> CountdownDisplay::Clone() const {
  auto c = std::make_unique<CountdownDisplay>();
  c->goText = goText;
  return c;
}

}  // namespace race
