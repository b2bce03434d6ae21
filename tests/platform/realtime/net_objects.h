#pragma once

// A network-object template for the tests: a car that records its remote
// calls and streams its position, and a traffic car created as a room object.

#include <map>
#include <string>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/resources.h"
#include "platform/engine/transform.h"
#include "platform/realtime/network_view.h"
#include "room_fixture.h"

namespace realtime_test {

inline constexpr const char* kCarPath = "NorvanPrefabs/CarVariants/Car Test";

// Shared by every copy: what each client's copies ran.
struct CallLog {
  std::map<const rt::IRealtimeClient*, std::vector<std::string>> calls;
  std::map<const rt::IRealtimeClient*, int> copies;
  std::map<const rt::IRealtimeClient*, std::vector<std::string>> creations;
};

class TestCar : public en::Component, public rt::StreamObserver, public rt::NetworkInstantiated {
 public:
  CallLog* log = nullptr;
  en::Vector3 velocity;       // moves itself on its owner
  en::Vector3 received;       // last position read from the stream
  double lag = -1.0;          // room clock now minus the record's sending time
  int reads = 0;
  bool writeWrongKind = false;

  void OnNetworkInstantiate(const rt::MessageInfo& info) override {
    rt::NetworkView* view = info.view;
    const rt::IRealtimeClient* client = view->Client();
    if (auto name = rt::NthOf<std::string>(view->InstantiationData(), 0)) GetGameObject()->SetName(*name);
    log->copies[client]++;
    log->creations[client].push_back(GetGameObject()->Name() + " by " + std::to_string(info.sender));
    for (const char* name : {"Boost", "ApplyOtherPlayerImpact", "Kill"})
      view->RegisterRpc(name, [this, client, name](const rt::RpcCall& c) {
        std::string line = std::string(name) + " from " + std::to_string(c.info.sender);
        for (const auto& a : c.args)
          if (auto i = rt::ValueAs<int>(a)) line += " " + std::to_string(*i);
        log->calls[client].push_back(line);
      }, this);
  }
  void OnSerializeView(rt::NetStream& stream, const rt::MessageInfo& info) override {
    if (stream.IsWriting()) {
      if (writeWrongKind) {
        stream.SendNext(std::int32_t{1});
        return;
      }
      stream.SendNext(GetTransform()->Position());
      stream.SendNext(std::int32_t{7});
    } else {
      received = stream.ReceiveNext<en::Vector3>();
      int driver = stream.ReceiveNext<std::int32_t>();
      (void)driver;
      lag = info.view->Client()->Time() - info.sentServerTime;
      ++reads;
    }
  }
  void Update() override {
    auto* view = GetComponent<rt::NetworkView>();
    if (view && view->IsMine())
      GetTransform()->SetPosition(GetTransform()->Position() + velocity * en::Time::DeltaTime());
  }
};

// Registers the template and sets each member's factory to it.
class NetObjects {
 public:
  NetObjects() {
    en::Resources::RegisterPrefab(kCarPath, [this](en::GameObject& root) {
      root.AddComponent<rt::NetworkView>();
      root.AddComponent<TestCar>()->log = &log;
    });
  }
  // Copies of `object` (the original included) across all clients.
  int CopiesOf(en::GameObject* object) const {
    int id = object->GetComponent<rt::NetworkView>()->ViewId();
    int n = 0;
    for (TestCar* c : en::Object::FindObjectsOfType<TestCar>())
      if (c->GetComponent<rt::NetworkView>()->ViewId() == id) ++n;
    return n;
  }
  TestCar* CopyOn(const rt::IRealtimeClient* client, int viewId) const {
    for (TestCar* c : en::Object::FindObjectsOfType<TestCar>()) {
      auto* v = c->GetComponent<rt::NetworkView>();
      if (v->ViewId() == viewId && v->Client() == client) return c;
    }
    return nullptr;
  }
  std::vector<std::string> Calls(const rt::IRealtimeClient* client) const {
    auto it = log.calls.find(client);
    return it == log.calls.end() ? std::vector<std::string>{} : it->second;
  }
  CallLog log;
};

}  // namespace realtime_test
