/*
 * Replaces the whole set of local notifications at each pause event: the old ones are cancelled,
 * then reminders to come back and notices about login, rating, VIP, energy, chests and cars are
 * worked out from the current state. InitNotifications has to run first, as it sets up the runtime
 * and the pause listener, and nothing is scheduled without an initialized runtime. Each text
 * passes through PrepareText, and each notification through AddNotification, which drops those
 * without a body and marks those due at night.
 */
#include "services/notifications_service.h"

#include <algorithm>
#include <charconv>

#include "core/app_config.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/localization_controller.h"
#include "core/wall_clock.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/sdk/localization_package.h"
#include "platform/sdk/remote_config_analytics.h"
#include "platform/sdk/social_login_sdk.h"
#include "platform/sdk/text_format.h"
#include "server_api/trelk_api_module_vars.h"
#include "server_api/user_attributes.h"
#include "services/analytic_core.h"
#include "services/car_data.h"
#include "services/countdown_text.h"
#include "services/velkor_player.h"

namespace services {

namespace engine = platform::engine;
namespace sdk = platform::sdk;
using core::EventController;
using core::EventMessage;
using std::chrono::seconds;

namespace {

constexpr const char* kFbLoginTitle = "NOTIFICATIONS_LOGIN_FACEBOOK_TITLE";
constexpr const char* kFbMsg = "NOTIFICATIONS_LOGIN_FACEBOOK";
constexpr const char* kRateAppTitle = "NOTIFICATIONS_RATE_APP_TITLE";
constexpr const char* kRateAppMsg = "NOTIFICATIONS_RATE_APP";
constexpr const char* kUserBackTitle = "NOTIFICATIONS_TITLE";
constexpr const char* kEnergyFullTitle = "NOTIFICATIONS_ENERGY_FULL_TITLE";
constexpr const char* kEnergyFullMsg = "NOTIFICATIONS_ENERGY_FULL";
constexpr const char* kCaseOpenedTitle = "NOTIFICATIONS_CHEST_OPENED_TITLE";
constexpr const char* kCaseOpenedMsg = "NOTIFICATIONS_CHEST_OPENED";
constexpr const char* kCaseOpenedNoNameMsg = "NOTIFICATIONS_CHEST_OPENED_NONAME";
constexpr const char* kVipTitle = "NOTIFICATIONS_BUY_VIP_TITLE";
constexpr const char* kVipMsg = "NOTIFICATIONS_BUY_VIP";
constexpr const char* kUpgradeTitle = "NOTIFICATIONS_CAR_UPGRADE_TITLE";
constexpr const char* kUpgradeMsg = "NOTIFICATIONS_CAR_UPGRADE";
constexpr const char* kMaterialTitle = "NOTIFICATIONS_CAR_MATERIAL_TITLE";
constexpr const char* kMaterialMsg = "NOTIFICATIONS_CAR_MATERIAL";
constexpr std::chrono::hours kFbLoginSpan{3};
constexpr std::chrono::hours kRateSpan{74};
constexpr std::chrono::hours kVipSpan{47};
// A chest counts as opening only with more than this many seconds left, so one about to finish
// gets no notification.
constexpr int kChestLeadSeconds = 6;

// Five keys that differ in number and suffix: Keys("_NONAME") runs from
// NOTIFICATIONS_USER_BACK_1_NONAME to NOTIFICATIONS_USER_BACK_5_NONAME.
std::vector<std::string> Keys(const char* suffix) {
  std::vector<std::string> out;
  for (int i = 1; i <= 5; ++i) out.push_back("NOTIFICATIONS_USER_BACK_" + std::to_string(i) + suffix);
  return out;
}

// The translation of a key, or nullopt when it has none (not even "null").
std::optional<std::string> Translation(const std::string& key) {
  auto& package = sdk::LocalizationPackage::Instance();
  package.EnsureLoaded();
  const auto text = package.GetTranslation(key);
  // An empty translation counts as none, so PrepareText returns an empty text for it and a
  // notification with that body is dropped.
  if (!text || text->empty()) return std::nullopt;
  return core::LocalizationController::Unescape(*text);
}

}  // namespace

// Hours from now for the come-back reminders. The list is built at the first call and shared
// afterwards, so the returned reference stays valid.
const std::vector<NotificationsService::Hours>& NotificationsService::TimeSpans() {
  static const std::vector<Hours> spans = [] {
    std::vector<Hours> out;
    for (int h : {23, 71, 95, 119, 143, 167, 191, 215, 239, 263, 287, 311, 359, 407, 455, 528}) out.emplace_back(h);
    return out;
  }();
  return spans;
}

const std::vector<NotificationsService::Hours>& NotificationsService::NewTimeSpans() {
  static const std::vector<Hours> spans = [] {
    std::vector<Hours> out;
    for (int h : {25, 53, 73, 77, 97, 101, 121, 125, 145, 149}) out.emplace_back(h);
    // From 7 days (168 hours) to 29 days (696 hours), one a day: 23 entries after the ten above.
    for (int h = 168; h <= 696; h += 24) out.emplace_back(h);
    return out;
  }();
  return spans;
}

// True when the name is a number once its first "User" is cut out: "User123" and "12User3" both
// leave "123". Plain "User" leaves nothing and "User12a" leaves a letter, so both count as chosen
// names, as does a number too large for a long long.
bool NotificationsService::IsDefaultName(const std::string& name) {
  const auto at = name.find("User");
  if (name.empty() || at == std::string::npos) return false;
  const std::string rest = name.substr(0, at) + name.substr(at + 4);
  long long value = 0;
  const auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  return !rest.empty() && ec == std::errc() && ptr == rest.data() + rest.size();
}

bool NotificationsService::IsNight(std::chrono::system_clock::time_point deliveryUtc) {
  const auto day = std::chrono::floor<std::chrono::days>(deliveryUtc);
  const auto hour = std::chrono::duration_cast<Hours>(deliveryUtc - day).count();
  // Whole hours are compared, so night runs from 21:00 to 10:59 UTC: 20:59 is still day, 21:00 is
  // night, and 11:00 is day again.
  return hour <= 10 || hour > 20;
}

NotificationsService::NotificationsService(std::shared_ptr<IChestService> chestService,
                                           std::shared_ptr<IGarageService> garageService,
                                           std::shared_ptr<ICharacterService> characterService)
    : _chestService(std::move(chestService)),
      _garageService(std::move(garageService)),
      _characterService(std::move(characterService)) {
  subscriptions_ +=
      EventController::Listen<&NotificationsService::OnDataHasLoaded>(EventMessage::OnDataHasLoaded, this);
}

NotificationsService::~NotificationsService() {
  // Before the runtime goes: its handlers call in here.
  _opened.Disconnect();
  _token.Disconnect();
  // The runtime made here lives on this run's engine: the next run makes its own.
  if (_ownsRuntime) sdk::ILocalNotifications::Current().reset();
}

sdk::ILocalNotifications* NotificationsService::Runtime() const { return sdk::ILocalNotifications::Current().get(); }

void NotificationsService::InitNotifications() {
  auto& current = sdk::ILocalNotifications::Current();
  // A runtime that is already in place is used as it is. Only one made here sets _ownsRuntime,
  // which tells the destructor whether to remove it.
  if (!current) {
    // On the game's calendar clock, so its times agree with the ones computed here.
    current = std::make_shared<sdk::LocalNotificationScheduler>(std::filesystem::path{}, [] {
      return std::chrono::duration<double>(core::WallClock::Now().time_since_epoch()).count();
    });
    _ownsRuntime = true;
  }
  // A repeated call stops here, so the handlers below are not connected again while the runtime is
  // up.
  if (current->Initialized()) return;
  engine::Log::Info("InitNotifications");
  current->Initialize();
  // Once: a second start of the runtime keeps the one pause listener.
  if (!_pause)
    _pause = EventController::Listen<&NotificationsService::OnApplicationPause>(EventMessage::OnApplicationPause, this);
  _opened = current->NotificationOpened.Connect(
      [this](const sdk::ScheduledNotification& n) { OnLocalNotificationOpened(n); });
  _token = current->PushTokenReceived.Connect([](const std::string&) {});
  // Starts from an empty schedule; the notifications are built again at the next pause event.
  ClearNotifications();
}

// Takes away both the notifications still waiting and those already shown. Without an initialized
// runtime it does nothing.
void NotificationsService::ClearNotifications() {
  sdk::ILocalNotifications* runtime = Runtime();
  if (!runtime || !runtime->Initialized()) return;
  runtime->CancelAll();
  (void)runtime->Pending();
  runtime->ClearDelivered();
}

// The flag is ignored, so leaving the app and coming back both rebuild the set. Delays count from
// the moment of scheduling, so they are worked out anew each time, and clearing first keeps the
// old set from piling up beside the new one.
void NotificationsService::OnApplicationPause(bool) {
  engine::Log::Info("ClearNotifications");
  ClearNotifications();
  BuildNotifications();
}

void NotificationsService::BuildNotifications() {
  const std::string name = Velkor::Player::Name();
  const bool hasName = !IsDefaultName(name);
  sdk::ILocalNotifications* runtime = Runtime();
  const auto attrs = _characterService ? _characterService->AllAttrs() : nullptr;
  // The helpers called below rely on this check: EnergyFull uses _characterService without testing
  // it.
  if (!runtime || !runtime->Initialized() || !attrs) return;
  engine::Log::Info("CreateNotification");

  const auto& spans = core::AppConfig::AbNewPush() ? NewTimeSpans() : TimeSpans();
  const auto keys = Keys(hasName ? "" : "_NONAME");
  std::string lines;
  for (const Hours span : spans) {
    // Each reminder draws its own text from the five, so the same text may come up more than once
    // in a set.
    const std::string& key = keys[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(keys.size())))];
    // The text gets the level after the current one: a player at level 4 is told about level 5.
    const std::string body = PrepareText(key, name, attrs->level() + 1, "");
    AddNotification(span, PrepareText(kUserBackTitle, name, 0, ""), body);
    lines += "Notification // total hours = " + std::to_string(span.count()) + " // text = " + body + " \n";
  }
  engine::Log::Info(lines);

  if (!sdk::SocialLoginSdk::Instance().IsLoggedIn())
    AddNotification(kFbLoginSpan, PrepareText(kFbLoginTitle, name, 0, ""), PrepareText(kFbMsg, name, 0, ""));
  AddNotification(kRateSpan, PrepareText(kRateAppTitle, name, 0, ""), PrepareText(kRateAppMsg, name, 0, ""));
  // Less than one second left means that VIP is not running, and only then is it offered.
  if (_characterService->VipTimeLeft() < 1)
    AddNotification(kVipSpan, PrepareText(kVipTitle, name, 0, ""), PrepareText(kVipMsg, name, 0, ""));
  EnergyFull();
  ChestOpen(hasName, name);
  Cars();
}

