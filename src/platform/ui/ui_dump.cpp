#include "platform/ui/ui_dump.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "platform/engine/game_object.h"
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
  double r = std::round(static_cast<double>(v) * 100.0) / 100.0;
  if (r == 0.0) r = 0.0;  // no "-0"
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, 2);
  std::string s(buf, res.ptr);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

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

void Graphic::DescribeState(std::string& out) const {
  if (color.r != 1.0f || color.g != 1.0f || color.b != 1.0f || color.a != 1.0f) out += " color=#" + color.ToHtmlRGBA();
}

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
  if (type_ == Type::Filled || fillAmount_ != 1.0f) out += " fill=" + FormatNumber(fillAmount_);
  Graphic::DescribeState(out);
}

namespace {

void DumpNode(const engine::GameObject* go, int depth, std::string& out) {
  if (!go->ActiveSelf()) return;
  auto* rect = go->GetComponent<RectTransform>();
  if (!rect) return;
  std::string kinds, state;
  for (engine::Component* c : go->Components()) {
    auto* e = dynamic_cast<const UiElement*>(c);
    if (!e) continue;
    if (!kinds.empty()) kinds += ", ";
    kinds += e->Kind();
    if (!c->Enabled()) kinds += "(off)";
    e->DescribeState(state);
  }
  if (auto* g = go->GetComponent<CanvasGroup>(); g && g->alpha != 1.0f) state += " alpha=" + FormatNumber(g->alpha);
  engine::Rect r = rect->WorldRect();
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  out += go->Name();
  out += " [" + (kinds.empty() ? std::string("Node") : kinds) + "]";
  out += " (" + FormatNumber(r.x) + ", " + FormatNumber(r.y) + ", " + FormatNumber(r.width) + ", " +
         FormatNumber(r.height) + ")";
  out += state;
  out += '\n';
  for (engine::Transform* child : go->GetTransform()->Children()) DumpNode(child->GetGameObject(), depth + 1, out);
}

}  // namespace

std::string DumpUi(const engine::GameObject* root) {
  std::string out;
  if (root) DumpNode(root, 0, out);
  return out;
}

std::string DumpUi() {
  std::vector<engine::GameObject*> roots;
  for (engine::GameObject* go : engine::Object::FindObjectsOfType<engine::GameObject>())
    if (!go->GetTransform()->Parent() && go->GetComponent<RectTransform>()) roots.push_back(go);
  std::stable_sort(roots.begin(), roots.end(), [](engine::GameObject* a, engine::GameObject* b) {
    Canvas* ca = a->GetComponent<Canvas>();
    Canvas* cb = b->GetComponent<Canvas>();
    int oa = ca ? ca->sortingOrder : 0, ob = cb ? cb->sortingOrder : 0;
    if (oa != ob) return oa < ob;
    return a->GetInstanceID() < b->GetInstanceID();
  });
  std::string out;
  for (auto* r : roots) DumpNode(r, 0, out);
  return out;
}

}  // namespace platform::ui
