/*
 * Builds a track in the current engine and renders it as text: the block map, a character picture
 * seen from above and a line for each block. GenerateTrackDump finds a description, hands it to
 * the generator of a fresh scene, steps the engine until the layout is done and passes the
 * generator to DumpTrack. The picture takes two passes over the road slabs, one to size the canvas
 * and one to fill it, and then objects and block labels are painted over the road.
 */
#include "race/track_dump.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/gzip.h"
#include "platform/engine/resources.h"
#include "platform/render/mesh_renderer.h"
#include "race/block_controller.h"
#include "race/block_map.h"
#include "race/coin_controller.h"
#include "race/content/race_content.h"
#include "race/content/tutorial_track.h"
#include "race/level_generator.h"
#include "server_api/trelk_table_tracks_desc_item.h"

namespace race {

namespace {

using platform::engine::GameObject;
using platform::engine::Transform;
using platform::engine::Vector3;
using platform::render::MeshRenderer;

constexpr float kCell = 4.0f;  // metres per character

// Call Grow for all the content, then Allocate, then Put. The limits start inside out, so the
// first Grow sets both ends, and minX above maxX means nothing was added. Row 0 lies at maxZ and
// column 0 at minX.
struct Canvas {
  float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
  std::vector<std::string> rows;

  void Grow(float x, float z) {
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minZ = std::min(minZ, z);
    maxZ = std::max(maxZ, z);
  }
  // The extra two cover the cut-off fraction and the cell at the far edge. A span of 10 m gives 2
  // + 2 = 4 columns, and its far end rounds from 2.5 to column 3, the last one.
  void Allocate() {
    const int w = static_cast<int>((maxX - minX) / kCell) + 2;
    const int h = static_cast<int>((maxZ - minZ) / kCell) + 2;
    rows.assign(static_cast<std::size_t>(h), std::string(static_cast<std::size_t>(w), ' '));
  }
  // Picks the nearest cell and overwrites what is there, so the order of calls decides what shows.
  // Points off the canvas are dropped.
  void Put(float x, float z, char c) {
    const int col = static_cast<int>(std::lround((x - minX) / kCell));
    const int row = static_cast<int>(std::lround((maxZ - z) / kCell));
    // The row is tested first, so rows[0] is not touched when there are no rows.
    if (row < 0 || col < 0 || row >= static_cast<int>(rows.size()) || col >= static_cast<int>(rows[0].size())) return;
    rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = c;
  }
};

// The world rectangle of a road slab (quarter-turned blocks only).
void SlabExtent(const MeshRenderer* m, float& x0, float& x1, float& z0, float& z1) {
  const Transform* t = m->GetTransform();
  const Vector3 c = t->Position();
  const Vector3 size = m->WorldBoundsSize();
  const float yaw = t->EulerAngles().y;
  // At a yaw of 90 or 270 the remainder is 90 and the two sides trade places; at 0 or 180 it is 0
  // and they stay. One degree of slack absorbs rounding in the angles.
  const bool swap = std::fabs(std::fmod(yaw, 180.0f) - 90.0f) < 1.0f;
  const float hx = (swap ? size.z : size.x) / 2, hz = (swap ? size.x : size.z) / 2;
  x0 = c.x - hx;
  x1 = c.x + hx;
  z0 = c.z - hz;
  z1 = c.z + hz;
}

std::vector<const MeshRenderer*> RoadSlabs(const BlockController* b) {
  std::vector<const MeshRenderer*> out;
  for (const MeshRenderer* m : b->GetGameObject()->GetComponentsInChildren<MeshRenderer>()) {
    const std::string& n = m->GetGameObject()->Name();
    // rfind with position 0 tests for a prefix, whereas "Fillet" must match in full.
    if (n.rfind("Road", 0) == 0 || n == "Fillet") out.push_back(m);
  }
  return out;
}

// Index 9 gives 9, 10 gives A and 35 gives Z; from 36 on, blocks share the star.
char BlockLabel(int i) {
  static constexpr char kLabels[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  return i < 36 ? kLabels[i] : '*';
}

}  // namespace

// The version text names the table file, so it is stripped of trailing line ends and spaces and
// lowercased first. Each step that fails gives nullopt without a reason.
std::optional<LevelGenerationRoot> BuiltInTrackDescription(int trackId) {
  auto version = platform::engine::PackageFiles::ReadAllText("trelk_tables_version.txt");
  if (!version) return std::nullopt;
  std::string v = *version;
  while (!v.empty() && (v.back() == '\n' || v.back() == '\r' || v.back() == ' ')) v.pop_back();
  // The unsigned char parameter matters: tolower is undefined for negative char values.
  std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto bytes = platform::engine::PackageFiles::ReadAllBytes(v + "_tracksdesc.jsongz");
  if (!bytes) return std::nullopt;
  auto text = platform::engine::GzipDecompress(*bytes);
  if (!text) return std::nullopt;
  try {
    auto wrapper = server_api::TrelkTableTracksDescItemsWrapper::FromJSON(
        std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
    if (!wrapper || !wrapper->list) return std::nullopt;
    // Rows with the right id but a null description are passed over. The first one with a
    // description decides, even if it then fails to parse.
    for (const auto& row : *wrapper->list)
      if (row.id == trackId && !row.description.is_null()) return ParseLevelGenerationRoot(row.description.dump());
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// Does not change the track. Road is painted first, then the objects of each block and its label,
// so a later block can cover an earlier one's marks.
std::string DumpTrack(const LevelGenerator& gen) {
  std::string out = "block map:\n";
  for (const auto& [key, block] : gen.BlocksMap)
    out += "  \"" + std::to_string(key) + "\": " + (block ? ToJson(*block).dump() : std::string("null")) + "\n";

  // Slot 0 belongs to the starting block even if it is null, so the labels of the others do not
  // shift. Dead laid-out blocks are left out and take no number.
  std::vector<const BlockController*> blocks{gen.StartingBlock()};
  for (const auto& b : gen.LaidOutBlocks)
    if (b) blocks.push_back(b.Get());
  Canvas canvas;
  for (const BlockController* b : blocks)
    if (b)
      for (const MeshRenderer* m : RoadSlabs(b)) {
        float x0, x1, z0, z1;
        SlabExtent(m, x0, x1, z0, z1);
        canvas.Grow(x0, z0);
        canvas.Grow(x1, z1);
      }
  // Must come before Allocate, which would compute a negative size from the untouched limits.
  if (canvas.minX > canvas.maxX) return out + "(nothing laid out)\n";
  canvas.Allocate();
  struct Slab {
    float x0, x1, z0, z1;
  };
  // Gathered once, so that filling the cells does not search the components again for each cell.
  std::vector<Slab> slabs;
  for (const BlockController* b : blocks)
    if (b)
      for (const MeshRenderer* m : RoadSlabs(b)) {
        Slab sl{};
        SlabExtent(m, sl.x0, sl.x1, sl.z0, sl.z1);
        slabs.push_back(sl);
      }
  // A cell is road when its centre lies on a slab.
  for (std::size_t r = 0; r < canvas.rows.size(); ++r)
    for (std::size_t c = 0; c < canvas.rows[r].size(); ++c) {
      // The inverse of Put: with minX at -10, column 3 stands for x = 2, and Put sends x = 2 back
      // to column 3.
      const float x = canvas.minX + static_cast<float>(c) * kCell;
      const float z = canvas.maxZ - static_cast<float>(r) * kCell;
      for (const Slab& sl : slabs)
        if (x >= sl.x0 && x <= sl.x1 && z >= sl.z0 && z <= sl.z1) {
          canvas.rows[r][c] = '.';
          break;
        }
    }
  // Only what is shown: inactive pads, hidden props and taken coins stay out.
  auto activeAll = [](const BlockController* b, auto&& each) {
    for (Transform* t : b->GetGameObject()->GetComponentsInChildren<Transform>()) each(t);
  };
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const BlockController* b = blocks[i];
    if (!b) continue;
    activeAll(b, [&](Transform* t) {
      const std::string& n = t->GetGameObject()->Name();
      const Vector3 p = t->Position();
      // Props are told apart by object name; the coin component is looked up only when no name
      // matched.
      if (n == "Barrier") canvas.Put(p.x, p.z, '#');
      else if (n == "RoadCone" || n == "RoadBarrier") canvas.Put(p.x, p.z, '^');
      else if (n == "Blocker") canvas.Put(p.x, p.z, 'X');
      else if (n.rfind("BoostPad", 0) == 0) canvas.Put(p.x, p.z, '>');
      else if (n == "FinishLine") canvas.Put(p.x, p.z, '=');
      else if (t->GetGameObject()->GetComponent<CoinController>()) canvas.Put(p.x, p.z, 'o');
    });
    // Painted after the block's own objects, so the label wins over a prop at the block's origin.
    const Vector3 p = b->GetTransform()->Position();
    canvas.Put(p.x, p.z, BlockLabel(static_cast<int>(i)));
  }
  out += "\ntrack (north up, " + std::to_string(static_cast<int>(kCell)) +
         " m a character; digits: block origins and corners, turn of each block below):\n";
  for (const std::string& row : canvas.rows) {
    // Only trailing spaces go; leading ones hold the columns in line.
    std::string r = row;
    while (!r.empty() && r.back() == ' ') r.pop_back();
    out += "  " + r + "\n";
  }
  out += "\nlegend: . road  # barrier  X blocker  ^ cones  > boost pad  o coin  = finish line\n";
  // Uses the same index as the picture, so a label here names the same block there.
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const BlockController* b = blocks[i];
    if (!b) continue;
    const Vector3 p = b->GetTransform()->Position();
    out += "  " + std::string(1, BlockLabel(static_cast<int>(i))) + " " + b->GetGameObject()->Name() + " at (" +
           std::to_string(static_cast<int>(std::lround(p.x))) + ", " + std::to_string(static_cast<int>(std::lround(p.z))) +
           ") yaw " + std::to_string(static_cast<int>(std::lround(b->GetTransform()->EulerAngles().y))) + " turn " +
           (b->Turn == Turn::Left ? "Left" : "Right") + "\n";
  }
  out += "traffic cars: " + std::to_string(gen.TrafficSpawns.size()) + "\n";
  return out;
}

std::optional<std::string> GenerateTrackDump(std::string_view which, std::string& error) {
  std::optional<LevelGenerationRoot> description;
  if (which == "tutorial") {
    auto text = platform::engine::PackageFiles::ReadAllText("TutorialTrack.json");
    // A packaged file takes precedence over the text compiled in. The view points into text, which
    // therefore has to outlive the call.
    auto data = ParseLevelGenerationData(text ? std::string_view(*text) : content::kTutorialTrackJson);
    if (data) description = LevelGenerationRoot{{*data}};
  } else {
    int id = 0;
    auto [end, ec] = std::from_chars(which.data(), which.data() + which.size(), id);
    // The whole argument must be consumed: "12a" reads as 12 but stops early and is refused.
    if (ec != std::errc() || end != which.data() + which.size()) {
      error = "the track is a number or \"tutorial\"";
      return std::nullopt;
    }
    description = BuiltInTrackDescription(id);
    if (!description) {
      error = "no description of track " + std::string(which) + " among the shipped tables";
      return std::nullopt;
    }
  }
  content::RegisterRaceContent();
  content::TrackScene scene = content::BuildTrackScene(false);
  // Set before the object is activated, so that code run on activation already finds it. The
  // lambda owns a copy of the description and ignores the id it is asked for.
  scene.generator->descriptionSource = [description](int) { return description; };
  scene.generator->GetGameObject()->SetActive(true);
  auto* engine = platform::engine::Engine::Current();
  // Layout gets at most three engine steps, and stepping ends as soon as it is done.
  for (int i = 0; i < 3 && !scene.generator->LaidOut(); ++i) engine->Step();
  if (!scene.generator->LaidOut()) {
    error = "the track could not be laid out";
    return std::nullopt;
  }
  return DumpTrack(*scene.generator);
}

}  // namespace race
