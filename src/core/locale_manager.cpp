/*
 * Downloads the strings text, parses it into one shared IniReader and serves lookups from it. Load
 * creates a host object whose coroutine starts the fetch, waits for it, installs the result, runs
 * the callback and destroys the host. Lookups made before any data is installed report an error
 * and return the key itself. The fetcher and reporter can be replaced, and a new fetcher affects
 * only loads whose coroutine starts after it is set.
 */
#include "core/locale_manager.h"

#include <atomic>
#include <charconv>
#include <mutex>

#include "core/utils_text.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/net/http_client.h"
#include "platform/sdk/text_format.h"

namespace core {

using platform::engine::Log;

std::unique_ptr<IniReader> LocaleManager::mLocaleStrings;

namespace {

// A function-local static is built on first use, so the setters work even when called while other
// globals are still being initialized.
LocaleManager::Fetcher& FetcherSlot() {
  static LocaleManager::Fetcher fetcher;
  return fetcher;
}

LocaleManager::ErrorReporter& ReporterSlot() {
  static LocaleManager::ErrorReporter reporter;
  return reporter;
}

// A number as the strings file writes it: blanks around, an optional sign.
std::string_view NumberText(std::string_view s) {
  s = text::Trim(s);
  // std::from_chars accepts a minus but not a plus, so "+5" becomes "5". "+-5" is left whole,
  // which makes the parse fail instead of reading as -5.
  if (s.size() > 1 && s.front() == '+' && s[1] != '-') s.remove_prefix(1);
  return s;
}

}  // namespace

void LocaleManager::SetFetcher(Fetcher fetcher) { FetcherSlot() = std::move(fetcher); }
void LocaleManager::SetErrorReporter(ErrorReporter reporter) { ReporterSlot() = std::move(reporter); }

std::shared_ptr<void> LocaleManager::HttpFetch(const std::string& url,
                                              std::function<void(WebResult)> done) {
  return platform::net::HttpClient::GetAsync(
      url, platform::net::HttpOptions{}, [done = std::move(done)](platform::net::HttpResponse response) {
        WebResult result;
        result.ok = response.Ok();
        if (result.ok) {
          result.text = response.BodyText();
        } else if (!response.error.empty()) {
          result.error = response.error;
        } else {
          // Without an error text from the client, the status code serves as the message, for
          // example "HTTP 404".
          result.error = "HTTP " + std::to_string(response.status);
        }
        done(std::move(result));
      });
}

void LocaleManager::ReportError(const std::string& logh) {
  if (const ErrorReporter& reporter = ReporterSlot()) reporter(logh, "");
}

void LocaleManager::SetLocaleData(std::string_view text) {
  // Replaces the whole set; strings from an earlier load are not merged in.
  mLocaleStrings = std::make_unique<IniReader>(text);
}

std::string LocaleManager::GetString(std::string_view key) {
  if (!mLocaleStrings) {
    ReportError("ErrorLoadingLocaleString :" + std::string(key));
    return std::string(key);
  }
  // The key doubles as the default, so a missing string shows up as its own key.
  return mLocaleStrings->GetValue(key, "", key);
}

std::string LocaleManager::FormatString(std::string_view key, std::span<const std::any> args) {
  return platform::sdk::TextFormat::Format(GetString(key), args);
}

int LocaleManager::GetInt(std::string_view key, int default_value) {
  const std::string text = GetString(key);
  const std::string_view s = NumberText(text);
  int value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The entire text must be consumed: "12" gives 12, while "12px", an empty text or a value out of
  // range gives default_value. A missing key arrives as its own text and so normally ends in the
  // default too.
  return (ec == std::errc{} && end == s.data() + s.size() && !s.empty()) ? value : default_value;
}

float LocaleManager::GetFloat(std::string_view key, float default_value) {
  const std::string text = GetString(key);
  const std::string_view s = NumberText(text);
  float value = 0;
  const auto [end, ec] =
      std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  return (ec == std::errc{} && end == s.data() + s.size() && !s.empty()) ? value : default_value;
}

void LocaleManager::Load(std::string url, Callback callback) {
  platform::engine::GameObject* host = platform::engine::GameObject::Create("LocaleLoader");
  host->AddComponent<LocaleManager>()->DoLoad(std::move(url), std::move(callback));
}

void LocaleManager::DoLoad(std::string url, Callback callback) {
  StartCoroutine(LoadLocaleCoroutine(std::move(url), std::move(callback)));
}

platform::engine::Routine LocaleManager::LoadLocaleCoroutine(std::string url, Callback callback) {
  // The download may finish on another thread; the routine picks the result up
  // on the main thread.
  struct Pending {
    std::mutex mutex;
    std::atomic<bool> done{false};
    WebResult result;
  };
  // Shared with the fetch callback, so a late answer still has valid memory to write to if the
  // coroutine is already gone.
  auto pending = std::make_shared<Pending>();
  const Fetcher& fetcher = FetcherSlot();
  std::shared_ptr<void> request = (fetcher ? fetcher : Fetcher(&HttpFetch))(url, [pending](WebResult result) {
    std::lock_guard lock(pending->mutex);
    // The first answer counts; a second call must not overwrite a result that may already have
    // been taken.
    if (pending->done.load()) return;
    pending->result = std::move(result);
    // Set after the result is stored, so the waiting routine never sees done with the result still
    // unwritten.
    pending->done.store(true);
  });
  // A named awaitable: g++ 12 mishandles temporaries with destructors in co_await.
  Pending* state = pending.get();
  // The raw pointer is enough here because pending stays in the coroutine frame for the whole
  // wait.
  platform::engine::WaitUntil until_done{[state] { return state->done.load(); }};
  co_await std::move(until_done);

  WebResult result;
  {
    std::lock_guard lock(pending->mutex);
    result = std::move(pending->result);
  }
  // The request handle is held until the answer has arrived, and let go only then.
  request.reset();
  if (!result.ok) {
    // A failed load leaves the strings installed earlier in place.
    ReportError("ErrorLoadingLocaleStrings");
    Log::Error("[LocaleManager] Error loading locale strings: " + result.error);
  } else {
    Log::Info("[LocaleManager] strings loader finished");
    SetLocaleData(result.text);
    Log::Info("[LocaleManager] strings loaded");
  }
  // Runs after a failure as well, so being called does not mean that strings are available.
  // Standard exceptions are caught so that the host below is still destroyed.
  if (callback) {
    try {
      callback();
    } catch (const std::exception& e) {
      Log::Error(std::string("[LocaleManager] load callback failed: ") + e.what());
    }
  }
  // Comes last because it removes the host object this component and its coroutine belong to.
  platform::engine::Object::Destroy(GetGameObject());
}

}  // namespace core
