/*
 * Turns trees of objects into lines of text and compares one such picture with the next. UiNode
 * and SceneNode walk a subtree with each parent before its children and push one DumpEntry per
 * node. The text of an entry comes from UiLine or SceneLine, where the components describe
 * themselves through UiElement and Describe merges their words. Step builds the path parts, and
 * DumpChanges later uses the whole paths as keys to match nodes between dumps.
 */
#include "platform/ui/ui_dump.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/transform.h"
#include "platform/ui/canvas.h"
#include "platform/ui/dump_format.h"
#include "platform/ui/graphic.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/picture_set.h"
#include "platform/ui/rect_transform.h"

namespace platform::ui {

std::string FormatNumber(float v) {
  // Rounds in double to hundredths with halves away from zero, so 0.125 becomes 0.13 and the
  // printing below has no tie left to settle.
  double r = std::round(static_cast<double>(v) * 100.0) / 100.0;
  if (r == 0.0) r = 0.0;  // no "-0"
  char buf[64];
  // The largest float has 39 digits before the point, so with sign, point and two decimals it
  // still fits the buffer.
  auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, 2);
  std::string s(buf, res.ptr);
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The zeros are stripped first and stop at the point, so "100.00" becomes "100." and then "100",
  // while "2.50" ends as "2.5".
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// Escapes quotes, backslashes and newlines, so a label with several lines of text still takes one
// line in the dump.
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Opaque white counts as the default and adds nothing; the comparison is exact, so a slightly
// tinted colour is written.
void Graphic::DescribeState(std::string& out) const {
  if (color.r != 1.0f || color.g != 1.0f || color.b != 1.0f || color.a != 1.0f) out += " color=#" + color.ToHtmlRGBA();
}

// The text is written even when empty, so a label counts as a component with state in Describe.
void Label::DescribeState(std::string& out) const {
  out += " text=" + Quote(text_);
  if (!richText_) out += " rich=false";
  Graphic::DescribeState(out);
}

void Image::DescribeState(std::string& out) const {
  if (!spriteId_.empty()) {
    out += " sprite=" + spriteId_;
    // Nothing to draw: no texture in memory and no shipped picture of that name.
    if (!(sprite_ && sprite_->GetTexture()) && !PictureSet::Has(spriteId_)) out += "(no picture)";
  } else if (sprite_) {
    out += " sprite=(unnamed)";
  }
  // A filled image shows its amount even at 1; for other types it appears just when it differs
  // from 1.
  if (type_ == Type::Filled || fillAmount_ != 1.0f) out += " fill=" + FormatNumber(fillAmount_);
  Graphic::DescribeState(out);
}

namespace {

// One component's part of a line.
struct Part {
  std::string kind;
  bool on = true;
  std::string state;  // " key=value" words
};

// Kinds and state of a node's components: a single component's words as
// they are; several components' (or a switched-off one's) each under its kind.
std::string Describe(const std::vector<Part>& parts, std::string& kinds) {
  int stateful = 0;
  bool anyOff = false;
  for (const Part& p : parts) {
    stateful += !p.state.empty();
    anyOff = anyOff || !p.on;
  }
  // With one stateful component its words stand alone, as in " fill=0.5". With two they are
  // grouped, as in " Image{fill=0.5} Label{text="A"}". One disabled component is enough to group
  // them all, since "off" must say whose it is.
  const bool grouped = anyOff || stateful > 1;
  std::string state;
  for (const Part& p : parts) {
    if (!kinds.empty()) kinds += ", ";
    kinds += p.kind;
    if (!grouped) {
      state += p.state;
    } else if (!p.state.empty() || !p.on) {
      // Both " off" and the state words begin with a space, and this branch guarantees at least
      // one of them, so substr(1) has a character to drop. A disabled part with " fill=0.5" gives
      // "{off fill=0.5}".
      std::string words = (p.on ? "" : " off") + p.state;
      state += " " + p.kind + "{" + words.substr(1) + "}";
    }
  }
  return state;
}

std::string UiLine(const engine::GameObject* go, const RectTransform* rect) {
  std::vector<Part> parts;
  for (engine::Component* c : go->Components()) {
    // Component and UiElement are separate bases, so a cross cast finds the describing side;
    // components without it leave no trace in a UI line.
    auto* e = dynamic_cast<const UiElement*>(c);
    if (!e) continue;
    Part part{e->Kind(), c->Enabled(), {}};
    e->DescribeState(part.state);
    parts.push_back(std::move(part));
  }
  std::string kinds;
  std::string state = Describe(parts, kinds);
  // Added after Describe, so the group's alpha stands for the node and never lands inside a
  // component's braces.
  if (auto* g = go->GetComponent<CanvasGroup>(); g && g->alpha != 1.0f) state += " alpha=" + FormatNumber(g->alpha);
  engine::Rect r = rect->WorldRect();
  return go->Name() + " [" + (kinds.empty() ? std::string("Node") : kinds) + "] (" + FormatNumber(r.x) + ", " +
         FormatNumber(r.y) + ", " + FormatNumber(r.width) + ", " + FormatNumber(r.height) + ")" + state;
}

// The name of a node among its siblings: "#n" after it where an earlier sibling has the same name.
std::string Step(const engine::GameObject* go, const std::vector<engine::GameObject*>& siblings) {
  // Counts the equal names before this node: siblings A, B, A become "A", "B" and "A#1". The list
  // must keep the same order between dumps, or a path would point to another node.
  int same = 0;
  for (const engine::GameObject* s : siblings) {
    if (s == go) break;
    same += s->Name() == go->Name();
  }
  return same ? go->Name() + "#" + std::to_string(same) : go->Name();
}

std::vector<engine::GameObject*> ChildrenOf(const engine::GameObject* go) {
  std::vector<engine::GameObject*> out;
  for (engine::Transform* child : go->GetTransform()->Children()) out.push_back(child->GetGameObject());
  return out;
}

// The walk stops at the first inactive node and also at the first one without a RectTransform, so
// rectangles below a plain object are not reached.
void UiNode(const engine::GameObject* go, const std::string& path, int depth, std::vector<DumpEntry>& out) {
  if (!go->ActiveSelf()) return;
  auto* rect = go->GetComponent<RectTransform>();
  if (!rect) return;
  out.push_back({path, depth, UiLine(go, rect)});
  // Inactive children stay in the list given to Step, so hiding one does not renumber its
  // namesakes.
  const auto children = ChildrenOf(go);
  for (engine::GameObject* child : children) UiNode(child, path + "/" + Step(child, children), depth + 1, out);
}

std::string SceneLine(const engine::GameObject* go) {
  std::vector<Part> parts;
  for (engine::Component* c : go->Components()) {
    if (dynamic_cast<const engine::Transform*>(c)) continue;
    Part part;
    part.on = c->Enabled();
    if (auto* e = dynamic_cast<const UiElement*>(c)) {
      part.kind = e->Kind();
      e->DescribeState(part.state);
    } else {
      // Components that are not UiElements are named by their runtime type and have no state
      // words, but they can still be shown as off.
      part.kind = engine::ClassName(typeid(*c));
    }
    parts.push_back(std::move(part));
  }
  std::string kinds;
  std::string state = Describe(parts, kinds);
  // Where it stands on its parent: a turning stand changes one line, not every part on it.
  const engine::Vector3 p = go->GetTransform()->LocalPosition();
  std::string line = go->Name() + " [" + kinds + "] at (" + FormatNumber(p.x) + ", " + FormatNumber(p.y) + ", " +
                     FormatNumber(p.z) + ")";
  if (const float yaw = go->GetTransform()->LocalEulerAngles().y; yaw != 0.0f) line += " yaw=" + FormatNumber(yaw);
  if (!go->ActiveSelf()) line += " (inactive)";
  return line + state;
}

void SceneNode(const engine::GameObject* go, const std::string& path, int depth, std::vector<DumpEntry>& out) {
  // The entry goes in before the active check, unlike in UiNode, so an inactive object leaves its
  // own line.
  out.push_back({path, depth, SceneLine(go)});
  if (!go->ActiveSelf()) return;
  const auto children = ChildrenOf(go);
  for (engine::GameObject* child : children) SceneNode(child, path + "/" + Step(child, children), depth + 1, out);
}

std::vector<engine::GameObject*> UiRoots() {
  std::vector<engine::GameObject*> roots;
  for (engine::GameObject* go : engine::Object::FindObjectsOfType<engine::GameObject>())
    if (!go->GetTransform()->Parent() && go->GetComponent<RectTransform>()) roots.push_back(go);
  // Sorts by canvas order, where a root without a canvas counts as 0: orders 5, none and -1 come
  // out as -1, none, 5. The instance id settles ties, which keeps the order, and the "#n" from
  // Step, independent of how the search returned the objects.
  std::stable_sort(roots.begin(), roots.end(), [](engine::GameObject* a, engine::GameObject* b) {
    Canvas* ca = a->GetComponent<Canvas>();
    Canvas* cb = b->GetComponent<Canvas>();
    int oa = ca ? ca->sortingOrder : 0, ob = cb ? cb->sortingOrder : 0;
    if (oa != ob) return oa < ob;
    return a->GetInstanceID() < b->GetInstanceID();
  });
  return roots;
}

}  // namespace

std::vector<DumpEntry> UiEntries() {
  std::vector<DumpEntry> out;
  const auto roots = UiRoots();
  for (engine::GameObject* r : roots) UiNode(r, Step(r, roots), 0, out);
  return out;
}

std::vector<DumpEntry> SceneEntries(std::string_view sceneName) {
  std::vector<DumpEntry> out;
  engine::Scene scene = engine::SceneManager::GetSceneByName(sceneName);
  // A scene that is not loaded gives an empty list, not an error.
  if (!scene.IsLoaded()) return out;
  std::vector<engine::GameObject*> roots;
  for (engine::GameObject* go : scene.GetRootGameObjects())
    if (!go->GetComponent<RectTransform>()) roots.push_back(go);
  std::stable_sort(roots.begin(), roots.end(),
                   [](engine::GameObject* a, engine::GameObject* b) { return a->GetInstanceID() < b->GetInstanceID(); });
  // The scene name in front keeps the paths of different scenes apart when their entries are
  // compared together.
  for (engine::GameObject* r : roots) SceneNode(r, std::string(sceneName) + ":" + Step(r, roots), 0, out);
  return out;
}

std::string FormatEntries(const std::vector<DumpEntry>& entries) {
  std::string out;
  for (const DumpEntry& e : entries) {
    // Walks start at depth 0 and add one per level, so a grandchild of the root gets four spaces.
    out.append(static_cast<std::size_t>(e.depth) * 2, ' ');
    out += e.text;
    out += '\n';
  }
  return out;
}

std::string DumpUi(const engine::GameObject* root) {
  std::vector<DumpEntry> out;
  // A null root gives empty text. The root's path is its bare name, as its siblings are not looked
  // at, and FormatEntries does not print paths.
  if (root) UiNode(root, root->Name(), 0, out);
  return FormatEntries(out);
}

std::string DumpUi() { return FormatEntries(UiEntries()); }

std::string DumpSceneObjects(std::string_view sceneName) { return FormatEntries(SceneEntries(sceneName)); }

// Additions and changes come first in the order of the new dump, then the removals in the order of
// the old one. Every call replaces the remembered dump, also when it returns the whole picture.
std::string DumpChanges::Next(const std::vector<DumpEntry>& now, bool whole) {
  std::map<std::string, std::string> current;
  // The map sorts by path, so the walk order is kept separately for the removals of the next call.
  std::vector<std::string> order;
  for (const DumpEntry& e : now) {
    current[e.path] = e.text;
    order.push_back(e.path);
  }
  std::string out;
  if (!started_ || whole) {
    out = FormatEntries(now);
  } else {
    for (const DumpEntry& e : now) {
      auto was = last_.find(e.path);
      if (was == last_.end()) out += "+ " + e.path + ": " + e.text + "\n";
      else if (was->second != e.text) out += "~ " + e.path + ": " + e.text + "\n";
    }
    // A node that went with its parent is told by the parent's line.
    std::string goneTop;
    int below = 0;
    auto flush = [&] {
      if (goneTop.empty()) return;
      out += "- " + goneTop + (below ? " (and " + std::to_string(below) + " below)" : "") + "\n";
      goneTop.clear();
      below = 0;
    };
    // A parent precedes its descendants here, so the first missing path is the top of a removed
    // subtree and the ones after it are just counted. If "A", "A/B" and "A/B/C" are all gone, the
    // result is "- A (and 2 below)".
    for (const std::string& path : lastOrder_) {
      if (current.count(path)) continue;
      // The "/" belongs to the prefix; without it "A#1" or "AB" would be counted as lying below
      // "A".
      if (!goneTop.empty() && path.compare(0, goneTop.size() + 1, goneTop + "/") == 0) {
        ++below;
        continue;
      }
      flush();
      goneTop = path;
    }
    // Writes the last removed subtree, which no later path has pushed out.
    flush();
  }
  started_ = true;
  last_ = std::move(current);
  lastOrder_ = std::move(order);
  return out;
}

}  // namespace platform::ui
