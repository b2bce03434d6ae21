/*
 * Loads a folder of gzipped JSON tables into typed rows and maps, checks that they fit together,
 * and answers lookups on the result. Load works in two stages: files are read, expanded, measured
 * and parsed under limits, and only if that leaves no fault are rows built and checked against
 * each other. Faults go into the caller's list, so one run can report several. The field readers
 * turn a missing or mistyped value into a default, so the later checks look for zeros and absent
 * rows. The lookups only read, and some rely on the row order that Load has checked.
 */
#include "design_tables.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/engine/gzip.h"

namespace game_server {

namespace {

using nlohmann::json;

// The tables are small (the largest expands to under 30 KB). A file, an
// expansion or a document beyond these is refused rather than read on.
constexpr std::size_t kMaxTableFileBytes = 1u << 20;
// A small gzip file can expand enormously, so the limit on the file alone would not bound memory.
constexpr std::size_t kMaxTableBytes = 4u << 20;
constexpr std::size_t kMaxTableValues = 100000;
constexpr std::size_t kMaxTableDepth = 32;

// At most `limit` bytes; false when the file cannot be read or is longer.
bool ReadBytes(const std::filesystem::path& path, std::vector<std::uint8_t>& out, std::size_t limit = kMaxTableFileBytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.clear();
  char buf[16 * 1024];
  // The last, short block makes read() fail while gcount() still holds its bytes: a file of 20000
  // bytes arrives as 16384 and then 3616. The second condition keeps that tail; the next read
  // yields 0 and ends the loop.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    // Tested before the insert, so out never grows past the limit; a file of exactly that size
    // passes.
    if (out.size() + static_cast<std::size_t>(in.gcount()) > limit) return false;
    out.insert(out.end(), buf, buf + in.gcount());
  }
  return true;
}

// Counts values and nesting before any document is built, so a hostile
// table costs no more than its bounded bytes.
class BoundedShape final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(number_integer_t) override { return Value(); }
  bool number_unsigned(number_unsigned_t) override { return Value(); }
  bool number_float(number_float_t, const string_t&) override { return Value(); }
  bool string(string_t&) override { return Value(); }
  bool binary(binary_t&) override { return Value(); }
  bool start_object(std::size_t) override { return Open(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(); }
  bool end_array() override { return Close(); }
  // A syntax error and an exceeded limit both make sax_parse return false, so Load reports them in
  // one message.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // False stops the parse. The count runs over the whole document and never goes down.
  bool Value() { return ++values_ <= kMaxTableValues; }
  // A container counts as a value and as a level: [[1]] makes three values at depth two. Close
  // gives back only the level.
  bool Open() { return Value() && ++depth_ <= kMaxTableDepth; }
  bool Close() {
    --depth_;
    return true;
  }
  std::size_t values_ = 0, depth_ = 0;
};

// A missing or non-numeric field reads as 0, so callers cannot tell it from a real 0. Fractions
// are cut toward zero: 2.9 gives 2. On a row that is not an object, find() returns end(), so that
// gives 0 as well.
std::int32_t Int(const json& row, const char* key) {
  auto it = row.find(key);
  if (it == row.end() || !it->is_number()) return 0;
  return it->is_number_integer() ? it->get<std::int32_t>() : static_cast<std::int32_t>(it->get<double>());
}
double Float(const json& row, const char* key) {
  auto it = row.find(key);
  return it != row.end() && it->is_number() ? it->get<double>() : 0.0;
}
std::string Text(const json& row, const char* key) {
  auto it = row.find(key);
  return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}
// Only a JSON true counts; 1 or "true" reads as false.
bool Bool(const json& row, const char* key) {
  auto it = row.find(key);
  return it != row.end() && it->is_boolean() && it->get<bool>();
}
// Returns a reference, so the fallback has to be static: a local array would be gone on return.
// Otherwise the result lives as long as row does.
const json& List(const json& row, const char* key) {
  static const json kEmpty = json::array();
  auto it = row.find(key);
  return it != row.end() && it->is_array() ? *it : kEmpty;
}

// Capitals, dots and spaces are refused: "v1_2" passes, "1.2" does not.
bool IsVersionToken(const std::string& v) {
  return !v.empty() && std::all_of(v.begin(), v.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
  });
}

