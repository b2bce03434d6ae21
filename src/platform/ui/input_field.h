#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/button.h"

namespace platform::ui {

// A text entry. The platform's keyboard (or a test) types through SetText
// or Append and ends the edit with SubmitEdit. `characterLimit` 0 means none;
// it counts code points, so Cyrillic names are not cut inside a letter.
class InputField : public Selectable {
 public:
  int characterLimit = 0;
  std::string placeholder;
  UiAction<const std::string&> onValueChanged;
  UiAction<const std::string&> onEndEdit;

  const std::string& Text() const { return text_; }
  // Sets the text (cut to the limit); raises onValueChanged when it changed.
  void SetText(std::string_view text);
  void SetTextWithoutNotify(std::string_view text);
  void Append(std::string_view text) { SetText(text_ + std::string(text)); }
  void SubmitEdit() { onEndEdit.Invoke(text_); }

  const char* Kind() const override { return "InputField"; }
  void DescribeState(std::string& out) const override;

 protected:
  std::unique_ptr<engine::Component> Clone() const override;

 private:
  std::string Limit(std::string_view text) const;
  std::string text_;
};

}  // namespace platform::ui
