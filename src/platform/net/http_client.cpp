/*
 * Performs HTTP requests with libcurl, blocking the caller or on a worker thread per request. Get,
 * Post and GetAsync's worker all go through Perform, which sets up one easy handle, runs it to its
 * end and turns the outcome into an HttpResponse. A cancel is a flag that libcurl's progress
 * callback polls, so setting it does not wait. The Transfers singleton counts the transfers under
 * way and owns the worker threads. Its destructor stops them at exit, and g_exited then keeps late
 * callers away from the destroyed singleton.
 */
#include "platform/net/http_client.h"

#include "platform/net/net_activity.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <curl/curl.h>

namespace platform::net {

namespace {

// curl_global_init has to come before other libcurl use; threads that arrive here together wait
// until one of them has run it.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Every worker thread of GetAsync and every transfer under way. At exit it
// cancels them all and waits for them, before the process tears its
// libraries down.
// Set once the process has torn the transfers down: reads of it stay valid
// through static destruction.
std::atomic<bool> g_exited{false};

class Transfers {
 public:
  static Transfers& Instance() {
    static Transfers transfers;
    return transfers;
  }
  bool Exiting() const { return exiting_.load(std::memory_order_acquire); }

  // False when the process is exiting: no new transfer starts.
  bool Enter() {
    // The flag is tested under the lock the destructor sets it under, so a transfer is either
    // counted in time to be waited for or refused.
    std::lock_guard lock(mutex_);
    if (exiting_) return false;
    ++active_;
    return true;
  }
  void Leave() {
    std::lock_guard lock(mutex_);
    // Notifying with the lock held keeps the destructor from destroying idle_ while notify_all
    // still runs.
    if (--active_ == 0) idle_.notify_all();
  }

  void Add(std::thread thread, std::shared_ptr<HttpRequest::State> state);
  // Joins the workers that have finished (instant: they have ended).
  void Sweep();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<HttpRequest::State> state;
  };
  Transfers() { GlobalInit(); }  // so the library outlives this
  ~Transfers();

  std::atomic<bool> exiting_{false};
  std::mutex mutex_;
  std::condition_variable idle_;
  int active_ = 0;
  std::vector<Worker> workers_;
};

struct Body {
  std::vector<std::uint8_t>* bytes;
  std::size_t limit;
  bool tooLarge = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const std::size_t n = size * count;
  // With a limit of 10 and 8 bytes held, a chunk of 2 is kept and a chunk of 3 is refused whole.
  if (body->limit && body->bytes->size() + n > body->limit) {
    body->tooLarge = true;
    return 0;  // ends the transfer
  }
  body->bytes->insert(body->bytes->end(), reinterpret_cast<std::uint8_t*>(data),
                      reinterpret_cast<std::uint8_t*>(data) + n);
  return n;
}

// A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK. g_exited is tested before
// Transfers::Instance(), which must not be used once destroyed.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* cancel = static_cast<const HttpCancellation*>(user);
  return (cancel && cancel->IsCancelled()) || g_exited || Transfers::Instance().Exiting() ? 1 : 0;
}

// Rounds to the nearest millisecond: 0.0126 s becomes 12.6 + 0.5, cut to 13. Zero or less gives 0,
// which CURLOPT_TIMEOUT_MS takes as no limit and CURLOPT_CONNECTTIMEOUT_MS as libcurl's own
// default.
long Millis(double seconds) { return seconds <= 0 ? 0L : static_cast<long>(seconds * 1000.0 + 0.5); }

}  // namespace

HttpResponse HttpClient::Get(const std::string& url, const HttpOptions& options, const HttpCancellation* cancellation) {
  return Perform(url, options, cancellation, nullptr, {});
}

HttpResponse HttpClient::Post(const std::string& url, const std::string& body, const std::string& contentType,
                              const HttpOptions& options) {
  return Perform(url, options, nullptr, &body, contentType);
}

