/*
 * Gives static access to application settings and state that live in the current world. The world
 * is looked up again on each call, so the answers follow whichever one is current. Without a
 * world, getters return fixed defaults and setters do nothing, which lets callers skip checking
 * for one.
 */
#include "platform/engine/application.h"

#include "platform/engine/world.h"

namespace platform::engine {
namespace {
detail::World* W() { return detail::CurrentWorld(); }
// The accessors that return references need these lasting objects as their fallback; a temporary
// would dangle.
const std::string kEmpty;
const std::filesystem::path kNoPath;
}  // namespace

// Without a world the rate reads as -1.
int Application::TargetFrameRate() { return W() ? W()->targetFrameRate : -1; }
void Application::SetTargetFrameRate(int fps) {
  if (W()) W()->targetFrameRate = fps;
}
int Application::SleepTimeoutSetting() { return W() ? W()->sleepTimeout : SleepTimeout::SystemSetting; }
void Application::SetSleepTimeout(int timeout) {
  if (W()) W()->sleepTimeout = timeout;
}
// The reference points into the world's config, so copy the text if it must outlast the world.
const std::string& Application::Version() { return W() ? W()->config.version : kEmpty; }
RuntimePlatform Application::Platform() { return W() ? W()->config.platform : RuntimePlatform::LinuxPlayer; }
std::string Application::PlatformName() { return ToString(Platform()); }
bool Application::IsMobilePlatform() {
  RuntimePlatform p = Platform();
  return p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer;
}
const std::string& Application::Identifier() { return W() ? W()->config.identifier : kEmpty; }
const std::string& Application::ProductName() { return W() ? W()->config.productName : kEmpty; }
const std::filesystem::path& Application::PersistentDataPath() {
  return W() ? W()->config.persistentDataPath : kNoPath;
}
const std::filesystem::path& Application::StreamingAssetsPath() {
  return W() ? W()->config.streamingAssetsPath : kNoPath;
}
// Playing simply means that a world exists.
bool Application::IsPlaying() { return W() != nullptr; }
bool Application::IsFocused() { return W() && W()->focused; }
void Application::Quit() {
  // Only sets a flag, which IsQuitting reports; nothing is torn down here.
  if (W()) W()->quitRequested = true;
}
bool Application::IsQuitting() { return W() && W()->quitRequested; }

std::string ToString(RuntimePlatform platform) {
  switch (platform) {
    case RuntimePlatform::LinuxPlayer: return "LinuxPlayer";
    case RuntimePlatform::WindowsPlayer: return "WindowsPlayer";
    case RuntimePlatform::OSXPlayer: return "OSXPlayer";
    case RuntimePlatform::Android: return "Android";
    case RuntimePlatform::IPhonePlayer: return "IPhonePlayer";
    case RuntimePlatform::LinuxEditor: return "LinuxEditor";
  }
  // Reached only by a value outside the cases above, such as one cast from an integer.
  return "LinuxPlayer";
}

}  // namespace platform::engine
