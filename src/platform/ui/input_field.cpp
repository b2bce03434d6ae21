/*
 * Keeps the stored text within a code point limit and reports edits. SetText and
 * SetTextWithoutNotify both pass through Limit, so neither can store an overlong string; only
 * SetText compares and notifies.
 */
#include "platform/ui/input_field.h"

#include "platform/ui/dump_format.h"

namespace platform::ui {

std::string InputField::Limit(std::string_view text) const {
  if (characterLimit <= 0) return std::string(text);
  int count = 0;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    // UTF-8 continuation bytes look like 10xxxxxx, so the cut falls only before a lead byte. Three
    // Cyrillic letters are six bytes; a limit of 2 stops at i = 4.
    if ((b & 0xC0) != 0x80) {  // a code point starts here
      if (count == characterLimit) break;
      ++count;
    }
  }
  return std::string(text.substr(0, i));
}

void InputField::SetText(std::string_view text) {
  std::string next = Limit(text);
  // Compared after the cut, so typing into a full field raises nothing.
  if (next == text_) return;
  text_ = std::move(next);
  onValueChanged.Invoke(text_);
}

void InputField::SetTextWithoutNotify(std::string_view text) { text_ = Limit(text); }

void InputField::DescribeState(std::string& out) const {
  out += " text=" + Quote(text_);
  Selectable::DescribeState(out);
}

std::unique_ptr<engine::Component> InputField::Clone() const {
  auto c = std::make_unique<InputField>();
  CopyTo(*c);
  c->characterLimit = characterLimit;
  c->placeholder = placeholder;
  c->text_ = text_;
  return c;
}

}  // namespace platform::ui
