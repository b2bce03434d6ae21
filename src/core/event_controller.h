#pragma once

#include <any>
#include <cstddef>
#include <new>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "interfaces/core/i_disposable.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"

namespace core {

// Arguments of the last raise of a name, boxed, in argument order; unused
// slots stay empty.
struct State {
  std::any Arg1;
  std::any Arg2;
  std::any Arg3;
  std::any Arg4;
  std::any Arg5;
};

// The object a listener is bound to, held without keeping it alive. Engine
// objects and disposables (services) are judged destroyed once they are gone,
// so a listener never calls a dead target; other targets must unsubscribe
// before they go.
class ListenerTarget {
 public:
  ListenerTarget() = default;

  template <class T>
  static ListenerTarget Of(T* object);

  // The most-derived address of the target; nullptr for free functions.
  const void* Address() const { return address_; }
  bool IsEngineObject() const { return engine_; }
  // Whether Destroyed can ever be true.
  bool CanDie() const { return engine_ || tracked_; }
  // An engine object or a disposable that has been destroyed.
  bool Destroyed() const { return (engine_ && !object_.IsAlive()) || (tracked_ && life_.expired()); }
  // The same object, alive or not: a new object at a dead one's address is
  // another.
  bool Identical(const ListenerTarget& other) const {
    if (address_ != other.address_ || engine_ != other.engine_ || tracked_ != other.tracked_) return false;
    if (engine_) return id_ == other.id_;
    if (tracked_) return !life_.owner_before(other.life_) && !other.life_.owner_before(life_);
    return true;
  }
  // The engine object, or nullptr (not an engine object, or destroyed).
  platform::engine::Object* EngineObject() const { return object_.Get(); }
  // "Name (Type)" or "null" for engine objects, the class name otherwise.
  std::string ToString() const;

