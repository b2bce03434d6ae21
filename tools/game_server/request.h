#pragma once

// What a handler sees of one request, and the table that finds its handler
// by message type. Every service's handlers form one group that adds its
// types to the table; GameLogic runs the chosen handler in the request's
// transaction.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server_client/trelk_object.h"

namespace game_server {

using SessionId = std::uint64_t;
// One line to the server's log.
using LogSink = std::function<void(const std::string& line)>;

struct Outgoing {
  SessionId session = 0;
  std::vector<std::uint8_t> bytes;
  // Close the connection once this frame is written.
  bool closeAfter = false;
  // Not written before this time of the server's clock: a throttled login
  // answer. The connection reads nothing more until it is written.
  std::int64_t notBefore = 0;
};

// Failures counted since `start`; a window past its length counts anew.
struct FailureWindow {
  int count = 0;
  std::int64_t start = 0;
};

struct Session {
  std::int64_t account = 0;
  std::string address;
  int registrations = 0;
  int loginAttempts = 0;
  FailureWindow failedLogins;
};

struct Push {
  std::int64_t account;
  std::string type;
  server_client::TrelkObjectPtr data;
};

// What one request produces besides its reply.
struct Effects {
  std::vector<Push> pushes;
  // Sessions to tell "user.logout" and close (a login taken over).
  std::vector<SessionId> takenOver;
  // Frames for a given session, sent before the takeover closes.
  std::vector<Outgoing> direct;
  // The account a login let in, applied to the session after the commit.
  std::optional<std::int64_t> loggedIn;
  // The reply waits until then (server clock): a throttled login.
  std::int64_t holdUntil = 0;
};

struct Request {
  SessionId session;
  Session& state;
  std::string type;
  std::int32_t id;
  const server_client::TrelkObject& in;
  server_client::TrelkObject& out;
  Effects& fx;
  std::int64_t now;
};

// Message types (or action ids) to their handlers; a handler gives the
// reply's code.
class Dispatch {
 public:
  using Handler = std::function<std::string(Request&)>;

  template <class Group>
  void Add(std::string type, Group* group, std::string (Group::*handler)(Request&)) {
    handlers_[std::move(type)] = [group, handler](Request& r) { return (group->*handler)(r); };
  }
  // nullptr for a type no group handles.
  const Handler* Find(std::string_view type) const {
    auto it = handlers_.find(type);
    return it == handlers_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace game_server
