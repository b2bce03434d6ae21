/*
 * Downloads images over http or https, decodes them on the transport's thread and hands them to
 * callbacks on the main thread. Load answers from the cache, joins a running download of the same
 * address, or starts LoadRoutine, which waits for a free slot and then for the transport to fill a
 * Pending. Finish delivers the texture to the loader's own callback and to those that joined, then
 * destroys the component. The caches, the map of active loaders and the slot count are shared by
 * all loaders, so each way a loader ends must give back its slot and map entry.
 */
#include "server_client/simple_image_loader.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <utility>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/net/http_client.h"
#include "platform/ui/image.h"
#include "server_client/debug_logger.h"

namespace server_client {

using platform::engine::GameObject;
using platform::engine::SpritePtr;
using platform::engine::Texture;
using platform::engine::TexturePtr;

namespace {

bool IsBlank(const std::string& text) {
  // The unsigned char parameter matters, as std::isspace is undefined for negative char values.
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

std::function<void()> DefaultHttpGet(const std::string& url, std::function<void(SimpleImageLoader::Download)> done) {
  platform::net::HttpOptions options;
  options.timeoutSeconds = SimpleImageLoader::DOWNLOAD_TIMEOUT_SECONDS;
  // Stopped as soon as it passes the limit, not once all of it is in memory.
  options.maxBodyBytes = SimpleImageLoader::MAX_BODY_BYTES;
  auto request = platform::net::HttpClient::GetAsync(url, options, [done = std::move(done)](platform::net::HttpResponse r) {
    SimpleImageLoader::Download d;
    // A status of 0 means no HTTP answer came at all.
    d.networkError = r.status == 0;
    d.tooLarge = r.tooLarge;
    d.status = r.status;
    d.body = std::move(r.body);
    d.error = std::move(r.error);
    done(std::move(d));
  });
  // Cancelling never waits: the worker ends on its own and is joined later.
  return [request]() mutable { request->Cancel(); };
}

}  // namespace

// What the transport hands back; filled on its thread, read on the main one.
struct SimpleImageLoader::Pending {
  std::mutex mutex;
  bool done = false;
  Download download;
  TexturePtr texture;
  std::string failure;

