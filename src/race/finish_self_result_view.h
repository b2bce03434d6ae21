/*
 * Writes a place and an experience value into two labels and shows or hides the view on the same
 * object. Each method does nothing when its label or view is absent, so a partly wired panel is
 * tolerated.
 */
#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace race {

// An older personal result panel, kept for scenes that still carry it.
class FinishSelfResultView : public platform::engine::Component {
 public:
  // Both labels are weak references: the panel does not own them and looks them up again at each
  // write.
  platform::engine::WeakRef<platform::ui::Label> placeText;
  platform::engine::WeakRef<platform::ui::Label> expText;

  void SetPlaceText(int place) {
    if (auto* label = placeText.Get()) label->SetText(std::to_string(place));
  }
  void SetExpText(int exp) {
    if (auto* label = expText.Get()) label->SetText(std::to_string(exp));
  }
  void Show() {
    if (auto* view = GetGameObject()->GetComponent<platform::ui::View>()) view->Show();
  }
  void Hide() {
    if (auto* view = GetGameObject()->GetComponent<platform::ui::View>()) view->Hide();
  }
};

}  // namespace race
