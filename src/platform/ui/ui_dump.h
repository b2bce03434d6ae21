#pragma once

#include <string>

namespace platform::engine {
class GameObject;
}

namespace platform::ui {

// A text picture of the UI: every active node (an object with a rectangle)
// of the loaded scenes, roots in drawing order, children indented by two
// spaces, one line each:
//   Name [Kind, Kind] (x, y, w, h) state...
// x, y is the lower left corner in screen units. Inactive nodes and their
// subtrees are left out.
std::string DumpUi();
// The same for one subtree.
std::string DumpUi(const engine::GameObject* root);

}  // namespace platform::ui
