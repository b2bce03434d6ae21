#pragma once

// The game server's side of the main flows for the service tests: accounts
// (register, login with the stored pair), the profile requests, matchmaking
// and the room, each answered from a small state that tests set. Every
// request is recorded by the peer underneath.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "server_client/trelk_object.h"
#include "support/game_server_peer.h"

namespace services::testing {

class GameServerScript {
 public:
  using TrelkObject = server_client::TrelkObject;
  using TrelkObjectPtr = server_client::TrelkObjectPtr;

  GameServerScript() {
    peer.SetResponder([this](const TrelkObject& m, const auto& reply) { Answer(m, reply); });
  }

  // Replaces the answer to a type (or "action.run/<actionID>") from now on.
  void Set(const std::string& key, const std::string& errorCode, const std::string& dataJson) {
    std::lock_guard lock(mutex_);
    canned_[key] = {errorCode, dataJson};
  }
  // Answers a type from its request data from now on: {errorCode, data JSON}.
  using Handler = std::function<std::pair<std::string, std::string>(const TrelkObject& data)>;
  void Handle(const std::string& key, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[key] = std::move(handler);
  }
  // Leaves a type unanswered.
  void Silence(const std::string& key) {
    std::lock_guard lock(mutex_);
    canned_.erase(key);
    silenced_[key] = true;
  }
  // Holds the answers to a type until Release, which sends the held ones.
  void Hold(const std::string& key) {
    std::lock_guard lock(mutex_);
    held_[key];
  }
  void Release(const std::string& key) {
    std::vector<std::function<void()>> answers;
    {
      std::lock_guard lock(mutex_);
      auto it = held_.find(key);
      if (it == held_.end()) return;
      answers = std::move(it->second);
      held_.erase(it);
    }
    for (auto& answer : answers) answer();
  }
  std::size_t HeldCount(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = held_.find(key);
    return it == held_.end() ? 0 : it->second.size();
  }
  // Sends a push (id 0) to every connection.
  void Push(const std::string& type, const std::string& dataJson, const std::string& errorCode = "ok") {
    peer.Server().SendBinary(test_support::Reply(type, errorCode, 0, TrelkObject::FromJSONString(dataJson)));
  }
  int Count(const std::string& key) const {
    int n = 0;
    for (const auto& m : peer.Messages()) n += KeyOf(*m) == key;
    return n;
  }
  // The "data" of the requests of a type, in order.
  std::vector<TrelkObjectPtr> Requests(const std::string& key) const {
    std::vector<TrelkObjectPtr> out;
    for (const auto& m : peer.Messages())
      if (KeyOf(*m) == key) out.push_back(m->SafeGetValue("data").AsObject());
    return out;
  }
  std::vector<std::string> Keys() const {
    std::vector<std::string> out;
    for (const auto& m : peer.Messages()) out.push_back(KeyOf(*m));
    return out;
  }

  std::string Url() const { return peer.Url(); }

 private:
  static std::string KeyOf(const TrelkObject& m) {
    std::string type = m.SafeGetString("t", "");
    if (type != "action.run") return type;
    auto data = m.SafeGetValue("data").AsObject();
    return type + "/" + (data ? data->SafeGetString("actionID", "") : "");
  }

  void Answer(const TrelkObject& m, const std::function<void(std::vector<std::uint8_t>)>& reply) {
    const std::string key = KeyOf(m);
    std::unique_lock lock(mutex_);
    if (silenced_.count(key)) return;
    if (auto it = held_.find(key); it != held_.end()) {
      // Answered later, as if it were answered now.
      TrelkObject copy = m;
      it->second.push_back([this, copy, reply] {
        std::unique_lock again(mutex_);
        AnswerNow(copy, reply, again);
      });
      return;
    }
    AnswerNow(m, reply, lock);
  }

  void AnswerNow(const TrelkObject& m, const std::function<void(std::vector<std::uint8_t>)>& reply,
                 std::unique_lock<std::mutex>&) {
    const std::string type = m.SafeGetString("t", "");
    const std::string key = KeyOf(m);
    const std::int32_t id = m.SafeGetValue<std::int32_t>("id", 0);
    auto in = m.SafeGetValue("data").AsObject();
    if (auto it = handlers_.find(key); it != handlers_.end()) {
      auto [code, json] = it->second(in ? *in : TrelkObject());
      reply(test_support::Reply(type, code, id, TrelkObject::FromJSONString(json)));
      return;
    }
    if (auto it = canned_.find(key); it != canned_.end()) {
      reply(test_support::Reply(type, it->second.code, id, TrelkObject::FromJSONString(it->second.json)));
      return;
    }
    auto out = std::make_shared<TrelkObject>();
    if (type == "auth.register") {
      out->Set("uid", "player-1");
      out->Set("password", "pw-Zq9x-secret");
      out->Set("id", 501);
      reply(test_support::Reply(type, "ok", id, out));
    } else if (type == "user.login") {
      if (!in || in->SafeGetString("auth", "") != "pw-Zq9x-secret")
        return reply(test_support::Reply(type, "noSuchUser", id, out));
      out->Set("id", 501);
      out->Set("name", "Racer");
      out->Set("connectionID", "conn-" + std::to_string(++logins_));
      reply(test_support::Reply(type, "ok", id, out));
    } else {
      // Everything else answers "ok" with empty data unless set.
      reply(test_support::Reply(type, "ok", id, out));
    }
  }

  struct Canned {
    std::string code;
    std::string json;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Canned> canned_;
  std::map<std::string, Handler> handlers_;
  std::map<std::string, bool> silenced_;
  std::map<std::string, std::vector<std::function<void()>>> held_;
  int logins_ = 0;

 public:
  // Last, so its server thread stops before the state it answers from goes.
  test_support::GameServerPeer peer;
};

}  // namespace services::testing
