/*
 * Collects instances by type from installers, then hands that container to the injectable
 * components of an object tree, building the context on first use.
 */
#include "platform/engine/injection.h"

#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"

namespace platform::engine {

bool DiContainer::Bind(std::type_index type, void* instance, const char* typeName) {
  if (!instances_.emplace(type, instance).second) {
    Log::Error(std::string("[Injection] ") + typeName + " is already bound; the first binding stays");
    return false;
  }
  return true;
}

void DiContext::AddInstaller(std::shared_ptr<IInstaller> installer) {
  if (!installer) return;
  if (built_) {
    Log::Error("[Injection] an installer added after the context was built is not run");
    return;
  }
  installers_.push_back(std::move(installer));
}

void DiContext::Build() {
  if (built_) return;
  // Set before the installers run, so an installer that calls back into Build returns at once, and
  // AddInstaller cannot change the list during this loop.
  built_ = true;
  for (const auto& installer : installers_) installer->InstallBindings(container_);
}

void DiContext::InjectGameObject(GameObject* object) {
  if (!object) return;
  Build();
  for (IInjectable* target : object->GetComponentsInChildren<IInjectable>(true)) target->Inject(container_);
}

}  // namespace platform::engine