 private:
  bool engine_ = false;
  bool tracked_ = false;
  std::uint64_t id_ = 0;
  platform::engine::WeakRef<platform::engine::Object> object_;
  std::weak_ptr<const void> life_;
  const void* address_ = nullptr;
  std::string typeName_;
};

// The bus's record of a listener's target, one per listener.
struct WeakDelegate {
  ListenerTarget Target;
  std::string EventMessage;  // the name it was added under last
  std::string ObjectName;    // the target's text form when it was added
};

namespace detail {

// Parameter types of a listener, one constant instance per decayed type
// list, so two signatures are equal exactly when their addresses are.
struct Listener;
struct Signature {
  std::size_t arity;
  // The types' names, for log lines.
  std::vector<std::string> (*types)();
  // Calls a listener of this signature with stored arguments; false when
  // they are not of its types.
  bool (*replay)(const Listener&, const State&);
};

template <class T>
std::string BusTypeName() {
  if constexpr (std::is_same_v<T, bool>) return "bool";
  else if constexpr (std::is_same_v<T, int>) return "int";
  else if constexpr (std::is_same_v<T, long>) return "long";
  else if constexpr (std::is_same_v<T, long long>) return "long long";
  else if constexpr (std::is_same_v<T, unsigned>) return "unsigned";
  else if constexpr (std::is_same_v<T, float>) return "float";
  else if constexpr (std::is_same_v<T, double>) return "double";
  else if constexpr (std::is_same_v<T, std::string>) return "string";
  else return platform::engine::ClassName(typeid(T));
}

template <class... D>
bool ReplayWith(const Listener& listener, const State& state);

template <class... D>
std::vector<std::string> BusTypeNames() {
  return {BusTypeName<D>()...};
}

// Constant, so a raise finds it without a guard.
template <class... D>
inline constexpr Signature kSignature{sizeof...(D), &BusTypeNames<D...>, &ReplayWith<D...>};

template <class... D>
constexpr const Signature& SignatureOf() {
  return kSignature<D...>;
}

// A listener's method: one static instance per member function, free
// function or callable type, so its address is the method's identity.
struct Method {
  const Signature* signature;
  std::string name;   // "OnSceneLoaded"
  std::string owner;  // declaring class, empty for free functions
  // "void OnSceneLoaded(int)"
  std::string ToString() const;
};

std::string FunctionNameFromSignature(std::string_view prettyFunction);

template <auto F>
std::string FunctionName() {
  return FunctionNameFromSignature(__PRETTY_FUNCTION__);
}

template <class... D>
struct Pack {};

template <class M>
struct MemberTraits;
#define CORE_BUS_MEMBER_TRAITS(QUALIFIERS)                   \
  template <class C, class... P>                             \
  struct MemberTraits<void (C::*)(P...) QUALIFIERS> {        \
    using Class = C;                                         \
    using Params = Pack<P...>;                               \
  };
CORE_BUS_MEMBER_TRAITS()
CORE_BUS_MEMBER_TRAITS(const)
CORE_BUS_MEMBER_TRAITS(noexcept)
CORE_BUS_MEMBER_TRAITS(const noexcept)
#undef CORE_BUS_MEMBER_TRAITS

template <class F>
struct FunctionTraits;
template <class... P>
struct FunctionTraits<void (*)(P...)> {
  using Params = Pack<P...>;
};
template <class... P>
struct FunctionTraits<void (*)(P...) noexcept> {
  using Params = Pack<P...>;
};

// A callable object's single non-template call operator.
template <class F>
struct CallableTraits : MemberTraits<decltype(&F::operator())> {};

// Listeners receive every argument as a const reference, so a parameter may
// be taken by value or by const reference.
template <class P>
inline constexpr bool kTakesConst =
    !std::is_lvalue_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>;
template <class P>
inline constexpr bool kCharPointer =
    std::is_pointer_v<std::decay_t<P>> &&
    std::is_same_v<std::remove_cv_t<std::remove_pointer_t<std::decay_t<P>>>, char>;
template <class P>
inline constexpr bool kPassable = kTakesConst<P> && !std::is_rvalue_reference_v<P> && !kCharPointer<P>;

// What an argument of a raise is stored and matched as: its decayed type,
// with every text form taken as std::string.
template <class A, class D = std::decay_t<A>>
using BusType = std::conditional_t<std::is_same_v<D, const char*> || std::is_same_v<D, char*> ||
                                       std::is_same_v<D, std::string_view>,
                                   std::string, D>;

template <class A>
decltype(auto) ToBus(A&& arg) {
  if constexpr (std::is_same_v<std::decay_t<A>, std::string_view>) return std::string(arg);
  else return std::forward<A>(arg);
}

using ErasedThunk = void (*)();

struct Listener {
  // The fields a raise reads come first.
  void* self = nullptr;            // what the thunk is called with
  ErasedThunk thunk = nullptr;     // void(*)(void*, const D&...)
  ListenerTarget target;           // identity and liveness
  const Method* method = nullptr;  // identity and signature
  std::shared_ptr<void> closure;   // a callable's own storage

  bool SameAs(const ListenerTarget& other, const Method* m) const {
    return method == m && target.Identical(other);
  }
};

// What a raise needs of one listener, packed: `target` is set only when the
// target can be destroyed.
struct Call {
  void* self;
  ErasedThunk thunk;
  const ListenerTarget* target;
};

// An immutable listener list shared by the name and by every raise under
// way. Main thread only, so the count needs no atomics.
class ListenerList {
 public:
  ListenerList() = default;
  explicit ListenerList(std::vector<Listener> items) : node_(new Node{1, std::move(items), {}}) {
    node_->calls.reserve(node_->items.size());
    for (const Listener& l : node_->items)
      node_->calls.push_back({l.self, l.thunk, l.target.CanDie() ? &l.target : nullptr});
  }
  ListenerList(const ListenerList& other) : node_(other.node_) {
    if (node_) ++node_->refs;
  }
  ListenerList& operator=(ListenerList other) noexcept {
    std::swap(node_, other.node_);
    return *this;
  }
  ~ListenerList() {
    if (node_ && --node_->refs == 0) delete node_;
  }
  explicit operator bool() const { return node_ != nullptr; }
  const std::vector<Listener>& Items() const { return node_->items; }
  const std::vector<Call>& Calls() const { return node_->calls; }