  bool Done() {
    // Polled from the main thread while the transport may be writing, hence the lock. The flag is
    // set last, under the same lock, so true means the other fields are filled.
    std::lock_guard lock(mutex);
    return done;
  }
};

void SimpleImageLoader::SetHttpGet(HttpGet get) { mHttpGet = std::move(get); }

bool SimpleImageLoader::IsFetchableUrl(const std::string& url) {
  auto starts = [&url](std::string_view prefix) {
    if (url.size() <= prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  return starts("http://") || starts("https://");
}

TexturePtr SimpleImageLoader::CachedTexture(const std::string& url) {
  auto it = mCache.find(url);
  return it == mCache.end() ? nullptr : it->second;
}

SpritePtr SimpleImageLoader::CachedSprite(const std::string& url) {
  auto it = mSpritesCache.find(url);
  return it == mSpritesCache.end() ? nullptr : it->second;
}

void SimpleImageLoader::ClearCache() {
  // Downloads still running are not touched and may fill the caches again when they finish.
  mCache.clear();
  mSpritesCache.clear();
}

GameObject* SimpleImageLoader::SharedObject() {
  // The host object is held weakly and made anew if the earlier one was destroyed.
  if (GameObject* existing = mSharedObject.Get()) return existing;
  if (!platform::engine::Engine::Current()) return nullptr;
  GameObject* object = GameObject::Create(OBJECT_NAME);
  platform::engine::Object::DontDestroyOnLoad(object);
  mSharedObject = object;
  return object;
}

SimpleImageLoader::LoaderRef SimpleImageLoader::Load(const std::string& url, TextureCallback callback, bool cache) {
  if (url.empty() || IsBlank(url)) return {};
  if (cache) {
    if (auto it = mCache.find(url); it != mCache.end()) {
      // Runs before Load returns, so the empty reference below can mean that the work is already
      // done, not only that the address was refused.
      if (callback) callback(it->second);
      return {};
    }
  }
  if (!IsFetchableUrl(url)) {
    DebugLogger::LogWarning("[SimpleImageLoader] Refused image address (only http and https are fetched): " + url);
    return {};
  }
  GameObject* host = SharedObject();
  if (!host) {
    DebugLogger::LogError("[SimpleImageLoader] No engine runs; cannot load " + url);
    return {};
  }
  auto* loader = host->AddComponent<SimpleImageLoader>();
  loader->mUseCache = cache;

  auto active = mActiveLoaders.find(url);
  // A finished loader must not be joined, because it may already be handing out its texture. A
  // Load for the same address made inside its callback therefore starts a new entry. A joined
  // loader gets no routine, slot or map entry of its own; it only waits for the active one.
  if (active != mActiveLoaders.end() && active->second.IsAlive() && !active->second->mFinished) {
    loader->mUrl = url;
    loader->mCallback = std::move(callback);
    active->second->mParasiteLoaders.emplace_back(loader);
    return LoaderRef(loader);
  }
  mActiveLoaders[url] = LoaderRef(loader);
  loader->mRegistered = true;
  loader->mRoutine = loader->StartCoroutine(loader->LoadRoutine(url, std::move(callback)));
  return LoaderRef(loader);
}

// The address and callback are taken by value because the coroutine outlives the call that started
// it, and references would dangle after the first suspension.
platform::engine::Routine SimpleImageLoader::LoadRoutine(std::string url, TextureCallback callback) {
  mUrl = std::move(url);
  mCallback = std::move(callback);
  while (mLoadersCount >= MAX_LOADERS_COUNT) co_await platform::engine::NextFrame{};

  // Nothing suspends between the check above and this increment, so no other routine can take the
  // same slot. The flag records that this loader has one to give back.
  ++mLoadersCount;
  mCounted = true;
  // Shared with the transport callback, which captures this state and not the loader, so an answer
  // arriving after the loader is destroyed still has a valid place to go.
  auto pending = std::make_shared<Pending>();
  HttpGet get = mHttpGet ? mHttpGet : HttpGet(&DefaultHttpGet);
  // The picture is checked and decoded where it arrives, off the main thread.
  mCanceller = get(mUrl, [pending](Download download) {
    TexturePtr texture;
    std::string failure;
    if (!download.networkError && download.status >= 200 && download.status < 300) {
      // The size is checked again here because a getter installed through SetHttpGet need not set
      // tooLarge.
      if (download.tooLarge || download.body.size() > MAX_BODY_BYTES) {
        failure = "body larger than " + std::to_string(MAX_BODY_BYTES) + " bytes";
      } else {
        texture = Texture::Decode(download.body, &failure);
      }
    }
    // Locked only after decoding, so the main thread's polling does not wait for a whole picture
    // to be decoded.
    std::lock_guard lock(pending->mutex);
    pending->download = std::move(download);
    pending->texture = std::move(texture);
    pending->failure = std::move(failure);
    pending->done = true;
  });
  // The local keeps the state alive; the predicate holds a plain pointer, as
  // owning captures in an awaited temporary are released twice by g++ 12.
  Pending* state = pending.get();
  co_await platform::engine::WaitUntil{[state] { return state->Done(); }};
  Finish(pending);
}

void SimpleImageLoader::Finish(const std::shared_ptr<Pending>& pending) {
  // Set before any callback runs, so a Cancel from inside one clears the callback and returns
  // without tearing the loader down midway.
  mFinished = true;
  TexturePtr texture;
  {
    std::lock_guard lock(pending->mutex);
    const Download& d = pending->download;
    if (d.networkError || d.status < 200 || d.status >= 300 || !pending->texture) {
      DebugLogger::LogError("[SimpleImageLoader] Error loading image: " + mUrl);
      if (!pending->failure.empty())
        DebugLogger::LogWarning("[SimpleImageLoader] " + pending->failure + ": " + mUrl);
      else if (!d.error.empty())
        DebugLogger::LogWarning("[SimpleImageLoader] " + d.error + ": " + mUrl);
    } else {
      texture = pending->texture;
    }
  }
  if (texture) {
    // Stored before the callbacks, so one that loads the same address again with caching finds it.
    if (mUseCache) mCache[mUrl] = texture;
    // Moved out of the member first: a callback that calls Cancel resets mCallback, which would
    // otherwise destroy the function while it runs.
    auto own = std::exchange(mCallback, nullptr);
    auto call = [this](const TextureCallback& cb, const TexturePtr& t) {
      // An exception stops here, so one failing callback neither keeps the others from their
      // texture nor skips the cleanup at the end.
      try {
        if (cb) cb(t);
      } catch (const std::exception& e) {
        DebugLogger::LogError(std::string("[SimpleImageLoader] Callback failed for ") + mUrl + ": " + e.what());
      } catch (...) {
        DebugLogger::LogError("[SimpleImageLoader] Callback failed for " + mUrl);
      }
    };
    call(own, texture);
    auto parasites = std::exchange(mParasiteLoaders, {});
    for (auto& parasite : parasites) {
      // Looked up anew on each turn, since a joined loader may have been cancelled and destroyed
      // meanwhile, even by an earlier callback.
      SimpleImageLoader* joined = parasite.Get();
      if (!joined) continue;
      auto theirs = std::exchange(joined->mCallback, nullptr);
      call(theirs, texture);
      platform::engine::Object::Destroy(joined);
    }
  } else {
    // Joined loaders of a failed download get no callback; they go with it.
    for (auto& parasite : std::exchange(mParasiteLoaders, {}))
      if (SimpleImageLoader* joined = parasite.Get()) {
        joined->mCallback = nullptr;
        platform::engine::Object::Destroy(joined);
      }
  }
  // The request is over, so OnDestroy must find nothing to cancel.
  mCanceller = nullptr;
  ReleaseSlot();
  Unregister();
  platform::engine::Object::Destroy(this);
}

void SimpleImageLoader::Cancel() {
  mCallback = nullptr;
  // The callback is dropped in every case, but the download goes on if its result is to be cached
  // or others have joined it. Only an uncached, unshared, unfinished load is stopped.
  if (mUseCache || !mParasiteLoaders.empty() || mFinished) return;
  if (mRoutine) mRoutine.Stop();
  if (auto cancel = std::exchange(mCanceller, nullptr)) cancel();
  ReleaseSlot();
  Unregister();
  mFinished = true;
  platform::engine::Object::Destroy(this);
}

void SimpleImageLoader::ReleaseSlot() {
  // Finish, Cancel, OnDestroy and the destructor all come here; the flag lets the count drop once
  // per slot. A loader that joined another or still waits for a slot has nothing to return.
  if (!mCounted) return;
  mCounted = false;
  --mLoadersCount;
}

void SimpleImageLoader::Unregister() {
  if (!mRegistered) return;
  mRegistered = false;
  auto it = mActiveLoaders.find(mUrl);
  // The entry may by now belong to a newer loader of the same address, which must stay registered;
  // only an own or dead entry is erased.
  if (it != mActiveLoaders.end() && (it->second.Get() == this || !it->second.IsAlive())) mActiveLoaders.erase(it);
}

void SimpleImageLoader::OnDestroy() {
  // Also when the object goes with the engine mid-download: the process-wide
  // count and map must not keep a dead loader.
  if (auto cancel = std::exchange(mCanceller, nullptr)) cancel();
  ReleaseSlot();
  Unregister();
}

SimpleImageLoader::~SimpleImageLoader() {
  if (auto cancel = std::exchange(mCanceller, nullptr)) cancel();
  ReleaseSlot();
  Unregister();
}

SimpleImageLoader::LoaderRef SimpleImageLoader::LoadSprite(const std::string& url, SpriteCallback callback,
                                                           bool cache) {
  if (cache) {
    if (auto it = mSpritesCache.find(url); it != mSpritesCache.end()) {
      if (callback) callback(it->second);
      return {};
    }
  }
  // The cache flag here governs sprites only. The texture is always requested with caching, so
  // cancelling the returned loader drops the callback but lets the download finish.
  return Load(
      url,
      [url, callback = std::move(callback), cache](const TexturePtr& texture) {
        auto sprite = platform::engine::Sprite::Create(
            texture,
            platform::engine::Rect{0.0f, 0.0f, static_cast<float>(texture->Width()),
                                   static_cast<float>(texture->Height())},
            SPRITE_PIVOT);
        if (cache) mSpritesCache[url] = sprite;
        if (callback) callback(sprite);
      },
      true);
}

SimpleImageLoader::LoaderRef SimpleImageLoader::LoadSprite(const std::string& url,
                                                           platform::engine::WeakRef<platform::ui::Image> image,
                                                           bool activate,
                                                           platform::engine::WeakRef<GameObject> preloader,
                                                           bool cache) {
  auto apply = [image, activate, preloader](const SpritePtr& sprite) {
    platform::ui::Image* target = image.Get();
    // The image is held weakly and may be gone by the time the sprite arrives.
    if (!target) return;
    target->SetSprite(sprite);
    if (activate) target->SetEnabled(true);
    if (GameObject* p = preloader.Get()) p->SetActive(false);
  };
  if (cache) {
    if (auto it = mSpritesCache.find(url); it != mSpritesCache.end()) {
      apply(it->second);
      return {};
    }
  }
  LoaderRef loader = LoadSprite(
      url,
      [apply, url, cache](const SpritePtr& sprite) {
        // Stored here because the inner call is told not to cache; the sprite is kept even if the
        // image no longer exists.
        if (cache) mSpritesCache[url] = sprite;
        apply(sprite);
      },
      false);
  // An empty loader means nothing is pending, as when a cached texture was applied during the call
  // above, so the preloader is shown only while a load is under way.
  if (GameObject* p = preloader.Get()) p->SetActive(static_cast<bool>(loader));
  return loader;
}

}  // namespace server_client
