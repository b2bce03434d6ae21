#pragma once

// A small scripted protocol client for the game server's own tests: a plain
// Beast WebSocket client on the test thread plus the project's codec, so the
// server is not tested only through the client library it serves. Every read
// is bounded (a broken server fails the test instead of hanging it).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "game_server/game_server.h"
#include "server_client/message_pack_deserializer.h"
#include "server_client/message_pack_serializer.h"
#include "server_client/trelk_object.h"
#include "support/project_files.h"

namespace game_server::testing {

using server_client::TrelkObject;
using server_client::TrelkObjectPtr;

inline constexpr const char* kClientKey = "ckey-test-3b7f1c";
inline constexpr const char* kSocialSecret = "social-secret-test-91d2";

// The packed tables of the build.
inline std::filesystem::path BuildTablesFolder() { return test_support::TablesServerFolder(); }

inline ServerSettings TestSettings() {
  ServerSettings s;
  s.tablesDir = BuildTablesFolder();
  s.clientKey = kClientKey;
  s.socialSecret = kSocialSecret;
  return s;
}

// Log lines of a server, kept for checks.
class LogLines {
 public:
  GameLogic::LogSink Sink() {
    return [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    };
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool Contains(const std::string& text) const {
    for (const auto& l : Lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

class ProtocolClient {
 public:
  static constexpr std::chrono::seconds kLimit{10};

  explicit ProtocolClient(std::uint16_t port, const std::string& target = "/") : ws_(ioc_) {
    namespace asio = boost::asio;
    asio::ip::tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), port);
    boost::beast::get_lowest_layer(ws_).expires_after(kLimit);
    boost::beast::get_lowest_layer(ws_).connect(ep);
    ws_.handshake("127.0.0.1:" + std::to_string(port), target);
    ws_.binary(true);
  }

  void SendBytes(const std::vector<std::uint8_t>& bytes) {
    ws_.binary(true);
    ws_.write(boost::asio::buffer(bytes));
  }
  void SendText(const std::string& text) {
    ws_.text(true);
    ws_.write(boost::asio::buffer(text));
    ws_.binary(true);
  }
  // Bytes straight onto the TCP socket, outside any WebSocket framing.
  void SendRaw(const std::vector<std::uint8_t>& bytes) {
    boost::asio::write(boost::beast::get_lowest_layer(ws_).socket(), boost::asio::buffer(bytes));
  }
  // Sends {"t", "data", "id"} under the next id; gives that id.
  std::int32_t Send(const std::string& type, TrelkObject data = {}) {
    const std::int32_t id = nextId_++;
    TrelkObject m;
    m.Set("t", type);
    m.Set("data", std::make_shared<TrelkObject>(std::move(data)));
    m.Set("id", id);
    SendBytes(server_client::MessagePackSerializer::Serialize(m));
    return id;
  }

  // The next frame's bytes; nothing when the connection ended (or the
  // bounded wait ran out).
  std::optional<std::vector<std::uint8_t>> ReadBytes() {
    boost::beast::flat_buffer buffer;
    boost::beast::error_code ec;
    bool done = false;
    boost::beast::get_lowest_layer(ws_).expires_after(kLimit);
    ws_.async_read(buffer, [&](boost::beast::error_code e, std::size_t) {
      ec = e;
      done = true;
    });
    ioc_.restart();
    ioc_.run();
    if (!done || ec) {
      closed_ = true;
      return std::nullopt;
    }
    const auto data = buffer.cdata();
    const auto* p = static_cast<const std::uint8_t*>(data.data());
    return std::vector<std::uint8_t>(p, p + data.size());
  }
  TrelkObjectPtr Read() {
    auto bytes = ReadBytes();
    if (!bytes) return nullptr;
    return server_client::MessagePackDeserializer::Parse(*bytes).AsObject();
  }
  // Reads until the reply with `id`; pushes met on the way are kept.
  TrelkObjectPtr ReadReply(std::int32_t id) {
    while (auto m = Read()) {
      if (m->SafeGetValue<std::int32_t>("id", -1) == id) return m;
      others.push_back(m);
    }
    return nullptr;
  }
  TrelkObjectPtr Request(const std::string& type, TrelkObject data = {}) { return ReadReply(Send(type, std::move(data))); }
  // True once the server has closed the connection (reads until it does).
  bool WaitClosed() {
    while (!closed_)
      if (!ReadBytes()) break;
    return closed_;
  }

  // Frames read while waiting for a reply: pushes and other replies.
  std::vector<TrelkObjectPtr> others;

 private:
  boost::asio::io_context ioc_;
  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  std::int32_t nextId_ = 1;
  bool closed_ = false;
};

// One HTTP request on loopback, answered in full.
struct Got {
  int status = 0;
  std::string body;
  std::string contentType;
  bool contentEncoding = false;
};

inline Got Fetch(std::uint16_t port, const std::string& target, boost::beast::http::verb verb = boost::beast::http::verb::get,
                 const std::string& authorization = {}) {
  boost::asio::io_context ioc;
  boost::beast::tcp_stream stream(ioc);
  stream.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  boost::beast::http::request<boost::beast::http::empty_body> req{verb, target, 11};
  req.set(boost::beast::http::field::host, "127.0.0.1");
  if (!authorization.empty()) req.set(boost::beast::http::field::authorization, authorization);
  boost::beast::http::write(stream, req);
  boost::beast::flat_buffer buffer;
  boost::beast::http::response<boost::beast::http::string_body> res;
  boost::beast::http::read(stream, buffer, res);
  return {static_cast<int>(res.result_int()), res.body(), std::string(res[boost::beast::http::field::content_type]),
          res.find(boost::beast::http::field::content_encoding) != res.end()};
}

inline std::string Code(const TrelkObjectPtr& reply) { return reply ? reply->SafeGetValue<std::string>("errorCode", "") : "(none)"; }
inline TrelkObjectPtr Data(const TrelkObjectPtr& reply) { return reply ? (*reply)["data"].AsObject() : nullptr; }

struct Account {
  std::string uid, password;
  std::int32_t id = 0;
};

inline Account Register(ProtocolClient& c) {
  auto reply = c.Request("auth.register", TrelkObject{{"ckey", kClientKey}});
  auto d = Data(reply);
  if (!d) return {};
  return {d->SafeGetValue<std::string>("uid", ""), d->SafeGetValue<std::string>("password", ""),
          d->SafeGetValue<std::int32_t>("id", 0)};
}

inline TrelkObject LoginBody(const Account& a, std::int32_t version = 6) {
  return TrelkObject{{"login", a.uid},
                     {"auth", a.password},
                     {"loginGame", true},
                     {"version", version},
                     {"appInfo", R"({"identifier":"t","version":"1","platform":"linux"})"},
                     {"ckey", kClientKey}};
}

inline TrelkObjectPtr Login(ProtocolClient& c, const Account& a, std::int32_t version = 6) {
  return c.Request("user.login", LoginBody(a, version));
}

// A fresh account, logged in on `c`.
inline Account RegisterAndLogIn(ProtocolClient& c) {
  Account a = Register(c);
  Login(c, a);
  return a;
}

}  // namespace game_server::testing