// The numbers a string id carries ("mat_1_2" carries 1 and 2).
int NumberCount(const std::string& s) {
  int n = 0;
  bool inNumber = false;
  for (char c : s) {
    const bool digit = c >= '0' && c <= '9';
    // A digit counts only where a run begins, so "mat_12_3" gives 2, not 3.
    if (digit && !inNumber) ++n;
    inNumber = digit;
  }
  return n;
}

// On blank text the first erase gets npos and removes everything. The second search then gives
// npos as well, and npos + 1 wraps to 0, which is a valid position in the empty string.
std::string Trim(std::string s) {
  const char* ws = " \t\r\n";
  s.erase(0, s.find_first_not_of(ws));
  s.erase(s.find_last_not_of(ws) + 1);
  return s;
}

// Converts one tree without judging it. Ids, the entry node and "goto" targets are checked later
// in Load, once the trees are built.
LogicTreeDef ParseTree(const json& t) {
  LogicTreeDef tree;
  tree.id = Int(t, "id");
  tree.entryNodeID = Int(t, "entryNodeID");
  for (const json& n : List(t, "nodes")) {
    if (!n.is_object()) continue;
    LogicNodeDef node;
    node.id = Int(n, "id");
    node.name = Text(n, "name");
    node.hasConfirm = Bool(n, "hasConfirm");
    node.canClientFail = Bool(n, "canClientFail");
    // The braces fill the struct by position. The first three fields are all strings, so
    // reordering them in the header would still compile and silently swap their values.
    for (const json& r : List(n, "requires"))
      node.requires_.push_back({Text(r, "type"), Text(r, "name"), Text(r, "operator"), Int(r, "value")});
    for (const json& v : List(n, "vars"))
      node.vars.push_back({Text(v, "type"), Text(v, "name"), Text(v, "operator"), Int(v, "value"), Float(v, "condValue")});
    for (const json& c : List(n, "checks"))
      node.checks.push_back({Text(c, "type"), Text(c, "name"), Text(c, "operator"), Int(c, "value")});
    for (const json& r : List(n, "results"))
      node.results.push_back({Text(r, "type"), Int(r, "itemID"), Int(r, "amount"), Int(r, "nodeID"), Bool(r, "onFail")});
    tree.nodes.push_back(std::move(node));
  }
  return tree;
}

}  // namespace

// The first match wins. Load faults a node with two time checks, so in a usable set there is no
// second one to miss. The pointer leads into checks and must not outlive it.
const LogicCheckDef* LogicNodeDef::TimeCheck() const {
  for (const auto& c : checks)
    if (c.type == "timer" || c.type == "timeout") return &c;
  return nullptr;
}

const LogicNodeDef* LogicTreeDef::Node(std::int32_t node_id) const {
  for (const auto& n : nodes)
    if (n.id == node_id) return &n;
  return nullptr;
}

// Load demands a file for each name here, so a new entry makes a set unusable until its file
// exists. "Items" gets no typed rows: it is checked for shape and kept as bytes for File.
const std::vector<std::string>& DesignTables::Names() {
  static const std::vector<std::string> names = {
      "Experience", "Tracks", "TracksDesc", "Cars", "Chests", "CarsGrades", "Materials",
      "MaterialGradeDirector", "SmartBlueprintDirector", "Parts", "CurrencyConvert", "Items", "Logic"};
  return names;
}

const std::vector<std::uint8_t>* DesignTables::File(const std::string& name) const {
  auto it = files_.find(name);
  return it == files_.end() ? nullptr : &it->second;
}

// Runs through all rows without stopping, so the values must ascend, which Load checks. With rows
// starting at 0, 100 and 300, an exp of 250 ends at level 2; a negative exp stays at 1.
std::int32_t DesignTables::LevelFor(std::int64_t exp) const {
  std::int32_t level = 1;
  for (const auto& row : experience_)
    if (exp >= row.value) level = row.id;
  return level;
}

