#pragma once

#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/ui/label.h"

namespace core {

// A text whose content is a key of the built-in strings (LocaleManager). The
// placeholders "XXX", "YYY" and "ZZZ" of the string take addDataX/Y/Z.
class LocalizableText : public platform::engine::Component {
 public:
  std::string value;
  std::string addDataX;
  std::string addDataY;
  std::string addDataZ;

  // The views it writes to; normally one is set. Left empty, they are looked up
  // on the component's own object when it starts.
  platform::engine::WeakRef<platform::ui::Label> uiText;
  platform::engine::WeakRef<platform::ui::Label> rendererUiText;
  platform::engine::WeakRef<platform::ui::Label> rendererWorldText;

  void UpdateValue();
  static void UpdateAll();

  // Live components that have started.
  static const std::vector<LocalizableText*>& Instances() { return mInstances; }

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  static std::vector<LocalizableText*> mInstances;
};

}  // namespace core
