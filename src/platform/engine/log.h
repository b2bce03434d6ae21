#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform::engine {

enum class LogLevel { Info, Warning, Error };

std::string_view ToString(LogLevel level);

// Process-wide log. Safe to call from any thread; the sink is called under a
// lock, one line at a time.
class Log {
 public:
  using Sink = std::function<void(LogLevel, std::string_view)>;

  static void Info(std::string_view text);
  static void Warning(std::string_view text);
  static void Error(std::string_view text);
  static void Write(LogLevel level, std::string_view text);

  // Replaces the sink; an empty function restores the default (stderr).
  // Returns the previous sink.
  static Sink SetSink(Sink sink);

  // The current call stack as text, one frame a line.
  static std::string StackTrace();

  // Told of every failure the engine catches in a hook or routine (after it
  // is logged), with the text and the stack; empty to stop. Main thread.
  using ExceptionListener = std::function<void(std::string_view text, std::string_view stack)>;
  static void SetExceptionListener(ExceptionListener listener);
  static void ReportException(std::string_view text);
};

// Records every line logged while it lives (and, unless told otherwise, hides
// them from the previous sink). Captures nest; the innermost one records.
class LogCapture {
 public:
  struct Line {
    LogLevel level;
    std::string text;
  };

  explicit LogCapture(bool forward = false);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Line> Lines() const;
  std::vector<std::string> Texts(LogLevel level) const;
  // True when a line at `level` contains `fragment`.
  bool Contains(std::string_view fragment) const;
  bool Contains(LogLevel level, std::string_view fragment) const;
  std::size_t Count(LogLevel level) const;
  std::size_t Count() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
  Log::Sink previous_;
  bool forward_;
};

}  // namespace platform::engine
