#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/sprite.h"
#include "platform/engine/texture.h"
#include "platform/engine/vector2.h"

namespace platform::engine {
class GameObject;
}
namespace platform::ui {
class Image;
}

namespace server_client {

// Downloads pictures by address into textures for avatars and social photos.
// Textures and sprites are cached by address for the whole run; at most
// three downloads run at a time, and a request for an address that is being
// fetched joins that download. Callbacks run on the main thread; a cached
// result is delivered at once, inside the call. Failed downloads are logged
// and call nobody back.
//
// Addresses come from other players too, so only http and https are
// fetched, bodies larger than MAX_BODY_BYTES are refused, and only PNG and
// JPEG pictures of a bounded size are decoded.
//
// Each request that the cache does not answer is a loader component on the
// persistent object "Velkor.Utils.SimpleImageLoader". Main thread only.
class SimpleImageLoader final : public platform::engine::Component {
 public:
  using TextureCallback = std::function<void(const platform::engine::TexturePtr&)>;
  using SpriteCallback = std::function<void(const platform::engine::SpritePtr&)>;
  using LoaderRef = platform::engine::WeakRef<SimpleImageLoader>;

  static constexpr int MAX_LOADERS_COUNT = 3;
  static constexpr const char* OBJECT_NAME = "Velkor.Utils.SimpleImageLoader";
  static constexpr platform::engine::Vector2 SPRITE_PIVOT{0.5f, 0.5f};
  static constexpr std::size_t MAX_BODY_BYTES = std::size_t{4} << 20;
  static constexpr double DOWNLOAD_TIMEOUT_SECONDS = 30.0;

  // One finished GET.
  struct Download {
    // No answer arrived (refused, timed out, cancelled).
    bool networkError = false;
    long status = 0;
    std::vector<std::uint8_t> body;
    std::string error;
    // The body passed MAX_BODY_BYTES and the transfer was stopped there.
    bool tooLarge = false;
  };
  // Starts a GET; `done` is called once, on any thread, unless the returned
  // canceller ran first. The default uses the platform HTTP client.
  using HttpGet = std::function<std::function<void()>(const std::string& url, std::function<void(Download)> done)>;
  static void SetHttpGet(HttpGet get);

  // An empty handle when the address is blank or refused, or when the cache
  // answered (the callback has run by then).
  static LoaderRef Load(const std::string& url, TextureCallback callback, bool cache);
  static LoaderRef LoadSprite(const std::string& url, SpriteCallback callback, bool cache);
  // Puts the sprite into `image` (enabling it when `activate`), showing
  // `preloader` while the picture loads.
  static LoaderRef LoadSprite(const std::string& url, platform::engine::WeakRef<platform::ui::Image> image,
                              bool activate, platform::engine::WeakRef<platform::engine::GameObject> preloader,
                              bool cache);

  // Drops the callback. A loader that caches, or that others joined, still
  // downloads so that the picture reaches the cache and them; any other
  // loader stops and frees its download slot.
  void Cancel();

  const std::string& Url() const { return mUrl; }
  void SetUrl(std::string url) { mUrl = std::move(url); }

  // Downloads in progress.
  static int LoadersCount() { return mLoadersCount; }
  static platform::engine::TexturePtr CachedTexture(const std::string& url);
  static platform::engine::SpritePtr CachedSprite(const std::string& url);
  // Empties both caches (tests; the game never evicts).
  static void ClearCache();
  // Whether the loader would fetch this address (http or https).
  static bool IsFetchableUrl(const std::string& url);

  SimpleImageLoader() = default;
  ~SimpleImageLoader() override;

 protected:
  void OnDestroy() override;

 private:
  struct Pending;

  static platform::engine::GameObject* SharedObject();
  platform::engine::Routine LoadRoutine(std::string url, TextureCallback callback);
  void Finish(const std::shared_ptr<Pending>& pending);
  void ReleaseSlot();
  void Unregister();

  static inline std::map<std::string, platform::engine::TexturePtr> mCache;
  static inline std::map<std::string, platform::engine::SpritePtr> mSpritesCache;
  static inline std::map<std::string, LoaderRef> mActiveLoaders;
  static inline int mLoadersCount = 0;
  static inline platform::engine::WeakRef<platform::engine::GameObject> mSharedObject;
  static inline HttpGet mHttpGet;

  std::string mUrl;
  bool mUseCache = false;
  TextureCallback mCallback;
  std::vector<LoaderRef> mParasiteLoaders;
  bool mCounted = false;
  bool mRegistered = false;
  bool mFinished = false;
  std::function<void()> mCanceller;
  platform::engine::RoutineHandle mRoutine;
};

}  // namespace server_client
