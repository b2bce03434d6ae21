/*
 * Keeps requests findable by type, by id, by a held mark and by a content key for those in flight,
 * with the request's number as the key inside each group. Watch comes first, since SetId looks the
 * request up by number among the watched ones. Lookups lock weak references and skip requests that
 * are gone. In-flight entries have their own add and remove calls, which Unwatch does not make.
 */
#include "server_client/trelk_request_index.h"

#include <functional>

#include "server_client/trelk_communicator_request.h"

namespace server_client {

void TrelkRequestIndex::Watch(const RequestPtr& request, std::uint64_t number, const std::string& type) {
  byType_[type][number] = request;
  watching_[number] = request;
}

// Id 0 means no id. SetId(7, 0, 42) files request 7 under 42; SetId(7, 42, 0) takes it out again
// and drops the group for 42 once it is empty.
void TrelkRequestIndex::SetId(std::uint64_t number, std::int32_t oldId, std::int32_t id) {
  if (oldId == id) return;
  std::weak_ptr<TrelkCommunicatorRequest> request;
  if (auto it = watching_.find(number); it != watching_.end()) request = it->second;
  if (oldId != 0) {
    if (auto it = byId_.find(oldId); it != byId_.end()) {
      it->second.erase(number);
      if (it->second.empty()) byId_.erase(it);
    }
  }
  // A number that is not watched, or whose request is gone, gets no entry under the new id.
  if (id != 0 && !request.expired()) byId_[id][number] = request;
}

void TrelkRequestIndex::Hold(const RequestPtr& request, std::uint64_t number) { held_[number] = request; }

void TrelkRequestIndex::Release(std::uint64_t number) { held_.erase(number); }

// Type and id must be the ones the request is filed under, or its entries in those groups stay
// behind.
void TrelkRequestIndex::Unwatch(std::uint64_t number, const std::string& type, std::int32_t id) {
  if (auto it = byType_.find(type); it != byType_.end()) {
    it->second.erase(number);
    if (it->second.empty()) byType_.erase(it);
  }
  if (id != 0) {
    if (auto it = byId_.find(id); it != byId_.end()) {
      it->second.erase(number);
      if (it->second.empty()) byId_.erase(it);
    }
  }
  watching_.erase(number);
  held_.erase(number);
}

void TrelkRequestIndex::AddInFlight(const RequestPtr& request, std::uint64_t number, std::size_t key) {
  inFlight_[key][number] = request;
}

// Needs the same key as AddInFlight; a key computed again after the data changed may miss the
// entry.
void TrelkRequestIndex::RemoveInFlight(std::uint64_t number, std::size_t key) {
  if (auto it = inFlight_.find(key); it != inFlight_.end()) {
    it->second.erase(number);
    if (it->second.empty()) inFlight_.erase(it);
  }
}

// Gives the id of an equal request with a lower number, or 0 when there is none. One that has no
// id yet is passed over, as its 0 would read as not found.
std::int32_t TrelkRequestIndex::FindEqual(const TrelkCommunicatorRequest& request, std::uint64_t number,
                                          std::size_t key) const {
  auto it = inFlight_.find(key);
  if (it == inFlight_.end()) return 0;
  for (const auto& [n, weak] : it->second) {
    // Stopping here also keeps a request from matching itself.
    if (n >= number) break;
    auto other = weak.lock();
    // The hash only narrows the search: equality is checked in full.
    if (other && other->RequestId() != 0 && other->IsAuthorization() == request.IsAuthorization() &&
        other->MessageType == request.MessageType && TrelkObject::ContentEquals(other->Data, request.Data))
      return other->RequestId();
  }
  return 0;
}

// A non-zero id decides alone: when nothing is filed under it, the type is not tried instead. Held
// requests are added only when roomJoined is set.
std::vector<TrelkRequestIndex::RequestPtr> TrelkRequestIndex::Listeners(const std::string& type, std::int32_t id,
                                                                        bool roomJoined) const {
  Ordered all;
  if (roomJoined) Collect(held_, all);
  if (id != 0) {
    if (auto it = byId_.find(id); it != byId_.end()) Collect(it->second, all);
  } else if (auto it = byType_.find(type); it != byType_.end()) {
    Collect(it->second, all);
  }
  // The result owns its requests, so they stay alive while the caller goes through them, even if
  // they are unwatched meanwhile.
  std::vector<RequestPtr> out;
  out.reserve(all.size());
  for (const auto& [n, weak] : all)
    if (auto r = weak.lock()) out.push_back(std::move(r));
  return out;
}

std::size_t TrelkRequestIndex::KeyOf(const std::string& type, bool authorization, const TrelkObjectPtr& data) {
  std::size_t h = std::hash<std::string>{}(type) * 31 + (authorization ? 1 : 0);
  if (!data) return h;
  // Entry order does not change equality, so the entries are combined
  // without regard to it.
  std::size_t entries = 0;
  // The separator keeps key "a1" with value 2 apart from key "a" with value 12, which would both
  // read "a12". Adding the hashes gives the same sum in any order.
  for (const auto& [key, value] : *data)
    entries += std::hash<std::string>{}(key + '\x1f' + TrelkObject::ConvertToJSONString(value)) * 0x9e3779b97f4a7c15ull;
  return h ^ (entries + 0x9e3779b9 + (h << 6) + (h >> 2));
}

}  // namespace server_client
