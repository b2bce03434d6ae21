#pragma once

#include <string>
#include <string_view>

#include "platform/engine/component.h"

namespace platform::ui {

// Minimal text component: holds the text a view shows. A stand-in for the
// headless UI layer's text views until that layer lands; keep its calls.
class Label : public engine::Component {
 public:
  Label() = default;
  explicit Label(std::string text) : text_(std::move(text)) {}

  const std::string& Text() const { return text_; }
  void SetText(std::string_view text) { text_ = std::string(text); }

 protected:
  std::unique_ptr<engine::Component> Clone() const override {
    return std::make_unique<Label>(text_);
  }

 private:
  std::string text_;
};

}  // namespace platform::ui
