/*
 * Runs the HTTP client against a local test server and checks the response it hands back for each
 * outcome: an HTTP answer, a timeout, a cancel, a body over the limit and a transport failure. Get
 * returns the response directly, while GetAsync passes it to a completion on a worker, so those
 * tests signal through promises and wait with a deadline. Two tests pin down the lifetime rule:
 * the last handle may be dropped inside the completion or while it is still running.
 */
#include "platform/net/http_client.h"

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "support/http_test_server.h"
#include "support/ws_test_server.h"

namespace {

using platform::net::HttpCancellation;
using platform::net::HttpClient;
using platform::net::HttpOptions;
using platform::net::HttpResponse;
using test_support::HttpTestServer;
using namespace std::chrono_literals;

TEST(HttpClient, ReturnsStatusAndExactBodyBytes) {
  HttpTestServer server;
  // A gzip header announced as content encoding must not be decoded: the
  // caller gets the bytes as served.
  std::vector<std::uint8_t> gzipBytes = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0xff, 0x00, 0x01};
  server.Route("/t/a.json.gz", HttpTestServer::Reply{200, gzipBytes, 0ms, "application/gzip",
                                                     {{"Content-Encoding", "gzip"}}});
  server.Route("/version.txt", "42");
  server.Route("/gone", "nope", 404);
  server.Route("/boom", "", 500);

  HttpResponse gz = HttpClient::Get(server.Url("/t/a.json.gz"));
  EXPECT_EQ(gz.status, 200);
  EXPECT_TRUE(gz.Ok());
  EXPECT_EQ(gz.body, gzipBytes);

  HttpResponse v = HttpClient::Get(server.Url("/version.txt?nocache=1"));
  EXPECT_EQ(v.BodyText(), "42");

  struct Case {
    const char* path;
    long status;
  };
  // An HTTP error status is still an answer: Ok() is false but `error` stays empty. /unknown has
  // no route, and the server answers it with 404 itself.
  for (Case c : {Case{"/gone", 404}, Case{"/boom", 500}, Case{"/unknown", 404}}) {
    SCOPED_TRACE(c.path);
    HttpResponse r = HttpClient::Get(server.Url(c.path));
    EXPECT_EQ(r.status, c.status);
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.error, "");
  }
  // The count is found under the path alone although the request carried ?nocache=1, and one
  // request for /gone shows that a 404 is not tried again.
  EXPECT_EQ(server.RequestCount("/version.txt"), 1);
  EXPECT_EQ(server.RequestCount("/gone"), 1);
}

TEST(HttpClient, TimesOutOnASlowAnswer) {
  HttpTestServer server;
  server.Route("/slow", HttpTestServer::Reply{200, HttpTestServer::Bytes("late"), 2000ms});
  HttpOptions options;
  options.timeoutSeconds = 0.15;
  auto start = std::chrono::steady_clock::now();
  HttpResponse r = HttpClient::Get(server.Url("/slow"), options);
  // The server holds its answer for 2000 ms, so a return within 1500 ms comes from the 0.15 s
  // limit and not from the answer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.body.empty());
}

TEST(HttpClient, CancelEndsAnAsyncTransfer) {
  HttpTestServer server;
  server.Route("/slow", HttpTestServer::Reply{200, HttpTestServer::Bytes("late"), 3000ms});
  std::promise<HttpResponse> result;
  auto request = HttpClient::GetAsync(server.Url("/slow"), {}, [&](HttpResponse r) { result.set_value(std::move(r)); });
  auto future = result.get_future();
  EXPECT_EQ(future.wait_for(50ms), std::future_status::timeout);
  request->Cancel();
  ASSERT_EQ(future.wait_for(1500ms), std::future_status::ready);
  HttpResponse r = future.get();
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.status, 0);
  // The result is set inside the completion, when the worker may still have work left, so Done()
  // is asked only after Wait().
  request->Wait();
  EXPECT_TRUE(request->Done());
}

