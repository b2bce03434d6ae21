#include "ui/menus/easy_input_locker.h"

#include <charconv>
#include <string>

#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"

namespace ui::menus {

namespace pe = platform::engine;
namespace pu = platform::ui;

namespace {
// Above the menu's canvases, below the connection-lost canvas and the
// popups: a popup shown while the menu is locked (the popup queue shows
// each of its popups so) must still take the taps that close it.
constexpr int kLockerSortingOrder = 30;
}

void EasyInputLocker::InitSingleton() { Blocker(); }

// The locker lives in whichever scene made it; its blocker, kept above the
// menu across loads, goes with it (a new locker makes its own).
void EasyInputLocker::OnDestroySingleton() {
  if (ownBlocker_) pe::Object::Destroy(ownBlocker_.Get());
  ownBlocker_.Reset();
}

pu::NonDrawingGraphic* EasyInputLocker::Blocker() {
  if (auto* g = inputLocker.Get()) return g;
  pu::Canvas* canvas = pu::Canvas::CreateRoot("InputLocker", kLockerSortingOrder);
  if (!canvas) return nullptr;
  pe::Object::DontDestroyOnLoad(canvas->GetGameObject());
  auto* g = canvas->GetGameObject()->AddComponent<pu::NonDrawingGraphic>();
  g->SetEnabled(false);
  inputLocker = pe::WeakRef<pu::NonDrawingGraphic>(g);
  ownBlocker_ = pe::WeakRef<pe::GameObject>(canvas->GetGameObject());
  return g;
}

void EasyInputLocker::LockInput() {
  pe::Log::Info("Lock " + pe::Log::StackTrace());
  if (auto* g = Blocker()) g->SetEnabled(true);
}

void EasyInputLocker::UnlockInput() {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, pe::Time::RealtimeSinceStartup());
  pe::Log::Info("Unlock " + std::string(buf, r.ptr));
  if (auto* g = Blocker()) g->SetEnabled(false);
}

bool EasyInputLocker::IsLocked() const {
  auto* g = inputLocker.Get();
  return g && g->Enabled();
}

}  // namespace ui::menus
