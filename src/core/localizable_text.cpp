/*
 * Fills text views from the strings resource. A started component joins a process-wide list, looks
 * up its trimmed key, puts its extra data into the placeholders and writes the result to each view
 * it has. UpdateAll repeats that for the components on the list, and OnDestroy takes a component
 * off it.
 */
#include "core/localizable_text.h"

#include <algorithm>

#include "core/locale_manager.h"
#include "core/utils_text.h"

namespace core {

std::vector<LocalizableText*> LocalizableText::mInstances;

namespace {

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that itself contains `from` is
  // not expanded again. `from` must not be empty.
  for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
}

}  // namespace

void LocalizableText::Start() {
  mInstances.push_back(this);
  if (!uiText && !rendererUiText && !rendererWorldText) {
    // Only one kind of text view exists headless; it fills the first slot.
    uiText = GetComponent<platform::ui::Label>();
  }
  UpdateValue();
}

void LocalizableText::OnDestroy() {
  mInstances.erase(std::remove(mInstances.begin(), mInstances.end(), this), mInstances.end());
}

void LocalizableText::UpdateValue() {
  value = std::string(text::Trim(value));
  for (platform::ui::Label* view : {uiText.Get(), rendererUiText.Get(), rendererWorldText.Get()}) {
    if (!view) continue;
    std::string text = LocaleManager::GetString(value);
    // The order matters: a "YYY" inside addDataX is itself replaced by the next step.
    ReplaceAll(text, "XXX", addDataX);
    ReplaceAll(text, "YYY", addDataY);
    ReplaceAll(text, "ZZZ", addDataZ);
    view->SetText(text);
  }
}

void LocalizableText::UpdateAll() {
  // Weak copies: an update may create or destroy texts.
  std::vector<platform::engine::WeakRef<LocalizableText>> live(mInstances.begin(), mInstances.end());
  for (const auto& text : live) {
    if (LocalizableText* t = text.Get()) t->UpdateValue();
  }
}

}  // namespace core
