#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/object.h"

namespace race {

// The race scene's pool of inactive blocks, coins and obstacles, keyed by
// object name.
class PoolManager final : public platform::engine::Component {
 public:
  enum class ListType { MovingObstaclesType = 0, StaticObstaclesType = 1, AllBlocksType = 2, CoinsType = 3 };
  using List = std::vector<platform::engine::WeakRef<platform::engine::GameObject>>;

  static PoolManager* Instance();

  List MovingObstacles;
  List StaticObstacles;
  List Coins;
  List AllBlocks;

  // The first pooled object of that name, taken out of the list; on a miss a
  // new copy of the named template. Only names of registered templates are
  // loaded (the type's suffix stripped); anything else gives nullptr, logged.
  platform::engine::GameObject* Get(ListType type, std::string_view name);
  // Puts an object back (inactive) at the end of the type's list.
  void Return(ListType type, platform::engine::GameObject* object);
  // Two inactive copies of every template under "Prefabs/" + folder.
  void InstantiatePool(List& list, std::string_view folder, std::string_view suffix);

  List* ListOf(ListType type);
  static std::string_view FolderOf(ListType type);
  static std::string_view SuffixOf(ListType type);
  // Whether a pool name (template name + suffix) names a registered template.
  static bool IsKnownName(ListType type, std::string_view name);
  // The template names of the type's folder, in the engine's order.
  static std::vector<std::string> TemplateNames(ListType type);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  bool filled_ = false;
};

}  // namespace race
