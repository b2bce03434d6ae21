#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::net {

struct HttpOptions {
  // Whole transfer, connect included. 0: no limit.
  double timeoutSeconds = 30.0;
  double connectTimeoutSeconds = 10.0;
  // Extra request headers, "Name: value".
  std::vector<std::string> headers;
  bool followRedirects = true;
  // HTTPS only: trusted certificates in PEM form, used instead of the
  // system's store (for a private server). Empty: the system's store.
  std::string caPem;
  // A body growing past this ends the transfer at once (`tooLarge`). 0: no limit.
  std::size_t maxBodyBytes = 0;
};

struct HttpResponse {
  // 0 when no answer arrived (refused, timed out, cancelled, bad address).
  long status = 0;
  // Exactly the bytes the server sent: no content decoding is asked for or applied.
  std::vector<std::uint8_t> body;
  bool timedOut = false;
  bool cancelled = false;
  bool tooLarge = false;
  // Transport error text; empty when an answer arrived.
  std::string error;

  // An answer with a 2xx status.
  bool Ok() const { return status >= 200 && status < 300; }
  std::string BodyText() const { return std::string(body.begin(), body.end()); }
};

// Set from any thread to abort a transfer in progress (it ends within a few
// milliseconds with `cancelled`).
class HttpCancellation {
 public:
  void Cancel() { cancelled_.store(true, std::memory_order_release); }
  bool IsCancelled() const { return cancelled_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> cancelled_{false};
};

// One GET running on its own worker thread. Dropping the last handle cancels
// the transfer without waiting: the worker ends within milliseconds and is
// joined later, off the caller's path (at the latest when the process exits,
// after every transfer still running was cancelled).
class HttpRequest {
 public:
  ~HttpRequest();
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  void Cancel();
  bool Done() const;
  // Blocks until the transfer has ended and the callback has returned.
  void Wait();

  struct State;

 private:
  friend class HttpClient;
  explicit HttpRequest(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

// HTTP(S) GET and POST on libcurl.
class HttpClient {
 public:
  using Completion = std::function<void(HttpResponse)>;

  // Blocking GET on the calling thread.
  static HttpResponse Get(const std::string& url, const HttpOptions& options = {},
                          const HttpCancellation* cancellation = nullptr);
  // GET on a worker thread; `done` runs on that thread (post to the main
  // thread from it). Keep the handle to cancel.
  static std::shared_ptr<HttpRequest> GetAsync(std::string url, HttpOptions options, Completion done);
  // Blocking POST of `body` on the calling thread.
  static HttpResponse Post(const std::string& url, const std::string& body, const std::string& contentType,
                           const HttpOptions& options = {});

 private:
  static HttpResponse Perform(const std::string& url, const HttpOptions& options,
                              const HttpCancellation* cancellation, const std::string* body,
                              const std::string& contentType);
};

}  // namespace platform::net