 private:
  struct Node {
    std::size_t refs;
    std::vector<Listener> items;
    std::vector<Call> calls;  // one per item, in order
  };
  Node* node_ = nullptr;
};

template <class... D, std::size_t... I>
bool ReplayAt(const Listener& listener, const State& state, std::index_sequence<I...>) {
  const std::any* slots[5] = {&state.Arg1, &state.Arg2, &state.Arg3, &state.Arg4, &state.Arg5};
  (void)slots;
  if (!((slots[I]->type() == typeid(D)) && ...)) return false;
  reinterpret_cast<void (*)(void*, const D&...)>(listener.thunk)(
      listener.self, *std::any_cast<D>(slots[I])...);
  return true;
}

template <class... D>
bool ReplayWith(const Listener& listener, const State& state) {
  return ReplayAt<D...>(listener, state, std::index_sequence_for<D...>{});
}

// One event name: its listener list (empty while it has none) and the state
// of its last raise.
// The arguments of a name's last raise, kept as they came (in place when they
// fit) and boxed into a State only when it is read. A name is raised with
// the same types every time, so keeping them is an assignment.
class LastArguments {
 public:
  LastArguments() = default;
  LastArguments(const LastArguments&) = delete;
  LastArguments& operator=(const LastArguments&) = delete;
  ~LastArguments() { Clear(); }

  template <class... D>
  void Keep(const Signature& signature, const D&... args) {
    if (signature_ == &signature) {
      if constexpr (sizeof...(D) > 0) static_cast<Held<D...>*>(held_)->values = std::tie(args...);
      return;
    }
    Clear();
    using H = Held<D...>;
    void* at = sizeof(H) <= sizeof(room_) && alignof(H) <= alignof(std::max_align_t) ? room_ : ::operator new(sizeof(H));
    try {
      held_ = ::new (at) H{{args...}};
    } catch (...) {
      if (at != room_) ::operator delete(at);
      throw;
    }
    box_ = &H::Box;
    destroy_ = &H::Destroy;
    signature_ = &signature;
  }

  void Box(State& out) const {
    out = State();
    if (box_) box_(held_, out);
  }

 private:
  template <class... D>
  struct Held {
    std::tuple<D...> values;

    static void Box(const void* held, State& out) {
      std::any* slots[5] = {&out.Arg1, &out.Arg2, &out.Arg3, &out.Arg4, &out.Arg5};
      std::apply([&](const D&... v) {
        std::size_t i = 0;
        ((*slots[i++] = v), ...);
      }, static_cast<const Held*>(held)->values);
    }
    static void Destroy(void* held) { static_cast<Held*>(held)->~Held(); }
  };

  void Clear() noexcept {
    if (destroy_) destroy_(held_);
    if (held_ != nullptr && held_ != room_) ::operator delete(held_);
    held_ = nullptr;
    box_ = nullptr;
    destroy_ = nullptr;
    signature_ = nullptr;
  }

