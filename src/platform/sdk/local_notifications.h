#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/engine/engine_event.h"

namespace platform::sdk {

using NotificationValue = std::variant<bool, double, std::string>;

// What a local notification shows and carries.
struct LocalNotificationContent {
  std::string title;
  std::string body;
  std::map<std::string, NotificationValue> userInfo;
  std::string categoryId;
};

struct ScheduledNotification {
  int id = 0;
  LocalNotificationContent content;
  // When it is delivered, in Unix seconds (UTC).
  double fireTime = 0.0;
};

// The device's local notifications. Main thread.
class ILocalNotifications {
 public:
  virtual ~ILocalNotifications() = default;
  virtual bool Initialized() const = 0;
  virtual void Initialize() = 0;
  // Delivered after `delaySeconds`; returns its id (0 when not initialised).
  virtual int Schedule(const LocalNotificationContent& content, double delaySeconds) = 0;
  virtual void CancelAll() = 0;
  // Not yet delivered, soonest first.
  virtual std::vector<ScheduledNotification> Pending() const = 0;
  virtual std::vector<ScheduledNotification> Delivered() const = 0;
  virtual void ClearDelivered() = 0;

  engine::EngineEvent<const ScheduledNotification&> NotificationDelivered;
  // The player opened a delivered notification.
  engine::EngineEvent<const ScheduledNotification&> NotificationOpened;
  engine::EngineEvent<const std::string&> PushTokenReceived;

  // The runtime the game uses; nullptr until set.
  static std::shared_ptr<ILocalNotifications>& Current();
};

// Keeps the scheduled notifications in a file of the data folder, so they
// survive a restart, and delivers them by the engine's real-time clock:
// Unix time at initialisation plus the engine's real time since then.
// Those due while the game was closed are delivered at initialisation.
class LocalNotificationScheduler final : public ILocalNotifications {
 public:
  static constexpr const char* kFileName = "local_notifications.json";
  // How often due notifications are looked for, in real seconds.
  static constexpr double kCheckSeconds = 0.5;

  // `folder`: where the file lives (the data folder when empty); `unixNow`:
  // the calendar clock read once at initialisation (the system clock when empty).
  explicit LocalNotificationScheduler(std::filesystem::path folder = {}, std::function<double()> unixNow = {});
  ~LocalNotificationScheduler() override;

  bool Initialized() const override { return initialized_; }
  void Initialize() override;
  int Schedule(const LocalNotificationContent& content, double delaySeconds) override;
  void CancelAll() override;
  std::vector<ScheduledNotification> Pending() const override;
  std::vector<ScheduledNotification> Delivered() const override { return delivered_; }
  void ClearDelivered() override { delivered_.clear(); }
  // The player taps a delivered notification.
  bool Open(int id);
  // Delivers what is due now (also run by the scheduler's own timer).
  void DeliverDue();
  double Now() const;

 private:
  void Load();
  void Save() const;
  void Arm();

  std::filesystem::path file_;
  std::function<double()> unixNow_;
  bool initialized_ = false;
  double unixAtInit_ = 0.0;
  double realAtInit_ = 0.0;
  int nextId_ = 1;
  std::vector<ScheduledNotification> pending_;
  std::vector<ScheduledNotification> delivered_;
  std::shared_ptr<LocalNotificationScheduler*> self_;
};

// Records what is asked of it; tests deliver and open by hand.
class ScriptedLocalNotifications final : public ILocalNotifications {
 public:
  bool Initialized() const override { return initialized; }
  void Initialize() override {
    initialized = true;
    ++initializations;
  }
  int Schedule(const LocalNotificationContent& content, double delaySeconds) override {
    if (!initialized) return 0;
    pending.push_back({nextId, content, delaySeconds});
    return nextId++;
  }
  void CancelAll() override {
    pending.clear();
    ++cancels;
  }
  std::vector<ScheduledNotification> Pending() const override { return pending; }
  std::vector<ScheduledNotification> Delivered() const override { return delivered; }
  void ClearDelivered() override { delivered.clear(); }
  void Open(const ScheduledNotification& n) { NotificationOpened.Invoke(n); }

  bool initialized = false;
  int initializations = 0;
  int cancels = 0;
  int nextId = 1;
  // fireTime holds the delay asked for.
  std::vector<ScheduledNotification> pending;
  std::vector<ScheduledNotification> delivered;
};

}  // namespace platform::sdk
