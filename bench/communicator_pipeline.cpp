// Pipelined requests through the communicator against the loopback game
// server peer: N requests issued in one frame, then frames run until every
// answer has reached its callback. Reported per request, so 10,000 beside 100
// shows whether reply dispatch stays constant per message.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "server_client/trelk_communicator.h"
#include "server_client/trelk_communicator_request.h"
#include "server_client/trelk_config.h"
#include "support/engine_driver.h"
#include "support/game_server_peer.h"

namespace {

using namespace server_client;

void BM_PipelinedRequests(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  test_support::GameServerPeer peer;
  peer.SetResponder([](const TrelkObject& m, const auto& reply) {
    const auto type = m.SafeGetValue<std::string>("t", "");
    const auto id = m.SafeGetValue<std::int32_t>("id", 0);
    reply(test_support::Reply(type, "ok", id, nullptr));
  });
  test_support::InitConfigFor(peer, "bench-client-key");
  test_support::EngineDriver driver;
  TrelkCommunicator* comm = TrelkCommunicator::Instance();
  comm->SetAuthorizer([comm](TrelkCommunicator::AuthResultHandler done) {
    comm->CreateRequest("user.login")->RequestAuth(std::make_shared<TrelkObject>(TrelkObject{{"auth", "x"}}),
                                                   [done](const std::string& code, const TrelkObjectPtr&) {
                                                     done(code, code == "ok" ? 1 : 0);
                                                   });
  });
  comm->StartCommunicator(true);
  if (!test_support::PumpUntil(driver, [&] { return comm->LoggedIn(); })) {
    state.SkipWithError("no login");
    return;
  }
  int round = 0;
  for (auto _ : state) {
    int answered = 0;
    for (int i = 0; i < n; ++i) {
      // Distinct bodies: nothing merges.
      auto data = std::make_shared<TrelkObject>(TrelkObject{{"key", "k"}, {"round", round}, {"i", i}});
      comm->CreateRequest("attr.get", data)->Request([&answered](const std::string&, const TrelkObjectPtr&) {
        ++answered;
      });
    }
    ++round;
    // Frames back to back (no sleep between them): the client sends one
    // envelope per frame, and the answers arrive meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (answered < n && std::chrono::steady_clock::now() < deadline) driver.Frame(0.0);
    if (answered < n) {
      state.SkipWithError("not every request was answered");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
  TrelkCommunicator::DestroyInstance();
  driver.Frame();
  TrelkConfig::Reset();
}
BENCHMARK(BM_PipelinedRequests)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
