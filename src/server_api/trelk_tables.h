#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "server_api/trelk_table_rows.h"
#include "server_client/trelk_table.h"
#include "server_client/trelk_table_logic_item.h"
#include "server_client/trelk_table_task.h"

namespace server_api {

// The game's thirteen design tables. Field names are the names the tables
// load under.
class TrelkTables {
 public:
  using LogicTable = server_client::TrelkTable<server_client::TrelkTableLogicItem>;
  using LogicLoadedHandler = std::function<void(LogicTable& logic)>;

  TrelkTables();
  ~TrelkTables();
  TrelkTables(const TrelkTables&) = delete;
  TrelkTables& operator=(const TrelkTables&) = delete;

  server_client::TrelkTable<TrelkTableExperienceItem> Experience;
  server_client::TrelkTable<TrelkTableTracksItem> Tracks;
  server_client::TrelkTable<TrelkTableTracksDescItem> TracksDesc;
  server_client::TrelkTable<TrelkTableCarsItem> Cars;
  server_client::TrelkTable<TrelkTableChestsItem> Chests;
  server_client::TrelkTable<TrelkTableCarsGradesItem> CarsGrades;
  server_client::TrelkTable<TrelkTableMaterialsItem> Materials;
  server_client::TrelkTable<TrelkTableMaterialGradeDirectorItem> MaterialGradeDirector;
  server_client::TrelkTable<TrelkTableSmartBlueprintDirectorItem> SmartBlueprintDirector;
  server_client::TrelkTable<TrelkTablePartsItem> Parts;
  server_client::TrelkTable<TrelkTableCurrencyConvertItem> CurrencyConvert;
  server_client::TrelkTable<TrelkTableItemsItem> Items;
  LogicTable Logic;

  // Starts (or restarts) loading all thirteen tables and returns at once;
  // completion shows in Loaded() and LoadingFailed().
  void Load();
  // All thirteen tables loaded.
  bool Loaded() const;
  // Some table's last load ended without it.
  bool LoadingFailed() const;

  // Called when a Load's "Logic" table has loaded (the API facade binds the
  // logic-tree mirror to it).
  void SetLogicLoadedHandler(LogicLoadedHandler handler) { logicLoaded_ = std::move(handler); }

 private:
  server_client::TrelkTableTask RunLoad(std::uint64_t cycle);

  LogicLoadedHandler logicLoaded_;
  std::uint64_t cycle_ = 0;
  // Lets a load still waiting on "Logic" see that the set is gone.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace server_api
