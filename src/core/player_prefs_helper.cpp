/*
 * Stores settings under keys that depend on the running mode, and accepts a write only after
 * saving it and reading it back. The setters go through Write; when TryWrite fails, the live
 * helper queues a retry holding the stored key and value, and shows the no-space popup. The
 * popup's button runs the queue, where each retry enters Write again and is queued anew if it
 * still fails. Reads and successful writes need no live helper.
 */
#include "core/player_prefs_helper.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <variant>

#include "core/common_controller.h"
#include "core/debug_mode.h"
#include "interfaces/ui/popups/i_popup_no_space_service.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/settings_store.h"

namespace core {

namespace pe = platform::engine;

namespace {

using Value = std::variant<int, float, std::string>;

// Held weakly, so a destroyed helper reads as absent and Instance() searches again.
pe::WeakRef<PlayerPrefsHelper>& Cached() {
  static pe::WeakRef<PlayerPrefsHelper> cached;
  return cached;
}

bool SameFloat(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Writes, saves and reads back. A value only counts as stored when the save
// reached the disk and the store gives back exactly what was written (a
// failed overwrite keeps the key, so its presence proves nothing).
bool TryWrite(const std::string& storedKey, const Value& value) {
  pe::SettingsStore& store = pe::SettingsStore::Current();
  bool written = false;
  bool same = false;
  if (auto* i = std::get_if<int>(&value)) {
    written = store.SetInt(storedKey, *i);
    // Two defaults that differ: a missing key gives one of them back (no
    // arithmetic on the value, which may be INT_MAX).
    same = store.GetInt(storedKey, *i) == *i && store.GetInt(storedKey, ~*i) == *i;
  } else if (auto* f = std::get_if<float>(&value)) {
    written = store.SetFloat(storedKey, *f);
    // Flipping the lowest bit gives a default that differs from the value in its bits: 1.0f,
    // 0x3F800000, becomes 0x3F800001. A missing key would return each default in turn and fail the
    // second comparison.
    const float other = std::bit_cast<float>(std::bit_cast<std::uint32_t>(*f) ^ 1u);
    same = SameFloat(store.GetFloat(storedKey, *f), *f) && SameFloat(store.GetFloat(storedKey, other), *f);
  } else {
    const std::string& s = std::get<std::string>(value);
    written = store.SetString(storedKey, s);
    // The longer default can never equal `s`, even when `s` is empty, so a default handed back is
    // not mistaken for the stored text.
    same = store.HasKey(storedKey) && store.GetString(storedKey, s + "~") == s;
  }
  const bool saved = store.Save();
  return written && saved && same;
}

void Write(std::string storedKey, Value value) {
  if (TryWrite(storedKey, value)) return;
  PlayerPrefsHelper* helper = PlayerPrefsHelper::Instance();
  if (!helper) {
    pe::Log::Error("[PlayerPrefsHelper] Not stored and no store to retry: " + storedKey);
    return;
  }
  // A separate copy, because the call below moves `storedKey` into the closure and C++ does not
  // fix the order in which arguments are evaluated.
  std::string key = storedKey;
  helper->CastNoSpacePopup(std::move(key),
                           [storedKey = std::move(storedKey), value = std::move(value)] { Write(storedKey, value); });
}

}  // namespace

PlayerPrefsHelper* PlayerPrefsHelper::Instance() {
  if (PlayerPrefsHelper* alive = Cached().Get()) return alive;
  PlayerPrefsHelper* found = pe::Object::FindObjectOfType<PlayerPrefsHelper>();
  Cached() = pe::WeakRef<PlayerPrefsHelper>(found);
  return found;
}

void PlayerPrefsHelper::Awake() {
  if (PlayerPrefsHelper* existing = Cached().Get(); existing && existing != this) {
    // Removes the whole object, not just this component, and leaves the cached helper with its
    // queued writes in place.
    pe::Object::Destroy(GetGameObject());
    return;
  }
  Cached() = pe::WeakRef<PlayerPrefsHelper>(this);
  pe::Object::DontDestroyOnLoad(this);
}

std::string PlayerPrefsHelper::PrefixedKey(std::string_view key) {
  std::string stored = DebugMode::InTestMode() ? "dev_" : "live_";
  stored += key;
  return stored;
}

std::string PlayerPrefsHelper::IntKey(std::string_view key) {
  // The exception is for integers only; a float or text called "tutor" still goes under the
  // prefixed key.
  return key == "tutor" ? std::string(key) : PrefixedKey(key);
}

int PlayerPrefsHelper::GetInt(std::string_view key, int defaultValue) {
  return pe::SettingsStore::Current().GetInt(IntKey(key), defaultValue);
}

float PlayerPrefsHelper::GetFloat(std::string_view key, float defaultValue) {
  return pe::SettingsStore::Current().GetFloat(PrefixedKey(key), defaultValue);
}

std::string PlayerPrefsHelper::GetString(std::string_view key, std::string_view defaultValue) {
  return pe::SettingsStore::Current().GetString(PrefixedKey(key), defaultValue);
}

void PlayerPrefsHelper::SetInt(std::string_view key, int value) { Write(IntKey(key), value); }

void PlayerPrefsHelper::SetFloat(std::string_view key, float value) { Write(PrefixedKey(key), value); }

void PlayerPrefsHelper::SetString(std::string_view key, std::string_view value) {
  Write(PrefixedKey(key), std::string(value));
}

std::shared_ptr<ui::popups::IPopup> PlayerPrefsHelper::PopupServiceNoSpacePopup() {
  CommonController* facade = CommonController::Instance();
  return facade ? facade->GetPopup<ui::popups::IPopupNoSpaceService>() : nullptr;
}

pe::GameObject* PlayerPrefsHelper::NoSpacePopupShown() const {
  auto popup = noSpacePopup.lock();
  return popup && popupShowing_ ? popup->Popup() : nullptr;
}

void PlayerPrefsHelper::CastNoSpacePopup(std::string key, std::function<void()> retry) {
  // One pending write per key: a later value replaces the earlier one.
  auto same = std::find_if(callbacks.begin(), callbacks.end(), [&](const auto& c) { return c.first == key; });
  // The replacement keeps the earlier entry's place in the queue, so writing a key again does not
  // move it to the end.
  if (same != callbacks.end()) same->second = std::move(retry);
  else callbacks.emplace_back(std::move(key), std::move(retry));
  auto popup = noSpacePopup.lock();
  if (!popup && noSpacePopupSource_) {
    popup = noSpacePopupSource_();
    // Only a weak reference is kept, so the popup's owner must keep it alive; once it is gone, the
    // source is asked again.
    noSpacePopup = popup;
  }
  if (!popup) {
    pe::Log::Error("[PlayerPrefsHelper] No space left for settings; no popup to offer a retry");
    // The retry stays queued and gets its turn when a later failed write manages to show a popup.
    return;
  }
  // Ours and still up: the retry waits for its button.
  if (popupShowing_ && popup->Popup()) return;
  // Only the button clears this flag. That is why the test above also asks for the popup's object:
  // one that vanished some other way is shown again.
  popupShowing_ = true;
  // The popup may outlive this helper, and a strong reference to the popup inside its own button
  // action could keep it alive forever, so both are captured weakly.
  pe::WeakRef<PlayerPrefsHelper> self(this);
  std::weak_ptr<ui::popups::IPopup> weakPopup = popup;
  std::function<void()> onButton = [self, weakPopup] {
    // Done with before the retries run, so that one failing again shows the
    // popup anew even while this one is still animating out.
    PlayerPrefsHelper* helper = self.Get();
    if (helper) helper->popupShowing_ = false;
    if (auto shown = weakPopup.lock()) shown->HidePopup();
    if (helper) helper->CastAllCallbacks();
  };
  popup->ShowPopup({std::any(std::move(onButton))});
}

void PlayerPrefsHelper::CastAllCallbacks() {
  std::vector<std::pair<std::string, std::function<void()>>> pending;
  // The queue is emptied first because a failing retry adds itself to `callbacks` again. Looping
  // over that vector directly could invalidate the iteration or run the same retry repeatedly.
  pending.swap(callbacks);
  for (auto& [key, retry] : pending)
    if (retry) retry();
}

}  // namespace core