// Fills the translation with the name, the level and the car name, in that order; callers pass 0
// or an empty text for what theirs does not use. A default name is blanked so that "User123" does
// not appear in a message.
std::string NotificationsService::PrepareText(const std::string& textId, const std::string& userName, int level,
                                              const std::string& carName) const {
  const std::string name = IsDefaultName(userName) ? "" : userName;
  const auto text = Translation(textId);
  // A key without a translation would show the word "null": leave it out.
  if (!text) return "";
  return sdk::TextFormat::Format(*text, {name, std::to_string(level), carName});
}

void NotificationsService::EnergyFull() {
  const auto attrs = _characterService->AllAttrs();
  const auto vars = _characterService->Vars();
  if (!attrs || !vars) return;
  const bool vip = _characterService->VipTimeLeft() >= 1;
  // VIP raises the amount that counts as full, so the same energy can be full without VIP and
  // still filling with it.
  const int full = vars->userEnergy() + (vip ? vars->vipEnergy() : 0);
  const int energy = attrs->energy();
  // Full already, or above full: nothing to wait for.
  if (energy >= full) return;
  // The last energy timestamp plus the restore time of each missing unit. With 7 of 10 and 300
  // seconds per unit, that is 900 seconds after the timestamp; if 200 have passed, the delay is
  // 700. A moment already past gives a negative delay, which AddNotification raises to its
  // minimum.
  const std::int64_t fullAt = static_cast<std::int64_t>(attrs->energyTS()) +
                              static_cast<std::int64_t>(full - energy) * vars->userEnergyRestore();
  const seconds delay{fullAt - core::WallClock::UnixSeconds()};
  engine::Log::Info("Time for full energy = " + CountdownText(delay.count()));
  AddNotification(delay, PrepareText(kEnergyFullTitle, "", 0, ""), PrepareText(kEnergyFullMsg, "", 0, ""));
}

