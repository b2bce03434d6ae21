/*
 * Translates the block map to and from the JSON text that clients exchange. Writing builds ordered
 * objects, so the assignment order fixes the text; reading looks members up by name and accepts
 * them in any order. The Read helpers share one rule: a missing or null member keeps the field's
 * default, and a wrong type returns false. One such failure travels up through ReadBlock and
 * rejects the whole map, so a caller never receives a partly read one.
 */
#include "race/block_map.h"

#include <charconv>
#include <cmath>

#include "platform/engine/log.h"

namespace race {

namespace {

using OJson = nlohmann::ordered_json;
using Json = nlohmann::json;
using platform::engine::Log;

// An ordered_json object keeps insertion order, so moving a line here changes the wire text.
OJson ToJson(const BMCoinModel& c) {
  OJson j;
  j["position"] = c.position;
  j["spParentName"] = c.spParentName;
  j["spName"] = c.spName;
  j["guid"] = c.guid;
  return j;
}

OJson ToJson(const BMObstacleModel& o) {
  OJson j;
  j["obstacleName"] = o.obstacleName;
  j["spParentName"] = o.spParentName;
  j["spName"] = o.spName;
  j["guid"] = o.guid;
  return j;
}

// True means nothing was wrong, not that a value was found: without a "barriersState" member the
// field stays at 3.
bool ReadInt(const Json& obj, const char* key, int& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  // A number written with a fraction, such as 3.0, counts as a float and is refused.
  if (!it->is_number_integer()) return false;
  const auto v = it->get<std::int64_t>();
  // The value is read wide and compared before narrowing, so 3000000000 is refused instead of
  // turning into a negative int.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

// Whole numbers are accepted as well, so 2 reads as 2.0f. Limits are left to the validator.
bool ReadFloat(const Json& obj, const char* key, float& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_number()) return false;
  out = it->get<float>();
  return true;
}

bool ReadBool(const Json& obj, const char* key, bool& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

bool ReadString(const Json& obj, const char* key, std::string& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// The chain stops at the first bad member and may leave the coin half filled; the caller drops it
// then.
bool ReadCoin(const Json& j, BMCoinModel& c) {
  return j.is_object() && ReadInt(j, "position", c.position) && ReadString(j, "spParentName", c.spParentName) &&
         ReadString(j, "spName", c.spName) && ReadString(j, "guid", c.guid);
}

bool ReadObstacle(const Json& j, BMObstacleModel& o) {
  return j.is_object() && ReadString(j, "obstacleName", o.obstacleName) &&
         ReadString(j, "spParentName", o.spParentName) && ReadString(j, "spName", o.spName) &&
         ReadString(j, "guid", o.guid);
}

bool ReadObjectData(const Json& obj, const char* key, std::optional<TrackObjectData>& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  // Parsing goes into a local, so the optional stays empty unless the whole record was read.
  TrackObjectData d;
  if (!FromJson(*it, d)) return false;
  out = d;
  return true;
}

bool ReadBlock(const Json& j, BMBlockModel& b) {
  if (!j.is_object()) return false;
  if (!ReadString(j, "name", b.name) || !ReadInt(j, "nextConnectionPoint", b.nextConnectionPoint) ||
      !ReadInt(j, "currentConnectionPoint", b.currentConnectionPoint))
    return false;
  if (auto it = j.find("obstacleSettings"); it != j.end() && !it->is_null()) {
    BMObstacleModel o;
    if (!ReadObstacle(*it, o)) return false;
    b.obstacleSettings = std::move(o);
  }
  // An empty array gives a list that is present but empty, which differs from null; ToJson writes
  // the two back as [] and null.
  if (auto it = j.find("coinsSettings"); it != j.end() && !it->is_null()) {
    if (!it->is_array()) return false;
    std::vector<BMCoinModel> coins;
    coins.reserve(it->size());
    for (const Json& c : *it) {
      BMCoinModel coin;
      if (!ReadCoin(c, coin)) return false;
      coins.push_back(std::move(coin));
    }
    b.coinsSettings = std::move(coins);
  }
  // ReadInt needs an int, so the enum passes through one. Starting from the current value keeps
  // RIGHT when the member is absent.
  int side = static_cast<int>(b.trafficCarSide);
  // Reading stops at the first failure, leaving later fields at their defaults; the block is of
  // use only when this ends up true.
  const bool ok = ReadObjectData(j, "bostSettings", b.bostSettings) &&
                  ReadObjectData(j, "coinPositionSettings", b.coinPositionSettings) &&
                  ReadBool(j, "barriersNewState", b.barriersNewState) &&
                  ReadBool(j, "blockerNewState", b.blockerNewState) && ReadBool(j, "conesNewState", b.conesNewState) &&
                  ReadInt(j, "barriersState", b.barriersState) && ReadInt(j, "blockerState", b.blockerState) &&
                  ReadInt(j, "conesState", b.conesState) && ReadInt(j, "coinCols", b.coinCols) &&
                  ReadBool(j, "trafficCarState", b.trafficCarState) && ReadInt(j, "trafficCarSide", side) &&
                  ReadFloat(j, "trafficCarSpeedMultiplayer", b.trafficCarSpeedMultiplayer);
  // Out-of-range sides are kept as read; the validator refuses them.
  b.trafficCarSide = static_cast<TrafficSideType>(side);
  return ok;
}

}  // namespace

OJson ToJson(const BMBlockModel& b) {
  OJson j;
  j["name"] = b.name;
  j["nextConnectionPoint"] = b.nextConnectionPoint;
  j["currentConnectionPoint"] = b.currentConnectionPoint;
  j["obstacleSettings"] = b.obstacleSettings ? ToJson(*b.obstacleSettings) : OJson(nullptr);
  if (b.coinsSettings) {
    OJson coins = OJson::array();
    for (const BMCoinModel& c : *b.coinsSettings) coins.push_back(ToJson(c));
    j["coinsSettings"] = std::move(coins);
  } else {
    j["coinsSettings"] = nullptr;
  }
  j["bostSettings"] = b.bostSettings ? race::ToJson(*b.bostSettings) : OJson(nullptr);
  j["coinPositionSettings"] = b.coinPositionSettings ? race::ToJson(*b.coinPositionSettings) : OJson(nullptr);
  j["barriersNewState"] = b.barriersNewState;
  j["blockerNewState"] = b.blockerNewState;
  j["conesNewState"] = b.conesNewState;
  j["barriersState"] = b.barriersState;
  j["blockerState"] = b.blockerState;
  j["conesState"] = b.conesState;
  j["coinCols"] = b.coinCols;
  j["trafficCarState"] = b.trafficCarState;
  j["trafficCarSide"] = static_cast<int>(b.trafficCarSide);
  j["trafficCarSpeedMultiplayer"] = b.trafficCarSpeedMultiplayer;
  return j;
}

std::string BlocksMapToJson(const BlocksMap& map) {
  // Starting from an explicit object makes an empty map come out as {}; a default value would be
  // written as null, which the reader refuses.
  OJson j = OJson::object();
  // The map runs in numeric order and the ordered object keeps it, so "2" is written before "10".
  // A plain json object would sort the keys as text and swap them.
  for (const auto& [key, block] : map) j[std::to_string(key)] = block ? ToJson(*block) : OJson(nullptr);
  return j.dump();
}

std::optional<BlocksMap> BlocksMapFromJson(std::string_view text) {
  // Far above the largest map the validator lets through.
  constexpr std::size_t kMaxText = 4u << 20;
  // The length is tested before parsing, so text above 4194304 characters costs no parse.
  if (text.size() > kMaxText) {
    Log::Error("[LevelGenerator] The block map is too long: " + std::to_string(text.size()) + " characters");
    return std::nullopt;
  }
  // The last argument turns exceptions off; malformed text yields a discarded value, tested next.
  Json j = Json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    Log::Error("[LevelGenerator] The block map is not a JSON object");
    return std::nullopt;
  }
  BlocksMap map;
  // Members arrive here in text order, "10" before "2"; inserting under int keys restores the
  // numeric order.
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    int key = 0;
    auto [end, ec] = std::from_chars(k.data(), k.data() + k.size(), key);
    // The number has to use up the whole key, so "7a" and the empty key fail. "07" is refused
    // because it would land on the same entry as "7".
    if (ec != std::errc() || end != k.data() + k.size() || k.empty() || (k.size() > 1 && k[0] == '0') || key < 0) {
      // Only the first 32 characters are logged, since a key can be nearly as long as the text.
      Log::Error("[LevelGenerator] The block map has a key that is not a block number: " + k.substr(0, 32));
      return std::nullopt;
    }
    // Null is kept as an entry without a record, the form key 0 needs. Whether other keys may be
    // null is the validator's decision.
    if (it->is_null()) {
      map[key] = std::nullopt;
      continue;
    }
    BMBlockModel block;
    if (!ReadBlock(*it, block)) {
      Log::Error("[LevelGenerator] The block map's entry " + k + " does not parse");
      return std::nullopt;
    }
    map[key] = std::move(block);
  }
  return map;
}

}  // namespace race
