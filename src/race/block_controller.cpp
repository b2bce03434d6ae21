/*
 * Sets up a track block for its travel direction and switches its direction-dependent parts on and
 * off with activation. The entry connector drives everything: it decides the exit connector, the
 * boost pad and the look target, so SetStartingPoint comes before InitBlock and before the object
 * is activated. OnEnable reads the boost data and prop states once, so these too have to be in
 * place by then. OnDisable uses the same direction index to find what OnEnable switched on.
 */
#include "race/block_controller.h"

#include "platform/engine/log.h"
#include "race/next_block_handler.h"
#include "race/track_visual_controller.h"

namespace race {

namespace {

using platform::engine::GameObject;
using platform::engine::Object;
using platform::engine::Prefab;
using platform::engine::Resources;
using platform::engine::Vector3;

bool Contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

// Keeps one output element per reference, in the same order, so indices match the source list and
// an element can be null.
template <class T>
std::vector<T*> Live(const std::vector<platform::engine::WeakRef<T>>& refs) {
  std::vector<T*> out;
  out.reserve(refs.size());
  for (const auto& r : refs) out.push_back(r.Get());
  return out;
}

}  // namespace

std::vector<BlockConnectorController*> BlockController::BlockConnectors() const { return Live(_blockConnectors); }
std::vector<GameObject*> BlockController::LeftSpawnPoints() const { return Live(_leftSpawningPoints); }
std::vector<GameObject*> BlockController::RightSpawnPoints() const { return Live(_rightSpawningPoints); }

GameObject* BlockController::RespawnPoint(int slot) const {
  // The side comes from the turn that InitBlock stored; until then the default, Left, applies.
  const auto& list = Turn == race::Turn::Right ? _rightSpawningPoints : _leftSpawningPoints;
  if (slot < 0 || slot >= static_cast<int>(list.size())) return nullptr;
  return list[static_cast<std::size_t>(slot)].Get();
}

BlockConnectorController* BlockController::ConnectorWithIndex(int index) const {
  for (const auto& c : _blockConnectors)
    if (c && c->Index() == index) return c.Get();
  return nullptr;
}

std::string BlockController::BaseName() const {
  std::string name = GetGameObject()->Name();
  // Each pass removes one suffix of 7 characters and searches again, so "A(Clone)(Clone)" ends as
  // "A".
  for (std::size_t p; (p = name.find("(Clone)")) != std::string::npos;) name.erase(p, 7);
  return name;
}

void BlockController::InitBlock(race::Turn turn) {
  Turn = turn;
  // Any entry value other than 1, the default 0 included, exits through connector 1. The result is
  // null if the block has no such connector.
  NextConnector = ConnectorWithIndex(_startingPoint == 1 ? 2 : 1);
  // Pool copies are inactive while the map is built, so the handler is
  // looked up among inactive children too; its flags are never read.
  _nextBlockHandler = GetComponentInChildren<NextBlockHandler>(true);
  if (NextBlockHandler* h = _nextBlockHandler.Get()) {
    h->IsBlockPassed = false;
    h->IsBlockMarked = false;
  }
}

// The base name is part of the resource path, which is why the copy suffix has to be gone. A skin
// without this block falls back to Default; with no prefab there either, or no batch root, nothing
// is added.
void BlockController::LoadVisual(const std::string& baseName) {
  GameObject* root = _batchRoot.Get();
  const std::string skin = TrackVisualController::CurrentVisualString();
  const Prefab* visual = Resources::LoadPrefab("Prefabs/TrackVisualVariants/" + skin + "/" + baseName);
  if (!visual) visual = Resources::LoadPrefab("Prefabs/TrackVisualVariants/Default/" + baseName);
  if (!visual || !root) return;
  Object::Instantiate(visual, root->GetTransform(), false);
}

void BlockController::OnEnable() {
  const std::string& name = GetGameObject()->Name();
  const std::string base = BaseName();
  if (Contains(name, "StartingBlock")) {
    LoadVisual(base);
    // A starting block with a batch root is finished here and leaves its look target, pad and
    // props untouched. Without a root, LoadVisual added nothing and the ordinary steps follow.
    if (_batchRoot) return;
  }
  const bool finish = Contains(name, "FinishBlock");
  // Static batching has nothing to combine in a headless engine.
  if (!finish) LoadVisual(base);
  // The direction index is 0 or 1, so two entries are enough to make the access valid.
  if (_lookTargetPoints.size() >= 2) {
    if (GameObject* t = _lookTargetPoints[static_cast<std::size_t>(DirectionIndex())].Get()) {
      t->SetActive(true);
      LookTarget = t->GetTransform();
    }
  }
  if (finish) return;
  if (BoostData && BoostData->state) {
    const auto i = static_cast<std::size_t>(DirectionIndex());
    if (i < _accelerationPoints.size() && _accelerationPoints[i]) {
      _accelerationPoints[i]->SetActive(true);
      SetBoostPos();
    }
  }
  // The copy is remembered so that OnDisable can destroy it; otherwise a reused block would gain
  // another set at each activation.
  if (_barriers && _barrierParent) _instantiatedBarriers = Object::Instantiate(_barriers, _barrierParent.Get(), false);
  if (_barrierParent) _barrierParent->GetGameObject()->SetActive(BarriersState);
  if (_blocker) _blocker->SetActive(BlockerState);
  if (_cones) _cones->SetActive(ConesState);
}

void BlockController::OnDisable() {
  const std::string& name = GetGameObject()->Name();
  if (Contains(name, "StartingBlock") || Contains(name, "FinishBlock") || !LookTarget) return;
  LookTarget->GetGameObject()->SetActive(false);
  // The entry connector must still be the one used at activation, or the other direction's pad
  // would be switched off.
  const auto i = static_cast<std::size_t>(DirectionIndex());
  if (i < _accelerationPoints.size() && _accelerationPoints[i]) _accelerationPoints[i]->SetActive(false);
  if (GameObject* copy = _instantiatedBarriers.Get()) Object::Destroy(copy);
  _instantiatedBarriers.Reset();
}

void BlockController::SetBoostPos() {
  const auto i = static_cast<std::size_t>(DirectionIndex());
  if (i >= _accelerationPoints.size() || !_accelerationPoints[i] || !BoostData) return;
  platform::engine::Transform* pad = _accelerationPoints[i]->GetTransform();
  const Vector3 p = pad->Position();
  const float a = pad->LocalEulerAngles().y;
  // The pad's yaw decides which world axis each offset moves. With offsets x = 2, y = 3 and a pad
  // at x = 10, z = 50, a yaw of 270 gives (12, 53), while other yaws give (7, 52). The height
  // stays as it was.
  if (a == 270.0f)
    pad->SetPosition({p.x + BoostData->x, p.y, p.z + BoostData->y});
  else
    pad->SetPosition({p.x - BoostData->y, p.y, p.z + BoostData->x});
}

}  // namespace race
