/*
 * Reveals the test buttons in test mode and carries out their actions through the bound server
 * calls or the event bus. The calls are shared by all instances and start empty.
 */
#include "core/disconnecter.h"

#include "core/debug_mode.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/engine/log.h"

namespace core {

namespace {
Disconnecter::Calls& TheCalls() {
  static Disconnecter::Calls calls;
  return calls;
}
}  // namespace

void Disconnecter::SetCalls(Calls calls) { TheCalls() = std::move(calls); }

void Disconnecter::Start() {
  if (!DebugMode::InTestMode()) return;
  for (auto& button : _buttons)
    if (auto* go = button.Get()) go->SetActive(true);
}

void Disconnecter::TrelkDisconnect() {}

void Disconnecter::NorvanDisconnect() {
  const Calls& calls = TheCalls();
  if (!calls.debugGiveStuff) {
    platform::engine::Log::Warning("[Disconnecter] No server to ask for test goods");
    return;
  }
  // Copied into the callback, so a later SetCalls does not affect a request under way. The refresh
  // follows whatever error code arrives.
  auto refresh = calls.getAllUserAttrs;
  calls.debugGiveStuff(true, [refresh](const std::string&) {
    if (refresh) refresh(false);
  });
}

void Disconnecter::InstaFinish() { EventController::Invoke(EventMessage::InstaFninsh); }

}  // namespace core