void NotificationsService::ChestOpen(bool hasName, const std::string& name) {
  const auto times = _chestService ? _chestService->ChestTimes() : std::vector<int>{};
  // Takes the first chest in the service's order that has enough time left: times of 0, 4, 7200
  // and 0 give 7200. At most one chest notification comes from this.
  const auto it = std::find_if(times.begin(), times.end(), [](int t) { return t > kChestLeadSeconds; });
  if (it == times.end()) {
    engine::Log::Info("There is no opening chest");
    return;
  }
  engine::Log::Info("Time for chest open = " + CountdownText(*it));
  AddNotification(seconds{*it}, PrepareText(kCaseOpenedTitle, name, 0, ""),
                  PrepareText(hasName ? kCaseOpenedMsg : kCaseOpenedNoNameMsg, name, 0, ""));
}

void NotificationsService::Cars() {
  if (!_garageService) return;
  const auto cars = _garageService->CarData();
  // 0 stands for no part found yet, which is why zero times are skipped below and why the method
  // stops on it after the loop.
  int closest = 0;
  std::string closestName;
  for (const auto& car : cars) {
    if (!car) continue;
    // Each car being upgraded gets its own notification, while part installs share one for the
    // soonest across all cars.
    if (car->upgradeTime != 0) {
      engine::Log::Info("Time for car " + car->name + " = " + CountdownText(car->upgradeTime));
      AddNotification(seconds{car->upgradeTime}, PrepareText(kUpgradeTitle, "", 0, car->name),
                      PrepareText(kUpgradeMsg, "", 0, car->name));
    }
    // Sorts a copy, so the service's car data keeps its order.
    auto parts = car->partInstallTimeLeft;
    std::sort(parts.begin(), parts.end());
    const auto first = std::find_if(parts.begin(), parts.end(), [](int t) { return t != 0; });
    // Parts of 0, 300 and 900 seconds offer 300, which beats another car's 600. On a tie the
    // earlier car stays, as only a shorter time replaces it.
    if (first != parts.end() && (closest == 0 || *first < closest)) {
      closest = *first;
      closestName = car->name;
    }
  }
  if (closest == 0) return;
  engine::Log::Info("Time for closest material car " + closestName + " " + CountdownText(closest));
  AddNotification(seconds{closest}, PrepareText(kMaterialTitle, "", 0, closestName),
                  PrepareText(kMaterialMsg, "", 0, closestName));
}