  const Signature* signature_ = nullptr;
  void* held_ = nullptr;
  void (*box_)(const void*, State&) = nullptr;
  void (*destroy_)(void*) = nullptr;
  alignas(std::max_align_t) unsigned char room_[64];
};

struct Entry {
  const Signature* signature = nullptr;
  ListenerList list;
  bool hasState = false;
  LastArguments last;
  // The boxed form of `last`, made when it is read.
  State state;
};

template <auto M, class C, class... D>
void CallMember(void* self, const D&... args) {
  (static_cast<C*>(self)->*M)(args...);
}
template <auto F, class... D>
void CallFree(void*, const D&... args) {
  F(args...);
}
template <class F, class... D>
void CallClosure(void* self, const D&... args) {
  (*static_cast<F*>(self))(args...);
}

template <auto M, class C, class... P>
Listener MakeMember(C* self, Pack<P...>) {
  static_assert((kPassable<P> && ...), "listener parameters are taken by value or const reference (text as std::string or std::string_view)");
  static const Method method{&SignatureOf<BusType<P>...>(), FunctionName<M>(),
                             platform::engine::ClassName(typeid(C))};
  Listener l;
  l.method = &method;
  l.self = self;
  l.thunk = reinterpret_cast<ErasedThunk>(&CallMember<M, C, BusType<P>...>);
  return l;
}

template <auto F, class... P>
Listener MakeFree(Pack<P...>) {
  static_assert((kPassable<P> && ...), "listener parameters are taken by value or const reference (text as std::string or std::string_view)");
  static const Method method{&SignatureOf<BusType<P>...>(), FunctionName<F>(), ""};
  Listener l;
  l.method = &method;
  l.thunk = reinterpret_cast<ErasedThunk>(&CallFree<F, BusType<P>...>);
  return l;
}

template <class F, class... P>
const Method& ClosureMethod(Pack<P...>) {
  static const Method method{&SignatureOf<BusType<P>...>(), "<lambda>", ""};
  return method;
}

template <class F, class... P>
Listener MakeClosure(std::shared_ptr<F> closure, Pack<P...> params) {
  static_assert((kPassable<P> && ...), "listener parameters are taken by value or const reference (text as std::string or std::string_view)");
  Listener l;
  l.method = &ClosureMethod<F>(params);
  l.self = closure.get();
  l.thunk = reinterpret_cast<ErasedThunk>(&CallClosure<F, BusType<P>...>);
  l.closure = std::move(closure);
  return l;
}

template <class T>
const void* MostDerived(T* object) {
  if constexpr (std::is_polymorphic_v<T>) return dynamic_cast<const void*>(object);
  else return object;
}

}  // namespace detail

template <class T>
ListenerTarget ListenerTarget::Of(T* object) {
  ListenerTarget t;
  if (!object) return t;
  t.address_ = detail::MostDerived(object);
  platform::engine::Object* engineObject = nullptr;
  if constexpr (std::is_base_of_v<platform::engine::Object, T>) {
    engineObject = object;
  } else if constexpr (std::is_polymorphic_v<T>) {
    engineObject = dynamic_cast<platform::engine::Object*>(object);
  }
  if (engineObject) {
    t.engine_ = true;
    t.id_ = engineObject->GetInstanceID();
    t.object_ = platform::engine::WeakRef<platform::engine::Object>(engineObject);
  }
  const IDisposable* disposable = nullptr;
  if constexpr (std::is_base_of_v<IDisposable, T>) {
    disposable = object;
  } else if constexpr (std::is_polymorphic_v<T>) {
    disposable = dynamic_cast<const IDisposable*>(object);
  }
  if (disposable && !engineObject) {
    t.tracked_ = true;
    t.life_ = disposable->Lifetime();
  }
  if constexpr (std::is_polymorphic_v<T>) t.typeName_ = platform::engine::ClassName(typeid(*object));
  else t.typeName_ = platform::engine::ClassName(typeid(T));
  return t;
}

// The process-wide, string-keyed event bus. Main thread only.
//
// A listener is a target and a method; the same pair added twice is one
// listener, so a service can subscribe in its constructor and unsubscribe in
// its disposal with nothing kept:
//
//   EventController::AddListener<&ChestService::OnSceneLoaded>(EventMessage::OnSceneLoaded, this);
//   EventController::RemoveListener<&ChestService::OnSceneLoaded>(EventMessage::OnSceneLoaded, this);
//   EventController::Invoke(EventMessage::OnSceneLoaded, 1);
//
// Listener parameters are taken by value or const reference; a raise's types
// are its arguments' decayed types (text as std::string). To raise with a
// base type, name it: Invoke<IGameCommand*>(EventMessage::GameExit, &command).
// A listener bound to an engine object or a disposable is never called once
// that object is destroyed; a new object at its address is a new listener.
// Dead engine-object listeners are dropped at the next CheckMonoSubscribers;
// the container drops a released service's subscriptions. Other targets must
// unsubscribe before they go (or be cleared by RemoveAll).
class EventController {
 public:
  // Member function of `target`.
  template <auto M, class T>
  static void AddListener(std::string_view eventMessage, T* target, bool instantNotify = false) {
    AddTyped(eventMessage, Bind<M>(target), instantNotify);
  }
  template <auto M, class T>
  static void RemoveListener(std::string_view eventMessage, T* target) {
    Remove(eventMessage, Bind<M>(target));
  }

