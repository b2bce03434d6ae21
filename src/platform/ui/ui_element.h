#pragma once

#include <string>

namespace platform::ui {

// What a UI component tells the text dump about itself.
class UiElement {
 public:
  virtual ~UiElement() = default;
  // A short kind name ("Button", "Label").
  virtual const char* Kind() const = 0;
  // Appends " key=value" pairs of its state.
  virtual void DescribeState(std::string& /*out*/) const {}
};

}  // namespace platform::ui
