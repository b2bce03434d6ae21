/*
 * Drives a login service that is one shared instance, first against a scripted backend and then
 * over HTTP against a local server. Requests are answered by callbacks that run in a later engine
 * frame, so the tests issue a call, run frames and then look at the result. The access token is
 * also stored outside the instance, which lets Reset followed by Init act as a restart of the
 * process. Logging out is what removes the stored token, so tests end with LogOut and then Reset.
 */
#include "platform/sdk/social_login_sdk.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/sdk/protected_credential_store.h"
#include "support/engine_driver.h"
#include "support/http_test_server.h"

namespace {

using platform::sdk::ProtectedCredentialStore;
using platform::sdk::ScriptedSocialLoginBackend;
using platform::sdk::SocialLoginSdk;
using test_support::EngineDriver;
using test_support::HttpTestServer;

class SocialLoginSdkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The instance outlives each test, so state from the previous one is cleared before the new
    // backend is put in place.
    sdk.Reset();
    backend = std::make_shared<ScriptedSocialLoginBackend>();
    sdk.SetBackend(backend);
  }
  void TearDown() override {
    // LogOut has to come first. Reset alone leaves the stored token behind, and the next test's
    // Init would find that user logged in.
    sdk.LogOut();
    sdk.Reset();
  }

  SocialLoginSdk& sdk = SocialLoginSdk::Instance();
  std::shared_ptr<ScriptedSocialLoginBackend> backend;
  EngineDriver driver;
};

TEST_F(SocialLoginSdkTest, LoginDeliversOnTheMainThreadAndKeepsTheTokenAcrossRuns) {
  // The scripted answer lists the error text, the cancelled flag and the token. An empty error
  // with a token is a successful login.
  backend->NextLogin = {"", false, SocialLoginSdk::AccessToken{"u-7", "tok-7"}};
  int inits = 0;
  sdk.Init([&] { ++inits; });
  EXPECT_TRUE(sdk.IsInitialized());
  EXPECT_EQ(inits, 0);  // a later frame, like every answer
  driver.Frame();
  EXPECT_EQ(inits, 1);

  // Starts with values a successful answer would not have, so the checks below pass only if the
  // callback really replaced both fields.
  SocialLoginSdk::LoginResult result{"unset", true};
  sdk.LogInWithReadPermissions({"public_profile"}, [&](const SocialLoginSdk::LoginResult& r) { result = r; });
  // Even the scripted backend's ready answer waits for the next frame, so the user is not logged
  // in right after the call.
  EXPECT_FALSE(sdk.IsLoggedIn());
  driver.Frame();
  EXPECT_EQ(result.Error, "");
  EXPECT_FALSE(result.Cancelled);
  ASSERT_TRUE(sdk.IsLoggedIn());
  EXPECT_EQ(sdk.CurrentAccessToken()->UserId, "u-7");
  EXPECT_EQ(backend->LastPermissions, std::vector<std::string>{"public_profile"});

  // A fresh process: the stored login is back once Init has run.
  sdk.Reset();
  sdk.SetBackend(backend);
  EXPECT_FALSE(sdk.IsLoggedIn());
  // The stored token is loaded during the call itself: the user is logged in before any frame has
  // run, and no callback is needed for it.
  sdk.Init(nullptr);
  ASSERT_TRUE(sdk.IsLoggedIn());
  EXPECT_EQ(sdk.CurrentAccessToken()->TokenString, "tok-7");
}

TEST_F(SocialLoginSdkTest, FailedOrCancelledLoginsLeaveTheUserLoggedOut) {
  sdk.Init(nullptr);
  // One answer is an error and the other a cancellation without error text. The result has to keep
  // them apart, though both leave no token.
  for (const auto& answer : {ScriptedSocialLoginBackend::LoginAnswer{"denied", false, std::nullopt},
                             ScriptedSocialLoginBackend::LoginAnswer{"", true, std::nullopt}}) {
    backend->NextLogin = answer;
    // Empty at the start of each round, so a missing callback is not mistaken for the previous
    // answer.
    std::optional<SocialLoginSdk::LoginResult> result;
    sdk.LogInWithReadPermissions({"public_profile"}, [&](const SocialLoginSdk::LoginResult& r) { result = r; });
    driver.Frame();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Error, answer.Error);
    EXPECT_EQ(result->Cancelled, answer.Cancelled);
    EXPECT_FALSE(sdk.IsLoggedIn());
  }
}

