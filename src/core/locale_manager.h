#pragma once

#include <any>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/ini_reader.h"
#include "platform/engine/component.h"
#include "platform/engine/routine.h"

namespace core {

// Holds the built-in strings resource (INI-like, see IniReader) for the few text
// components that do not use the term table, and can replace it with a download.
// The strings are process-wide; the component only hosts the download routine.
class LocaleManager : public platform::engine::Component {
 public:
  using Callback = std::function<void()>;

  // Result of a download: `ok` false on a network error or an error status.
  struct WebResult {
    bool ok = false;
    std::string text;
    std::string error;
  };
  // Starts a GET of `url`; `done` may be called from any thread, exactly once.
  // The returned token keeps the transfer going; dropping it may cancel it.
  using Fetcher =
      std::function<std::shared_ptr<void>(const std::string& url, std::function<void(WebResult)> done)>;
  // Receives analytics errors: (log text, stack text).
  using ErrorReporter = std::function<void(const std::string& logh, const std::string& stackTrace)>;

  static void SetLocaleData(std::string_view text);
  // The value of `key` in the unnamed section, or the key itself when it is missing
  // or no strings are loaded (then an analytics error is reported per lookup).
  static std::string GetString(std::string_view key);
  // "{0}", "{1}", ... of GetString(key) filled from `args`.
  static std::string FormatString(std::string_view key, std::span<const std::any> args);
  static int GetInt(std::string_view key, int default_value);
  static float GetFloat(std::string_view key, float default_value);

  // Creates an object "LocaleLoader" that downloads the strings from `url`,
  // calls `callback` and destroys itself.
  static void Load(std::string url, Callback callback);
  void DoLoad(std::string url, Callback callback);

  static bool HasLocaleData() { return mLocaleStrings != nullptr; }
  // Drops the loaded strings (tests; a fresh start).
  static void ClearLocaleData() { mLocaleStrings.reset(); }

  // Wiring: the download client (an empty one restores the HTTP client) and the
  // analytics sink (without one, errors are only logged).
  static void SetFetcher(Fetcher fetcher);
  // A GET through the platform HTTP client: ok for a 2xx answer.
  static std::shared_ptr<void> HttpFetch(const std::string& url, std::function<void(WebResult)> done);
  static void SetErrorReporter(ErrorReporter reporter);

 private:
  platform::engine::Routine LoadLocaleCoroutine(std::string url, Callback callback);
  static void ReportError(const std::string& logh);

  static std::unique_ptr<IniReader> mLocaleStrings;
};

}  // namespace core
