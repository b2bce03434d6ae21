/*
 * Keeps loading-time records in memory behind one mutex. After Start, each
 * StartRecordingLoadingTime adds a record and returns its handle, which StopRecordingLoadingTime
 * uses to mark it stopped; stopped records stay in the list. Network reachability is separate, one
 * atomic value for the whole process.
 */
#include "platform/sdk/performance_telemetry.h"

#include <atomic>

namespace platform::sdk {

namespace {
std::atomic<NetworkReachability> gReachability{NetworkReachability::ReachableViaLocalAreaNetwork};
}

int PerformanceTelemetry::Start() {
  std::lock_guard lock(mutex_);
  started_ = true;
  return kOk;
}

bool PerformanceTelemetry::Started() const {
  std::lock_guard lock(mutex_);
  return started_;
}

void PerformanceTelemetry::SetUploadHandler(UploadHandler handler) {
  std::lock_guard lock(mutex_);
  uploadHandler_ = std::move(handler);
}

int PerformanceTelemetry::StartRecordingLoadingTime(const Metadata& metadata, std::string annotation) {
  std::lock_guard lock(mutex_);
  if (!started_) return 0;
  Record record;
  // Handles count up from 1, which leaves 0 free to mean "not started".
  record.handle = nextHandle_++;
  record.metadata = metadata;
  record.annotation = std::move(annotation);
  records_.push_back(std::move(record));
  return records_.back().handle;
}

int PerformanceTelemetry::StopRecordingLoadingTime(int handle) {
  std::lock_guard lock(mutex_);
  if (!started_) return kNotStarted;
  for (Record& record : records_) {
    // A record stops once: for handle 1 the first call returns kOk and a second kUnknownHandle.
    if (record.handle == handle && !record.stopped) {
      record.stopped = true;
      return kOk;
    }
  }
  return kUnknownHandle;
}

std::vector<PerformanceTelemetry::Record> PerformanceTelemetry::Records() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller can read it after the lock is released.
  return records_;
}

NetworkReachability PerformanceTelemetry::InternetReachability() { return gReachability.load(); }

void PerformanceTelemetry::SetInternetReachability(NetworkReachability reachability) {
  gReachability.store(reachability);
}

}  // namespace platform::sdk
