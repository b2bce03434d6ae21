/*
 * Checks how a social network account is tied to a game account, from login through check, bind
 * and logout. BindingServer answers the client's messages from its tables of accounts and
 * bindings, while a scripted backend supplies the social login. Tests fill the tables and any
 * stored credentials, start the game run, then pump frames until a flag, callback or message
 * appears. They compare the client's state with the message bodies the peer received. Providers,
 * SDK and configuration are static, so the fixture resets them on both sides of each test.
 */
#include "server_client/facebook_auth_provider.h"

#include <map>

#include <gtest/gtest.h>

#include "game_run.h"
#include "support/game_server_peer.h"
#include "platform/engine/log.h"
#include "platform/sdk/social_login_sdk.h"
#include "server_client/debug_logger.h"
#include "server_client/facebook_provider.h"
#include "server_client/trelk_analytics.h"
#include "server_client/trelk_auth_communicator.h"
#include "server_client/trelk_client.h"
#include "server_client/trelk_communicator.h"
#include "server_client/trelk_config.h"
#include "server_client/trelk_prefs.h"
#include "support/object_keys.h"

namespace {

using namespace server_client;
using platform::engine::LogCapture;
using platform::sdk::ScriptedSocialLoginBackend;
using platform::sdk::SocialLoginSdk;
using test_support::EngineDriver;
using test_support::GameServerPeer;
using test_support::PumpUntil;
using test_support::Reply;
using test_support::StorePair;
using test_support::TempFolder;

constexpr const char* kClientKey = "ckey-77aa01";
constexpr const char* kSocialId = "fb-77";
// Must stay kSocialId followed by ".signed", the form BindingServer accepts as a valid token.
constexpr const char* kSocialToken = "fb-77.signed";

// A null map or a missing key gives an empty string, so a malformed message fails a comparison
// instead of crashing the responder.
std::string Text(const TrelkObjectPtr& map, const char* key) { return map ? map->SafeGetValue<std::string>(key, "") : ""; }
using test_support::Keys;

// Accounts and social bindings of the game server, as far as binding needs.
class BindingServer {
 public:
  struct Account {
    std::string password;
    std::int32_t id;
    std::string name;
  };
  // The responder captures this object by pointer, so it must be alive whenever the peer answers a
  // message.
  void Install(GameServerPeer& peer) {
    peer.SetResponder([this](const TrelkObject& m, const auto& reply) { Answer(m, reply); });
  }
  void AddAccount(const std::string& uid, const std::string& password, std::int32_t id, const std::string& name) {
    std::lock_guard lock(mutex_);
    accounts_[uid] = {password, id, name};
  }
  // The uid should already have an account: Answer looks the owner up with operator[], which would
  // otherwise create an empty one.
  void Bind(const std::string& social_id, const std::string& uid) {
    std::lock_guard lock(mutex_);
    bindings_[social_id] = uid;
  }
  std::optional<std::string> BoundTo(const std::string& social_id) const {
    std::lock_guard lock(mutex_);
    auto it = bindings_.find(social_id);
    return it == bindings_.end() ? std::nullopt : std::optional<std::string>(it->second);
  }

