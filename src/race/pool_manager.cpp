/*
 * Lends out prefab copies by object name and takes them back inactive, with one list of weak
 * references per object type. Awake fills the static obstacle, block and coin lists; Get removes a
 * match from its list or makes a fresh copy from a template, and Return appends the object again.
 * A pooled name is a template name plus the type's suffix, so the suffixes given to
 * InstantiatePool and those in SuffixOf have to stay in step.
 */
#include "race/pool_manager.h"

#include "platform/engine/engine_local.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"

namespace race {

namespace {

using platform::engine::GameObject;
using platform::engine::Log;
using platform::engine::Object;
using platform::engine::Prefab;
using platform::engine::Resources;
using platform::engine::WeakRef;

// The slot is held per engine and not per process, and it is weak, so it does not keep a manager
// alive.
WeakRef<PoolManager>& InstanceRef() {
  static platform::engine::EngineLocal<WeakRef<PoolManager>> instance;
  return *instance;
}

// Everything before the suffix, or nullopt when the name does not end with it.
std::optional<std::string_view> StripSuffix(std::string_view name, std::string_view suffix) {
  // The size test comes first because the unsigned subtraction would wrap for a short name.
  // "Rock(Clone)Static" without "(Clone)Static" gives "Rock", a view into the caller's text.
  if (name.size() < suffix.size() || name.substr(name.size() - suffix.size()) != suffix) return std::nullopt;
  return name.substr(0, name.size() - suffix.size());
}

// The name is compared with the loaded templates and never joined to a resource path, so it can
// select nothing outside the type's folder.
const Prefab* TemplateNamed(PoolManager::ListType type, std::string_view templateName) {
  if (templateName.empty() || templateName.find('/') != std::string_view::npos) return nullptr;
  for (Prefab* p : Resources::LoadAll<Prefab>(PoolManager::FolderOf(type)))
    if (p->Name() == templateName) return p;
  return nullptr;
}

}  // namespace

PoolManager* PoolManager::Instance() { return InstanceRef().Get(); }

void PoolManager::Awake() {
  // The first live manager keeps the slot; a later one takes it only after that one is gone.
  if (!InstanceRef().IsAlive()) InstanceRef() = WeakRef<PoolManager>(this);
  // A repeated Awake must not clear the lists again, as that would drop the pooled objects.
  if (filled_) return;
  filled_ = true;
  MovingObstacles.clear();
  StaticObstacles.clear();
  Coins.clear();
  AllBlocks.clear();
  InstantiatePool(StaticObstacles, "Obstacles/StaticObstacles", "Static");
  InstantiatePool(AllBlocks, "Blocks", "");
  InstantiatePool(Coins, "Coins", "");
}

void PoolManager::OnDestroy() {
  // Only the registered manager empties the slot, so destroying a second one leaves the first
  // reachable.
  if (InstanceRef().Get() == this) InstanceRef().Reset();
}

void PoolManager::InstantiatePool(List& list, std::string_view folder, std::string_view suffix) {
  for (Prefab* prefab : Resources::LoadAll<Prefab>("Prefabs/" + std::string(folder))) {
    for (int i = 0; i < 2; ++i) {
      GameObject* copy = Object::Instantiate(prefab);
      if (!copy) continue;
      copy->SetName(copy->Name() + std::string(suffix));
      copy->SetActive(false);
      list.emplace_back(copy);
    }
  }
}

PoolManager::List* PoolManager::ListOf(ListType type) {
  switch (type) {
    case ListType::MovingObstaclesType: return &MovingObstacles;
    case ListType::StaticObstaclesType: return &StaticObstacles;
    case ListType::AllBlocksType: return &AllBlocks;
    case ListType::CoinsType: return &Coins;
  }
  // Reached only by a value outside the enumerators, such as a cast integer; Get and Return both
  // check for this null.
  return nullptr;
}

std::string_view PoolManager::FolderOf(ListType type) {
  switch (type) {
    case ListType::MovingObstaclesType: return "Prefabs/Obstacles/MovingObstacles";
    case ListType::StaticObstaclesType: return "Prefabs/Obstacles/StaticObstacles";
    case ListType::AllBlocksType: return "Prefabs/Blocks";
    case ListType::CoinsType: return "Prefabs/Coins";
  }
  return {};
}

std::string_view PoolManager::SuffixOf(ListType type) {
  switch (type) {
    case ListType::MovingObstaclesType: return "(Clone)Moving";
    case ListType::StaticObstaclesType: return "(Clone)Static";
    case ListType::AllBlocksType:
    case ListType::CoinsType: return "(Clone)";
  }
  return {};
}

bool PoolManager::IsKnownName(ListType type, std::string_view name) {
  auto base = StripSuffix(name, SuffixOf(type));
  return base && TemplateNamed(type, *base);
}

std::vector<std::string> PoolManager::TemplateNames(ListType type) {
  std::vector<std::string> out;
  for (Prefab* p : Resources::LoadAll<Prefab>(FolderOf(type))) out.push_back(p->Name());
  return out;
}

GameObject* PoolManager::Get(ListType type, std::string_view name) {
  List* list = ListOf(type);
  if (!list) return nullptr;
  for (auto it = list->begin(); it != list->end(); ++it) {
    GameObject* go = it->Get();
    // Dead references are passed over and stay in the list. The erase invalidates the iterator, so
    // the loop ends right there.
    if (go && go->Name() == name) {
      list->erase(it);
      return go;
    }
  }
  // A miss loads the template, but only one that exists by that exact name:
  // names come from other clients.
  auto base = StripSuffix(name, SuffixOf(type));
  const Prefab* prefab = base ? TemplateNamed(type, *base) : nullptr;
  if (!prefab) {
    // The name is cut to 64 characters to bound the log line.
    Log::Error("[PoolManager] No template for the name '" + std::string(name.substr(0, 64)) + "'");
    return nullptr;
  }
  return Object::Instantiate(prefab);
}

void PoolManager::Return(ListType type, GameObject* object) {
  List* list = ListOf(type);
  if (!list || !object) return;
  // Hand an object back once per Get, since the list is not checked for duplicates.
  list->emplace_back(object);
  object->SetActive(false);
}

}  // namespace race
