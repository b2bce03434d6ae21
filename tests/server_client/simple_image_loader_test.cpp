/*
 * Runs the image loader against two transports: a local HTTP server, whose answers arrive from
 * other threads, and a hand-driven one, whose answers the test gives itself. A typical test calls
 * Load, supplies or awaits the answer, runs engine frames so that the loader can act on it, then
 * checks the callback, the cache and the number of loaders. The loader keeps its cache, transport
 * and count in static state, so the fixture resets the first two around each test. Frames advance
 * by zero game time, so progress never depends on the game clock.
 */
#include "server_client/simple_image_loader.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/ui/image.h"
#include "server_client/debug_logger.h"
#include "support/engine_driver.h"
#include "support/http_test_server.h"
#include "support/image_files.h"

namespace {

using platform::engine::GameObject;
using platform::engine::LogCapture;
using platform::engine::SpritePtr;
using platform::engine::TexturePtr;
using server_client::SimpleImageLoader;
using test_support::EngineDriver;
using test_support::HttpTestServer;

// A transport whose downloads the test finishes by hand.
struct ManualTransport {
  // Held through shared pointers, because both the list and the cancel function given to the
  // loader refer to the same call. The cancel function therefore stays valid however the list
  // grows or ends.
  struct Call {
    std::string url;
    std::function<void(SimpleImageLoader::Download)> done;
    bool cancelled = false;
  };
  std::vector<std::shared_ptr<Call>> calls;

