/*
 * Keeps reminders in a pending list mirrored to a JSON file and raises an event for those whose
 * time has come. Initialize fixes the clock, loads the file, delivers what is overdue and starts a
 * timer that repeats the delivery pass; before it, Schedule returns 0 and DeliverDue does nothing.
 * Schedule, CancelAll and a pass that finds something due rewrite the whole file. Delivered
 * reminders live in memory alone.
 */
#include "platform/sdk/local_notifications.h"

#include <algorithm>
#include <chrono>

#include <nlohmann/json.hpp>

#include "platform/engine/application.h"
#include "platform/engine/dispatcher.h"
#include "platform/engine/file_io.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"

namespace platform::sdk {

namespace {

constexpr const char* kTag = "[LocalNotifications] ";
// A notifications file is small; a bigger one is not ours.
constexpr std::size_t kFileLimit = 1 << 20;

// Each alternative becomes its own JSON type, which is how FromJson later tells them apart.
nlohmann::json ToJson(const NotificationValue& v) {
  return std::visit([](const auto& x) { return nlohmann::json(x); }, v);
}

// Integers come back as double, the variant's one numeric type. Null, arrays and objects give
// nullopt, and Load then drops that entry.
std::optional<NotificationValue> FromJson(const nlohmann::json& j) {
  if (j.is_boolean()) return NotificationValue(j.get<bool>());
  if (j.is_number()) return NotificationValue(j.get<double>());
  if (j.is_string()) return NotificationValue(j.get<std::string>());
  return std::nullopt;
}

}  // namespace

std::shared_ptr<ILocalNotifications>& ILocalNotifications::Current() {
  static std::shared_ptr<ILocalNotifications> current;
  return current;
}

LocalNotificationScheduler::LocalNotificationScheduler(std::filesystem::path folder, std::function<double()> unixNow)
    : unixNow_(std::move(unixNow)), self_(std::make_shared<LocalNotificationScheduler*>(this)) {
  file_ = (folder.empty() ? engine::Application::PersistentDataPath() : folder) / kFileName;
  if (!unixNow_)
    unixNow_ = [] {
      return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
}

LocalNotificationScheduler::~LocalNotificationScheduler() { *self_ = nullptr; }

// With 1000 read from unixNow_ at initialisation and an engine clock of 5 then and 35 now, this
// gives 1000 + (35 - 5) = 1030. Later changes to the calendar clock have no effect.
double LocalNotificationScheduler::Now() const {
  return unixAtInit_ + (engine::Time::RealtimeSinceStartupAsDouble() - realAtInit_);
}

void LocalNotificationScheduler::Initialize() {
  // A second call must not load the file again or start a second timer chain.
  if (initialized_) return;
  // Set before DeliverDue runs, which returns at once while this is false.
  initialized_ = true;
  unixAtInit_ = unixNow_();
  realAtInit_ = engine::Time::RealtimeSinceStartupAsDouble();
  Load();
  DeliverDue();
  Arm();
}

void LocalNotificationScheduler::Arm() {
  auto dispatcher = engine::MainThreadDispatcher::Main();
  if (!dispatcher) return;
  // The posted task holds a weak reference, so a waiting check does not keep self_ alive; once the
  // scheduler is gone, the chain ends.
  std::weak_ptr<LocalNotificationScheduler*> weak = self_;
  dispatcher->PostDelayed(kCheckSeconds, [weak] {
    auto self = weak.lock();
    if (!self || !*self) return;
    (*self)->DeliverDue();
    (*self)->Arm();
  });
}

int LocalNotificationScheduler::Schedule(const LocalNotificationContent& content, double delaySeconds) {
  if (!initialized_) return 0;
  // A negative delay counts as zero: -5 gives fireTime = Now(), delivered by the next pass and not
  // inside this call.
  ScheduledNotification n{nextId_++, content, Now() + std::max(0.0, delaySeconds)};
  pending_.push_back(std::move(n));
  Save();
  return pending_.back().id;
}

void LocalNotificationScheduler::CancelAll() {
  pending_.clear();
  Save();
}

std::vector<ScheduledNotification> LocalNotificationScheduler::Pending() const {
  auto out = pending_;
  // Stable, so reminders with equal times stay in the order they were scheduled.
  std::stable_sort(out.begin(), out.end(),
                   [](const ScheduledNotification& a, const ScheduledNotification& b) { return a.fireTime < b.fireTime; });
  return out;
}

void LocalNotificationScheduler::DeliverDue() {
  if (!initialized_) return;
  const double now = Now();
  std::vector<ScheduledNotification> due;
  // Moves the reminders still waiting to the front; the tail from `it` is due. At now = 100, times
  // 90, 150, 100 leave 150 pending and take 90 and 100.
  auto it = std::stable_partition(pending_.begin(), pending_.end(),
                                  [now](const ScheduledNotification& n) { return n.fireTime > now; });
  due.assign(std::make_move_iterator(it), std::make_move_iterator(pending_.end()));
  pending_.erase(it, pending_.end());
  if (due.empty()) return;
  // Saved before listeners run, so a crash in one of them does not bring the same reminders back
  // at the next start.
  Save();
  std::stable_sort(due.begin(), due.end(),
                   [](const ScheduledNotification& a, const ScheduledNotification& b) { return a.fireTime < b.fireTime; });
  // Walks the local list, so a listener may call Schedule or CancelAll without upsetting the loop.
  // Each reminder joins delivered_ first, so Open already finds it from inside the event.
  for (const auto& n : due) {
    delivered_.push_back(n);
    NotificationDelivered.Invoke(n);
  }
}

bool LocalNotificationScheduler::Open(int id) {
  for (const auto& n : delivered_)
    if (n.id == id) {
      // Copied because a listener may call ClearDelivered, which would destroy the element n
      // refers to.
      const ScheduledNotification copy = n;
      NotificationOpened.Invoke(copy);
      return true;
    }
  return false;
}

void LocalNotificationScheduler::Load() {
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) return;
  const auto text = engine::ReadFileText(file_, kFileLimit);
  // Parsing without exceptions yields a discarded value for bad text, and unread text yields null;
  // neither is an object, so both reach the warning below.
  const auto json = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
  if (!json.is_object() || !json.contains("pending") || !json["pending"].is_array()) {
    // An unreadable file loses only reminders: start empty and say so.
    engine::Log::Warning(std::string(kTag) + "unreadable " + file_.string() + "; no reminders kept");
    return;
  }
  for (const auto& entry : json["pending"]) {
    if (!entry.is_object() || !entry.contains("fireTime") || !entry["fireTime"].is_number()) continue;
    ScheduledNotification n;
    // Ids are not saved. Reminders are numbered afresh in file order, so an id from an earlier run
    // must not be reused.
    n.id = nextId_++;
    n.fireTime = entry["fireTime"].get<double>();
    n.content.title = entry.value("title", "");
    n.content.body = entry.value("body", "");
    n.content.categoryId = entry.value("category", "");
    if (entry.contains("userInfo") && entry["userInfo"].is_object())
      for (const auto& [key, value] : entry["userInfo"].items())
        if (auto v = FromJson(value)) n.content.userInfo[key] = *v;
    pending_.push_back(std::move(n));
  }
}

void LocalNotificationScheduler::Save() const {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& n : pending_) {
    nlohmann::json info = nlohmann::json::object();
    for (const auto& [key, value] : n.content.userInfo) info[key] = ToJson(value);
    list.push_back({{"title", n.content.title},
                    {"body", n.content.body},
                    {"category", n.content.categoryId},
                    {"fireTime", n.fireTime},
                    {"userInfo", info}});
  }
  std::string error;
  if (!engine::WriteFileAtomically(file_, nlohmann::json{{"pending", list}}.dump(), 0644, &error))
    engine::Log::Warning(std::string(kTag) + "could not keep the reminders: " + error);
}

}  // namespace platform::sdk