HttpResponse HttpClient::Perform(const std::string& url, const HttpOptions& options,
                                 const HttpCancellation* cancellation, const std::string* body,
                                 const std::string& contentType) {
  HttpResponse response;
  if (g_exited) {
    response.cancelled = true;
    response.error = "cancelled";
    return response;
  }
  Transfers& transfers = Transfers::Instance();
  if ((cancellation && cancellation->IsCancelled()) || !transfers.Enter()) {
    response.cancelled = true;
    response.error = "cancelled";
    return response;
  }
  // Leaves on each return below; a count left raised would hang the wait at exit.
  struct Left {
    Transfers& transfers;
    ~Left() { transfers.Leave(); }
  } left{transfers};
  CURL* curl = curl_easy_init();
  if (!curl) {
    response.error = "cannot create a transfer";
    return response;
  }
  Body sink{&response.body, options.maxBodyBytes};
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  for (const std::string& h : options.headers) headers = curl_slist_append(headers, h.c_str());
  // The list copies each string, so the temporary may go, but the list itself must live until the
  // transfer has ended.
  if (body && !contentType.empty()) headers = curl_slist_append(headers, ("Content-Type: " + contentType).c_str());

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  if (body) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl does not copy the body here; it stays valid because this call blocks. The explicit
    // size lets it contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  // libcurl calls Progress only while this is 0; otherwise neither a cancel nor the exit would
  // stop a transfer.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, cancellation);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, Millis(options.timeoutSeconds));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, Millis(options.connectTimeoutSeconds));
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // No CURLOPT_ACCEPT_ENCODING: gzip files must arrive as the bytes they are.
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_blob ca{};
  if (!options.caPem.empty()) {
    ca.data = const_cast<char*>(options.caPem.data());
    ca.len = options.caPem.size();
    ca.flags = CURL_BLOB_COPY;
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &ca);
  }

  CURLcode rc = curl_easy_perform(curl);
  // A completed exchange lands here whatever its status, so a 404 keeps its body.
  if (rc == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  } else {
    response.status = 0;
    // A body cut at its limit still had an answer: its status tells.
    if (sink.tooLarge) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    // A partial body is not handed out. After a cut at the limit the status may still be 200, so
    // tooLarge tells such a response from a complete one.
    response.body.clear();
    response.timedOut = rc == CURLE_OPERATION_TIMEDOUT;
    response.cancelled = rc == CURLE_ABORTED_BY_CALLBACK;
    response.tooLarge = sink.tooLarge;
    response.error = sink.tooLarge ? "body larger than " + std::to_string(sink.limit) + " bytes"
                                   : (errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
  }
  if (headers) curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return response;
}

// Shared by the handle and the worker, so either may end first. The mutex guards done, and cv
// announces it.
struct HttpRequest::State {
  HttpCancellation cancellation;
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  std::thread::id worker;
};

namespace {

void Transfers::Add(std::thread thread, std::shared_ptr<HttpRequest::State> state) {
  // Comes before the lock because Sweep takes mutex_ itself and std::mutex is not recursive.
  Sweep();
  std::lock_guard lock(mutex_);
  workers_.push_back({std::move(thread), std::move(state)});
}

void Transfers::Sweep() {
  std::vector<std::thread> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      bool done;
      {
        std::lock_guard inner(it->state->mutex);
        done = it->state->done;
      }
      // A thread cannot join itself. Sweep can run on a finished worker if its callback, destroyed
      // after done is set, held the request's last handle; that worker stays for a later sweep or
      // the destructor.
      if (done && it->thread.get_id() != std::this_thread::get_id()) {
        finished.push_back(std::move(it->thread));
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& t : finished) t.join();
}

// Refuses new transfers, then cancels every worker before joining the first, so that they wind
// down side by side. g_exited comes last because transfers still ending use this object.
Transfers::~Transfers() {
  std::vector<Worker> workers;
  {
    std::unique_lock lock(mutex_);
    exiting_ = true;
    workers.swap(workers_);
  }
  for (auto& w : workers) w.state->cancellation.Cancel();
  for (auto& w : workers)
    if (w.thread.joinable()) {
      // The exit may have been started from a completion callback, on the worker's own thread.
      if (w.thread.get_id() == std::this_thread::get_id()) w.thread.detach();
      else w.thread.join();
    }
  // Blocking transfers on threads of their own end too (they see the exit).
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return active_ == 0; });
  g_exited = true;
}

}  // namespace

HttpRequest::HttpRequest(std::shared_ptr<State> state) : state_(std::move(state)) {}

HttpRequest::~HttpRequest() {
  state_->cancellation.Cancel();
  // The worker keeps its own share of the state and can outlive this handle. After the exit the
  // singleton must not be touched.
  if (!g_exited) Transfers::Instance().Sweep();
}

void HttpRequest::Cancel() { state_->cancellation.Cancel(); }

bool HttpRequest::Done() const {
  std::lock_guard lock(state_->mutex);
  return state_->done;
}

void HttpRequest::Wait() {
  // Called from the completion callback, this would wait for a flag that is set only after the
  // callback returns.
  if (state_->worker == std::this_thread::get_id()) return;
  std::unique_lock lock(state_->mutex);
  state_->cv.wait(lock, [this] { return state_->done; });
}

// The worker holds the state but not the request, so dropping the last handle can cancel it. The
// callback also runs for failed and cancelled transfers.
std::shared_ptr<HttpRequest> HttpClient::GetAsync(std::string url, HttpOptions options, Completion done) {
  auto state = std::make_shared<HttpRequest::State>();
  auto request = std::shared_ptr<HttpRequest>(new HttpRequest(state));
  std::thread thread;
  {
    // Holding the mutex while the thread is created keeps the worker from
    // finishing before `worker` is set.
    std::lock_guard lock(state->mutex);
    // Counted before the thread exists, so Pending() covers the request once this returns. End
    // follows the callback, so work started there can be counted before this unit goes.
    NetActivity::Begin();
    thread = std::thread([state, url = std::move(url), options = std::move(options), done = std::move(done)] {
      HttpResponse response = Get(url, options, &state->cancellation);
      if (done) done(std::move(response));
      NetActivity::End();
      {
        std::lock_guard inner(state->mutex);
        state->done = true;
      }
      state->cv.notify_all();
    });
    state->worker = thread.get_id();
  }
  Transfers::Instance().Add(std::move(thread), state);
  return request;
}

}  // namespace platform::net
