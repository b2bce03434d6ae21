/*
 * Turns registered builders into live popups on one shared canvas. Register wraps a builder in a
 * function that sets up the common root, and GetPopup finds that prefab by the same path and
 * instantiates it. The caller gets a hidden popup and must call Show() itself. Both ways of hiding
 * end in Destroy, so an instance serves once and the next use needs another GetPopup.
 */
#include "platform/ui/popup.h"

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/transform.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"

namespace platform::ui {

namespace {

constexpr std::string_view kPrefix = "UIPopups/";
constexpr int kPopupSortingOrder = 100;

RectTransform* PopupRoot() {
  engine::GameObject* go = engine::GameObject::Find("PopupCanvas");
  // An object of that name without a Canvas does not count; a new canvas is made instead.
  if (!go || !go->GetComponent<Canvas>()) {
    Canvas* c = Canvas::CreateRoot("PopupCanvas", kPopupSortingOrder);
    if (!c) return nullptr;
    go = c->GetGameObject();
    // Popups outlive the scene they were opened over: the menu opens its
    // won chest while the race scene that made the canvas is still going.
    engine::Object::DontDestroyOnLoad(go);
  }
  return go->GetComponent<RectTransform>();
}

}  // namespace

std::string PopupDatabase::PathOf(std::string_view name) { return std::string(kPrefix) + std::string(name); }

void PopupDatabase::Register(std::string name, engine::PrefabBuilder builder) {
  std::string popupName = name;
  // The name and builder are captured by value, because the function is kept with the prefab and
  // outlives this call.
  engine::Resources::RegisterPrefab(PathOf(name), [popupName, builder](engine::GameObject& root) {
    RectTransform* rect = EnsureRect(&root);
    Stretch(rect);
    auto* popup = root.AddComponent<Popup>();
    popup->popupName_ = popupName;
    // Created before the container, so the overlay comes first among the siblings and the content
    // sits over it.
    engine::GameObject* overlay = CreateNode("Overlay", rect);
    Stretch(overlay->GetComponent<RectTransform>());
    overlay->AddComponent<Image>()->color = engine::Color(0.0f, 0.0f, 0.0f, 0.6f);
    overlay->AddComponent<PopupOverlay>();
    engine::GameObject* container = CreateNode("Container", rect);
    Stretch(container->GetComponent<RectTransform>());
    popup->overlay_ = engine::WeakRef<engine::GameObject>(overlay);
    popup->container_ = engine::WeakRef<engine::GameObject>(container);
    // Set before the builder runs, so the content is built onto a popup already in the hidden
    // state.
    popup->SetStateSilently(VisibilityState::Hidden);
    // Runs last, when the overlay and container already exist for it to fill. An empty builder
    // leaves just the common root.
    if (builder) builder(root);
  });
}

bool PopupDatabase::Contains(std::string_view name) { return engine::Resources::LoadPrefab(PathOf(name)) != nullptr; }

std::vector<std::string> PopupDatabase::Names() {
  std::vector<std::string> names;
  // The folder is asked for without its trailing slash. The check below uses the full prefix, so a
  // path such as "UIPopupsOld/A" would not be listed.
  for (engine::Prefab* prefab : engine::Resources::LoadAll<engine::Prefab>(kPrefix.substr(0, kPrefix.size() - 1))) {
    const std::string& path = prefab->Path();
    if (path.compare(0, kPrefix.size(), kPrefix) == 0) names.push_back(path.substr(kPrefix.size()));
  }
  return names;
}

Popup* Popup::GetPopup(std::string_view name) {
  engine::Prefab* prefab = engine::Resources::LoadPrefab(PopupDatabase::PathOf(name));
  if (!prefab) {
    engine::Log::Warning("Popup '" + std::string(name) + "' is not in the popup database");
    return nullptr;
  }
  RectTransform* root = PopupRoot();
  // Without a canvas the popup is still made, only with no parent.
  engine::GameObject* go = engine::Object::Instantiate(prefab, root ? root->GetTransform() : nullptr);
  if (!go) return nullptr;
  go->SetName(std::string(name));
  if (auto* r = go->GetComponent<RectTransform>()) {
    r->SetAnchoredPosition({0.0f, 0.0f});
    // The newest popup goes after those already open under the canvas.
    r->SetAsLastSibling();
  }
  return go->GetComponent<Popup>();
}

void Popup::OnOverlayClick() {
  // A tap does nothing unless the popup counts as visible, even with the flag on.
  if (HideOnClickOverlay && IsVisible()) Hide();
}

void Popup::AfterHideFinished() { engine::Object::Destroy(GetGameObject()); }
// No animation runs from the hidden state, so AfterHideFinished cannot be relied on to remove the
// popup here.
void Popup::HideWhileHidden() { engine::Object::Destroy(GetGameObject()); }

void Popup::DescribeState(std::string& out) const {
  out += " popup=" + popupName_;
  UiAnimatedElement::DescribeState(out);
}

void PopupOverlay::OnPointerClick(PointerEventData&) {
  // The overlay keeps no pointer to its popup; it looks up the hierarchy at each tap, which also
  // works in instantiated copies.
  if (auto* p = GetComponentInParent<Popup>()) p->OnOverlayClick();
}

}  // namespace platform::ui