 private:
  // Each reply repeats the message's type and id along with a result code. A type not listed here
  // gets no reply. The mutex is held while replying, and it is not recursive, so a reply function
  // must not call back into this class.
  void Answer(const TrelkObject& m, const std::function<void(std::vector<std::uint8_t>)>& reply) {
    const std::string type = m.SafeGetValue<std::string>("t", "");
    const std::int32_t id = m.SafeGetValue<std::int32_t>("id", 0);
    TrelkObjectPtr in = m.SafeGetValue("data").AsObject();
    auto out = std::make_shared<TrelkObject>();
    std::lock_guard lock(mutex_);
    // For login "fb-77" the token "fb-77.signed" passes and "forged" does not. A message without
    // data compares "" with ".signed" and fails too.
    const bool tokenOk = Text(in, "auth") == std::string(Text(in, "login")) + ".signed";
    if (type == "auth.register") {
      const std::string uid = "player-new";
      // The uid is fixed, so a second registration would overwrite the same entry.
      accounts_[uid] = {"pw-new", 700, "User700"};
      out->Set("uid", uid);
      out->Set("password", "pw-new");
      out->Set("id", 700);
      reply(Reply(type, "ok", id, out));
    } else if (type == "auth.reset") {
      auto it = bindings_.find(Text(in, "login"));
      // A bad token and an unknown social account get the same code, so the client can't tell them
      // apart.
      if (!tokenOk || it == bindings_.end()) return reply(Reply(type, "noSuchAuth", id, out));
      out->Set("uid", it->second);
      out->Set("password", accounts_[it->second].password);
      reply(Reply(type, "ok", id, out));
    } else if (type == "user.login") {
      auto it = accounts_.find(Text(in, "login"));
      if (it == accounts_.end() || it->second.password != Text(in, "auth"))
        return reply(Reply(type, "noSuchUser", id, out));
      out->Set("id", it->second.id);
      out->Set("name", it->second.name);
      out->Set("connectionID", "conn-1");
      reply(Reply(type, "ok", id, out));
    } else if (type == "auth.exists") {
      // Looks only at the binding and ignores the token, so a check can succeed where a bind with
      // the same login would be refused.
      auto it = bindings_.find(Text(in, "login"));
      if (it == bindings_.end()) return reply(Reply(type, "noSuchAuth", id, out));
      const Account& owner = accounts_[it->second];
      // A missing userID reads as 0 and so does not match any of the accounts used here. With user
      // 901 asking about an account owned by 902, isSame is false.
      out->Set("isSame", in->SafeGetValue<std::int32_t>("userID", 0) == owner.id);
      out->Set("name", owner.name);
      reply(Reply(type, "ok", id, out));
    } else if (type == "auth.bind") {
      auto account = accounts_.find(Text(in, "loginInt"));
      // Both sides must prove themselves: the social login by its token, the game account by its
      // password. This comes before the binding lookup, so a bad token gives "wrongAuth" even for
      // an account that is already bound.
      if (!tokenOk || account == accounts_.end() || account->second.password != Text(in, "authInt"))
        return reply(Reply(type, "wrongAuth", id, out));
      auto bound = bindings_.find(Text(in, "login"));
      // Binding again to the same uid is accepted and changes nothing; only a different owner is a
      // conflict.
      if (bound != bindings_.end() && bound->second != account->first) return reply(Reply(type, "alreadyBound", id, out));
      bindings_[Text(in, "login")] = account->first;
      reply(Reply(type, "ok", id, out));
    }
  }

