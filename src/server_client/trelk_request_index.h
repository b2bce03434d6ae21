#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "server_client/trelk_object.h"

namespace server_client {

class TrelkCommunicatorRequest;

// The communicator's index of its live requests, so that a reply reaches its
// request in constant time per message however many are pending: requests
// waiting for an answer by id and by type (a push of the type, id 0, answers
// them), those held for a room, and those in flight by a hash of their type
// and body (an equal later request shares the id). Requests are kept in the
// order they were made. Main thread only.
class TrelkRequestIndex {
 public:
  using RequestPtr = std::shared_ptr<TrelkCommunicatorRequest>;

  // Numbers a new request; the number orders it among the others.
  std::uint64_t Number() { return ++lastNumber_; }

  // Waiting for an answer of `type` (and of `id` once it has one).
  void Watch(const RequestPtr& request, std::uint64_t number, const std::string& type);
  void SetId(std::uint64_t number, std::int32_t oldId, std::int32_t id);
  void Hold(const RequestPtr& request, std::uint64_t number);
  void Release(std::uint64_t number);
  void Unwatch(std::uint64_t number, const std::string& type, std::int32_t id);

  // In flight: `key` is the hash of the type, the authorisation flag and the body.
  void AddInFlight(const RequestPtr& request, std::uint64_t number, std::size_t key);
  void RemoveInFlight(std::uint64_t number, std::size_t key);
  // The id of the oldest request made before `number` that equals it and is in flight; 0 if none.
  std::int32_t FindEqual(const TrelkCommunicatorRequest& request, std::uint64_t number, std::size_t key) const;

  // Who hears a message: those held for a room when `roomJoined` (released by
  // any message), and those waiting for its id, or for its type when its id
  // is 0. Each once, in the order they were made.
  std::vector<RequestPtr> Listeners(const std::string& type, std::int32_t id, bool roomJoined) const;

  static std::size_t KeyOf(const std::string& type, bool authorization, const TrelkObjectPtr& data);

 private:
  using Ordered = std::map<std::uint64_t, std::weak_ptr<TrelkCommunicatorRequest>>;
  static void Collect(const Ordered& from, Ordered& into) { into.insert(from.begin(), from.end()); }

  std::uint64_t lastNumber_ = 0;
  std::unordered_map<std::string, Ordered> byType_;
  std::unordered_map<std::int32_t, Ordered> byId_;
  std::unordered_map<std::uint64_t, std::weak_ptr<TrelkCommunicatorRequest>> watching_;
  Ordered held_;
  std::unordered_map<std::size_t, Ordered> inFlight_;
};

}  // namespace server_client
