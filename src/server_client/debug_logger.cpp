#include "server_client/debug_logger.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/object.h"
#include "platform/sdk/text_format.h"

namespace server_client {

namespace {

namespace engine = platform::engine;

// The buffer is shared by every thread that logs; `buffering` says whether a
// logger component exists to flush it.
struct Shared {
  std::mutex mutex;
  std::vector<DebugLogger::LogMessage> messages;
  bool buffering = false;
  DebugLogger::UtcClock clock;
};

Shared& State() {
  static Shared s;
  return s;
}

// The current logger component; main thread only.
engine::WeakRef<DebugLogger>& Instance() {
  static engine::WeakRef<DebugLogger> instance;
  return instance;
}

void WriteToEngine(DebugLogger::LogMessageType type, std::string_view text) {
  switch (type) {
    case DebugLogger::LogMessageType::Log: engine::Log::Info(text); break;
    case DebugLogger::LogMessageType::Warning: engine::Log::Warning(text); break;
    case DebugLogger::LogMessageType::Error: engine::Log::Error(text); break;
  }
}

}  // namespace

void DebugLogger::SetUtcClock(UtcClock clock) {
  std::lock_guard lock(State().mutex);
  State().clock = std::move(clock);
}

std::string DebugLogger::ApplyStyle(std::string_view message) {
  std::string body;
  int size = FontSize.load(std::memory_order_relaxed);
  if (size != DEFAULT_FONT_SIZE) {
    body = "<size=" + std::to_string(size) + ">" + std::string(message) + "</size>";
    message = body;
  }
  std::chrono::system_clock::time_point now;
  {
    std::lock_guard lock(State().mutex);
    now = State().clock ? State().clock() : std::chrono::system_clock::now();
  }
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char stamp[80];
  std::snprintf(stamp, sizeof stamp, "%02d.%02d.%04d %02d:%02d:%02d", utc.tm_mday, utc.tm_mon + 1,
                utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  std::string line = "<i>";
  line += stamp;
  line += " UTC</i> ";
  line += message;
  return line;
}

void DebugLogger::Write(LogMessageType type, std::string_view message) {
  if (!IsEnabled.load(std::memory_order_relaxed)) return;
  std::string line = ApplyStyle(message);
  {
    std::lock_guard lock(State().mutex);
    if (State().buffering) {
      State().messages.push_back(LogMessage{type, std::move(line)});
      return;
    }
  }
  WriteToEngine(type, line);
}

void DebugLogger::Log(std::string_view message) { Write(LogMessageType::Log, message); }
void DebugLogger::LogWarning(std::string_view message) { Write(LogMessageType::Warning, message); }
void DebugLogger::LogError(std::string_view message) { Write(LogMessageType::Error, message); }

void DebugLogger::LogFormatArgs(std::string_view format, std::span<const std::any> args) {
  if (!IsEnabled.load(std::memory_order_relaxed)) return;
  Write(LogMessageType::Log, platform::sdk::TextFormat::Format(format, args));
}

void DebugLogger::LogBold(std::string_view message) { Log("<b>" + std::string(message) + "</b>"); }
void DebugLogger::LogItalic(std::string_view message) { Log("<i>" + std::string(message) + "</i>"); }
void DebugLogger::LogColor(std::string_view message, std::string_view color) {
  Log("<color=" + std::string(color) + ">" + std::string(message) + "</color>");
}

void DebugLogger::InitInstance() {
  if (Instance().IsAlive()) return;
  // Without a running engine there is no frame to flush on: lines stay direct.
  if (engine::Engine::Current() == nullptr) return;
  engine::GameObject* go = engine::GameObject::Create("TrelkDebugLogger");
  DebugLogger* logger = go->AddComponent<DebugLogger>();
  Instance() = engine::WeakRef<DebugLogger>(logger);
  engine::Object::DontDestroyOnLoad(go);
  std::lock_guard lock(State().mutex);
  State().messages.clear();
  State().buffering = true;
}

void DebugLogger::Awake() {
  // A second logger (say, a copy of the object) gives way to the first.
  if (Instance().IsAlive() && Instance().Get() != this) {
    Destroy(this);
    return;
  }
  Instance() = engine::WeakRef<DebugLogger>(this);
}

void DebugLogger::Update() { Flush(); }

void DebugLogger::Flush() {
  std::vector<LogMessage> lines;
  {
    std::lock_guard lock(State().mutex);
    if (State().messages.empty()) return;
    lines.swap(State().messages);
  }
  // The engine log carries no stack traces, so there are no trace settings
  // to switch off around the writes.
  for (const LogMessage& m : lines) WriteToEngine(m.MessageType, m.Text);
}

void DebugLogger::OnDestroy() {
  if (Instance().Get() != this && Instance().IsAlive()) return;
  {
    std::lock_guard lock(State().mutex);
    State().buffering = false;
  }
  // Lines of the last frame still go out instead of being dropped.
  Flush();
  Instance() = nullptr;
}

}  // namespace server_client