void NotificationsService::CreateNotification(seconds timespan, const std::string& title, const std::string& body) {
  sdk::ILocalNotifications* runtime = Runtime();
  // AddNotification tests only that a runtime exists, which is enough after the check in
  // BuildNotifications. A call that comes in here has not passed that check, so the initialized
  // state is tested first.
  if (runtime && runtime->Initialized()) AddNotification(timespan, title, body);
}

void NotificationsService::AddNotification(seconds timespan, const std::string& title, const std::string& body) {
  // Raised before the night check, so the flag is worked out from the time the notification will
  // really come.
  if (timespan <= kMinDelay) timespan = kMinDelay;
  sdk::ILocalNotifications* runtime = Runtime();
  if (body.empty() || !runtime) return;
  // UTC, as the server's times are.
  const bool night = IsNight(core::WallClock::Now() + timespan);
  sdk::LocalNotificationContent content;
  content.title = title;
  content.body = body;
  content.userInfo["text"] = body;
  // Hours as a fraction: 5400 seconds are stored as 1.5.
  content.userInfo["hours"] = static_cast<double>(timespan.count()) / 3600.0;
  content.userInfo["night"] = night;
  // The category is set only for night deliveries; others keep the content's default.
  if (night) content.categoryId = kNightCategory;
  runtime->Schedule(content, static_cast<double>(timespan.count()));
}

void NotificationsService::OnLocalNotificationOpened(const sdk::ScheduledNotification& notification) {
  engine::Log::Info("[NotificationsController] OnLocalNotificationOpened " + notification.content.title);
  // Read when the notification is opened, so it reports the setting at that moment, not the one in
  // force when the notification was scheduled.
  const bool abNewPush = core::AppConfig::AbNewPush();
  if (auto* analytics = AnalyticCore::Instance()) analytics->CastPushOpen(abNewPush);
  if (const auto& second = sdk::IRemoteConfigAnalytics::Current())
    second->LogEvent("push_open", "test_newpush", abNewPush ? "True" : "False");
}

}  // namespace services
