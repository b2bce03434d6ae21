#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "server_client/trelk_object.h"

namespace server_client::Trelk {

// The analytics back end that the library can report to.
class IAnalyticsTracker {
 public:
  virtual ~IAnalyticsTracker() = default;
  virtual bool IsInitialized() const = 0;
  virtual void SetUserId(const std::string& uid) = 0;
  virtual void SetUserProperty(const std::string& name, const std::string& value) = 0;
  virtual void SetUserProperty(const std::string& name, std::int32_t value) = 0;
  virtual void SetUserProperty(const std::string& name, float value) = 0;
  virtual void SetUserProperty(const std::string& name, double value) = 0;
  virtual void SetUserProperty(const std::string& name, bool value) = 0;
  virtual void SetUserProperty(const std::string& name, const TrelkListPtr& value) = 0;
  virtual void SetUserProperty(const std::string& name, const TrelkObjectPtr& value) = 0;
  virtual void TrackEvent(const std::string& name, const TrelkObjectPtr& properties) = 0;
  virtual bool CheckErrorCodeTracking(const std::string& message_type, const std::string& error_code) = 0;
};

// The library's own analytics: events are queued and handed to the tracker
// once per frame as "Trelk Event" with the library's name in "event_type".
// Without a tracker (as in this game) every call does nothing, except that
// the last user id stays pending; no carrier object is created.
class Analytics {
 public:
  static constexpr const char* EVENT_NAME = "Trelk Event";
  static constexpr const char* EVENT_COMMUNICATOR_START_CONNECTION = "Communicator Start Connection";
  static constexpr const char* EVENT_COMMUNICATOR_CONNECTED = "Communicator Connected";
  static constexpr const char* EVENT_COMMUNICATOR_DISCONNECTED = "Communicator Disconnected";
  static constexpr const char* EVENT_ROOM_COMMUNICATOR_CONNECTED = "Room Communicator Connected";
  static constexpr const char* EVENT_ROOM_COMMUNICATOR_DISCONNECTED = "Room Communicator Disconnected";
  static constexpr const char* EVENT_ACCOUNT_REGISTERED = "Account registered";
  static constexpr const char* EVENT_ACCOUNT_REGISTERATION_FAILED = "Account registeration failed";
  static constexpr const char* EVENT_LOGIN_REQUEST_SENT = "Login request sent";
  static constexpr const char* EVENT_LOGIN_RESPONSE_RECEIVED = "Login response received";
  static constexpr const char* EVENT_AUTH_LOGIN_REQUEST_SENT = "Auth Login request sent";
  static constexpr const char* EVENT_AUTH_LOGIN_RESPONSE_RECEIVED = "Auth Login response received";
  static constexpr const char* EVENT_SINGLE_REQUEST_CLIENT_CONNECTED = "SingleRequestClient Connected";
  static constexpr const char* EVENT_SINGLE_REQUEST_CLIENT_DISCONNECTED = "SingleRequestClient Disconnected";
  static constexpr const char* EVENT_SINGLE_REQUEST_RESPONSE = "SingleRequestClient Response";
  static constexpr const char* EVENT_ERROR_CODE_NOT_OK = "ErrorCode not ok";

  static inline bool IsEnabled = true;

  static void SetTracker(std::shared_ptr<IAnalyticsTracker> tracker);
  static bool CheckReady();
  static void SetUserId(const std::string& uid);
  static std::optional<std::string> PendingUserId();
  static void SetUserProperty(const std::string& name, const std::string& value);
  static void SetUserProperty(const std::string& name, const char* value) { SetUserProperty(name, std::string(value)); }
  static void SetUserProperty(const std::string& name, std::int32_t value);
  static void SetUserProperty(const std::string& name, float value);
  static void SetUserProperty(const std::string& name, double value);
  static void SetUserProperty(const std::string& name, bool value);
  static void SetUserProperty(const std::string& name, const TrelkListPtr& value);
  static void SetUserProperty(const std::string& name, const TrelkObjectPtr& value);
  static void TrackEvent(const std::string& name, const TrelkObjectPtr& properties = nullptr);
  static void TrackEvent(const std::string& name, const std::string& property_name, const TrelkValue& property_value);
  static void TrackEventValue(const std::string& name, const TrelkValue& property_value);
  static void TrackErrorCodeNotOk(const std::string& message_type, const std::string& error_code,
                                  const TrelkObjectPtr& data);

  // Hands the queued events to the tracker (the carrier's per-frame work).
  static void FlushQueue();
  static bool CarrierExists();
  // Back to the process-start state (tests).
  static void Reset();
};

// The carrier of the queue: a component on the persistent object
// "TrelkAnalyticsTracker", created with the first queued event.
class TrelkAnalyticsTracker final : public platform::engine::Component {
 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;
};

}  // namespace server_client::Trelk
