/*
 * Queues analytics events and hands them to the installed tracker from the engine's update loop.
 * TrackEvent drops events until CheckReady succeeds, then makes sure a carrier component exists
 * and appends to the queue, which the carrier's Update flushes. A user id set too early is held
 * and delivered by the next successful CheckReady. One mutex guards the tracker and the held id,
 * another the queue, and no function here holds both.
 */
#include "server_client/trelk_analytics.h"

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"

namespace server_client::Trelk {

namespace {

struct QueueItem {
  std::string name;
  TrelkObjectPtr properties;
};

struct State {
  std::mutex trackerLock;
  std::shared_ptr<IAnalyticsTracker> tracker;
  std::optional<std::string> userId;
  std::mutex queueLock;
  std::vector<QueueItem> queue;
  platform::engine::WeakRef<TrelkAnalyticsTracker> instance;
};

// Built on first use, so calls made during static initialisation find it ready.
State& S() {
  static State state;
  return state;
}

// Returns a copy of the pointer, so the tracker outlives the lock even if SetTracker replaces it
// meanwhile.
std::shared_ptr<IAnalyticsTracker> Tracker() {
  std::lock_guard lock(S().trackerLock);
  return S().tracker;
}

// Without an engine no carrier is made; queued events then wait for a direct FlushQueue, or for a
// carrier created by a later TrackEvent.
void EnsureCarrier() {
  if (S().instance.IsAlive() || !platform::engine::Engine::Current()) return;
  auto* go = platform::engine::GameObject::Create("TrelkAnalyticsTracker");
  S().instance = go->AddComponent<TrelkAnalyticsTracker>();
}

}  // namespace

void Analytics::SetTracker(std::shared_ptr<IAnalyticsTracker> tracker) {
  bool pending;
  {
    std::lock_guard lock(S().trackerLock);
    S().tracker = std::move(tracker);
    pending = S().userId.has_value();
  }
  // Called after the lock is released, because CheckReady takes the same non-recursive mutex.
  if (pending) CheckReady();
}

// More than a query: success also delivers the held user id.
bool Analytics::CheckReady() {
  std::shared_ptr<IAnalyticsTracker> tracker = Tracker();
  if (!tracker || !tracker->IsInitialized() || !IsEnabled) return false;
  std::optional<std::string> uid;
  {
    std::lock_guard lock(S().trackerLock);
    // Taking the id out under the lock lets just one caller deliver it, and the tracker is then
    // called without the lock.
    uid = std::exchange(S().userId, std::nullopt);
  }
  if (uid) tracker->SetUserId(*uid);
  return true;
}

// When ready, CheckReady first delivers an older held id, so the new one is set last. When not
// ready, the newest id overwrites the held one.
void Analytics::SetUserId(const std::string& uid) {
  if (CheckReady()) {
    Tracker()->SetUserId(uid);
    return;
  }
  std::lock_guard lock(S().trackerLock);
  S().userId = uid;
}

std::optional<std::string> Analytics::PendingUserId() {
  std::lock_guard lock(S().trackerLock);
  return S().userId;
}

// Unlike the user id, a property set before the tracker is ready is dropped, not held.
#define TRELK_USER_PROPERTY(Type)                                          \
  void Analytics::SetUserProperty(const std::string& name, Type value) {   \
    if (CheckReady()) Tracker()->SetUserProperty(name, value);             \
  }
TRELK_USER_PROPERTY(const std::string&)
TRELK_USER_PROPERTY(std::int32_t)
TRELK_USER_PROPERTY(float)
TRELK_USER_PROPERTY(double)
TRELK_USER_PROPERTY(bool)
TRELK_USER_PROPERTY(const TrelkListPtr&)
TRELK_USER_PROPERTY(const TrelkObjectPtr&)
#undef TRELK_USER_PROPERTY

void Analytics::TrackEvent(const std::string& name, const TrelkObjectPtr& properties) {
  if (!CheckReady()) return;
  EnsureCarrier();
  std::lock_guard lock(S().queueLock);
  S().queue.push_back({name, properties});
}

void Analytics::TrackEvent(const std::string& name, const std::string& property_name,
                           const TrelkValue& property_value) {
  // Checked here only to avoid building the map for nothing; the TrackEvent call below checks
  // again.
  if (!CheckReady()) return;
  auto properties = std::make_shared<TrelkObject>();
  properties->Set(property_name, property_value);
  TrackEvent(name, properties);
}

void Analytics::TrackEventValue(const std::string& name, const TrelkValue& property_value) {
  TrackEvent(name, "value", property_value);
}

void Analytics::TrackErrorCodeNotOk(const std::string& message_type, const std::string& error_code,
                                    const TrelkObjectPtr& data) {
  if (!CheckReady()) return;
  if (!Tracker()->CheckErrorCodeTracking(message_type, error_code)) return;
  auto properties = std::make_shared<TrelkObject>();
  properties->Set("message_type", message_type);
  properties->Set("error_code", error_code);
  // The data travels as JSON text, not as a nested object; null data becomes a default TrelkValue.
  properties->Set("data", data ? TrelkValue(data->ToJSONString()) : TrelkValue());
  TrackEvent(EVENT_ERROR_CODE_NOT_OK, properties);
}

// The lock is held while the tracker runs, so a tracker must not queue events from inside its
// TrackEvent. If the tracker was removed after queueing, the events are discarded.
void Analytics::FlushQueue() {
  std::shared_ptr<IAnalyticsTracker> tracker = Tracker();
  std::lock_guard lock(S().queueLock);
  if (S().queue.empty()) return;
  for (QueueItem& item : S().queue) {
    TrelkObjectPtr properties = item.properties ? item.properties : std::make_shared<TrelkObject>();
    // Every event goes out as EVENT_NAME with its own name under "event_type". This writes into
    // the object the caller passed, which the queue shares.
    properties->Set("event_type", item.name);
    if (tracker) tracker->TrackEvent(EVENT_NAME, properties);
  }
  S().queue.clear();
}

bool Analytics::CarrierExists() { return S().instance.IsAlive(); }

// Leaves the carrier alive, so later events reuse it.
void Analytics::Reset() {
  {
    std::lock_guard lock(S().trackerLock);
    S().tracker.reset();
    S().userId.reset();
  }
  {
    std::lock_guard lock(S().queueLock);
    S().queue.clear();
  }
  IsEnabled = true;
}

void TrelkAnalyticsTracker::Awake() {
  // A second carrier destroys its own object and leaves the registered one in place.
  if (S().instance.IsAlive() && S().instance.Get() != this) {
    platform::engine::Object::Destroy(GetGameObject());
    return;
  }
  S().instance = this;
  platform::engine::Object::DontDestroyOnLoad(GetGameObject());
}

void TrelkAnalyticsTracker::Update() { Analytics::FlushQueue(); }

void TrelkAnalyticsTracker::OnDestroy() {
  // Only the registered carrier clears the reference, so destroying a duplicate does not
  // unregister the live one.
  if (S().instance.Get() == this) S().instance = nullptr;
}

}  // namespace server_client::Trelk
