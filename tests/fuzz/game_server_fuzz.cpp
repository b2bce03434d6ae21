// Fuzz target for the game server's frame handling: any frame, before or
// after login, is dropped or answered with a well-formed envelope carrying
// its id, and never crashes the server.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "game_server/game_logic.h"
#include "server_client/message_pack_deserializer.h"
#include "server_client/message_pack_serializer.h"

using namespace server_client;

namespace {

// The guest session starts out without a login, while the player session is registered and logged
// in during setup, so an input meets both states.
constexpr game_server::SessionId kGuest = 1;
constexpr game_server::SessionId kPlayer = 2;

// Falls back to empty tables when the variable is unset or loading reports any fault, so the
// target also runs without table files.
game_server::DesignTables LoadTables() {
  std::vector<std::string> faults;
  const char* dir = std::getenv("GAME_SERVER_TABLES");
  if (dir) {
    auto tables = game_server::DesignTables::Load(dir, faults);
    if (faults.empty()) return tables;
  }
  return {};
}

// The settings and tables are declared before the logic and therefore destroyed after it. The
// logic is built in the constructor body because the client key has to be set first.
struct Server {
  game_server::ServerSettings settings;
  game_server::DesignTables tables = LoadTables();
  std::unique_ptr<game_server::GameLogic> logic;

  Server() {
    settings.clientKey = "fuzz-key";
    // A constant clock keeps the time the same in every run, and log messages are dropped.
    logic = std::make_unique<game_server::GameLogic>(settings, tables, [] { return std::int64_t{1'800'000'000}; },
                                                      [](const std::string&) {});
    auto send = [&](game_server::SessionId s, const TrelkObject& m) {
      return logic->OnFrame(s, MessagePackSerializer::Serialize(m), true);
    };
    // Registration returns the generated uid and password, which the login below sends back. Both
    // requests carry the client key set above.
    auto reg = send(kPlayer, TrelkObject{{"t", "auth.register"},
                                         {"data", std::make_shared<TrelkObject>(TrelkObject{{"ckey", "fuzz-key"}})},
                                         {"id", 1}});
    auto data = MessagePackDeserializer::Parse(reg.at(0).bytes).AsObject()->SafeGetValue("data").AsObject();
    send(kPlayer, TrelkObject{{"t", "user.login"},
                              {"data", std::make_shared<TrelkObject>(TrelkObject{{"login", data->SafeGetValue("uid")},
                                                                                 {"auth", data->SafeGetValue("password")},
                                                                                 {"version", 6},
                                                                                 {"ckey", "fuzz-key"}})},
                              {"id", 2}});
    // Without this stop, a failed login would go unnoticed and the player session would exercise
    // nothing but the logged-out paths.
    if (logic->AccountOf(kPlayer) == 0) std::abort();
  }
};

void CheckEnvelope(const game_server::Outgoing& out, std::span<const std::uint8_t> frame, game_server::SessionId from) {
  TrelkObjectPtr m = MessagePackDeserializer::Parse(out.bytes).AsObject();
  if (!m || m->Count() != 4 || !m->SafeGetValue("t").AsString() || !m->SafeGetValue("errorCode").AsString() ||
      !m->SafeGetValue("data").AsObject())
    std::abort();
  // Messages to another session, or with id 0, are not matched against the request.
  const std::int32_t id = m->SafeGetValue<std::int32_t>("id", -1);
  if (out.session != from || id == 0) return;
  // A reply names the request it answers.
  TrelkObjectPtr request = MessagePackDeserializer::Parse(frame).AsObject();
  // Parse throws on a malformed frame and nothing here catches it, so a reply to this session with
  // a nonzero id for such a frame also ends the run.
  if (!request || request->SafeGetValue<std::int32_t>("id", -1) != id) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One server lives through all inputs of the process, so its state builds up and a failure may
  // depend on earlier frames as well as the last one.
  static Server server;
  const std::span<const std::uint8_t> frame(data, size);
  for (game_server::SessionId session : {kGuest, kPlayer}) {
    for (const auto& out : server.logic->OnFrame(session, frame, true)) CheckEnvelope(out, frame, session);
    // A takeover or a second login may have moved the player elsewhere.
    if (server.logic->AccountOf(kPlayer) == 0) server.logic->OnClose(kPlayer);
  }
  return 0;
}