// Row n sits at index n - 1 because Load requires ids 1..n. Other levels are clamped: with 20
// rows, 25 gives row 20 and 0 gives row 1. The table must not be empty, or clamp would get an
// upper bound below its lower one.
const ExperienceRow& DesignTables::ExperienceOf(std::int32_t level) const {
  const auto last = static_cast<std::int32_t>(experience_.size());
  return experience_[static_cast<std::size_t>(std::clamp(level, 1, last) - 1)];
}

std::optional<std::int32_t> DesignTables::ConvertOffer(std::int32_t hard) const {
  auto it = convert_.find(hard);
  if (it == convert_.end()) return std::nullopt;
  return it->second;
}

const TrackRow* DesignTables::Track(std::int32_t id) const {
  for (const auto& t : tracks_)
    if (t.id == id) return &t;
  return nullptr;
}

std::optional<std::int32_t> DesignTables::MaxCoins(std::int32_t track) const {
  auto it = maxCoins_.find(track);
  if (it == maxCoins_.end()) return std::nullopt;
  return it->second;
}

// The map is ordered by id, so the lowest id of the grade is returned.
std::int32_t DesignTables::MaterialOfGrade(std::int32_t grade) const {
  for (const auto& [id, g] : materialGrades_)
    if (g == grade) return id;
  return 0;
}

// The first pass finds the level, the second copies its rows: with rows at levels 1, 5 and 10, a
// player at 7 gets those of 5. Rows without a positive weight are dropped. If that leaves none,
// the result is empty; there is no fallback to a lower level.
std::vector<DirectorRow> DesignTables::DirectorFor(const std::vector<DirectorRow>& rows, std::int32_t level) {
  std::int32_t best = -1;
  for (const auto& r : rows)
    if (r.level <= level) best = std::max(best, r.level);
  std::vector<DirectorRow> out;
  for (const auto& r : rows)
    if (r.level == best && r.weight > 0) out.push_back(r);
  return out;
}

const ChestRow* DesignTables::Chest(std::int32_t id) const {
  auto it = chests_.find(id);
  return it == chests_.end() ? nullptr : &it->second;
}

const CarGradeRow* DesignTables::CarGrade(std::int32_t car, std::int32_t grade) const {
  auto it = grades_.find({car, grade});
  return it == grades_.end() ? nullptr : &it->second;
}

const PartRow* DesignTables::Part(std::int32_t car, std::int32_t grade, std::int32_t slot) const {
  auto it = parts_.find({car, grade, slot});
  return it == parts_.end() ? nullptr : &it->second;
}

