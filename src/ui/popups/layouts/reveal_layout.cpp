/*
 * Sets up the animator behind the card reveal: four states, two timed events on the card clip, and
 * transitions that wait for a trigger or a clip's end.
 */
#include "ui/popups/layouts/reveal_layout.h"

namespace ui::popups::layouts {

namespace pe = platform::engine;
namespace pu = platform::ui;

namespace {
pu::AnimationClip Clip(float length, std::vector<std::pair<float, const char*>> events, bool loop = false) {
  pu::AnimationClip clip;
  clip.length = length;
  clip.loop = loop;
  for (const auto& [at, name] : events) clip.events.push_back({at, "SendEvent", name});
  return clip;
}
}  // namespace

void RevealAnimation(pe::GameObject& root, pu::Animator& anim, bool startsClosed) {
  root.AddComponent<ui::menus::AnimationEventActions>();
  anim.AddState("Closed", Clip(1.0f, {}, true));
  anim.AddState("Open", Clip(1.0f, {}));
  // One pass takes 1.2 s, so three cards take 3.6 s.
  anim.AddState("Prize", Clip(1.2f, {{0.2f, "ChangePrize"}, {1.0f, "OnShowPrize"}}));
  anim.AddState("Summary", Clip(0.5f, {}));
  anim.AddTransition({.from = "Closed", .to = "Open", .trigger = "Open"});
  anim.AddTransition({.from = "Open", .to = "Prize", .atEnd = true});
  // With "Last" set, this and the self-loop below both match at the clip's end; keep this one
  // first.
  anim.AddTransition({.from = "Prize", .to = "Summary", .boolName = "Last", .atEnd = true});
  anim.AddTransition({.from = "Prize", .to = "Prize", .atEnd = true});
  anim.SetCurrentState(startsClosed ? "Closed" : "Open");
}

}  // namespace ui::popups::layouts
