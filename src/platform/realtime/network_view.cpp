/*
 * Holds a network object's remote-call handlers and stream observers, and passes control questions
 * and outgoing calls to its host. Without a host the queries fall back to 0, false or null, and
 * RPC only logs a warning. Targets that are engine objects are tracked by weak reference, so an
 * entry whose target has died is passed over instead of called.
 */
#include "platform/realtime/network_view.h"

#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"

namespace platform::realtime {

int NetworkView::ControllerActorNr() const { return host_ ? host_->ControllerOf(*this) : 0; }

bool NetworkView::IsMine() const {
  return host_ && viewId_ != 0 && host_->ControllerOf(*this) == host_->LocalActorNumber();
}

IRealtimeClient* NetworkView::Client() const { return host_ ? &host_->Client() : nullptr; }

bool NetworkView::RPC(std::string_view method, RpcTarget target, ValueArray args) {
  if (!host_ || viewId_ == 0) {
    engine::Log::Warning("Remote call \"" + std::string(method) + "\" on '" + Name() +
                         "', which is not a network object");
    return false;
  }
  return host_->SendCall(*this, method, target, std::move(args));
}

void NetworkView::RegisterRpc(std::string method, RpcHandler handler, const engine::Object* owner) {
  // Keeps at most one handler per name: registering again replaces the earlier one.
  UnregisterRpc(method);
  Handler h{std::move(method), std::move(handler), engine::WeakRef<const engine::Object>(owner),
            owner != nullptr};
  handlers_.push_back(std::move(h));
}

void NetworkView::UnregisterRpc(std::string_view method) {
  std::erase_if(handlers_, [&](const Handler& h) { return h.method == method; });
}

bool NetworkView::HasRpc(std::string_view method) const {
  return std::any_of(handlers_.begin(), handlers_.end(), [&](const Handler& h) {
    return h.method == method && (!h.owned || h.owner.IsAlive());
  });
}

bool NetworkView::Invoke(const RpcCall& call) {
  for (const Handler& h : handlers_) {
    if (h.method != call.method) continue;
    // Names are unique in the list, so there is no later match to look for.
    if (h.owned && !h.owner.IsAlive()) return false;
    RpcHandler fn = h.fn;  // the handler may change the list
    fn(call);
    return true;
  }
  return false;
}

void NetworkView::Observe(StreamObserver* observer) {
  if (!observer) return;
  for (const Observer& o : observers_)
    if (o.observer == observer) return;
  // An observer that is not an engine object gives null here and counts as alive for good, so it
  // must be removed with StopObserving before it is destroyed.
  const auto* object = dynamic_cast<const engine::Object*>(observer);
  observers_.push_back(Observer{observer, engine::WeakRef<const engine::Object>(object), object != nullptr});
}

void NetworkView::StopObserving(StreamObserver* observer) {
  std::erase_if(observers_, [&](const Observer& o) { return o.observer == observer; });
}

bool NetworkView::HasObservers() const {
  return std::any_of(observers_.begin(), observers_.end(),
                     [](const Observer& o) { return !o.owned || o.life.IsAlive(); });
}

void NetworkView::FindObservers() {
  if (!observers_.empty() || !GetGameObject()) return;
  for (StreamObserver* o : GetGameObject()->GetComponents<StreamObserver>()) Observe(o);
}

void NetworkView::Serialize(NetStream& stream, const MessageInfo& info) {
  // Dropping dead entries first is not enough, as one observer may destroy a later one during the
  // loop; hence the second check below.
  std::erase_if(observers_, [](const Observer& o) { return o.owned && !o.life.IsAlive(); });
  // By index: an observer may add or remove observers while it runs.
  for (std::size_t i = 0; i < observers_.size(); ++i) {
    // Copied out because the call may grow the vector and move its elements.
    StreamObserver* observer = observers_[i].observer;
    if (!observers_[i].owned || observers_[i].life.IsAlive()) observer->OnSerializeView(stream, info);
  }
}

}  // namespace platform::realtime
