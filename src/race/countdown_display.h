#pragma once

#include <memory>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/ui/label.h"

namespace race {

// What the countdown object shows once the race view switches it on: "3",
// "2", "1" a second each, each number landing from a larger size, then the
// start word a moment, then the object switches itself off. It runs on real
// time from the moment it is switched on, as the race view shows it three
// seconds before the start.
class CountdownDisplay : public platform::engine::Component {
 public:
  static constexpr int kFrom = 3;
  static constexpr float kGoSeconds = 0.8f;

  platform::engine::WeakRef<platform::ui::Label> number;
  std::string goText = "GO!";

  float Elapsed() const { return elapsed_; }

 protected:
  void OnEnable() override;
  void Update() override;
  std::unique_ptr<platform::engine::Component> Clone() const override;

 private:
  void Show();

  float elapsed_ = 0.0f;
};

}  // namespace race
