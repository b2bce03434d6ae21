#pragma once

#include <any>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/engine/component.h"
#include "server_client/trelk_value.h"

namespace server_client {

// The client library's log. Every line gets its UTC time in front; once the
// logger component exists, lines from any thread are buffered under a lock
// and written to the engine log once per frame on the main thread.
class DebugLogger final : public platform::engine::Component {
 public:
  enum class LogMessageType { Log = 0, Warning = 1, Error = 2 };
  struct LogMessage {
    LogMessageType MessageType;
    std::string Text;
  };

  static constexpr int DEFAULT_FONT_SIZE = 12;
  static inline std::atomic<bool> IsEnabled{true};
  static inline std::atomic<int> FontSize{DEFAULT_FONT_SIZE};

  // Creates the persistent "TrelkDebugLogger" object with the logger once.
  // Main thread, with a running engine.
  static void InitInstance();

  static void Log(std::string_view message);
  static void LogWarning(std::string_view message);
  static void LogError(std::string_view message);
  // "{0}"-style placeholders filled from `args` (numbers in the invariant
  // culture, booleans "True"/"False", message values as their text).
  template <class... Args>
  static void LogFormat(std::string_view format, const Args&... args) {
    std::array<std::any, sizeof...(Args)> boxed{Box(args)...};
    LogFormatArgs(format, boxed);
  }
  static void LogFormatArgs(std::string_view format, std::span<const std::any> args);
  static void LogBold(std::string_view message);
  static void LogItalic(std::string_view message);
  static void LogColor(std::string_view message, std::string_view color);

  // "<i>dd.MM.yyyy HH:mm:ss UTC</i> " + the message (in a size tag when
  // FontSize is not the default).
  static std::string ApplyStyle(std::string_view message);

  // The wall clock the time prefix reads; tests fix it. Empty: the system clock.
  using UtcClock = std::function<std::chrono::system_clock::time_point()>;
  static void SetUtcClock(UtcClock clock);

  // Writes the buffered lines now (the per-frame flush; main thread).
  static void Flush();

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  template <class T>
  static std::any Box(const T& v) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
      return std::any(std::string(std::string_view(v)));
    } else if constexpr (std::is_same_v<T, TrelkValue>) {
      return std::any(v.ToText());
    } else {
      return std::any(v);
    }
  }
  static void Write(LogMessageType type, std::string_view message);
};

}  // namespace server_client
