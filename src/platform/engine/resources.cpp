/*
 * Stores assets in the current world's path-keyed map and reads files from the package folder. The
 * typed templates erase an asset to a void pointer plus its type_index, and lookups compare that
 * index before the pointer is cast back. Paths are normalised on both registration and lookup, so
 * the two sides agree on the key. Package reads go through Resolve first, which turns a relative
 * path into a full one or refuses it.
 */
#include "platform/engine/resources.h"

#include "platform/engine/application.h"
#include "platform/engine/file_io.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace platform::engine {
namespace {

std::string LastSegment(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Strips slashes at both ends only: "/Prefabs/Car/" becomes "Prefabs/Car", while inner slashes and
// letter case stay as given.
std::string Normalise(std::string_view path) {
  std::string p(path);
  while (!p.empty() && p.front() == '/') p.erase(p.begin());
  while (!p.empty() && p.back() == '/') p.pop_back();
  return p;
}

}  // namespace

Prefab::Prefab(std::string path, std::string name, PrefabBuilder builder)
    : path_(std::move(path)), name_(std::move(name)), builder_(std::move(builder)) {}

Prefab::~Prefab() = default;

// Built on first use, and built anew if the cached object is no longer alive. Without a current
// world the result is null.
GameObject* Prefab::Root() const {
  if (root_ && root_->IsAlive()) return root_;
  detail::World* world = detail::CurrentWorld();
  if (!world) return nullptr;
  root_ = world->objectRegistry.NewObject(name_, nullptr, true, false);
  // root_ is set before the builder runs, so a builder that asks for Root() gets this object while
  // it is alive instead of starting a second build.
  root_->origin_ = this;
  if (builder_) detail::Guard("template factory", [&] { builder_(*root_); });
  return root_;
}

Prefab* Resources::RegisterPrefab(std::string path, PrefabBuilder builder) {
  path = Normalise(path);
  // The prefab takes a copy of the path because the path is still needed as the key below.
  // "Prefabs/Car" is named "Car".
  auto prefab = std::make_shared<Prefab>(path, LastSegment(path), std::move(builder));
  return Register<Prefab>(std::move(path), std::move(prefab));
}

TextAsset* Resources::RegisterText(std::string path, std::string text) {
  path = Normalise(path);
  auto asset = std::make_shared<TextAsset>(TextAsset{LastSegment(path), std::move(text)});
  return Register<TextAsset>(std::move(path), std::move(asset));
}

void Resources::RegisterAny(std::string path, std::type_index type, std::shared_ptr<void> asset) {
  detail::World* world = detail::CurrentWorld();
  if (!world) return;
  path = Normalise(path);
  // A path holds one entry whatever its type, so registering a text under a prefab's path replaces
  // the prefab and drops the registry's reference to it.
  world->resources.insert_or_assign(std::move(path), detail::ResourceEntry{type, std::move(asset)});
}

void* Resources::LoadAny(std::string_view path, std::type_index type) {
  detail::World* world = detail::CurrentWorld();
  if (!world) return nullptr;
  auto it = world->resources.find(Normalise(path));
  // The type must match exactly; asking for a base class of the registered type finds nothing.
  if (it == world->resources.end() || it->second.type != type) return nullptr;
  return it->second.asset.get();
}

std::vector<void*> Resources::LoadAllAny(std::string_view folder, std::type_index type) {
  std::vector<void*> out;
  detail::World* world = detail::CurrentWorld();
  if (!world) return out;
  std::string prefix = Normalise(folder);
  // The added slash keeps sibling folders apart: "UI/" matches "UI/Menu" but not "UIKit/Menu". An
  // empty folder leaves the prefix empty and matches every path.
  if (!prefix.empty()) prefix += '/';
  // Keys with the same prefix lie next to each other in the ordered map, so the walk starts at the
  // first candidate and ends at the first mismatch.
  for (auto it = world->resources.lower_bound(prefix); it != world->resources.end(); ++it) {
    if (it->first.compare(0, prefix.size(), prefix) != 0) break;
    if (it->second.type == type) out.push_back(it->second.asset.get());
  }
  return out;
}

std::optional<std::string> Resources::LoadText(std::string_view path) {
  if (TextAsset* t = Load<TextAsset>(path)) return t->text;
  return std::nullopt;
}

bool Resources::Exists(std::string_view path) {
  detail::World* world = detail::CurrentWorld();
  return world && world->resources.count(Normalise(path)) > 0;
}

// ---------------------------------------------------------------- PackageFiles

std::optional<std::filesystem::path> PackageFiles::Resolve(std::string_view relativePath) {
  std::filesystem::path rel{std::string(relativePath)};
  // Joining with operator/ lets an absolute path, or one naming another drive, replace the base
  // folder, so these are refused before the join.
  if (relativePath.empty() || rel.is_absolute() || rel.has_root_name()) return std::nullopt;
  // Whole path parts are compared: "a..b" passes, while "a/../b" is refused even though it would
  // stay inside.
  for (const auto& part : rel)
    if (part == "..") return std::nullopt;
  return Application::StreamingAssetsPath() / rel;
}

bool PackageFiles::Exists(std::string_view relativePath) {
  auto p = Resolve(relativePath);
  std::error_code ec;
  // The error_code overload reports a failed file query as false instead of throwing.
  return p && std::filesystem::is_regular_file(*p, ec);
}

std::optional<std::vector<std::uint8_t>> PackageFiles::ReadAllBytes(std::string_view relativePath) {
  auto p = Resolve(relativePath);
  if (!p) {
    Log::Error("Refused a package path outside the package: " + std::string(relativePath));
    return std::nullopt;
  }
  return ReadFileBytes(*p);
}

std::optional<std::string> PackageFiles::ReadAllText(std::string_view relativePath) {
  auto bytes = ReadAllBytes(relativePath);
  if (!bytes) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  // A byte-order mark is not part of the text.
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  return text;
}

}  // namespace platform::engine
