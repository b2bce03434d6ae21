#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "interfaces/core/i_disposable.h"
#include "interfaces/core/inject.h"
#include "platform/engine/object.h"

namespace core {

class DIContainer;
class TypeToken;
struct ServiceObject;

namespace detail {

// What the container knows of a type: one static record per type, filled at
// compile time from the type itself and its declared dependencies.
struct TypeData {
  std::string name;
  bool isAbstract;
  // Builds a T from its dependencies; nullptr when T cannot be built.
  std::shared_ptr<void> (*create)(DIContainer&);
  // Throws the object as a T*, so that a handler for any public base
  // catches it: the run-time upcast of an object known only by its type.
  void (*throwPointer)(void*);
  IDisposable* (*asDisposable)(void*);
  bool (*isSceneComponent)(void*);
  const void* (*identity)(void*);
};

template <class T>
const TypeData& TypeDataOf();

// A nested resolution of a constructor parameter (no auto-registration).
ServiceObject ResolveDependency(DIContainer& container, const TypeToken& type);

}  // namespace detail

// A type identified at run time: usable as a map key, with its name and
// whether it can be built.
class TypeToken {
 public:
  TypeToken() = default;
  template <class T>
  static TypeToken Of() {
    return TypeToken(&detail::TypeDataOf<std::remove_cv_t<T>>());
  }

  const std::string& Name() const;
  bool IsAbstract() const { return data_ && data_->isAbstract; }
  bool IsEmpty() const { return data_ == nullptr; }
  const detail::TypeData* Data() const { return data_; }

  friend bool operator==(const TypeToken& a, const TypeToken& b) { return a.data_ == b.data_; }

 private:
  explicit TypeToken(const detail::TypeData* data) : data_(data) {}
  const detail::TypeData* data_ = nullptr;
};

// A resolved service, typed by the service type it was asked as.
struct ServiceObject {
  std::shared_ptr<void> owner;
  void* service = nullptr;  // the object as `serviceType`
  TypeToken serviceType;
  void* object = nullptr;   // the object as `objectType`, its most-derived known type
  TypeToken objectType;
  IDisposable* disposable = nullptr;
  bool sceneComponent = false;

  explicit operator bool() const { return service != nullptr; }

  // The object as T: its service type, or any public base of its known
  // type; nullptr when it is neither.
  template <class T>
  std::shared_ptr<T> Cast() const {
    if (!service) return nullptr;
    if (serviceType == TypeToken::Of<T>()) return std::shared_ptr<T>(owner, static_cast<T*>(service));
    try {
      objectType.Data()->throwPointer(object);
    } catch (T* converted) {
      return std::shared_ptr<T>(owner, converted);
    } catch (...) {
    }
    return nullptr;
  }
  // As Cast, but an object that is not a T is an error (std::bad_cast).
  template <class T>
  std::shared_ptr<T> As() const {
    if (!service) return nullptr;
    std::shared_ptr<T> converted = Cast<T>();
    if (!converted) throw std::bad_cast();
    return converted;
  }

  template <class T>
  static ServiceObject From(std::shared_ptr<T> instance);
};

namespace detail {

template <class T, class... D>
std::shared_ptr<void> BuildWith(DIContainer& container, Inject<D...>) {
  // A braced list resolves the parameters in declaration order.
  std::tuple<std::shared_ptr<D>...> args{ResolveDependency(container, TypeToken::Of<D>()).template As<D>()...};
  return std::apply([](auto&&... a) { return std::make_shared<T>(std::move(a)...); }, std::move(args));
}

template <class T, class Deps>
struct Buildable : std::false_type {};
template <class T, class... D>
struct Buildable<T, Inject<D...>> : std::is_constructible<T, std::shared_ptr<D>...> {};

template <class T>
std::shared_ptr<void> Build(DIContainer& container) {
  return BuildWith<T>(container, typename InjectOf<T>::type{});
}

template <class T>
void ThrowPointer(void* p) {
  throw static_cast<T*>(p);
}

template <class T>
IDisposable* AsDisposable(void* p) {
  if constexpr (std::is_base_of_v<IDisposable, T>) return static_cast<T*>(p);
  else if constexpr (std::is_polymorphic_v<T>) return dynamic_cast<IDisposable*>(static_cast<T*>(p));
  else return nullptr;
}

template <class T>
bool IsSceneComponent(void* p) {
  if constexpr (std::is_base_of_v<platform::engine::Component, T>) return true;
  else if constexpr (std::is_polymorphic_v<T>)
    return dynamic_cast<platform::engine::Component*>(static_cast<T*>(p)) != nullptr;
  else return false;
}

template <class T>
const void* Identity(void* p) {
  if constexpr (std::is_polymorphic_v<T>) return dynamic_cast<const void*>(static_cast<T*>(p));
  else return p;
}

template <class T>
const TypeData& TypeDataOf() {
  static const TypeData data{
      platform::engine::ClassName(typeid(T)),
      std::is_abstract_v<T>,
      [] {
        std::shared_ptr<void> (*create)(DIContainer&) = nullptr;
        if constexpr (!std::is_abstract_v<T> && Buildable<T, typename InjectOf<T>::type>::value)
          create = &Build<T>;
        return create;
      }(),
      &ThrowPointer<T>,
      &AsDisposable<T>,
      &IsSceneComponent<T>,
      &Identity<T>,
  };
  return data;
}

}  // namespace detail

inline const std::string& TypeToken::Name() const {
  static const std::string empty;
  return data_ ? data_->name : empty;
}

template <class T>
ServiceObject ServiceObject::From(std::shared_ptr<T> instance) {
  static_assert(!std::is_const_v<T>, "services are held as non-const objects");
  ServiceObject o;
  if (!instance) return o;
  void* p = instance.get();
  o.service = p;
  o.object = p;
  o.serviceType = o.objectType = TypeToken::Of<T>();
  o.disposable = detail::AsDisposable<T>(p);
  o.sceneComponent = detail::IsSceneComponent<T>(p);
  o.owner = std::move(instance);
  return o;
}

}  // namespace core

template <>
struct std::hash<core::TypeToken> {
  std::size_t operator()(const core::TypeToken& t) const noexcept {
    return std::hash<const void*>{}(t.Data());
  }
};
