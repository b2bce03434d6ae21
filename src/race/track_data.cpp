/*
 * Reads track descriptions from JSON into node structs, resolves their switches and writes them
 * back as JSON. Text is parsed first, then ReadData and ReadNode walk the document through small
 * typed helpers. Those helpers throw WrongKind at the first bad value, and Guarded turns the throw
 * into a log line and nullopt, so a caller never gets a half-read variant. Reading does not
 * resolve anything: Fix is a separate step that fills the defaults, draws the random switches and
 * drops nodes.
 */
#include "race/track_data.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/engine/log.h"
#include "platform/engine/random.h"

namespace race {

namespace {

using Json = nlohmann::json;
using platform::engine::Log;

// A member of the wrong kind ends the whole read.
struct WrongKind : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An explicit null counts as absent, so both keep the default. The pointer aims into obj and is
// valid only while obj lives unchanged.
const Json* Member(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

// Goes through double, so 3.7 is accepted and becomes 3.
void Read(const Json& obj, const char* key, int& out) {
  const Json* v = Member(obj, key);
  if (!v) return;
  if (!v->is_number()) throw WrongKind(std::string(key) + " is not a number");
  const double d = v->get<double>();
  // Checked before the cast, because converting a double outside the range of int is undefined
  // behaviour.
  if (!std::isfinite(d) || d < -2147483648.0 || d > 2147483647.0) throw WrongKind(std::string(key) + " is out of range");
  out = static_cast<int>(d);
}

void Read(const Json& obj, const char* key, float& out) {
  const Json* v = Member(obj, key);
  if (!v) return;
  if (!v->is_number()) throw WrongKind(std::string(key) + " is not a number");
  out = v->get<float>();
}

void Read(const Json& obj, const char* key, bool& out) {
  const Json* v = Member(obj, key);
  if (!v) return;
  // Numbers are not taken as booleans: 0 or 1 here is an error.
  if (!v->is_boolean()) throw WrongKind(std::string(key) + " is not a boolean");
  out = v->get<bool>();
}

// Null means the key is absent, which callers treat as nothing to do; a present value of another
// kind throws instead.
const Json* Object(const Json& obj, const char* key) {
  const Json* v = Member(obj, key);
  if (v && !v->is_object()) throw WrongKind(std::string(key) + " is not an object");
  return v;
}

const Json* Array(const Json& obj, const char* key) {
  const Json* v = Member(obj, key);
  if (v && !v->is_array()) throw WrongKind(std::string(key) + " is not an array");
  return v;
}

// Writes straight into out, field by field, so a throw at "rows" leaves state, x and y already
// changed.
void ReadObjectData(const Json& obj, TrackObjectData& out) {
  Read(obj, "state", out.state);
  Read(obj, "x", out.x);
  Read(obj, "y", out.y);
  Read(obj, "rows", out.rows);
  Read(obj, "cols", out.cols);
}

void ReadNode(const Json& obj, LevelGenerationNode& node) {
  if (!obj.is_object()) throw WrongKind("a node is not an object");
  if (const Json* a = Array(obj, "width")) {
    for (const Json& w : *a) {
      if (!w.is_number()) throw WrongKind("width holds a non-number");
      node.width.push_back(static_cast<int>(w.get<double>()));
    }
  }
  if (const Json* a = Array(obj, "mods")) {
    for (const Json& m : *a) {
      if (!m.is_string()) throw WrongKind("mods holds a non-string");
      node.mods.push_back(m.get<std::string>());
    }
  }
  if (const Json* o = Object(obj, "expData")) ReadObjectData(*o, node.expData);
  if (const Json* o = Object(obj, "accelData")) ReadObjectData(*o, node.accelData);
  if (const Json* o = Object(obj, "trafficData")) {
    Read(*o, "state", node.trafficData.state);
    Read(*o, "stateType", node.trafficData.stateType);
    Read(*o, "rightSide", node.trafficData.rightSide);
    Read(*o, "sideType", node.trafficData.sideType);
    Read(*o, "speed", node.trafficData.speed);
  }
  // The construction values matter here: barriers starts at -1 and the others at 0. Fix replaces
  // only 0, so an absent "barriers" stays -1 and resolves to false, while a written 0 becomes 3
  // and resolves to true.
  Read(obj, "barriers", node.barriers);
  Read(obj, "blocker", node.blocker);
  Read(obj, "cones", node.cones);
  Read(obj, "barriersState", node.barriersState);
  Read(obj, "blockerState", node.blockerState);
  Read(obj, "conesState", node.conesState);
  Read(obj, "enabled", node.enabled);
}

LevelGenerationData ReadData(const Json& obj) {
  if (!obj.is_object()) throw WrongKind("a variant is not an object");
  LevelGenerationData data;
  // A variant without "trackNodes" is valid and comes out empty.
  if (const Json* a = Array(obj, "trackNodes")) {
    for (const Json& n : *a) {
      LevelGenerationNode node;
      ReadNode(n, node);
      data.trackNodes.push_back(std::move(node));
    }
  }
  return data;
}

// T has to be named by the caller, since it cannot be deduced from f. The catch takes
// std::exception rather than WrongKind alone, so errors thrown by the JSON library end the same
// way.
template <class T, class F>
std::optional<T> Guarded(const char* what, F&& f) {
  try {
    return f();
  } catch (const std::exception& e) {
    Log::Error(std::string("[LevelGenerator] ") + what + " does not parse: " + e.what());
    return std::nullopt;
  }
}

}  // namespace

// The incoming value of state is discarded, so a state read from JSON does not survive Fix. The
// generator is used only for type 2, where a draw of 0.5 gives true and 0.49 gives false.
void LevelGenerationData::SetElementState(int type, bool& state) {
  state = false;
  switch (type) {
    case 1:
      state = false;
      break;
    case 2:
      state = platform::engine::Random::Value() >= 0.5f;
      break;
    case 3:
      state = true;
      break;
    default:
      break;
  }
}

// Defaults come first because the switches below read them; a zero means unset. The order of the
// draws is part of the result: changing it gives another track from the same generator state. A
// second call draws again and can drop further nodes whose enabled is 2.
void LevelGenerationData::Fix() {
  for (LevelGenerationNode& node : trackNodes) {
    if (node.mods.empty()) node.mods.push_back("Common");
    if (node.barriers == 0) node.barriers = 3;
    if (node.cones == 0) node.cones = 1;
    if (node.blocker == 0) node.blocker = 1;
    if (node.enabled == 0) node.enabled = 3;
    if (node.trafficData.stateType == 0) node.trafficData.stateType = 1;
    // Rows decides for both fields: with rows 0 and cols 6 the grid still becomes 2 by 4.
    if (node.expData.rows == 0) {
      node.expData.rows = 2;
      node.expData.cols = 4;
    }
    SetElementState(node.blocker, node.blockerState);
    SetElementState(node.barriers, node.barriersState);
    SetElementState(node.cones, node.conesState);
    SetElementState(node.trafficData.stateType, node.trafficData.state);
    // sideType gets no default above, so an unset 0 resolves to false.
    SetElementState(node.trafficData.sideType, node.trafficData.rightSide);
  }
  // Removal is decided after every node has been resolved, so nodes about to be dropped have used
  // up their draws too. Values other than 1 and 2 keep the node.
  std::vector<bool> removed(trackNodes.size(), false);
  for (std::size_t i = 0; i < trackNodes.size(); ++i) {
    const int e = trackNodes[i].enabled;
    if (e == 1) removed[i] = true;
    else if (e == 2) removed[i] = platform::engine::Random::Value() < 0.5f;
  }
  // Survivors keep their relative order; the moved-from originals are discarded when the list is
  // replaced.
  std::vector<LevelGenerationNode> kept;
  kept.reserve(trackNodes.size());
  for (std::size_t i = 0; i < trackNodes.size(); ++i)
    if (!removed[i]) kept.push_back(std::move(trackNodes[i]));
  trackNodes = std::move(kept);
}

// One bad variant fails the whole document. A missing "tracks" gives a root with no variants, so
// success does not promise a first element.
std::optional<LevelGenerationRoot> ReadLevelGenerationRoot(const Json& json) {
  return Guarded<LevelGenerationRoot>("The track description", [&] {
    if (!json.is_object()) throw WrongKind("the document is not an object");
    LevelGenerationRoot root;
    if (const Json* a = Array(json, "tracks"))
      for (const Json& v : *a) root.tracks.push_back(ReadData(v));
    return root;
  });
}

std::optional<LevelGenerationRoot> ParseLevelGenerationRoot(std::string_view text) {
  // The last argument turns exceptions off; bad text then yields a discarded value, which must be
  // tested before use.
  Json json = Json::parse(text.begin(), text.end(), nullptr, false);
  if (json.is_discarded()) {
    Log::Error("[LevelGenerator] The track description is not JSON");
    return std::nullopt;
  }
  return ReadLevelGenerationRoot(json);
}

// Expects a bare variant with "trackNodes" at the top, not a document with "tracks".
std::optional<LevelGenerationData> ReadLevelGenerationData(const Json& json) {
  return Guarded<LevelGenerationData>("The track variant", [&] { return ReadData(json); });
}

std::optional<LevelGenerationData> ParseLevelGenerationData(std::string_view text) {
  Json json = Json::parse(text.begin(), text.end(), nullptr, false);
  if (json.is_discarded()) {
    Log::Error("[LevelGenerator] The track variant is not JSON");
    return std::nullopt;
  }
  return ReadLevelGenerationData(json);
}

nlohmann::ordered_json ToJson(const TrackObjectData& d) {
  nlohmann::ordered_json j;
  j["state"] = d.state;
  j["x"] = d.x;
  j["y"] = d.y;
  j["rows"] = d.rows;
  j["cols"] = d.cols;
  return j;
}

// Failure is reported without a log line, and out may then hold some of the new values.
bool FromJson(const Json& json, TrackObjectData& out) {
  if (!json.is_object()) return false;
  try {
    ReadObjectData(json, out);
  } catch (const WrongKind&) {
    return false;
  }
  return true;
}

// The keys match those ReadNode looks up, so the output can be read back. The ordered type keeps
// them in the order written here.
nlohmann::ordered_json ToJson(const LevelGenerationData& data) {
  nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
  for (const LevelGenerationNode& n : data.trackNodes) {
    nlohmann::ordered_json j;
    j["width"] = n.width;
    j["mods"] = n.mods;
    j["expData"] = ToJson(n.expData);
    j["accelData"] = ToJson(n.accelData);
    // A braced list of pairs that each start with a string becomes a JSON object, not an array.
    j["trafficData"] = {{"state", n.trafficData.state},
                        {"stateType", n.trafficData.stateType},
                        {"rightSide", n.trafficData.rightSide},
                        {"sideType", n.trafficData.sideType},
                        {"speed", n.trafficData.speed}};
    j["barriers"] = n.barriers;
    j["blocker"] = n.blocker;
    j["cones"] = n.cones;
    j["barriersState"] = n.barriersState;
    j["blockerState"] = n.blockerState;
    j["conesState"] = n.conesState;
    j["enabled"] = n.enabled;
    nodes.push_back(std::move(j));
  }
  nlohmann::ordered_json out;
  out["trackNodes"] = std::move(nodes);
  return out;
}

}  // namespace race
