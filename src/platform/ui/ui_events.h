#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/ui/ui_action.h"
#include "platform/ui/ui_element.h"

namespace platform::ui {

// Named UI game events ("GoTo Start", "MMClicked"): sent by name from
// anywhere, heard by listeners of that name (or of every name), and by views
// whose show or hide lists hold the name. Listeners added while an event is
// sent hear the next one.
class GameEvents {
 public:
  static void Send(std::string_view name);
  // The returned connection removes the listener when it goes.
  [[nodiscard]] static engine::ScopedConnection Listen(std::string name,
                                                      std::function<void(const std::string&)> handler);
  [[nodiscard]] static engine::ScopedConnection ListenAll(std::function<void(const std::string&)> handler);
  static int ListenerCount();
};

// A scene's listener of UI game events: raises `Event` with the event's name
// while it is active and enabled.
class GameEventListener : public engine::Component, public UiElement {
 public:
  std::string GameEvent;
  bool ListenForAllGameEvents = false;
  UiAction<const std::string&> Event;

  const char* Kind() const override { return "GameEventListener"; }

 protected:
  void OnEnable() override;
  void OnDisable() override;
  std::unique_ptr<engine::Component> Clone() const override;

 private:
  engine::ScopedConnection connection_;
};

}  // namespace platform::ui