  // The returned function captures this transport by pointer, so it must be uninstalled before the
  // transport is destroyed.
  SimpleImageLoader::HttpGet Get() {
    return [this](const std::string& url, std::function<void(SimpleImageLoader::Download)> done) {
      auto call = std::make_shared<Call>(Call{url, std::move(done)});
      calls.push_back(call);
      return [call] { call->cancelled = true; };
    };
  }
  // Runs the completion inside this call, on the test's own thread. The index is the order in
  // which downloads started, not the order of Load calls, and an index that has not started yet
  // throws from at(). A cancelled call can still be answered.
  void Answer(std::size_t index, long status, std::vector<std::uint8_t> body) {
    SimpleImageLoader::Download d;
    d.status = status;
    d.body = std::move(body);
    calls.at(index)->done(std::move(d));
  }
};

class ImageLoaderTest : public ::testing::Test {
 protected:
  // With a null transport, tests that skip UseManual reach HttpTestServer over the loader's own
  // HTTP client.
  void SetUp() override {
    SimpleImageLoader::ClearCache();
    SimpleImageLoader::SetHttpGet(nullptr);
  }
  // Runs before the fixture's members are destroyed, so the loader lets go of the function
  // pointing at `manual` while that object still exists.
  void TearDown() override {
    SimpleImageLoader::SetHttpGet(nullptr);
    SimpleImageLoader::ClearCache();
  }
  void UseManual() { SimpleImageLoader::SetHttpGet(manual.Get()); }
  // Frames (game time still) until `done` or a real-time limit: downloads
  // run on the HTTP client's threads.
  template <class F>
  bool PumpUntil(F done) {
    // The limit is on the steady clock because game time stands still here. On a timeout the
    // condition is tested once more and its result returned, so callers must check it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      driver.Frame(0.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  EngineDriver driver;
  ManualTransport manual;
};

TEST_F(ImageLoaderTest, DownloadsDecodesAndServesTheCacheInsideTheCall) {
  HttpTestServer server;
  server.Route("/a.png", HttpTestServer::Reply{200, test_support::MakePng(5, 4)});
  const std::string url = server.Url("/a.png");

  TexturePtr first;
  auto loader = SimpleImageLoader::Load(url, [&](const TexturePtr& t) { first = t; }, true);
  ASSERT_TRUE(loader);
  EXPECT_EQ(loader->Url(), url);
  EXPECT_EQ(loader->GetGameObject()->Name(), SimpleImageLoader::OBJECT_NAME);
  EXPECT_TRUE(loader->GetGameObject()->IsPersistent());
  ASSERT_TRUE(PumpUntil([&] { return first != nullptr; }));
  EXPECT_EQ(first->Width(), 5);
  EXPECT_EQ(first->Height(), 4);
  // The callback may run before the loader's object is gone; one more frame lets the removal
  // happen before the handle is checked.
  driver.Frame(0.0);
  EXPECT_FALSE(loader.IsAlive());  // the loader goes once its download ends
  EXPECT_EQ(SimpleImageLoader::LoadersCount(), 0);

  TexturePtr second;
  // On a cache hit the callback runs inside Load and the returned handle is empty, so callers
  // can't rely on getting a loader to cancel.
  auto again = SimpleImageLoader::Load(url, [&](const TexturePtr& t) { second = t; }, true);
  EXPECT_FALSE(again);
  EXPECT_EQ(second, first);  // before Load returned
  EXPECT_EQ(server.RequestCount("/a.png"), 1);
}

TEST_F(ImageLoaderTest, FailedDownloadsAreLoggedAndCallNobodyBack) {
  HttpTestServer server;
  // One byte over the limit, the smallest size that exceeds it.
  std::vector<std::uint8_t> huge(SimpleImageLoader::MAX_BODY_BYTES + 1, 0x89);
  auto png = test_support::MakePng(2, 2);
  // The first 20 bytes of a valid PNG: the status is 200, but there is no complete picture to
  // decode. In contrast, /error.png sends a whole picture with status 500, so there the status
  // alone must cause the failure.
  server.Route("/corrupt.png", HttpTestServer::Reply{200, std::vector<std::uint8_t>(png.begin(), png.begin() + 20)});
  server.Route("/huge.png", HttpTestServer::Reply{200, huge});
  server.Route("/error.png", HttpTestServer::Reply{500, png});
  for (const std::string path : {"/missing.png", "/corrupt.png", "/huge.png", "/error.png"}) {
    SCOPED_TRACE(path);
    LogCapture log;
    int calls = 0;
    auto loader = SimpleImageLoader::Load(server.Url(path), [&](const TexturePtr&) { ++calls; }, true);
    ASSERT_TRUE(loader);
    // Waits for the loader to end, since a failure gives no callback to wait for.
    ASSERT_TRUE(PumpUntil([&] { return !loader.IsAlive(); }));
    EXPECT_EQ(calls, 0);
    server_client::DebugLogger::Flush();
    EXPECT_TRUE(log.Contains("[SimpleImageLoader] Error loading image: " + server.Url(path)));
    EXPECT_EQ(SimpleImageLoader::CachedTexture(server.Url(path)), nullptr);
    EXPECT_EQ(SimpleImageLoader::LoadersCount(), 0);
  }
  // A failed address can be asked for again.
  server.Route("/missing.png", HttpTestServer::Reply{200, png});
  TexturePtr texture;
  // Works only if the earlier failure left neither a cached result nor a running loader behind for
  // this address.
  SimpleImageLoader::Load(server.Url("/missing.png"), [&](const TexturePtr& t) { texture = t; }, true);
  EXPECT_TRUE(PumpUntil([&] { return texture != nullptr; }));
}

TEST_F(ImageLoaderTest, RefusesBlankAndNonWebAddressesWithoutALoader) {
  UseManual();
  for (const std::string url : {"", "   ", "file:///etc/passwd", "ftp://host/a.png", "javascript:x", "http://"}) {
    SCOPED_TRACE(url);
    LogCapture log;
    bool called = false;
    EXPECT_FALSE(SimpleImageLoader::Load(url, [&](const TexturePtr&) { called = true; }, true));
    server_client::DebugLogger::Flush();
    EXPECT_FALSE(called);
    // Blank addresses are only checked for the missing callback and loader; the log line is
    // expected just for the others.
    if (!url.empty() && url != "   ") {
      EXPECT_TRUE(log.Contains("Refused image address"));
    }
  }
  EXPECT_TRUE(manual.calls.empty());
  EXPECT_TRUE(SimpleImageLoader::IsFetchableUrl("HTTPS://host/a.png"));
}

TEST_F(ImageLoaderTest, RunsAtMostThreeDownloadsAndStartsTheRestAsSlotsFree) {
  UseManual();
  // One counter per request, so a callback that ran twice would show as 2.
  std::vector<int> done(5, 0);
  for (int i = 0; i < 5; ++i)
    SimpleImageLoader::Load("http://img/" + std::to_string(i), [&done, i](const TexturePtr&) { ++done[i]; }, true);
  // Three frames rather than one, to give the fourth and fifth loaders a chance to start too
  // early.
  driver.Frames(3, 0.0);
  ASSERT_EQ(manual.calls.size(), 3u);
  EXPECT_EQ(SimpleImageLoader::LoadersCount(), 3);

  manual.Answer(1, 200, test_support::MakePng(1, 1));
  driver.Frame(0.0);  // the routine sees its answer and frees the slot
  EXPECT_EQ(done[1], 1);
  driver.Frame(0.0);  // a waiting loader takes it
  ASSERT_EQ(manual.calls.size(), 4u);
  // Requests 3 and 4 were both waiting, and the one asked for first gets the slot.
  EXPECT_EQ(manual.calls[3]->url, "http://img/3");
  EXPECT_EQ(SimpleImageLoader::LoadersCount(), 3);

  // A failed download must free its slot as well. Two slots open here but only request 4 is
  // waiting, so the total stops at five calls, and done[0] stays 0.
  manual.Answer(0, 404, {});
  manual.Answer(2, 200, test_support::MakePng(1, 1));
  driver.Frames(2, 0.0);
  ASSERT_EQ(manual.calls.size(), 5u);
  manual.Answer(3, 200, test_support::MakePng(1, 1));
  manual.Answer(4, 200, test_support::MakePng(1, 1));
  driver.Frames(2, 0.0);
  EXPECT_EQ(done, (std::vector<int>{0, 1, 1, 1, 1}));
  EXPECT_EQ(SimpleImageLoader::LoadersCount(), 0);
}

TEST_F(ImageLoaderTest, AgainstARealServerTheFourthAndFifthWaitForAFreeSlot) {
  HttpTestServer server;
  const auto png = test_support::MakePng(2, 2);
  // The first three replies are delayed by 600 ms and the last two by nothing, so an early start
  // of the latter would be counted quickly.
  for (int i = 0; i < 5; ++i)
    server.Route("/p" + std::to_string(i) + ".png",
                 HttpTestServer::Reply{200, png, std::chrono::milliseconds(i < 3 ? 600 : 0)});
  int done = 0;
  for (int i = 0; i < 5; ++i)
    SimpleImageLoader::Load(server.Url("/p" + std::to_string(i) + ".png"), [&](const TexturePtr&) { ++done; }, true);
  ASSERT_TRUE(PumpUntil([&] { return server.TotalRequests() == 3; }));
  // The first three are held by the server; nothing else may start meanwhile.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  // This 200 ms watch is meant to end well inside the 600 ms delay, while all three slots are
  // still taken.
  while (std::chrono::steady_clock::now() < until) {
    driver.Frame(0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(server.TotalRequests(), 3);
  EXPECT_EQ(SimpleImageLoader::LoadersCount(), 3);
  ASSERT_TRUE(PumpUntil([&] { return done == 5; }));
  EXPECT_EQ(server.TotalRequests(), 5);
  EXPECT_EQ(SimpleImageLoader::LoadersCount(), 0);
}

TEST_F(ImageLoaderTest, ASecondRequestJoinsTheRunningDownload) {
  UseManual();
  TexturePtr a, b;
  auto first = SimpleImageLoader::Load("http://img/same", [&](const TexturePtr& t) { a = t; }, true);
  auto joined = SimpleImageLoader::Load("http://img/same", [&](const TexturePtr& t) { b = t; }, true);
  ASSERT_TRUE(first);
  ASSERT_TRUE(joined);
  driver.Frame(0.0);
  ASSERT_EQ(manual.calls.size(), 1u);
  // Two handles were returned, yet only one loader and one transport call exist.
  EXPECT_EQ(SimpleImageLoader::LoadersCount(), 1);
  manual.Answer(0, 200, test_support::MakePng(2, 2));
  driver.Frames(2, 0.0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_FALSE(joined.IsAlive());
  EXPECT_FALSE(first.IsAlive());
}

TEST_F(ImageLoaderTest, CancelKeepsACachingDownloadButDropsTheCallback) {
  UseManual();
  bool called = false;
  auto loader = SimpleImageLoader::Load("http://img/c", [&](const TexturePtr&) { called = true; }, true);
  loader->Cancel();
  // The download was started with caching on, so Cancel left it running and its answer is still
  // decoded and stored.
  manual.Answer(0, 200, test_support::MakePng(3, 3));
  driver.Frames(2, 0.0);
  EXPECT_FALSE(called);
  ASSERT_NE(SimpleImageLoader::CachedTexture("http://img/c"), nullptr);

  // One that does not cache stops at once and frees its slot.
  auto plain = SimpleImageLoader::Load("http://img/d", [&](const TexturePtr&) { called = true; }, false);
  EXPECT_EQ(SimpleImageLoader::LoadersCount(), 1);
  plain->Cancel();
  EXPECT_TRUE(manual.calls.back()->cancelled);
  EXPECT_EQ(SimpleImageLoader::LoadersCount(), 0);
  // Cancel lowers the count at once, but the handle is only expected to be dead after a frame.
  driver.Frame(0.0);
  EXPECT_FALSE(plain.IsAlive());
}

TEST_F(ImageLoaderTest, LoadSpriteShowsThePreloaderUntilTheSpriteIsApplied) {
  UseManual();
  GameObject* view = GameObject::Create("Avatar");
  auto* image = view->AddComponent<platform::ui::Image>();
  // Starts disabled, so that finding it enabled later proves that applying the sprite switched it
  // on.
  image->SetEnabled(false);
  GameObject* spinner = GameObject::Create("Spinner");
  spinner->SetActive(false);

  auto loader = SimpleImageLoader::LoadSprite("http://img/s", image, true, spinner, true);
  ASSERT_TRUE(loader);
  EXPECT_TRUE(spinner->ActiveSelf());
  // No frame has run since LoadSprite, so this index exists only because a download with a free
  // slot starts inside the call.
  manual.Answer(0, 200, test_support::MakePng(6, 2));
  driver.Frames(2, 0.0);
  ASSERT_NE(image->Sprite(), nullptr);
  EXPECT_EQ(image->Sprite()->GetRect().width, 6.0f);
  EXPECT_EQ(image->Sprite()->Pivot().x, 0.5f);
  EXPECT_TRUE(image->Enabled());
  EXPECT_FALSE(spinner->ActiveSelf());

  // From the sprite cache: applied and hidden at once.
  auto* other = GameObject::Create("Other")->AddComponent<platform::ui::Image>();
  // Switched on by hand, because otherwise the later check for a hidden spinner would pass without
  // any work by the loader.
  spinner->SetActive(true);
  EXPECT_FALSE(SimpleImageLoader::LoadSprite("http://img/s", other, false, spinner, true));
  EXPECT_EQ(other->Sprite(), image->Sprite());
  EXPECT_FALSE(spinner->ActiveSelf());

  // A blank address: nothing applied, the preloader hidden.
  auto* blank = GameObject::Create("Blank")->AddComponent<platform::ui::Image>();
  spinner->SetActive(true);
  EXPECT_FALSE(SimpleImageLoader::LoadSprite(" ", blank, true, spinner, true));
  EXPECT_EQ(blank->Sprite(), nullptr);
  EXPECT_FALSE(spinner->ActiveSelf());
  // Still the one download from the start: neither the cached nor the blank request reached the
  // transport.
  EXPECT_EQ(manual.calls.size(), 1u);
}

TEST_F(ImageLoaderTest, ADownloadCutShortByItsObjectGoingAwayFreesItsSlot) {
  UseManual();
  auto loader = SimpleImageLoader::Load("http://img/gone", nullptr, true);
  ASSERT_TRUE(loader);
  EXPECT_EQ(SimpleImageLoader::LoadersCount(), 1);
  // No frame follows, so the slot and the transport call must be released during the destruction
  // itself. A slot kept here would count against the limit of three.
  platform::engine::Object::DestroyImmediate(loader->GetGameObject());
  EXPECT_EQ(SimpleImageLoader::LoadersCount(), 0);
  EXPECT_TRUE(manual.calls[0]->cancelled);
  // A new shared object is made for the next request.
  EXPECT_TRUE(SimpleImageLoader::Load("http://img/gone", nullptr, true));
}

}  // namespace
