#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform::engine {
class GameObject;
}

namespace platform::ui {

// A text picture of the UI: every active node (an object with a rectangle)
// of the loaded scenes, roots in drawing order, children indented by two
// spaces, one line each:
//   Name [Kind, Kind] (x, y, w, h) state...
// x, y is the lower left corner in screen units. Inactive nodes and their
// subtrees are left out. A node whose state comes from one component lists
// it as it is; when several components have state, or one is switched off,
// each says its own: Kind{words} (Animator{off}).
std::string DumpUi();
// The same for one subtree.
std::string DumpUi(const engine::GameObject* root);

// The objects of a loaded scene that are not UI (a 3D stage), one line each:
//   Name [Component, Component] at (x, y, z) yaw=... state...
// children indented; inactive objects are marked "(inactive)" and not opened.
std::string DumpSceneObjects(std::string_view sceneName);

// One line of a dump with the node it describes: its path from its root
// (names joined by "/", a sibling index after "#" where names repeat) and
// its depth there.
struct DumpEntry {
  std::string path;
  int depth = 0;
  std::string text;
};
std::vector<DumpEntry> UiEntries();
std::vector<DumpEntry> SceneEntries(std::string_view sceneName);
// The indented text of entries.
std::string FormatEntries(const std::vector<DumpEntry>& entries);

// What changed between two dumps: the first call gives everything; later
// ones one line per node that came ("+ path: line"), changed ("~ path: line")
// or went ("- path"), and nothing when nothing changed.
class DumpChanges {
 public:
  std::string Next(const std::vector<DumpEntry>& now, bool whole = false);

 private:
  bool started_ = false;
  std::map<std::string, std::string> last_;
  std::vector<std::string> lastOrder_;
};

}  // namespace platform::ui