  // Guards both maps, which the test's calls and the peer's responder share.
  mutable std::mutex mutex_;
  std::map<std::string, Account> accounts_;
  std::map<std::string, std::string> bindings_;  // social id -> uid
};

class SocialBindingTest : public ::testing::Test {
 protected:
  // The responder, backend and configuration are in place before the game run starts, so its first
  // message already finds an answer. The collision handler records each event for later checks.
  void SetUp() override {
    server.Install(peer);
    TrelkAuthCommunicator::ResetProviders();
    Trelk::Analytics::Reset();
    FacebookProvider::DestroyInstance();
    FacebookProvider::InstanceInitializationComplete.Clear();
    sdk.Reset();
    sdk.SetBackend(backend);
    backend->NextLogin = {"", false, SocialLoginSdk::AccessToken{kSocialId, kSocialToken}};
    // Gives the same id as the login token, so both sources name one social account.
    backend->GraphAnswers["me"] = {"", std::string(R"({"id":")") + kSocialId + R"(","first_name":"Ann"})"};
    test_support::InitConfigFor(peer, kClientKey);

    communicator = test_support::StartGameRun(folder, driver);
    ASSERT_NE(communicator, nullptr);
    auth = &TrelkAuthCommunicator::Of(*communicator);
    auth->AccountBindingCollision.Add([this](const std::shared_ptr<BindProvider>& p, const std::string& name) {
      collisions.emplace_back(p, name);
    });
  }
  // The raw pointers are cleared before the driver is destroyed, so nothing here can use them
  // afterwards. The static state is reset only once the driver is gone.
  void TearDown() override {
    sdk.LogOut();
    communicator = nullptr;
    auth = nullptr;
    driver.reset();
    FacebookProvider::DestroyInstance();
    FacebookProvider::InstanceInitializationComplete.Clear();
    TrelkAuthCommunicator::ResetProviders();
    sdk.Reset();
    TrelkConfig::Reset();
  }

  // Logs in at the SDK alone, without initialising FacebookProvider. The result comes from the
  // backend's NextLogin, and the two frames let it arrive.
  void SdkLogIn() {
    sdk.Init(nullptr);
    sdk.LogInWithReadPermissions({"public_profile"}, nullptr);
    driver->Frames(2, 0.0);
    ASSERT_TRUE(sdk.IsLoggedIn());
  }
  void StartAndLogIn() { test_support::StartAndLogIn(*driver, *communicator, *auth); }
  // Keeps the order of receipt; the size tells how often the client sent that type.
  std::vector<TrelkObjectPtr> Bodies(const std::string& type) const {
    std::vector<TrelkObjectPtr> out;
    for (auto& m : peer.MessagesOfType(type)) out.push_back(m->SafeGetValue("data").AsObject());
    return out;
  }
  bool WaitFor(const std::function<bool()>& done) { return PumpUntil(*driver, done); }

  TempFolder folder;
  GameServerPeer peer;
  BindingServer server;
  SocialLoginSdk& sdk = SocialLoginSdk::Instance();
  std::shared_ptr<ScriptedSocialLoginBackend> backend = std::make_shared<ScriptedSocialLoginBackend>();
  // Held by pointer so that TearDown can end it at a chosen point, ahead of the static resets.
  std::unique_ptr<EngineDriver> driver;
  TrelkCommunicator* communicator = nullptr;
  TrelkAuthCommunicator* auth = nullptr;
  std::vector<std::pair<std::shared_ptr<BindProvider>, std::string>> collisions;
};

TEST_F(SocialBindingTest, ANewDeviceLogsIntoTheAccountThatOwnsTheSocialAccount) {
  server.AddAccount("player-A", "pw-A", 900, "Ann");
  server.Bind(kSocialId, "player-A");
  SdkLogIn();
  auto fb = TrelkAuthCommunicator::AddAuthProvider<FacebookAuthProvider>();
  EXPECT_EQ(fb->ProviderId(), "fb");
  EXPECT_EQ(fb->BindDonePrefsKey(), "com.velkor.trelk.AuthBinded_fb");

  // The social login leads to player-A: auth.reset finds fb-77 bound to that uid and returns its
  // password, and user.login with that pair returns id 900. No account is registered on the way.
  StartAndLogIn();
  EXPECT_EQ(auth->UserID(), 900);
  EXPECT_TRUE(fb->IsBindDone());
  EXPECT_EQ(fb->AccountExists, std::optional<bool>(true));
  EXPECT_EQ(TrelkPrefs::GetString(TrelkPrefs::AUTH_UID), "player-A");
  ASSERT_EQ(Bodies("auth.reset").size(), 1u);
  EXPECT_TRUE(Bodies("auth.register").empty());
  EXPECT_TRUE(Bodies("auth.bind").empty());  // bound already: nothing to send
}

TEST_F(SocialBindingTest, AnUnknownSocialAccountIsBoundToTheNewAccountAfterRegistration) {
  SdkLogIn();
  auto fb = TrelkAuthCommunicator::AddAuthProvider<FacebookAuthProvider>();
  LogCapture log;
  // With no binding for fb-77, auth.reset can only answer "noSuchAuth", so the client registers
  // and becomes player-new with id 700.
  StartAndLogIn();
  EXPECT_EQ(auth->UserID(), 700);
  // The bind is a separate exchange that may finish after the login, hence the extra wait.
  ASSERT_TRUE(WaitFor([&] { return fb->IsBindDone(); }));
  EXPECT_EQ(fb->AccountExists, std::optional<bool>(true));
  EXPECT_EQ(server.BoundTo(kSocialId), std::optional<std::string>("player-new"));

  auto binds = Bodies("auth.bind");
  ASSERT_EQ(binds.size(), 1u);
  // The pair login and auth belongs to the social account, loginInt and authInt to the game
  // account. The comparison covers the order of the keys too.
  EXPECT_EQ(Keys(*binds[0]), (std::vector<std::string>{"ckey", "provider", "login", "auth", "loginInt", "authInt"}));
  EXPECT_EQ(Text(binds[0], "ckey"), kClientKey);
  EXPECT_EQ(Text(binds[0], "provider"), "fb");
  EXPECT_EQ(Text(binds[0], "login"), kSocialId);
  EXPECT_EQ(Text(binds[0], "loginInt"), "player-new");
  DebugLogger::Flush();
  EXPECT_TRUE(log.Contains("[FacebookAuthProvider] send user.bind "));
  EXPECT_TRUE(log.Contains("[BindProvider] (fb) OnBindResponse - ok"));
  // The bind message carries both the token and the password, so this guards against logging its
  // contents in full.
  for (const char* secret : {kSocialToken, "pw-new"}) EXPECT_FALSE(log.Contains(secret)) << secret;
}

TEST_F(SocialBindingTest, LoggingIntoTheSocialNetworkLaterChecksAndBinds) {
  server.AddAccount("player-B", "pw-B", 901, "Bo");
  // Stored credentials let the client log in as an existing player instead of registering a new
  // one.
  StorePair("player-B", "pw-B");
  auto fb = TrelkAuthCommunicator::AddAuthProvider<FacebookAuthProvider>();
  StartAndLogIn();
  // Without a social login there is no account to ask about yet.
  EXPECT_TRUE(Bodies("auth.exists").empty());

  // The player logs in on the menu: the social provider completes its
  // initialisation, which makes the bind provider check and then bind.
  bool initialised = false;
  FacebookProvider::Instance().Init([&] { initialised = true; }, nullptr);
  ASSERT_TRUE(WaitFor([&] { return fb->IsBindDone(); }));
  EXPECT_TRUE(initialised);
  auto checks = Bodies("auth.exists");
  ASSERT_EQ(checks.size(), 1u);
  // The check sends no token. It adds userID, from which the server works out whether the owner is
  // the player asking.
  EXPECT_EQ(Keys(*checks[0]), (std::vector<std::string>{"ckey", "provider", "login", "userID"}));
  EXPECT_EQ(checks[0]->SafeGetValue<std::int32_t>("userID", 0), 901);
  EXPECT_EQ(Bodies("auth.bind").size(), 1u);
  EXPECT_EQ(server.BoundTo(kSocialId), std::optional<std::string>("player-B"));
  EXPECT_TRUE(collisions.empty());

  // Logging out of the social network clears the flag.
  sdk.LogOut();
  // No frame runs after the logout, so the flag must be cleared inside LogOut itself.
  EXPECT_FALSE(fb->IsBindDone());
}

TEST_F(SocialBindingTest, ASocialAccountOfAnotherPlayerRaisesTheCollision) {
  server.AddAccount("player-B", "pw-B", 901, "Bo");
  server.AddAccount("player-C", "pw-C", 902, "Cy");
  server.Bind(kSocialId, "player-C");
  StorePair("player-B", "pw-B");
  auto fb = TrelkAuthCommunicator::AddAuthProvider<FacebookAuthProvider>();
  StartAndLogIn();
  FacebookProvider::Instance().Init(nullptr, nullptr);
  // The server finds owner 902 while user 901 is asking, so the account exists but is not the
  // player's own. That raises the event with the owner's name and must not send a bind.
  ASSERT_TRUE(WaitFor([&] { return !collisions.empty(); }));
  EXPECT_EQ(collisions[0].first, fb);
  EXPECT_EQ(collisions[0].second, "Cy");
  EXPECT_FALSE(fb->IsBindDone());
  EXPECT_TRUE(Bodies("auth.bind").empty());
  EXPECT_EQ(server.BoundTo(kSocialId), std::optional<std::string>("player-C"));
}

TEST_F(SocialBindingTest, ACheckBeforeLoginCallsBackButRaisesNoCollision) {
  server.AddAccount("player-C", "pw-C", 902, "Cy");
  server.Bind(kSocialId, "player-C");
  SdkLogIn();
  auto fb = TrelkAuthCommunicator::AddAuthProvider<FacebookAuthProvider>();
  // Only the connection is awaited, with no game login, so the client has no user id to send.
  communicator->StartCommunicator(false);
  ASSERT_TRUE(WaitFor([&] { return communicator->Connected(); }));

  // Empty until the callback runs, which keeps "no answer yet" apart from an answer of false
  // values.
  std::optional<std::tuple<bool, bool, std::string>> answer;
  EXPECT_TRUE(fb->CheckAuthExists([&](const std::shared_ptr<BindProvider>& p, bool exists, bool is_me,
                                      const std::string& name) {
    EXPECT_EQ(p, fb);
    answer.emplace(exists, is_me, name);
  }));
  ASSERT_TRUE(WaitFor([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, std::make_tuple(true, false, std::string("Cy")));
  // Extra frames give a late collision event time to show up before its absence is checked.
  driver->Frames(3, 0.0);
  EXPECT_TRUE(collisions.empty());
  auto checks = Bodies("auth.exists");
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_FALSE(checks[0]->ContainsKey("userID"));  // no user id yet
}

TEST_F(SocialBindingTest, AFailedCheckWhileLoggedInBindsAndAFailedBindStoresNothing) {
  server.AddAccount("player-B", "pw-B", 901, "Bo");
  StorePair("player-B", "pw-B");
  SdkLogIn();
  auto fb = TrelkAuthCommunicator::AddAuthProvider<FacebookAuthProvider>();
  StartAndLogIn();
  // The token no longer verifies: the check fails, the bind is refused.
  backend->NextLogin = {"", false, SocialLoginSdk::AccessToken{kSocialId, "forged"}};
  sdk.LogOut();
  sdk.LogInWithReadPermissions({"public_profile"}, nullptr);
  driver->Frames(2, 0.0);
  std::vector<std::string> results;
  // Nothing is bound, so the server answers "noSuchAuth"; the client takes that as a free account
  // and sends a bind by itself. The count of one below shows that this bind came from the check,
  // before RequestBind is called.
  fb->CheckAuthExists(nullptr);
  ASSERT_TRUE(WaitFor([&] { return Bodies("auth.bind").size() == 1; }));
  // Asks again with a callback, because the bind started by the check reported its result to
  // nobody here.
  fb->RequestBind([&](const std::shared_ptr<BindProvider>&, const std::string& code) { results.push_back(code); });
  ASSERT_TRUE(WaitFor([&] { return !results.empty(); }));
  EXPECT_EQ(results, std::vector<std::string>{"wrongAuth"});
  EXPECT_FALSE(fb->IsBindDone());
  EXPECT_EQ(fb->AccountExists, std::optional<bool>(false));
  EXPECT_FALSE(server.BoundTo(kSocialId).has_value());
}

TEST_F(SocialBindingTest, LocalAnswersNeedNoMessage) {
  auto fb = TrelkAuthCommunicator::AddAuthProvider<FacebookAuthProvider>();
  std::vector<std::string> codes;
  auto record = [&](const std::shared_ptr<BindProvider>&, const std::string& code) { codes.push_back(code); };

  // No social login: nothing to log in, bind or check with.
  std::optional<std::pair<std::string, std::int32_t>> auth_result;
  fb->RequestAuth([&](const std::string& code, std::int32_t id) { auth_result.emplace(code, id); }, true);
  // The callback has already run when RequestAuth returns, with 0 in place of a user id.
  EXPECT_EQ(auth_result, std::make_optional(std::make_pair(std::string("notInitialized"), 0)));
  fb->RequestBind(record);
  EXPECT_FALSE(fb->CheckAuthExists(nullptr));
  EXPECT_EQ(fb->GetUserId(), "");

  // Bound already: "ok" at once.
  fb->SetBindDoneFlag(true, true);
  fb->RequestBind(record);
  EXPECT_EQ(codes, (std::vector<std::string>{"notInitialized", "ok"}));
  EXPECT_TRUE(peer.Messages().empty());

  // Setting a set flag again does nothing at all.
  const std::size_t handlers = FacebookProvider::Instance().LoggedOut.Count();
  // Writes out lines still pending from the first SetBindDoneFlag before the capture begins;
  // otherwise its message could land in the capture and fail the check below.
  DebugLogger::Flush();
  LogCapture log;
  fb->SetBindDoneFlag(true, true);
  DebugLogger::Flush();
  EXPECT_FALSE(log.Contains("Set bind done flag"));
  EXPECT_EQ(FacebookProvider::Instance().LoggedOut.Count(), handlers);
  fb->SetBindDoneFlag(false, true);
  DebugLogger::Flush();
  EXPECT_TRUE(log.Contains("[BindProvider] (fb) Set bind done flag to False"));
}

// The logout handler is one per provider, however often the bind is done,
// and goes with its provider.
TEST_F(SocialBindingTest, TheLogoutHandlerIsOnePerProviderAndGoesWithIt) {
  // Other handlers may be registered already, so the test compares with this starting count rather
  // than with zero.
  const std::size_t before = FacebookProvider::Instance().LoggedOut.Count();
  // Made directly instead of through AddAuthProvider, so that dropping this pointer can end the
  // provider.
  auto fb = std::make_shared<FacebookAuthProvider>();
  // Each round really changes the flag, since setting it to its current value does nothing. Three
  // rounds must still leave a single handler.
  for (int i = 0; i < 3; ++i) {
    fb->SetBindDoneFlag(false, true);
    fb->SetBindDoneFlag(true, true);
  }
  EXPECT_EQ(FacebookProvider::Instance().LoggedOut.Count(), before + 1);
  SdkLogIn();
  sdk.LogOut();
  EXPECT_FALSE(fb->IsBindDone());
  // The provider must remove its handler as it goes, or a later logout would call into a destroyed
  // object.
  fb.reset();
  EXPECT_EQ(FacebookProvider::Instance().LoggedOut.Count(), before);
}

TEST_F(SocialBindingTest, BindAllProvidersBindsOnlyAccountsKnownNotToExistUnlessForced) {
  auto fb = TrelkAuthCommunicator::AddAuthProvider<FacebookAuthProvider>();
  fb->SetBindDoneFlag(true, false);  // so that a bind answers "ok" locally
  int binds = 0;
  auto count = [&](const std::shared_ptr<BindProvider>&, const std::string&) { ++binds; };
  // An empty value means the check has not answered yet. It is skipped just like a known existing
  // account, since binding then could meet another player's account.
  for (std::optional<bool> exists : {std::optional<bool>(), std::optional<bool>(true)}) {
    fb->AccountExists = exists;
    auth->BindAllProviders(false, count);
  }
  EXPECT_EQ(binds, 0);
  fb->AccountExists = false;
  auth->BindAllProviders(false, count);
  EXPECT_EQ(binds, 1);
  fb->AccountExists = true;
  // Forcing ignores AccountExists, so the count goes from 1 to 2 although the account is marked as
  // existing.
  auth->BindAllProviders(true, count);
  EXPECT_EQ(binds, 2);
}

}  // namespace
