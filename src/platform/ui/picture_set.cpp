/*
 * Answers whether a sprite name has a picture file, asking the package once per name and
 * remembering the answer. The cache is tied to the streaming assets path and empties itself when
 * that path differs from the last one seen. Names are checked before the cache is touched, so
 * rejected ones are never stored.
 */
#include "platform/ui/picture_set.h"

#include <filesystem>
#include <map>

#include "platform/engine/application.h"
#include "platform/engine/engine_local.h"
#include "platform/engine/resources.h"

namespace platform::ui {

namespace {

struct Lookups {
  std::filesystem::path package;
  std::map<std::string, bool, std::less<>> found;
};

Lookups& Cache() {
  static engine::EngineLocal<Lookups> cache;
  return *cache;
}

// A name is a file name: no folders, nothing hidden.
bool PlainName(std::string_view name) {
  // Keeps a lookup inside the pictures folder: "a/b", "..\\b" and ".." are all refused.
  return !name.empty() && name.find_first_of("/\\") == std::string_view::npos && name.front() != '.';
}

}  // namespace

std::string PictureSet::PathOf(std::string_view spriteName) {
  return std::string(kFolder) + "/" + std::string(spriteName) + ".png";
}

bool PictureSet::Has(std::string_view spriteName) {
  if (!PlainName(spriteName)) return false;
  Lookups& cache = Cache();
  const std::filesystem::path package = engine::Application::StreamingAssetsPath();
  if (cache.package != package) {
    cache.package = package;
    cache.found.clear();
  }
  if (auto it = cache.found.find(spriteName); it != cache.found.end()) return it->second;
  const bool has = engine::PackageFiles::Exists(PathOf(spriteName));
  // Misses are stored too, so a file added later under a name already asked for stays unseen until
  // Forget() or a change of path.
  cache.found.emplace(std::string(spriteName), has);
  return has;
}

bool PictureSet::HasPicture(const engine::Sprite& sprite) { return sprite.GetTexture() || Has(sprite.Name()); }

void PictureSet::Forget() { Cache() = Lookups{}; }

}  // namespace platform::ui
