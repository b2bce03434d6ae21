#pragma once

#include <any>
#include <vector>

#include "interfaces/core/i_disposable.h"

namespace platform::engine {
class GameObject;
}

namespace ui::popups {

// Positional popup arguments.
using PopupArgs = std::vector<std::any>;

// The contract of every popup service: it owns its popup while it shows.
class IPopup : public core::IDisposable {
 public:
  // The popup being shown, or nullptr. Read it; do not keep it.
  virtual platform::engine::GameObject* Popup() const = 0;
  virtual void HidePopup() = 0;
  virtual void ShowPopup(const PopupArgs& args) = 0;
};

}  // namespace ui::popups
