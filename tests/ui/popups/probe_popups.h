#pragma once

// Small popup services of the common shape, for the service and queue tests:
// Probe<N> opens "ProbeN" with one int argument shown in its label.

#include <string>
#include <vector>

#include "interfaces/ui/popups/i_popup.h"
#include "platform/ui/label.h"
#include "platform/ui/popup.h"
#include "platform/ui/rect_transform.h"
#include "ui/popups/popup_args.h"
#include "ui/popups/popup_service_base.h"

namespace popup_test {

template <int N>
class IProbeService : public ui::popups::IPopup {};

template <int N>
class ProbeService : public ui::popups::BasicPopupService<IProbeService<N>> {
 public:
  int value = 0;
  int shows = 0;

  static std::string Name() { return "Probe" + std::to_string(N); }
  static void Register() {
    platform::ui::PopupDatabase::Register(Name(), [](platform::engine::GameObject& root) {
      auto* container = platform::ui::RectTransform::Of(root.GetComponent<platform::ui::Popup>()->Container());
      platform::ui::CreateNode("Value", container, {300, 100})->AddComponent<platform::ui::Label>();
    });
  }

 protected:
  std::string PopupName() const override { return Name(); }
  void ReadArgs(const ui::popups::PopupArgs& args) override { value = ui::popups::ValueArg<int>(args, 0); }
  void SetPopup(platform::ui::Popup& popup) override {
    ++shows;
    popup.GetGameObject()->GetTransform()->Find("Container/Value")->GetGameObject()
        ->template GetComponent<platform::ui::Label>()->SetText(std::to_string(value));
    ui::popups::HideOnOverlayAfterShow(popup);
    ui::popups::RaisePopupClosedOnHide(popup);
  }
};

}  // namespace popup_test

namespace popup_test {

// Stands in for a popup that another popup opens: keeps each request's arguments.
template <class Key>
class RecordingPopupService : public Key {
 public:
  std::vector<ui::popups::PopupArgs> shows;
  int hides = 0;
  platform::engine::GameObject* Popup() const override { return nullptr; }
  void ShowPopup(const ui::popups::PopupArgs& args) override { shows.push_back(args); }
  void HidePopup() override { ++hides; }
  void Dispose() override {}
};

}  // namespace popup_test
