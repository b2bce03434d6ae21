#include "platform/net/http_client.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <curl/curl.h>

namespace platform::net {

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::vector<std::uint8_t>*>(user);
  body->insert(body->end(), reinterpret_cast<std::uint8_t*>(data), reinterpret_cast<std::uint8_t*>(data) + size * count);
  return size * count;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* cancel = static_cast<const HttpCancellation*>(user);
  return cancel && cancel->IsCancelled() ? 1 : 0;
}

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
  GlobalInit();
  HttpResponse response;
  if (cancellation && cancellation->IsCancelled()) {
    response.cancelled = true;
    response.error = "cancelled";
    return response;
  }
  CURL* curl = curl_easy_init();
  if (!curl) {
    response.error = "cannot create a transfer";
    return response;
  }
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  for (const std::string& h : options.headers) headers = curl_slist_append(headers, h.c_str());
  if (body && !contentType.empty()) headers = curl_slist_append(headers, ("Content-Type: " + contentType).c_str());

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  if (body) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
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
  if (rc == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  } else {
    response.status = 0;
    response.body.clear();
    response.timedOut = rc == CURLE_OPERATION_TIMEDOUT;
    response.cancelled = rc == CURLE_ABORTED_BY_CALLBACK;
    response.error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
  }
  if (headers) curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return response;
}

struct HttpRequest::State {
  HttpCancellation cancellation;
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  std::thread thread;
};

HttpRequest::HttpRequest(std::shared_ptr<State> state) : state_(std::move(state)) {}

HttpRequest::~HttpRequest() {
  state_->cancellation.Cancel();
  if (state_->thread.get_id() == std::this_thread::get_id()) {
    state_->thread.detach();
  } else if (state_->thread.joinable()) {
    state_->thread.join();
  }
}

void HttpRequest::Cancel() { state_->cancellation.Cancel(); }

bool HttpRequest::Done() const {
  std::lock_guard lock(state_->mutex);
  return state_->done;
}

void HttpRequest::Wait() {
  if (state_->thread.get_id() == std::this_thread::get_id()) return;
  std::unique_lock lock(state_->mutex);
  state_->cv.wait(lock, [this] { return state_->done; });
}

std::shared_ptr<HttpRequest> HttpClient::GetAsync(std::string url, HttpOptions options, Completion done) {
  auto state = std::make_shared<HttpRequest::State>();
  auto request = std::shared_ptr<HttpRequest>(new HttpRequest(state));
  // Holding the mutex while the thread is created keeps the worker from
  // finishing before `thread` is assigned.
  std::lock_guard lock(state->mutex);
  state->thread = std::thread([state, url = std::move(url), options = std::move(options), done = std::move(done)] {
    HttpResponse response = Get(url, options, &state->cancellation);
    if (done) done(std::move(response));
    {
      std::lock_guard inner(state->mutex);
      state->done = true;
    }
    state->cv.notify_all();
  });
  return request;
}

}  // namespace platform::net