TEST_F(SocialLoginSdkTest, GraphRequestsNeedALoginAndAnswerWithRawJson) {
  sdk.Init(nullptr);
  std::optional<SocialLoginSdk::GraphResult> result;
  sdk.API("me", SocialLoginSdk::HttpMethod::GET, [&](const SocialLoginSdk::GraphResult& r) { result = r; });
  driver.Frame();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->Error, "not logged in");
  // The request was refused before it reached the backend, yet the caller still got its answer
  // through the callback.
  EXPECT_EQ(backend->GraphCalls, 0);

  backend->NextLogin = {"", false, SocialLoginSdk::AccessToken{"u-1", "t-1"}};
  backend->GraphAnswers["me"] = {"", R"({"id":"u-1"})"};
  sdk.LogInWithReadPermissions({"public_profile"}, nullptr);
  driver.Frame();
  result.reset();
  sdk.API("me", SocialLoginSdk::HttpMethod::GET, [&](const SocialLoginSdk::GraphResult& r) { result = r; },
          {{"fields", "id"}});
  driver.Frame();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->Error, "");
  EXPECT_EQ(result->RawResult, R"({"id":"u-1"})");
  // The optional last argument of API travels to the backend as form fields.
  EXPECT_EQ(backend->LastForm.at("fields"), "id");
}

TEST_F(SocialLoginSdkTest, LogOutTellsListenersDropsPendingAnswersAndTheStoredToken) {
  backend->NextLogin = {"", false, SocialLoginSdk::AccessToken{"u-2", "t-2"}};
  sdk.Init(nullptr);
  sdk.LogInWithReadPermissions({"public_profile"}, nullptr);
  driver.Frame();
  ASSERT_TRUE(sdk.IsLoggedIn());

  int told = 0;
  int id = sdk.AddLogOutListener([&] { ++told; });
  backend->GraphAnswers["me"] = {"", "{}"};
  bool answered = false;
  sdk.API("me", SocialLoginSdk::HttpMethod::GET, [&](const SocialLoginSdk::GraphResult&) { answered = true; });
  // Called before a frame could deliver the graph answer. That answer belongs to the user who just
  // left, so it must be dropped rather than handed over on the next frame.
  sdk.LogOut();
  driver.Frame();
  EXPECT_FALSE(answered);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(backend->LogOutCalls, 1);
  EXPECT_FALSE(ProtectedCredentialStore::Current().Has(SocialLoginSdk::TOKEN_KEY));

  sdk.LogOut();  // nobody was logged in: nobody is told
  EXPECT_EQ(told, 1);
  // The listener refers to a local counter, while the shared instance lives on after the test, so
  // it has to be taken off before the counter goes away.
  sdk.RemoveLogOutListener(id);
}

TEST(SocialLoginHttpBackendTest, TalksToTheConfiguredEndpoint) {
  EngineDriver driver;
  HttpTestServer server;
  server.Route("/social/login", R"({"user_id":"42","access_token":"42.sig"})");
  server.Route("/social/graph/me", R"({"id":"42","first_name":"Ann"})");
  server.Route("/social/applink", R"({"url":"https://app.example/x?y=1"})");
  auto& sdk = SocialLoginSdk::Instance();
  sdk.Reset();
  // No scripted backend is set here, so requests go to this address. The base ends in a slash, and
  // the graph address is formed by adding "graph/" to it.
  sdk.SetEndpoint(server.Url("/social/"));
  EXPECT_EQ(sdk.GraphEndpoint(), server.Url("/social/graph/"));
  sdk.Init(nullptr);

  std::optional<SocialLoginSdk::LoginResult> login;
  sdk.LogInWithReadPermissions({"public_profile"}, [&](const SocialLoginSdk::LoginResult& r) { login = r; });
  // Replies cross a real connection and need real time, so a single frame is not enough. This runs
  // frames with a millisecond pause between them until the condition holds or five seconds have
  // passed, then returns the condition's final state.
  auto pump = [&](auto done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      driver.Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  };
  ASSERT_TRUE(pump([&] { return login.has_value(); }));
  EXPECT_EQ(login->Error, "");
  ASSERT_TRUE(sdk.IsLoggedIn());
  EXPECT_EQ(sdk.CurrentAccessToken()->UserId, "42");

  std::optional<SocialLoginSdk::GraphResult> graph;
  sdk.API("me", SocialLoginSdk::HttpMethod::GET, [&](const SocialLoginSdk::GraphResult& r) { graph = r; },
          {{"fields", "id,first_name"}});
  ASSERT_TRUE(pump([&] { return graph.has_value(); }));
  EXPECT_EQ(graph->Error, "");
  // The server's JSON is passed on as it came. Reading fields out of it is left to the caller.
  EXPECT_EQ(graph->RawResult, R"({"id":"42","first_name":"Ann"})");

  std::optional<SocialLoginSdk::AppLinkResult> link;
  sdk.GetAppLink([&](const SocialLoginSdk::AppLinkResult& r) { link = r; });
  ASSERT_TRUE(pump([&] { return link.has_value(); }));
  EXPECT_EQ(link->Url, "https://app.example/x?y=1");

  // A missing graph path is an error, not an answer.
  server.RemoveRoute("/social/graph/me");
  // Cleared first, because the pump stops as soon as a value is present and would otherwise accept
  // the earlier successful answer.
  graph.reset();
  sdk.API("me", SocialLoginSdk::HttpMethod::GET, [&](const SocialLoginSdk::GraphResult& r) { graph = r; });
  ASSERT_TRUE(pump([&] { return graph.has_value(); }));
  EXPECT_NE(graph->Error, "");

  sdk.LogOut();
  sdk.Reset();
}

}  // namespace
