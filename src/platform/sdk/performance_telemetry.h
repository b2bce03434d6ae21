#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace platform::sdk {

// How the device reaches the network, as the platform reports it.
enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

// The frame-timing and loading-time telemetry plugin. Ours records what the
// game asks of it (start, loading-time records with their metadata, stops)
// and uploads nothing.
class PerformanceTelemetry {
 public:
  enum class LoadingState { FirstRun, ColdStart, HotStart };
  enum class LoadingSource { ApplicationPackage, Network, Cache };
  enum class NetworkState { NoInformation, Cellular, Wifi };

  static constexpr int kOk = 0;
  static constexpr int kNotStarted = 1;
  static constexpr int kUnknownHandle = 2;

  struct Metadata {
    LoadingState state = LoadingState::ColdStart;
    LoadingSource source = LoadingSource::ApplicationPackage;
    NetworkState network = NetworkState::NoInformation;
  };
  struct Record {
    int handle = 0;
    Metadata metadata;
    std::string annotation;
    bool stopped = false;
  };
  using UploadHandler = std::function<void(const std::string& requestName)>;

  // Starts frame timing; the result code (kOk).
  int Start();
  bool Started() const;
  void SetUploadHandler(UploadHandler handler);

  // A positive handle, or 0 when the plugin was not started.
  int StartRecordingLoadingTime(const Metadata& metadata, std::string annotation);
  // kOk, kNotStarted, or kUnknownHandle for a handle that is not recording.
  int StopRecordingLoadingTime(int handle);
  std::vector<Record> Records() const;

  // The platform's reachability; a setting here so that tests can choose it.
  static NetworkReachability InternetReachability();
  static void SetInternetReachability(NetworkReachability reachability);

 private:
  mutable std::mutex mutex_;
  bool started_ = false;
  int nextHandle_ = 1;
  std::vector<Record> records_;
  UploadHandler uploadHandler_;
};

}  // namespace platform::sdk