  // Free function.
  template <auto F>
  static void AddListener(std::string_view eventMessage, bool instantNotify = false) {
    AddTyped(eventMessage, BindFree<F>(), instantNotify);
  }
  template <auto F>
  static void RemoveListener(std::string_view eventMessage) {
    Remove(eventMessage, BindFree<F>());
  }

  // A callable owned by `owner` (may be nullptr). Its identity is the owner
  // and the callable's type, so keep the lambda in a variable to remove it.
  // An engine-object owner is swept like a member target.
  template <class Owner, class F>
  static void AddListener(std::string_view eventMessage, Owner* owner, F&& callable,
                          bool instantNotify = false) {
    AddTyped(eventMessage, BindClosure(owner, std::forward<F>(callable)), instantNotify);
  }
  template <class Owner, class F>
  static void RemoveListener(std::string_view eventMessage, Owner* owner, const F&) {
    using Fn = std::decay_t<F>;
    detail::Listener l;
    l.method = &detail::ClosureMethod<Fn>(typename detail::CallableTraits<Fn>::Params{});
    l.target = ListenerTarget::Of(owner);
    Remove(eventMessage, l);
  }

  // The same three, for an owner that keeps its subscriptions (a
  // Subscriptions or a ScopedConnection): disconnecting removes the listener.
  //
  //   subscriptions_ += EventController::Listen<&ChestService::OnSceneLoaded>(EventMessage::OnSceneLoaded, this);
  template <auto M, class T>
  [[nodiscard]] static platform::engine::Connection Listen(std::string_view eventMessage, T* target,
                                                           bool instantNotify = false) {
    return Kept(eventMessage, Bind<M>(target), instantNotify);
  }
  template <auto F>
  [[nodiscard]] static platform::engine::Connection Listen(std::string_view eventMessage,
                                                           bool instantNotify = false) {
    return Kept(eventMessage, BindFree<F>(), instantNotify);
  }
  template <class Owner, class F>
  [[nodiscard]] static platform::engine::Connection Listen(std::string_view eventMessage, Owner* owner,
                                                           F&& callable, bool instantNotify = false) {
    return Kept(eventMessage, BindClosure(owner, std::forward<F>(callable)), instantNotify);
  }

  // Raise. Nothing happens when the name has no listener.
  template <class... A>
  static void Invoke(std::string_view eventMessage, A&&... args) {
    static_assert(sizeof...(A) <= 5, "an event carries at most five arguments");
    Raise<detail::BusType<A>...>(eventMessage, detail::ToBus(std::forward<A>(args))...);
  }

  // Drops every listener and weak record; stored states stay.
  static void RemoveAll();
  // Drops the listeners whose engine object has been destroyed.
  static void CheckMonoSubscribers();
  // Drops the first subscription whose target is `impl`.
  template <class T>
  static void CheckSubscriber(T* impl) {
    CheckSubscriberAt(detail::MostDerived(impl));
  }
  static void CheckSubscriberAt(const void* address);
  // Drops every subscription whose target is at `address` (a released service).
  static void RemoveSubscriptionsOf(const void* address);

