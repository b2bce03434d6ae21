/*
 * Sends log lines from any thread to one replaceable sink, standard error by default, and records
 * them for inspection on demand. Info, Warning and Error go through Write, which holds the sink
 * lock while the current sink runs. LogCapture swaps its own sink in through SetSink, keeps the
 * returned one to forward to, and puts it back on destruction. ReportException takes a separate
 * path: it logs nothing itself and hands the text and a stack trace to the listener.
 */
#include "platform/engine/log.h"

#include "platform/engine/rich_text.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace platform::engine {
namespace {

std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}

// Only what reaches standard error is rendered: captures and other sinks
// see the text as it was written.
void DefaultSink(LogLevel level, std::string_view text) {
  // Asked once and cached, so redirecting stderr later in the process does not change how text is
  // rendered.
  static const bool terminal = ::isatty(::fileno(stderr)) == 1;
  const std::string shown = RenderRichText(text, terminal);
  std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(ToString(level).size()),
               ToString(level).data(), static_cast<int>(shown.size()), shown.data());
}

// Read or replaced only with SinkMutex held. As a function-local static it is ready even for lines
// logged during static initialisation.
Log::Sink& CurrentSink() {
  static Log::Sink sink = DefaultSink;
  return sink;
}

// The capture stack lives beside the sink: a capture installs itself as the
// sink and restores the previous one when it goes.
thread_local bool inSink = false;

// Has no lock of its own, so setting and reporting must stay on one thread.
Log::ExceptionListener& CurrentExceptionListener() {
  static Log::ExceptionListener listener;
  return listener;
}

}  // namespace

void Log::SetExceptionListener(ExceptionListener listener) { CurrentExceptionListener() = std::move(listener); }

void Log::ReportException(std::string_view text) {
  // A copy: the listener may replace itself while it runs.
  ExceptionListener listener = CurrentExceptionListener();
  if (listener) listener(text, StackTrace());
}

std::string_view ToString(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "Info";
    case LogLevel::Warning: return "Warning";
    case LogLevel::Error: return "Error";
  }
  return "Info";
}

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, std::string_view text) {
  // A sink that logs would deadlock on the lock; send such lines to stderr.
  if (inSink) {
    DefaultSink(level, text);
    return;
  }
  std::lock_guard lock(SinkMutex());
  inSink = true;
  // A throwing sink loses its line, but the exception must stop here: if inSink stayed true, later
  // lines of this thread would bypass the installed sink.
  try {
    CurrentSink()(level, text);
  } catch (...) {
  }
  inSink = false;
}

// Takes the same non-recursive lock that Write holds during a sink call, so a sink must not call
// it.
Log::Sink Log::SetSink(Sink sink) {
  std::lock_guard lock(SinkMutex());
  Sink previous = std::move(CurrentSink());
  CurrentSink() = sink ? std::move(sink) : Sink(DefaultSink);
  return previous;
}

std::string Log::StackTrace() {
  void* frames[64];
  int n = backtrace(frames, 64);
  char** symbols = backtrace_symbols(frames, n);
  std::string out;
  for (int i = 1; i < n; ++i) {  // skip this function
    std::string line = symbols ? symbols[i] : "?";
    // "binary(mangled+0x12) [0x...]": demangle the part in parentheses.
    auto open = line.find('(');
    auto plus = line.find('+', open);
    // A frame without a symbol name, such as "binary(+0x12)", has plus right after open and is
    // left as it stands.
    if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
      std::string mangled = line.substr(open + 1, plus - open - 1);
      int status = 0;
      char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
      // On success the name replaces the whole line, dropping binary and address; names that do
      // not demangle keep the raw line.
      if (status == 0 && demangled) line = demangled;
      std::free(demangled);
    }
    out += line;
    out += '\n';
  }
  // The strings share one malloc block, so a single free releases them.
  std::free(symbols);
  return out;
}

LogCapture::LogCapture(bool forward) : forward_(forward) {
  previous_ = Log::SetSink([this](LogLevel level, std::string_view text) {
    {
      std::lock_guard lock(mutex_);
      lines_.push_back({level, std::string(text)});
    }
    // Forwarding happens after mutex_ is released, so the previous sink never runs under this
    // capture's lock.
    if (forward_ && previous_) previous_(level, text);
  });
}

// Captures must end in reverse order of creation, because an inner one's previous_ points into the
// outer. SetSink waits for a running sink call to finish, so no thread is still inside the lambda
// when the members go.
LogCapture::~LogCapture() { Log::SetSink(std::move(previous_)); }

std::vector<LogCapture::Line> LogCapture::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> LogCapture::Texts(LogLevel level) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& l : lines_)
    if (l.level == level) out.push_back(l.text);
  return out;
}

// An empty fragment matches as soon as one line has been recorded.
bool LogCapture::Contains(std::string_view fragment) const {
  std::lock_guard lock(mutex_);
  for (const auto& l : lines_)
    if (l.text.find(fragment) != std::string::npos) return true;
  return false;
}

bool LogCapture::Contains(LogLevel level, std::string_view fragment) const {
  std::lock_guard lock(mutex_);
  for (const auto& l : lines_)
    if (l.level == level && l.text.find(fragment) != std::string::npos) return true;
  return false;
}

std::size_t LogCapture::Count(LogLevel level) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& l : lines_) n += l.level == level;
  return n;
}

std::size_t LogCapture::Count() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

void LogCapture::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace platform::engine