TEST(HttpClient, AsyncDeliversOnItsWorkerAndHandleMayDropInCallback) {
  HttpTestServer server;
  server.Route("/a", "body");
  struct Shared {
    std::mutex m;
    std::promise<std::string> got;
    std::shared_ptr<platform::net::HttpRequest> request;
  };
  auto shared = std::make_shared<Shared>();
  {
    // The lock makes the completion wait until `request` is assigned. If it ran first, its reset()
    // would find nothing, and the later assignment would leave the last handle in place.
    std::lock_guard lock(shared->m);
    shared->request = HttpClient::GetAsync(server.Url("/a"), {}, [shared](HttpResponse r) {
      std::lock_guard inner(shared->m);
      shared->request.reset();  // dropping the last handle here must not deadlock
      shared->got.set_value(r.BodyText());
    });
  }
  auto f = shared->got.get_future();
  ASSERT_EQ(f.wait_for(2000ms), std::future_status::ready);
  EXPECT_EQ(f.get(), "body");
}

// Dropping the last handle never waits for the worker: here the worker is
// held in its completion until the drop has returned.
TEST(HttpClient, DroppingTheLastHandleDoesNotWaitForTheWorker) {
  HttpTestServer server;
  server.Route("/a", "body");
  std::promise<void> release, entered;
  auto released = release.get_future().share();
  auto request = HttpClient::GetAsync(server.Url("/a"), {}, [&entered, released](HttpResponse) {
    entered.set_value();
    released.wait();
  });
  ASSERT_EQ(entered.get_future().wait_for(3000ms), std::future_status::ready);
  std::promise<void> dropped;
  // The drop runs on its own thread so that one which blocks shows up as a failed wait. Releasing
  // the worker before join() lets the dropper finish in that case too.
  std::thread dropper([&] {
    request.reset();
    dropped.set_value();
  });
  const bool returned = dropped.get_future().wait_for(3000ms) == std::future_status::ready;
  release.set_value();
  dropper.join();
  EXPECT_TRUE(returned) << "the drop waited for the transfer's worker";
}

// A body over the limit ends the transfer when it passes the limit.
TEST(HttpClient, ABodyOverTheLimitStopsTheTransfer) {
  HttpTestServer server;
  server.Route("/big", HttpTestServer::Reply{200, std::vector<std::uint8_t>(8 << 20, 'x')});
  server.Route("/fits", HttpTestServer::Reply{200, std::vector<std::uint8_t>(1 << 20, 'y')});
  HttpOptions options;
  // The limit is 1048576 bytes: /big has 8388608 and is stopped, /fits has exactly 1048576 and
  // passes. The status of /big is still 200 because the headers had arrived before the body ran
  // over.
  options.maxBodyBytes = 1 << 20;
  HttpResponse big = HttpClient::Get(server.Url("/big"), options);
  EXPECT_TRUE(big.tooLarge);
  EXPECT_EQ(big.status, 200);
  EXPECT_TRUE(big.body.empty());
  EXPECT_NE(big.error.find("larger than"), std::string::npos);
  HttpResponse fits = HttpClient::Get(server.Url("/fits"), options);
  EXPECT_FALSE(fits.tooLarge);
  EXPECT_EQ(fits.body.size(), std::size_t{1} << 20);
}

TEST(HttpClient, TransportFailuresGiveStatusZero) {
  HttpOptions options;
  options.timeoutSeconds = 2;
  std::string refused = "http://127.0.0.1:" + std::to_string(test_support::WsTestServer::RefusingPort()) + "/x";
  for (const std::string& url : {refused, std::string("notaurl://x"), std::string("file:///etc/passwd")}) {
    SCOPED_TRACE(url);
    HttpResponse r = HttpClient::Get(url, options);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.Ok());
    EXPECT_NE(r.error, "");
    EXPECT_TRUE(r.body.empty());
  }
  // Cancelled before the call starts, the request must come back as cancelled rather than just as
  // a refused connection.
  HttpCancellation cancelled;
  cancelled.Cancel();
  EXPECT_TRUE(HttpClient::Get(refused, options, &cancelled).cancelled);
}

}  // namespace
