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
};
struct ChestRow {
  std::int32_t id = 0, softMoneyMin = 0, softMoneyMax = 0, hardMoneyMin = 0, hardMoneyMax = 0;
};
struct CarGradeRow {
  std::int32_t visualAccel = 0, visualSpeed = 0, visualHandling = 0;
  double physicsAccel = 0, physicsSpeed = 0, physicsHandling = 0;
};
struct PartRow {
  std::int32_t id = 0;
  double materialBonus = 0, materialPhysics = 0;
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

 private:
  std::string version_;
  std::map<std::string, std::vector<std::uint8_t>> files_;
  std::vector<ExperienceRow> experience_;
  std::map<std::int32_t, ChestRow> chests_;
  std::map<std::int32_t, bool> cars_;
  std::map<std::pair<std::int32_t, std::int32_t>, CarGradeRow> grades_;
  std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, PartRow> parts_;
  std::vector<LogicTreeDef> logic_;
};

}  // namespace game_server
