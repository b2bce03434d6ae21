#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace platform::engine {

class GameObject;

// The bindings of one context: one instance per type. The instances are
// owned elsewhere (assets and scene objects that outlive the context).
class DiContainer {
 public:
  // A second binding of a type is refused with a logged line; the first stays.
  template <class T>
  bool BindInstance(T& instance) {
    return Bind(std::type_index(typeid(T)), &instance, typeid(T).name());
  }
  // nullptr when nothing binds T.
  template <class T>
  T* TryResolve() const {
    auto it = instances_.find(std::type_index(typeid(T)));
    return it == instances_.end() ? nullptr : static_cast<T*>(it->second);
  }
  template <class T>
  bool HasBinding() const {
    return instances_.count(std::type_index(typeid(T))) != 0;
  }
  std::size_t Count() const { return instances_.size(); }

 private:
  bool Bind(std::type_index type, void* instance, const char* typeName);
  std::unordered_map<std::type_index, void*> instances_;
};

// Adds its bindings to a context when the context is built.
class IInstaller {
 public:
  virtual ~IInstaller() = default;
  virtual void InstallBindings(DiContainer& container) = 0;
};

// A component with references filled from its context's bindings when its
// object is set up; a reference whose type is unbound keeps its value.
class IInjectable {
 public:
  virtual ~IInjectable() = default;
  virtual void Inject(const DiContainer& container) = 0;
};

// A scene's (or the project's) context: its installers run once, on the first
// build, and every object set up in it is injected from their bindings.
class DiContext {
 public:
  void AddInstaller(std::shared_ptr<IInstaller> installer);
  // Runs the installers; later calls do nothing.
  void Build();
  bool IsBuilt() const { return built_; }
  // Builds the context if needed, then injects every injectable component of
  // `object` and its children, inactive ones included.
  void InjectGameObject(GameObject* object);
  const DiContainer& Container() const { return container_; }

 private:
  std::vector<std::shared_ptr<IInstaller>> installers_;
  DiContainer container_;
  bool built_ = false;
};

}  // namespace platform::engine
