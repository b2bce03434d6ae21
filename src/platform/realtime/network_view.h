#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/realtime/types.h"
#include "platform/realtime/value.h"

namespace platform::realtime {

class IRealtimeClient;
class NetworkView;

// Thrown by NetStream::ReceiveNext on a value of another kind or past the
// end. The client catches it around the observer and logs the record as
// refused; the rest of that record is skipped.
class StreamTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One state-stream record: written by the controlling member at each
// serialisation tick, read in the same order on every other copy.
class NetStream {
 public:
  static NetStream ForWriting(ValueArray& out) { return NetStream(&out, nullptr); }
  static NetStream ForReading(const ValueArray& in) { return NetStream(nullptr, &in); }

  bool IsWriting() const { return out_ != nullptr; }
  bool IsReading() const { return in_ != nullptr; }
  std::size_t Count() const { return out_ ? out_->size() : in_->size(); }

  void SendNext(Value value) {
    if (out_) out_->push_back(std::move(value));
  }
  template <class T>
  T ReceiveNext() {
    if (!in_ || next_ >= in_->size()) throw StreamTypeError("read past the end of the record");
    const Value& v = (*in_)[next_];
    const T* p = std::get_if<T>(&v);
    if (!p)
      throw StreamTypeError("value " + std::to_string(next_) + " is a " +
                            std::string(ToString(KindOf(v))) + ", not a " +
                            std::string(ToString(KindFor<T>())));
    ++next_;
    return *p;
  }
  template <class T>
  bool TryReceiveNext(T& out) {
    if (!in_ || next_ >= in_->size()) return false;
    const T* p = std::get_if<T>(&(*in_)[next_]);
    if (!p) return false;
    out = *p;
    ++next_;
    return true;
  }
  // Writes `value` when writing, reads into it when reading.
  template <class T>
  void Serialize(T& value) {
    if (out_) out_->emplace_back(std::in_place_type<T>, value);
    else value = ReceiveNext<T>();
  }

 private:
  NetStream(ValueArray* out, const ValueArray* in) : out_(out), in_(in) {}
  ValueArray* out_;
  const ValueArray* in_;
  std::size_t next_ = 0;
};

// Implemented by components that write and read an object's state stream.
// Components of a network object's root that implement it are observed
// unless the view was given observers explicitly.
class StreamObserver {
 public:
  virtual void OnSerializeView(NetStream& stream, const MessageInfo& info) = 0;

 protected:
  ~StreamObserver() = default;
};

// Implemented by components of a network object's root that want the
// creation callback (after the factory and injection, before Start).
class NetworkInstantiated {
 public:
  virtual void OnNetworkInstantiate(const MessageInfo& info) = 0;

 protected:
  ~NetworkInstantiated() = default;
};

struct RpcCall {
  std::string_view method;
  const ValueArray& args;
  MessageInfo info;
};

namespace detail {
// What a view needs of the client that created it.
class ViewHost {
 public:
  virtual int ControllerOf(const NetworkView& view) const = 0;
  virtual int LocalActorNumber() const = 0;
  virtual bool SendCall(NetworkView& view, std::string_view method, RpcTarget target,
                        ValueArray args) = 0;
  virtual IRealtimeClient& Client() = 0;

 protected:
  ~ViewHost() = default;
};
}  // namespace detail

// The network identity of an object of the room: its id, owner and creation
// data, its remote calls by method name and its state-stream observers. The
// client puts one on the root of each object it creates or copies (or uses
// the one the template carries). Awake and OnEnable run before the client
// has set it up; the creation callback and Start see it set.
class NetworkView : public engine::Component {
 public:
  using RpcHandler = std::function<void(const RpcCall&)>;

  int ViewId() const { return viewId_; }
  int OwnerActorNr() const { return owner_; }
  int CreatorActorNr() const { return creator_; }
  bool IsRoomObject() const { return owner_ == 0; }
  // The member that writes its stream and may destroy it: the owner while it
  // is in the room, otherwise (and for room objects) the master.
  int ControllerActorNr() const;
  bool IsMine() const;
  const ValueArray& InstantiationData() const { return data_; }
  // nullptr once the client is gone or for an object that is not networked.
  IRealtimeClient* Client() const;

  // Sends a remote call by method name. AllViaServer: every member, this one
  // included, runs it when the hub echoes it, in one order for all.
  bool RPC(std::string_view method, RpcTarget target, ValueArray args = {});

  // Marks `method` as remote-callable. With `owner` set, the handler is
  // skipped once that object is destroyed.
  void RegisterRpc(std::string method, RpcHandler handler, const engine::Object* owner = nullptr);
  template <class T>
  void RegisterRpc(std::string method, T* target, void (T::*fn)()) {
    RegisterRpc(std::move(method), [target, fn](const RpcCall&) { (target->*fn)(); }, OwnerOf(target));
  }
  template <class T>
  void RegisterRpc(std::string method, T* target, void (T::*fn)(const RpcCall&)) {
    RegisterRpc(std::move(method), [target, fn](const RpcCall& c) { (target->*fn)(c); },
                OwnerOf(target));
  }
  void UnregisterRpc(std::string_view method);
  bool HasRpc(std::string_view method) const;

  void Observe(StreamObserver* observer);
  void StopObserving(StreamObserver* observer);
  bool HasObservers() const;

 private:
  friend class HubClient;
  struct Handler {
    std::string method;
    RpcHandler fn;
    engine::WeakRef<const engine::Object> owner;
    bool owned = false;
  };
  struct Observer {
    StreamObserver* observer;
    engine::WeakRef<const engine::Object> life;
    bool owned = false;
  };
  template <class T>
  static const engine::Object* OwnerOf(T* target) {
    if constexpr (std::is_base_of_v<engine::Object, T>) return target;
    else return nullptr;
  }
  // Runs the handler for `method`; false when none is registered.
  bool Invoke(const RpcCall& call);
  // Calls the observers in order; a refused read throws StreamTypeError.
  void Serialize(NetStream& stream, const MessageInfo& info);
  void FindObservers();

  detail::ViewHost* host_ = nullptr;
  int viewId_ = 0;
  int owner_ = 0;
  int creator_ = 0;
  ValueArray data_;
  std::vector<Handler> handlers_;
  std::vector<Observer> observers_;
  std::size_t streamSize_ = 8;  // values in the last record written
};

}  // namespace platform::realtime
