/*
 * Starts the load of all thirteen design tables and reports on them as one set. Load draws a new
 * cycle number and passes it to the RunLoad coroutine, which starts twelve tables without awaiting
 * them and then awaits only "Logic". After that wait the logic handler runs only if the set still
 * exists and no newer Load has begun. Loaded and LoadingFailed keep no state and ask the tables on
 * each call.
 */
#include "server_api/trelk_tables.h"

#include <exception>
#include <string>

#include "platform/engine/log.h"

namespace server_api {

TrelkTables::TrelkTables() = default;
TrelkTables::~TrelkTables() = default;

// The first load runs as cycle 1; a second Load raises cycle_ to 2, so the first one resumes,
// finds 1 != 2 and leaves the handler alone.
void TrelkTables::Load() { RunLoad(++cycle_); }

server_client::TrelkTableTask TrelkTables::RunLoad(std::uint64_t cycle) {
  // Lives in the coroutine frame, so it can be tested after the set is destroyed. The check after
  // the wait must test it before cycle_, which is a member.
  std::weak_ptr<int> alive = life_;
  server_client::TrelkTableBase::ResetVersion();
  Experience.Load<TrelkTableExperienceItemsWrapper>("Experience");
  Tracks.Load<TrelkTableTracksItemsWrapper>("Tracks");
  TracksDesc.Load<TrelkTableTracksDescItemsWrapper>("TracksDesc");
  Cars.Load<TrelkTableCarsItemsWrapper>("Cars");
  Chests.Load<TrelkTableChestsItemsWrapper>("Chests");
  CarsGrades.Load<TrelkTableCarsGradesItemsWrapper>("CarsGrades");
  Materials.Load<TrelkTableMaterialsItemsWrapper>("Materials");
  MaterialGradeDirector.Load<TrelkTableMaterialGradeDirectorItemsWrapper>("MaterialGradeDirector");
  SmartBlueprintDirector.Load<TrelkTableSmartBlueprintDirectorItemsWrapper>("SmartBlueprintDirector");
  Parts.Load<TrelkTablePartsItemsWrapper>("Parts");
  CurrencyConvert.Load<TrelkTableCurrencyConvertItemsWrapper>("CurrencyConvert");
  Items.Load<TrelkTableItemsItemsWrapper>("Items");
  try {
    auto logic = Logic.Load<server_client::TrelkTableLogicItemsWrapper>("Logic");
    co_await logic;
  } catch (const std::exception& e) {
    platform::engine::Log::Error(std::string("Unhandled error while loading the design tables: ") + e.what());
    co_return;
  }
  // A newer Load owns the tables now, or the set is gone.
  if (alive.expired() || cycle != cycle_) co_return;
  if (Logic.Loaded() && logicLoaded_) logicLoaded_(Logic);
}

// False does not tell a running load from a failed one; LoadingFailed does.
bool TrelkTables::Loaded() const {
  return Experience.Loaded() && Tracks.Loaded() && TracksDesc.Loaded() && Cars.Loaded() && Chests.Loaded() &&
         CarsGrades.Loaded() && Materials.Loaded() && MaterialGradeDirector.Loaded() &&
         SmartBlueprintDirector.Loaded() && Parts.Loaded() && CurrencyConvert.Loaded() && Items.Loaded() &&
         Logic.Loaded();
}

bool TrelkTables::LoadingFailed() const {
  return Experience.LoadingFailed() || Tracks.LoadingFailed() || TracksDesc.LoadingFailed() ||
         Cars.LoadingFailed() || Chests.LoadingFailed() || CarsGrades.LoadingFailed() ||
         Materials.LoadingFailed() || MaterialGradeDirector.LoadingFailed() ||
         SmartBlueprintDirector.LoadingFailed() || Parts.LoadingFailed() || CurrencyConvert.LoadingFailed() ||
         Items.LoadingFailed() || Logic.LoadingFailed();
}

}  // namespace server_api