// Pass an empty list: an entry already in it counts as a fault and stops the load before rows are
// built. A table set is returned in either case, without rows after a file fault and with
// inconsistent rows after a later one, so the caller has to look at faults before using it.
DesignTables DesignTables::Load(const std::filesystem::path& folder, std::vector<std::string>& faults,
                                int chestModels) {
  DesignTables t;
  std::vector<std::uint8_t> versionBytes;
  if (!ReadBytes(folder / "version.txt", versionBytes, 256)) {
    faults.push_back("cannot read " + (folder / "version.txt").string());
  } else {
    t.version_ = Trim(std::string(versionBytes.begin(), versionBytes.end()));
    if (!IsVersionToken(t.version_)) faults.push_back("version \"" + t.version_ + "\" is not a plain token");
  }

  // Kept beyond the reading loop because later checks need columns the typed rows do not carry,
  // such as imageID and stringID.
  std::map<std::string, json> lists;
  for (const auto& name : Names()) {
    std::vector<std::uint8_t> gz;
    if (!ReadBytes(folder / (name + ".json.gz"), gz)) {
      faults.push_back("cannot read " + name + ".json.gz, or it is over " + std::to_string(kMaxTableFileBytes) +
                       " bytes");
      continue;
    }
    auto plain = platform::engine::GzipDecompress(gz, kMaxTableBytes);
    if (!plain) {
      faults.push_back(name + ".json.gz is not gzip, or expands beyond " + std::to_string(kMaxTableBytes) + " bytes");
      continue;
    }
    BoundedShape shape;
    if (!json::sax_parse(plain->begin(), plain->end(), &shape)) {
      faults.push_back(name + " is not JSON, or holds more than " + std::to_string(kMaxTableValues) +
                       " values or nests deeper than " + std::to_string(kMaxTableDepth));
      continue;
    }
    // Exceptions are switched off by the last argument; a failed parse gives a discarded value,
    // which the is_object() test below catches.
    json doc = json::parse(plain->begin(), plain->end(), nullptr, false);
    if (!doc.is_object() || !doc.contains("list") || !doc["list"].is_array()) {
      faults.push_back(name + " is not {\"list\": [...]}");
      continue;
    }
    for (const json& row : doc["list"])
      if (!row.is_object()) {
        faults.push_back(name + " has a row that is not an object");
        // One bad row is enough to refuse the table, so the list does not fill with repeats of the
        // same fault.
        break;
      }
    lists[name] = std::move(doc["list"]);
    // The bytes are kept as read, still compressed, because File hands them out in that form.
    t.files_[name] = std::move(gz);
  }
  // Going on with an absent table would bury the cause: lists[name] would create a null, which
  // loops as empty, and the checks below would then report missing chests, grades and tracks.
  if (!faults.empty()) return t;

  for (const json& r : lists["Experience"]) {
    ExperienceRow row{Int(r, "id"), Int(r, "value"), Int(r, "chestLevelID"), Text(r, "rewardType"), Int(r, "reward1ID")};
    row.chestAdID = Int(r, "chestAdID");
    // Columns are numbered from 1 and the arrays from 0: chestShop1ID lands in chestShop[0].
    for (int i = 0; i < 6; ++i) {
      row.chestShop[i] = Int(r, ("chestShop" + std::to_string(i + 1) + "ID").c_str());
      row.chestRace[i] = Int(r, ("chestRace" + std::to_string(i + 1) + "ID").c_str());
    }
    t.experience_.push_back(row);
  }
  for (const json& r : lists["Chests"]) {
    ChestRow row;
    row.id = Int(r, "id");
    row.softMoneyMin = Int(r, "softMoneyMin");
    row.softMoneyMax = Int(r, "softMoneyMax");
    row.hardMoneyMin = Int(r, "hardMoneyMin");
    row.hardMoneyMax = Int(r, "hardMoneyMax");
    row.unlockTime = Int(r, "unlockTime");
    row.buyPrice = Int(r, "buyPrice");
    for (int i = 1; i <= 10; ++i) {
      const std::string n = std::to_string(i);
      ChestItemDef item{Text(r, ("item" + n + "ID").c_str()), Int(r, ("item" + n + "count").c_str()),
                        Int(r, ("item" + n + "prob").c_str())};
      // Unused slots read as 0 or empty and are left out, so positions in items are not slot
      // numbers: slots 1 and 3 filled give two neighbouring entries.
      if (item.count > 0 && item.prob > 0 && !item.id.empty()) row.items.push_back(item);
    }
    t.chests_[row.id] = row;
  }
  for (const json& r : lists["Cars"]) {
    // cars_ answers whether an id exists and loops in id order; carIds_ keeps the order of the
    // table.
    t.cars_[Int(r, "id")] = true;
    t.carIds_.push_back(Int(r, "id"));
  }
  for (const json& r : lists["CarsGrades"]) {
    CarGradeRow row{Int(r, "visualAccel"),  Int(r, "visualSpeed"),  Int(r, "visualHandling"),
                    Float(r, "physicsAccel"), Float(r, "physicsSpeed"), Float(r, "physicsHandling")};
    row.count = Int(r, "count");
    row.price = Int(r, "price");
    row.time = Int(r, "time");
    t.grades_[{Int(r, "carID"), Int(r, "grade")}] = row;
  }
  for (const json& r : lists["CurrencyConvert"]) t.convert_[Int(r, "hardMoney")] = Int(r, "softMoney");
  for (const json& r : lists["Tracks"]) {
    TrackRow row{Int(r, "id"), Int(r, "softMoneyMin"), Int(r, "softMoneyMax"), Int(r, "minPlayerLevel"),
                 Int(r, "maxPlayerLevel")};
    for (int i = 0; i < 4; ++i) row.xpPlace[i] = Int(r, ("xpPlace" + std::to_string(i + 1)).c_str());
    t.tracks_.push_back(row);
  }
  // A node lays out rows x cols coins unless its coins are off; a node that
  // gives no rows gets two rows of four, as the track generator fills it.
  for (const json& r : lists["TracksDesc"]) {
    auto d = r.find("description");
    // Leaves the track without an entry, so MaxCoins gives nothing for it; the TracksDesc check
    // further down reports the row.
    if (d == r.end() || !d->is_object()) continue;
    std::int64_t most = 0;
    for (const json& variant : List(*d, "tracks")) {
      if (!variant.is_object()) continue;
      std::int64_t coins = 0;
      for (const json& node : List(variant, "trackNodes")) {
        if (!node.is_object()) continue;
        const auto e = node.find("expData");
        // A node without expData is treated as an empty object: its coins are on and its rows read
        // as 0, which makes eight coins.
        const json coinsOf = e != node.end() && e->is_object() ? *e : json::object();
        // Coins are off only when state is present and not true; an absent state leaves them on.
        if (coinsOf.contains("state") && !Bool(coinsOf, "state")) continue;
        const std::int64_t rows = Int(coinsOf, "rows");
        // Three rows of four add 12, missing rows add 8. The product is taken in 64 bits, so two
        // large 32-bit values cannot overflow it.
        coins += rows == 0 ? 2 * 4 : rows * std::max<std::int64_t>(0, Int(coinsOf, "cols"));
      }
      // Variants are alternatives, so their totals are not summed: 40 and 56 coins give 56.
      most = std::max(most, coins);
    }
    t.maxCoins_[Int(r, "id")] = static_cast<std::int32_t>(std::min<std::int64_t>(most, INT32_MAX));
  }
  for (const json& r : lists["Materials"]) t.materialGrades_[Int(r, "id")] = Int(r, "grade");
  for (const json& r : lists["MaterialGradeDirector"])
    t.materialDirector_.push_back({Int(r, "level"), Int(r, "carID"), Int(r, "weight")});
  for (const json& r : lists["SmartBlueprintDirector"])
    t.blueprintDirector_.push_back({Int(r, "level"), Int(r, "carID"), Int(r, "weight")});
  std::map<std::pair<std::int32_t, std::int32_t>, int> partsPerGrade;
  for (const json& r : lists["Parts"]) {
    const std::tuple key{Int(r, "carID"), Int(r, "grade"), Int(r, "slotID")};
    // Has to run before the assignment below, which creates the key; after it, each row would look
    // like a repeat.
    if (std::get<2>(key) < 1 || std::get<2>(key) > 3 || t.parts_.count(key))
      faults.push_back("Parts row " + std::to_string(Int(r, "id")) + " repeats or leaves slots 1..3");
    t.parts_[key] = {Int(r, "id"),          Float(r, "materialBonus"), Float(r, "materialPhysics"),
                     Int(r, "materialID"),  Int(r, "materialPrice"),   Int(r, "materialCount"),
                     Int(r, "materialTime")};
  }
  for (const json& r : lists["Logic"]) t.logic_.push_back(ParseTree(r));

  // What the client relies on, each fault listed.
  for (std::size_t i = 0; i < t.experience_.size(); ++i) {
    const auto& row = t.experience_[i];
    // ExperienceOf finds a row by its position, so a gap or a swapped pair would give a level the
    // rewards of another.
    if (row.id != static_cast<std::int32_t>(i + 1)) faults.push_back("Experience ids do not run 1..n");
    if (i == 0 && row.value != 0) faults.push_back("Experience row 1 does not start at 0");
    // LevelFor takes the last row reached, so a value that does not rise would make it skip a
    // level or return the wrong one.
    if (i > 0 && row.value <= t.experience_[i - 1].value)
      faults.push_back("Experience values do not increase at row " + std::to_string(row.id));
    if (!t.Chest(row.chestLevelID))
      faults.push_back("Experience row " + std::to_string(row.id) + " names a missing level chest");
    // A race chest must name a row: the client has no path for "no chest".
    bool chestsExist = t.Chest(row.chestAdID) != nullptr;
    // Thirteen ids are folded into one flag, the ad chest plus six shop and six race chests, so a
    // row adds at most one fault here, without naming the column.
    for (int k = 0; k < 6; ++k) chestsExist = chestsExist && t.Chest(row.chestShop[k]) && t.Chest(row.chestRace[k]);
    if (!chestsExist) faults.push_back("Experience row " + std::to_string(row.id) + " names a missing chest");
  }
  if (t.experience_.empty()) faults.push_back("Experience is empty");
  for (const auto& [car, _] : t.cars_)
    for (int grade = 1; grade <= 5; ++grade)
      if (!t.CarGrade(car, grade))
        faults.push_back("car " + std::to_string(car) + " has no CarsGrades row for grade " + std::to_string(grade));
  if (!t.HasCar(11)) faults.push_back("Cars has no row 11, the starter car");
  const auto maxLevel = static_cast<std::int32_t>(t.experience_.size());
  // Both ends of a track's range count. With tracks for levels 1..5 and 7..9 and nine experience
  // rows, only level 6 is reported.
  for (std::int32_t level = 1; level <= maxLevel; ++level) {
    bool open = false;
    for (const json& r : lists["Tracks"])
      open = open || (Int(r, "minPlayerLevel") <= level && level <= Int(r, "maxPlayerLevel"));
    if (!open) faults.push_back("no track is open to level " + std::to_string(level));
  }
  std::int32_t expected = 1;
  // expected moves on after a mismatch too: ids 1, 3, 3 give one fault, while 1, 3, 4 give two.
  for (const json& r : lists["CurrencyConvert"])
    if (Int(r, "id") != expected++) faults.push_back("CurrencyConvert ids do not run 1..k");
  for (const json& r : lists["Chests"])
    if (Int(r, "imageID") < 1 || Int(r, "imageID") > chestModels)
      faults.push_back("chest " + std::to_string(Int(r, "id")) + " has an imageID outside the " +
                       std::to_string(chestModels) + " chest models");
  for (const char* table : {"Materials", "Parts"})
    for (const json& r : lists[table])
      if (NumberCount(Text(r, "stringID")) != 2)
        faults.push_back(std::string(table) + " row " + std::to_string(Int(r, "id")) +
                         " has a stringID without its two numbers");
  for (const auto& [car, _] : t.cars_)
    if (car < 1 || car > 30) faults.push_back("car id " + std::to_string(car) + " is outside the paint list's 1..30");
  for (const json& r : lists["TracksDesc"]) {
    auto d = r.find("description");
    if (d == r.end() || !d->is_object() || !d->contains("tracks") || !(*d)["tracks"].is_array())
      faults.push_back("TracksDesc row " + std::to_string(Int(r, "id")) + " has no \"tracks\" list");
  }
  // Declared outside the tree loop because node ids must be unique across all trees, not just
  // within one.
  std::set<std::int32_t> nodeIds;
  for (const auto& tree : t.logic_) {
    if (!tree.Node(tree.entryNodeID)) faults.push_back("logic tree " + std::to_string(tree.id) + " has no entry node");
    for (const auto& node : tree.nodes) {
      // insert runs only for ids of 1 or more; its second is false when the id was already there.
      if (node.id < 1 || !nodeIds.insert(node.id).second)
        faults.push_back("logic node " + std::to_string(node.id) + " is repeated or below 1");
      int timed = 0;
      for (const auto& c : node.checks)
        if (c.type == "timer" || c.type == "timeout") {
          ++timed;
          if (c.value <= 0) faults.push_back("logic node " + std::to_string(node.id) + " has a time check of 0");
        }
      // TimeCheck returns only the first, so a second time check would never take effect.
      if (timed > 1) faults.push_back("logic node " + std::to_string(node.id) + " has more than one time check");
      // Node searches a single tree, so a "goto" target in another tree could not be found.
      for (const auto& r : node.results)
        if (r.type == "goto" && !tree.Node(r.nodeID))
          faults.push_back("logic node " + std::to_string(node.id) + " goes to a node outside its tree");
    }
  }
  return t;
}

}  // namespace game_server
