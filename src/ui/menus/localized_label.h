#pragma once

#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/ui/label.h"

namespace ui::menus {

// A label whose text is a term of the localisation package, looked up when
// the label starts and whenever Refresh is called.
class LocalizedLabel : public platform::engine::Component {
 public:
  std::string term;

  void Refresh();

 protected:
  void Start() override { Refresh(); }
};

// Every term the menu screens look up, so a test can hold them against the
// term tables of each language.
const std::vector<std::string>& MenuTerms();

}  // namespace ui::menus
