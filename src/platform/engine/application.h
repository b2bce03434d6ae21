#pragma once

#include <filesystem>
#include <string>

namespace platform::engine {

enum class RuntimePlatform { LinuxPlayer, WindowsPlayer, OSXPlayer, Android, IPhonePlayer, LinuxEditor };

// Sleep timeouts with a meaning of their own.
struct SleepTimeout {
  static constexpr int NeverSleep = -1;
  static constexpr int SystemSetting = -2;
};

// Facts and settings of the running application (the current engine's).
class Application {
 public:
  static int TargetFrameRate();
  static void SetTargetFrameRate(int fps);
  static int SleepTimeoutSetting();
  static void SetSleepTimeout(int timeout);
  static const std::string& Version();
  static RuntimePlatform Platform();
  // "LinuxPlayer", "Android", ...
  static std::string PlatformName();
  static bool IsMobilePlatform();
  static const std::string& Identifier();
  static const std::string& ProductName();
  // Writable folder that survives restarts.
  static const std::filesystem::path& PersistentDataPath();
  // Read-only folder of the files shipped with the application.
  static const std::filesystem::path& StreamingAssetsPath();
  static bool IsPlaying();
  static bool IsFocused();
  // Asks the engine to quit after this frame (quit hooks run then).
  static void Quit();
  static bool IsQuitting();
};

std::string ToString(RuntimePlatform platform);

}  // namespace platform::engine
