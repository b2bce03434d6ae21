#pragma once

// An HTTP/1.1 server on 127.0.0.1 (ephemeral port) inside the test process,
// on its own network thread.
//
//   test_support::HttpTestServer server;
//   server.Route("/tables/version.txt", "7");                 // 200 with a body
//   server.Route("/missing", HttpTestServer::Reply{404, {}});
//   server.Route("/slow", {200, Bytes("x"), std::chrono::milliseconds(500)});
//   GET server.Url("/tables/version.txt") ...
//   EXPECT_EQ(server.RequestCount("/tables/version.txt"), 1);
//
// Unknown paths answer 404. Paths are matched without the query string.
// Delays wait on a timer, so one slow route does not hold up the others.
// Thread-safe.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

class HttpTestServer {
 public:
  struct Reply {
    Reply() = default;
    Reply(int status_, std::vector<std::uint8_t> body_ = {}, std::chrono::milliseconds delay_ = {},
          std::string contentType_ = "application/octet-stream",
          std::vector<std::pair<std::string, std::string>> headers_ = {})
        : status(status_), body(std::move(body_)), delay(delay_), contentType(std::move(contentType_)),
          headers(std::move(headers_)) {}

    int status = 200;
    std::vector<std::uint8_t> body;
    std::chrono::milliseconds delay{0};
    std::string contentType = "application/octet-stream";
    // Extra headers, name and value.
    std::vector<std::pair<std::string, std::string>> headers;
  };
  // Computes a reply per request (path without query, full target).
  using Handler = std::function<Reply(const std::string& path, const std::string& target)>;

  HttpTestServer();
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  std::uint16_t Port() const;
  // "http://127.0.0.1:<port>" + path.
  std::string Url(const std::string& path = "/") const;

  void Route(const std::string& path, Reply reply);
  void Route(const std::string& path, const std::string& body, int status = 200);
  void Route(const std::string& path, Handler handler);
  void RemoveRoute(const std::string& path);

  int RequestCount(const std::string& path) const;
  int TotalRequests() const;
  void ResetCounts();

  static std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace test_support
