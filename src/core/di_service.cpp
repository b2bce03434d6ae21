/*
 * Stores service entries in a map shared by every copy of the registry, including the one a
 * generated container holds. Each entry goes into both the lookup index and the ordered list that
 * later sets the disposal order.
 */
#include "core/di_service.h"

#include "core/di_container.h"

namespace core {

DIService::DIService() : map_(std::make_shared<detail::ServiceMap>()) {}

std::recursive_mutex& DIService::SyncRoot() {
  static std::recursive_mutex lock;
  return lock;
}

void DIService::Add(std::shared_ptr<DependencyObject> entry) {
  std::lock_guard guard(SyncRoot());
  if (auto existing = map_->Find(entry->ServiceType))
    throw ContainerError("Already exist " + existing->ServiceType.Name());
  map_->index.emplace(entry->ServiceType, entry);
  map_->order.push_back(std::move(entry));
}

void DIService::Register(TypeToken type, ServiceLifeTime lifeTime) {
  Add(std::make_shared<DependencyObject>(type, lifeTime));
}

void DIService::RegisterInstance(TypeToken type, ServiceObject instance) {
  std::lock_guard guard(SyncRoot());
  if (auto existing = map_->Find(type)) {
    // Only the instance changes: the entry keeps its lifetime and its place in the order. Unlike
    // Add, a second registration is not an error.
    existing->Implementation = std::move(instance);
    return;
  }
  auto entry = std::make_shared<DependencyObject>(type, std::move(instance));
  map_->index.emplace(type, entry);
  map_->order.push_back(std::move(entry));
}

std::shared_ptr<DIContainer> DIService::GenerateContainer() const {
  return std::make_shared<DIContainer>(*this);
}

}  // namespace core
