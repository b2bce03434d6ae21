#pragma once

#include <functional>

namespace core {

// What the settings store needs of the no-space popup's view: a component on
// the popup's object that shows itself and calls `onButtonClick` when its
// first button is pressed. The popup layer supplies the view.
class INoSpacePopup {
 public:
  virtual ~INoSpacePopup() = default;
  virtual void ShowPopup(std::function<void()> onButtonClick) = 0;
  virtual void HidePopup() = 0;
};

}  // namespace core
