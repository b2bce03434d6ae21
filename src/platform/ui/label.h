#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/graphic.h"

namespace platform::ui {

// Where the lines of a text sit in its rectangle.
enum class TextAnchor {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};

// A text view. `richText` on lets the text's colour and style tags through
// to the renderer; off shows them as typed (for other players' names).
class Label : public Graphic {
 public:
  Label() { raycastTarget = false; }
  explicit Label(std::string text) : text_(std::move(text)) { raycastTarget = false; }

  const std::string& Text() const { return text_; }
  void SetText(std::string_view text) { text_ = std::string(text); }
  bool RichText() const { return richText_; }
  void SetRichText(bool on) { richText_ = on; }
  float FontSize() const { return fontSize_; }
  void SetFontSize(float size) { fontSize_ = size; }
  // Lines wrap at the rectangle's width; a text that still does not fit is
  // drawn smaller.
  TextAnchor Alignment() const { return alignment_; }
  void SetAlignment(TextAnchor alignment) { alignment_ = alignment; }

  const char* Kind() const override { return "Label"; }
  void DescribeState(std::string& out) const override;

 protected:
  std::unique_ptr<engine::Component> Clone() const override {
    auto c = std::make_unique<Label>(text_);
    CopyTo(*c);
    c->richText_ = richText_;
    c->fontSize_ = fontSize_;
    c->alignment_ = alignment_;
    return c;
  }

 private:
  std::string text_;
  bool richText_ = true;
  float fontSize_ = 36.0f;
  TextAnchor alignment_ = TextAnchor::MiddleCenter;
};

}  // namespace platform::ui
