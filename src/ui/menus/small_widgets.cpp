/*
 * Drives two small visual effects, a steady spin and a random animation start.
 */
#include "ui/menus/small_widgets.h"

#include "platform/engine/game_object.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"

namespace ui::menus {

namespace pe = platform::engine;

void Rotate::Start() { angle = GetTransform()->EulerAngles(); }

void Rotate::Update() {
  // Kept in a field and not read back from the transform, so a rotation set elsewhere is
  // overwritten on the next frame.
  angle.y += 100.0f * pe::Time::DeltaTime();
  GetTransform()->SetEulerAngles(angle);
}

void MicroAnimationRandomizer::OnEnable() {
  platform::ui::Animator* a = mAnimator.Get();
  if (!a) a = GetComponent<platform::ui::Animator>();
  if (!a) return;
  auto info = a->GetCurrentAnimatorStateInfo(0);
  a->Play(info.fullPathHash, -1, pe::Random::Range(0.0f, 1.0f));
}

}  // namespace ui::menus
