#pragma once

// The design tables as the server offers them: the gzip bytes of each table
// and the set's version for the HTTP side, and the rows the game rules read.
// Loaded once at start; an inconsistent set is refused with every fault
// listed.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace game_server {

struct LogicVarDef {
  std::string type, name, op;
  std::int32_t value = 0;
  double condValue = 0;
};
struct LogicCheckDef {
  std::string type, name, op;
  std::int32_t value = 0;
};
struct LogicRequireDef {
  std::string type, name, op;
  std::int32_t value = 0;
};
struct LogicResultDef {
  std::string type;
  std::int32_t itemID = 0, amount = 0, nodeID = 0;
  bool onFail = false;
};
struct LogicNodeDef {
  std::int32_t id = 0;
  std::string name;
  bool hasConfirm = false, canClientFail = false;
  std::vector<LogicRequireDef> requires_;
  std::vector<LogicVarDef> vars;
  std::vector<LogicCheckDef> checks;
  std::vector<LogicResultDef> results;
  // The node's "timer" or "timeout" check, when it has one.
  const LogicCheckDef* TimeCheck() const;
};
struct LogicTreeDef {
  std::int32_t id = 0;
  std::int32_t entryNodeID = 0;
  std::vector<LogicNodeDef> nodes;
  const LogicNodeDef* Node(std::int32_t id) const;
};

struct ExperienceRow {
  std::int32_t id = 0, value = 0, chestLevelID = 0;
  std::string rewardType;
  std::int32_t reward1ID = 0;
  std::int32_t chestAdID = 0;
  std::int32_t chestShop[6] = {};
  std::int32_t chestRace[6] = {};
};
struct ChestItemDef {
  std::string id;
  std::int32_t count = 0, prob = 0;
};
struct ChestRow {
  std::int32_t id = 0, softMoneyMin = 0, softMoneyMax = 0, hardMoneyMin = 0, hardMoneyMax = 0;
  // Minutes.
  std::int32_t unlockTime = 0;
  std::int32_t buyPrice = 0;
  std::vector<ChestItemDef> items;
};
struct CarGradeRow {
  std::int32_t visualAccel = 0, visualSpeed = 0, visualHandling = 0;
  double physicsAccel = 0, physicsSpeed = 0, physicsHandling = 0;
  // Blueprints and soft price to reach this grade; the upgrade's seconds.
  std::int32_t count = 0, price = 0, time = 0;
};
struct PartRow {
  std::int32_t id = 0;
  double materialBonus = 0, materialPhysics = 0;
  std::int32_t materialID = 0, materialPrice = 0, materialCount = 0;
  // Seconds.
  std::int32_t materialTime = 0;
};
struct TrackRow {
  std::int32_t id = 0, softMoneyMin = 0, softMoneyMax = 0, minPlayerLevel = 0, maxPlayerLevel = 0;
  std::int32_t xpPlace[4] = {};
};
// A MaterialGradeDirector or SmartBlueprintDirector row.
struct DirectorRow {
  std::int32_t level = 0, carID = 0, weight = 0;
};

class DesignTables {
 public:
  static const std::vector<std::string>& Names();

  // Reads <folder>/version.txt and <folder>/<Name>.json.gz. Empty `faults`
  // means the set is usable. The chest models are a client asset, so their
  // count is given.
  static DesignTables Load(const std::filesystem::path& folder, std::vector<std::string>& faults,
                           int chestModels = 4);

  const std::string& Version() const { return version_; }
  // The gzip bytes of a table by its exact (case-sensitive) name.
  const std::vector<std::uint8_t>* File(const std::string& name) const;

  const std::vector<ExperienceRow>& Experience() const { return experience_; }
  // The level of `exp`: the last row whose value it has reached.
  std::int32_t LevelFor(std::int64_t exp) const;
  const ChestRow* Chest(std::int32_t id) const;
  bool HasCar(std::int32_t id) const { return cars_.count(id) != 0; }
  const CarGradeRow* CarGrade(std::int32_t car, std::int32_t grade) const;
  // The part row of (car, grade, slot).
  const PartRow* Part(std::int32_t car, std::int32_t grade, std::int32_t slot) const;
  const std::vector<LogicTreeDef>& Logic() const { return logic_; }
  const std::vector<std::int32_t>& CarIds() const { return carIds_; }
  const ExperienceRow& ExperienceOf(std::int32_t level) const;
  // The soft currency an exchange offer of `hard` gives; none for an amount
  // that is no offer.
  std::optional<std::int32_t> ConvertOffer(std::int32_t hard) const;
  const std::vector<TrackRow>& Tracks() const { return tracks_; }
  const TrackRow* Track(std::int32_t id) const;
  // The most coins any variant of a track lays out (its TracksDesc row);
  // nothing when the track has no description.
  std::optional<std::int32_t> MaxCoins(std::int32_t track) const;
  // A material id of `grade`; 0 when the tables have none.
  std::int32_t MaterialOfGrade(std::int32_t grade) const;
  // The director rows for a player level: those of the largest level at or
  // below it.
  std::vector<DirectorRow> MaterialDirector(std::int32_t level) const { return DirectorFor(materialDirector_, level); }
  std::vector<DirectorRow> BlueprintDirector(std::int32_t level) const { return DirectorFor(blueprintDirector_, level); }
  const std::map<std::int32_t, std::int32_t>& MaterialGrades() const { return materialGrades_; }

 private:
  std::string version_;
  std::map<std::string, std::vector<std::uint8_t>> files_;
  std::vector<ExperienceRow> experience_;
  std::map<std::int32_t, ChestRow> chests_;
  std::map<std::int32_t, bool> cars_;
  std::map<std::pair<std::int32_t, std::int32_t>, CarGradeRow> grades_;
  std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, PartRow> parts_;
  std::vector<LogicTreeDef> logic_;
  std::vector<std::int32_t> carIds_;
  std::map<std::int32_t, std::int32_t> convert_;
  std::vector<TrackRow> tracks_;
  std::map<std::int32_t, std::int32_t> maxCoins_;
  std::map<std::int32_t, std::int32_t> materialGrades_;
  std::vector<DirectorRow> materialDirector_, blueprintDirector_;
  static std::vector<DirectorRow> DirectorFor(const std::vector<DirectorRow>& rows, std::int32_t level);
};

}  // namespace game_server
