#pragma once

// Menu nodes by name: found among the rects, read from the UI dump, tapped
// through the hit test.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/ui/label.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_dump.h"
#include "support/engine_driver.h"
#include "support/ui_pointer.h"

namespace menu_test {

inline platform::engine::GameObject* FindNode(std::string_view name) {
  for (auto* rect : platform::engine::Object::FindObjectsOfType<platform::ui::RectTransform>())
    if (rect->GetGameObject()->Name() == name) return rect->GetGameObject();
  return nullptr;
}

// The dump's line of the first active node of that name ("" when none).
inline std::string DumpLine(std::string_view name) {
  std::istringstream in(platform::ui::DumpUi());
  std::string line;
  const std::string key = std::string(name) + " [";
  while (std::getline(in, line)) {
    std::size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos && line.compare(start, key.size(), key) == 0) return line.substr(start);
  }
  return "";
}

// A word written as a term key: capitals and digits in two or more parts
// joined by underscores ("MENU_PRIZE_TITLE").
inline bool HasTermKey(std::string_view text) {
  auto part = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  for (std::size_t i = 0; i < text.size();) {
    std::size_t j = i;
    int parts = 0;
    while (j < text.size() && part(text[j])) {
      while (j < text.size() && part(text[j])) ++j;
      ++parts;
      if (j + 1 < text.size() && text[j] == '_' && part(text[j + 1])) ++j;
      else break;
    }
    if (parts >= 2 && text[i] >= 'A' && text[i] <= 'Z') return true;
    i = j > i ? j : i + 1;
  }
  return false;
}

// Labels under a node (active ones) that show a term key instead of its
// text, as name="TEXT": the check over what the screens really show.
inline std::vector<std::string> RawTerms(const platform::engine::GameObject* root) {
  std::vector<std::string> out;
  if (!root) return out;
  for (auto* label : root->GetComponentsInChildren<platform::ui::Label>())
    if (label->GetGameObject()->ActiveInHierarchy() && HasTermKey(label->Text()))
      out.push_back(label->GetGameObject()->Name() + "=\"" + label->Text() + "\"");
  return out;
}

// Taps the middle of an on-screen node through the hit test.
inline void TapNode(test_support::EngineDriver& driver, std::string_view name) {
  platform::engine::GameObject* go = FindNode(name);
  ASSERT_NE(go, nullptr) << name;
  platform::engine::Rect r = platform::ui::RectTransform::Of(go)->WorldRect();
  test_support::Tap(driver, {r.x + r.width / 2, r.y + r.height / 2});
}

}  // namespace menu_test
