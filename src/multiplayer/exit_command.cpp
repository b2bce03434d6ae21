/*
 * Carries out leaving a race as a single coroutine, so Execute returns at once and the steps run
 * over later frames. The client may be null: the network steps are then skipped and only the waits
 * and the scene load remain.
 */
#include "multiplayer/exit_command.h"

#include "core/coroutine_controller.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/realtime/realtime_client.h"

namespace multiplayer {

namespace en = platform::engine;

void ExitCommand::Execute() { core::CoroutineController::StartCoroutine(FinishRoutine(_delay, client_)); }

en::Routine ExitCommand::FinishRoutine(float delay, platform::realtime::IRealtimeClient* client) {
  co_await en::WaitForSeconds{delay};
  if (client && client->IsMasterClient()) {
    const platform::realtime::Player* next = nullptr;
    const int me = client->LocalPlayer() ? client->LocalPlayer()->actorNumber : 0;
    for (const auto* p : client->PlayerList())
      if (p->actorNumber != me) {
        next = p;
        break;
      }
    if (next) {
      client->SetMasterClient(next->actorNumber);
      en::Log::Error("New MasterClient is " + next->nickName);
    } else {
      core::EventController::Invoke(core::EventMessage::GameStateChange, false);
    }
  }
  // This second wait keeps the hand-over and the disconnect apart, so the client leaves no sooner
  // than twice the delay: with 1.5 s, Disconnect comes after 3 s.
  co_await en::WaitForSeconds{delay};
  if (client) client->Disconnect();
  while (client && client->IsConnected()) co_await en::NextFrame{};
  if (en::SceneManager::IsRegistered("TempScene")) en::SceneManager::LoadScene("TempScene", en::LoadSceneMode::Additive);
}

}  // namespace multiplayer
