#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/core/inject.h"
#include "platform/engine/event.h"
#include "platform/engine/subscriptions.h"
#include "platform/sdk/local_notifications.h"
#include "interfaces/services/i_character_service.h"
#include "interfaces/services/i_chest_service.h"
#include "interfaces/services/i_garage_service.h"
#include "interfaces/services/i_notifications_service.h"

namespace services {

// Schedules the local notifications that bring the player back: come-back
// reminders over the next days, social login, rating, VIP, full energy, an
// open chest, finished upgrades and the nearest part. The whole set is
// cleared and rebuilt from the current state on every pause and resume.
// Main thread only.
class NotificationsService : public INotificationsService {
 public:
  using Dependencies = core::Inject<IChestService, IGarageService, ICharacterService>;
  using Hours = std::chrono::hours;

  static constexpr std::chrono::seconds kMinDelay{120};
  static constexpr const char* kNightCategory = "notification.category.night";
  static const std::vector<Hours>& TimeSpans();
  static const std::vector<Hours>& NewTimeSpans();

  NotificationsService(std::shared_ptr<IChestService> chestService, std::shared_ptr<IGarageService> garageService,
                       std::shared_ptr<ICharacterService> characterService);
  ~NotificationsService() override;

  void InitNotifications() override;
  // Schedules the texts as given (not translated).
  void CreateNotification(std::chrono::seconds timespan, const std::string& title, const std::string& body);
  void Dispose() override {}

  // A default new-account name, "User" and digits, counts as no name.
  static bool IsDefaultName(const std::string& name);
  // Delivery at `deliveryUtc` falls in the night: hour 10 or less, or above 20.
  static bool IsNight(std::chrono::system_clock::time_point deliveryUtc);

 private:
  void OnDataHasLoaded() { InitNotifications(); }
  void OnApplicationPause(bool paused);
  void ClearNotifications();
  void BuildNotifications();
  void AddNotification(std::chrono::seconds timespan, const std::string& title, const std::string& body);
  // The translated, filled text; empty when the key has no translation.
  std::string PrepareText(const std::string& textId, const std::string& userName, int level,
                          const std::string& carName) const;
  void EnergyFull();
  void ChestOpen(bool hasName, const std::string& name);
  void Cars();
  void OnLocalNotificationOpened(const platform::sdk::ScheduledNotification& notification);
  platform::sdk::ILocalNotifications* Runtime() const;

  std::shared_ptr<IChestService> _chestService;
  std::shared_ptr<IGarageService> _garageService;
  std::shared_ptr<ICharacterService> _characterService;
  bool _ownsRuntime = false;
  platform::engine::ScopedConnection _opened;
  platform::engine::ScopedConnection _token;
  platform::engine::ScopedConnection _pause;
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace services