  // The arguments of the last raise of a name, or nullptr.
  static const State* GetState(std::string_view eventMessage);
  static std::size_t ListenerCount(std::string_view eventMessage);
  // A copy of every weak record, in record order.
  static std::vector<WeakDelegate> WeakDelegates();

 private:
  template <auto M, class T>
  static detail::Listener Bind(T* target) {
    using Traits = detail::MemberTraits<decltype(M)>;
    using C = typename Traits::Class;
    static_assert(std::is_base_of_v<C, T>, "the target must have the listener's method");
    detail::Listener l = detail::MakeMember<M, C>(static_cast<C*>(target), typename Traits::Params{});
    l.target = ListenerTarget::Of(target);
    return l;
  }
  template <auto F>
  static detail::Listener BindFree() {
    return detail::MakeFree<F>(typename detail::FunctionTraits<decltype(F)>::Params{});
  }
  template <class Owner, class F>
  static detail::Listener BindClosure(Owner* owner, F&& callable) {
    using Fn = std::decay_t<F>;
    detail::Listener l = detail::MakeClosure(std::make_shared<Fn>(std::forward<F>(callable)),
                                             typename detail::CallableTraits<Fn>::Params{});
    l.target = ListenerTarget::Of(owner);
    return l;
  }

  // Shared steps of every AddListener / RemoveListener.
  static bool Add(std::string_view eventMessage, detail::Listener listener);
  static void Remove(std::string_view eventMessage, const detail::Listener& listener);

  static void AddTyped(std::string_view eventMessage, detail::Listener listener, bool instantNotify) {
    detail::Listener copy = instantNotify ? listener : detail::Listener{};
    if (!Add(eventMessage, std::move(listener)) || !instantNotify) return;
    // A copy: the listener may raise the same name and replace the state.
    if (const State* state = GetState(eventMessage)) Replay(eventMessage, copy, State(*state));
  }
  static void Replay(std::string_view eventMessage, const detail::Listener& listener, const State& state);
  // Adds the listener; the connection removes it by its identity as added,
  // so removal never looks at a target that is being destroyed.
  static platform::engine::Connection Kept(std::string_view eventMessage, detail::Listener listener,
                                           bool instantNotify) {
    detail::Listener identity;
    identity.method = listener.method;
    identity.target = listener.target;
    AddTyped(eventMessage, std::move(listener), instantNotify);
    return platform::engine::Connection(
        [name = std::string(eventMessage), identity = std::move(identity)] { Remove(name, identity); });
  }

  // The name's entry when it has listeners; nullptr otherwise.
  static detail::Entry* Find(std::string_view eventMessage);
  static void LogMismatch(const detail::Entry& entry, const std::vector<std::string>& incoming);
  static void LogError(const std::exception* error);

  template <class... D>
  static void Raise(std::string_view eventMessage, const D&... args) {
    detail::Entry* entry = Find(eventMessage);
    if (!entry) return;
    const detail::Signature& signature = detail::kSignature<D...>;
    entry->last.Keep(signature, args...);
    entry->hasState = true;
    if (entry->signature != &signature) {
      LogMismatch(*entry, signature.types());
      return;
    }
    // The list as it was when the raise began; changes made by listeners
    // build new lists.
    const detail::ListenerList list = entry->list;
    try {
      for (const detail::Call& c : list.Calls()) {
        if (c.target != nullptr && c.target->Destroyed()) continue;
        reinterpret_cast<void (*)(void*, const D&...)>(c.thunk)(c.self, args...);
      }
    } catch (const std::exception& error) {
      LogError(&error);
    } catch (...) {
      LogError(nullptr);
    }
  }

};

}  // namespace core
