#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/coroutine_task.h"
#include "platform/engine/component.h"
#include "platform/engine/routine.h"
#include "platform/sdk/analytics_sdk.h"
#include "interfaces/services/records_fwd.h"

namespace services {

// The game's analytics hub: one persistent object that starts the analytics
// service with the mode's key, counts application time and frame rate, and
// sends one event per Cast operation with the event's own properties and the
// common ones. Reached through Instance(). Main thread only.
class AnalyticCore : public platform::engine::Component {
 public:
  using Properties = platform::sdk::AnalyticsProperties;
  using Value = platform::sdk::AnalyticsValue;

  // The hub that woke first, or a new persistent one; nullptr without a
  // running engine.
  static AnalyticCore* Instance();

  // The analytics service; by default the JSON-lines file of the data folder.
  static void SetSdk(std::shared_ptr<platform::sdk::IAnalyticsSdk> sdk);
  static platform::sdk::IAnalyticsSdk& Sdk();
  // The keys of the two modes; by default BLOCKDRIFT_ANALYTICS_KEY_TEST and
  // BLOCKDRIFT_ANALYTICS_KEY_LIVE (empty when unset).
  static void SetApiKeys(std::string testKey, std::string liveKey);
  // Back to a fresh process (tests).
  static void ResetProcessState();

  // Exposed for tests.
  float appTime = 0.0f;
  float fps = 0.0f;

  void SetUserId(const std::string& uid);
  void RefreshFields();
  // One user property set, or added to (a count the service keeps).
  void SetUserProperty(const std::string& name, const Value& value);
  void AddUserProperty(const std::string& name, std::int64_t amount);

  void CastAppStarted();
  void CastAppReady();
  void CastDataLoaded(const std::string& type);
  void CastServerRegister(const std::string& result, std::int64_t userId);
  void CastServerConnect(const std::string& result);
  void CastServerLogin(const std::string& result);
  void CastServerDisconnect(bool inReconnect);
  void CastChangeUser(const std::string& toUser);
  void CastTutorial(const std::string& type, int misses, int exp);
  void CastTutorialPrepare(const std::string& stage);
  void CastTutorialTap();
  void CastTutorialFall();
  void CastTutorialRelease();
  void CastTutorialRespawn();
  void CastSoftRestart();
  void CastPreloaderShown();
  void CastHandledException(const std::string& method, int stage, const std::string& stack);
  void CastPolicyShown();
  void CastPolicyInteract(const std::string& type);
  void CastMMStart(int track);
  void CastMMFinish(int track, const std::string& type, const std::string& reason, std::int64_t time);
  // `master` is the room's "MasterId" as text.
  void CastLevelStart(int track, const std::string& master, const std::string& opponent0,
                      const std::string& opponent1, const std::string& opponent2, int botsCount,
                      const std::string& version);
  void CastLevelFinish(int track, const std::string& type, const std::string& reason, const std::string& master,
                       const std::string& opponent0, const std::string& opponent1, const std::string& opponent2,
                       int botsCount, std::int64_t time, double progress, int misses, int expCollected, int expTotal,
                       const std::string& version, int place);
  void CastWindowShown(const std::string& type);
  void CastWindowClose(const std::string& type);
  void CastAdShown(const std::string& type, const std::string& location);
  void CastInsertMaterial(const std::string& type, int carId, const std::string& carStringId, int slotId,
                          int boostHardSpend, int boostSoftSpend);
  void CastUpgradeCar(const std::string& type, int carId, const std::string& carStringId, int carGrade,
                      int boostHardSpend, int boostSoftSpend);
  void CastChestOpen(int chestId, const std::string& chestStringId);
  void CastChestUnlock(const std::string& type, int chestId, const std::string& chestStringId, int boostHardSpend,
                       int boostSoftSpend);
  void CastEnergyRestore(const std::string& type, int value, int boostHardSpend, int boostSoftSpend);
  void CastShopBuy(const std::string& type, int value, const std::string& valueString, int boostHardSpend,
                   int boostSoftSpend);
  void CastSocialNetworklogin(const std::string& name, const std::string& result);
  void CastSocialNetworklogout(const std::string& name, const std::string& result);
  void CastAppStateChanged(bool activate);
  void CastError(const std::string& logh, const std::string& stackTrace);
  void NotifyReceived(const std::string& type, const std::string& payload);
  void CastPushOpen(bool testNewPush);
  void CastRateUs(const std::string& result);
  void CastLoadResourses(const std::string&, const std::string&) {}
  void CastSupport() {}

  // The common properties as they stand now.
  Properties CommonProperties() const;

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void Init();
  platform::engine::Routine AppTimeRoutine();
  void Send(const std::string& name, Properties properties);
  std::int64_t TimeSinceStart() const;
  Properties WithCar(Properties properties) const;

  bool appStartHasBeenSend = false;
  bool appReadyHasBeenSend = false;
  std::vector<std::string> dataLoadedHasBeenSend;
  bool hasBeenConnected = false;
  bool hasBeenLoggedIn = false;
  std::int64_t startTime = 0;
  int frameCount = 0;
  float nextUpdate = 0.0f;
  float updateRate = 3.0f;
  std::shared_ptr<core::CoroutineTask> appTimeTask_;
};

}  // namespace services
