/*
 * Runs the client's authorisation from end to end against a scripted game server. A test starts a
 * game run over a temporary folder, optionally stores a login and password pair or lists a social
 * provider, then authorises and checks the messages sent, the result, the stored data and the log.
 * A stored pair is tried first, then the listed providers, and an account is registered only when
 * the rules allow it. Stopping and starting the run keeps the folder and the server, so tests can
 * follow one installation over several starts.
 */
#include "server_client/trelk_auth_communicator.h"

#include <fstream>
#include <iterator>
#include <map>

#include <gtest/gtest.h>

#include "game_run.h"
#include "support/game_server_peer.h"
#include "platform/engine/log.h"
#include "platform/engine/settings_store.h"
#include "platform/sdk/protected_credential_store.h"
#include "server_client/debug_logger.h"
#include "server_client/default_auth_provider.h"
#include "server_client/trelk_analytics.h"
#include "server_client/trelk_client.h"
#include "server_client/trelk_communicator.h"
#include "server_client/trelk_config.h"
#include "server_client/trelk_prefs.h"
#include "support/object_keys.h"

namespace {

using namespace server_client;
using platform::engine::LogCapture;
using platform::engine::SettingsStore;
using platform::sdk::ProtectedCredentialStore;
using test_support::EngineDriver;
using test_support::GameServerPeer;
using test_support::PumpUntil;
using test_support::Reply;
using test_support::StorePair;
using test_support::TempFolder;

constexpr const char* kClientKey = "ckey-5f1e9a0c77";

// Reads the raw bytes, so a test can search what is really on disk and not what a store reports. A
// file that cannot be opened reads as an empty string.
std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using test_support::Keys;

TrelkObjectPtr Body(const TrelkObjectPtr& message) { return message->SafeGetValue("data").AsObject(); }
// A missing key gives an empty string, so a comparison fails in the normal way and needs no
// separate check for presence.
std::string Text(const TrelkObjectPtr& map, const char* key) { return map->SafeGetValue<std::string>(key, ""); }

// The accounts side of the game server: registers accounts, checks logins,
// trades social tokens for an account's pair. A scripted code replaces the
// answer to "user.login" while it is set.
class AccountServer {
 public:
  struct Account {
    std::string password;
    std::int32_t id;
  };

  // The responder keeps a pointer to this object, so a test that calls SetResponder itself cuts
  // the account server off for the rest of that test.
  void Install(GameServerPeer& peer) {
    peer.SetResponder([this](const TrelkObject& m, const auto& reply) { Answer(m, reply); });
  }
  // Adding a uid that exists replaces its password and id, which lets a loop set up the same
  // account in each round.
  void AddAccount(const std::string& uid, const std::string& password, std::int32_t id) {
    std::lock_guard lock(mutex_);
    accounts_[uid] = {password, id};
  }
  void AddSocial(const std::string& token, const std::string& uid) {
    std::lock_guard lock(mutex_);
    social_[token] = uid;
  }
  void SetLoginCode(std::string code) {
    std::lock_guard lock(mutex_);
    loginCode_ = std::move(code);
  }
  // Returns a copy made under the lock. Callers that want to keep an element have to copy it or
  // hold on to the whole map, because the returned map is a temporary.
  std::map<std::string, Account> Accounts() const {
    std::lock_guard lock(mutex_);
    return accounts_;
  }

 private:
  // Answers one message by its type and echoes the request id, by which the client matches an
  // answer to its request. Types not handled here get no reply at all. The lock is held for the
  // whole answer, so accounts and codes cannot change halfway.
  void Answer(const TrelkObject& m, const std::function<void(std::vector<std::uint8_t>)>& reply) {
    const std::string type = m.SafeGetValue<std::string>("t", "");
    const std::int32_t id = m.SafeGetValue<std::int32_t>("id", 0);
    TrelkObjectPtr in = m.SafeGetValue("data").AsObject();
    auto out = std::make_shared<TrelkObject>();
    std::lock_guard lock(mutex_);
    if (type == "auth.register") {
      // Numbers start at 1 and never repeat within a test: the first account is "player-1" with id
      // 501, the second "player-2" with id 502. A higher id therefore means a newer account.
      int n = nextAccount_++;
      std::string uid = "player-" + std::to_string(n);
      std::string password = "pw-Zq9x" + std::to_string(n) + "-secret";
      accounts_[uid] = {password, 500 + n};
      out->Set("uid", uid);
      out->Set("password", password);
      out->Set("id", 500 + n);
      reply(Reply(type, "ok", id, out));
    } else if (type == "auth.reset") {
      // A message without a body is looked up under an empty token, which ends in "noSuchAuth"
      // unless a test has added such a token.
      auto it = social_.find(in ? Text(in, "auth") : "");
      if (it == social_.end()) return reply(Reply(type, "noSuchAuth", id, out));
      out->Set("uid", it->second);
      out->Set("password", accounts_[it->second].password);
      reply(Reply(type, "ok", id, out));
    } else if (type == "user.login") {
      // The scripted code comes before the lookup, so even a correct pair is refused while it is
      // set. That is how the tests tell a server in trouble from a wrong account.
      if (!loginCode_.empty()) return reply(Reply(type, loginCode_, id, out));
      auto it = accounts_.find(in ? Text(in, "login") : "");
      // An unknown login and a wrong password get the same code, "noSuchUser", which the client
      // treats as a pair that is no longer of use.
      if (it == accounts_.end() || it->second.password != Text(in, "auth"))
        return reply(Reply(type, "noSuchUser", id, out));
      out->Set("id", it->second.id);
      out->Set("name", "Racer");
      out->Set("connectionID", "conn-" + std::to_string(id));
      reply(Reply(type, "ok", id, out));
    }
  }

  mutable std::mutex mutex_;
  std::map<std::string, Account> accounts_;
  std::map<std::string, std::string> social_;
  std::string loginCode_;
  int nextAccount_ = 1;
};

// A listed social-style provider: without a token it cannot log in
// ("notInitialized", as when the player never logged into the network);
// with one it trades it for the account's pair.
class ScriptedSocialProvider : public AuthProvider {
 public:
  std::string ProviderId() const override { return "ts"; }
  void RequestAuth(AuthResultCallback callback, bool reset_auth) override {
    // Recorded before the token is checked, so the length of this list is the number of times the
    // provider was tried, including the tries that fail at once.
    resets.push_back(reset_auth);
    // The callback has to be stored before the token check, because the failure call on the next
    // line already reports through it.
    mAuthResultCallback = std::move(callback);
    if (token.empty()) return InvokeAuthFailCallback("notInitialized");
    // With a token the request goes out as "auth.reset", and the provider's answer then depends on
    // the login that follows.
    RequestLogin(ProviderId(), "social-7", token, reset_auth);
  }
  void OnAuthLoginResponse(const std::string& error_code, const TrelkObjectPtr& data) override {
    // The base class handles the response first. Only then is the result reported, so whoever
    // receives it finds that work done.
    AuthProvider::OnAuthLoginResponse(error_code, data);
    if (error_code == "ok") {
      InvokeAuthSuccessCallback(data->SafeGetValue<std::int32_t>("id", 0));
    } else {
      InvokeAuthFailCallback(error_code);
    }
  }
  // Records whether the bind was forced and leaves the callback alone, so no bind ever completes
  // in these tests.
  void BindAfterAuthorization(bool force_all, const BindResultCallback&) override { binds.push_back(force_all); }
  void OnAuthDataCleared() override { ++cleared; }

  std::string token;
  std::vector<bool> resets;
  std::vector<bool> binds;
  int cleared = 0;
};

// One run of the game: an engine over a persistent folder that outlives it,
// the communicator and its auth; stopping it ends the "process".
class AuthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    accounts.Install(peer);
    ResetProcess();
  }
  // Stopping comes first, since it sets up the configuration again for a next run, and the reset
  // after it would otherwise be undone.
  void TearDown() override {
    StopProcess();
    TrelkConfig::Reset();
  }

  // Clears what a real process would lose on exit: the static provider list and the analytics
  // state. The configuration is then set again to point at this test's server.
  void ResetProcess() {
    TrelkAuthCommunicator::ResetProviders();
    Trelk::Analytics::Reset();
    test_support::InitConfigFor(peer, kClientKey);
  }
  // Opens a run over the same folder, so whatever the previous run stored is found again. The
  // register events of this run are collected in registered.
  void StartProcess() {
    communicator = test_support::StartGameRun(folder, driver);
    ASSERT_NE(communicator, nullptr);
    auth = &communicator->Auth();
    ASSERT_EQ(auth, TrelkAuthCommunicator::Current()) << "one auth communicator per communicator";
    auth->AccountRegisterResponse.Add([this](const std::string& code, std::int32_t id) {
      registered.emplace_back(code, id);
    });
  }
  void StopProcess() {
    // Makes a second call harmless. Tests that stop the run themselves are still followed by
    // TearDown, which calls this again.
    if (!driver) return;
    DebugLogger::Flush();
    // Both pointers refer to objects of the current run, so they are cleared before the driver
    // goes and cannot be used by mistake afterwards.
    communicator = nullptr;
    auth = nullptr;
    driver.reset();
    registered.clear();
    ResetProcess();
  }
  void StartAndLogIn() { test_support::StartAndLogIn(*driver, *communicator, *auth); }
  // Connects without automatic login, runs Authorize and waits for its result.
  std::pair<std::string, std::int32_t> AuthorizeDirectly() {
    communicator->StartCommunicator(false);
    EXPECT_TRUE(PumpUntil(*driver, [&] { return communicator->Connected(); }));
    std::optional<std::pair<std::string, std::int32_t>> result;
    auth->Authorize([&](const std::string& code, std::int32_t id) {
      EXPECT_FALSE(result) << "the callback runs once";
      result.emplace(code, id);
    });
    EXPECT_TRUE(PumpUntil(*driver, [&] { return result.has_value(); }));
    driver->Frames(3, 0.0);  // anything that would follow the result
    // An id of -1 marks that no answer came, which differs from a refused login, where the id is
    // 0.
    return result.value_or(std::pair<std::string, std::int32_t>{"(no answer)", -1});
  }
  // The peer lives as long as the test, so this list covers all runs so far. Tests with several
  // rounds remember the earlier size and look only at what came after it.
  std::vector<std::string> SentTypes() const {
    std::vector<std::string> types;
    for (auto& m : peer.Messages()) types.push_back(Text(m, "t"));
    return types;
  }
  std::filesystem::path PlainFile() const { return folder.Path() / "settings.prefs"; }
  std::filesystem::path SecretFile() const { return folder.Path() / ProtectedCredentialStore::FILE_NAME; }
  // The log is flushed first, since lines still waiting to be written would be missed by the
  // search and the check would pass for the wrong reason.
  void ExpectNeverLogged(const LogCapture& log, const std::vector<std::string>& secrets) {
    DebugLogger::Flush();
    for (const auto& secret : secrets) EXPECT_FALSE(log.Contains(secret)) << secret << " reached the log";
  }

  // Belongs to the fixture and not to the run, so stored files survive StopProcess just as they
  // survive the end of a real game.
  TempFolder folder;
  GameServerPeer peer;
  AccountServer accounts;
  std::unique_ptr<EngineDriver> driver;
  TrelkCommunicator* communicator = nullptr;
  TrelkAuthCommunicator* auth = nullptr;
  // The code and id of each register event in the current run. StopProcess empties it, so a later
  // run that registers nobody leaves it empty.
  std::vector<std::pair<std::string, std::int32_t>> registered;
};

TEST_F(AuthTest, FirstStartRegistersStoresThePairProtectedAndLogsIn) {
  // Starts before the run, so the search for secrets also covers what is logged during start-up.
  LogCapture log;
  StartProcess();
  // The provider has no token, so it fails at once and sends nothing. That is why the message list
  // shows only the registration and the login.
  auto social = TrelkAuthCommunicator::AddAuthProvider<ScriptedSocialProvider>();
  StartAndLogIn();

  EXPECT_EQ(SentTypes(), (std::vector<std::string>{"auth.register", "user.login"}));
  EXPECT_EQ(social->resets, (std::vector<bool>{true})) << "the listed provider is tried first, with a reset";
  auto registerBody = Body(peer.Messages()[0]);
  // The registration carries nothing but the client key, so the server chooses both the login and
  // the password.
  EXPECT_EQ(Keys(*registerBody), (std::vector<std::string>{"ckey"}));

  auto [uid, account] = *accounts.Accounts().begin();
  auto login = Body(peer.Messages()[1]);
  EXPECT_EQ(Keys(*login), (std::vector<std::string>{"login", "auth", "loginGame", "version", "appInfo", "ckey"}));
  EXPECT_EQ(Text(login, "login"), uid);
  EXPECT_EQ(Text(login, "auth"), account.password);
  // Reading with a default could convert another type, so the value is first checked to be a real
  // boolean.
  EXPECT_EQ(login->SafeGetValue("loginGame").TryGet<bool>() != nullptr, true);
  EXPECT_TRUE(login->SafeGetValue<bool>("loginGame", false));
  EXPECT_EQ(login->SafeGetValue("version").AsString(), nullptr) << "the version is a number";
  EXPECT_EQ(login->SafeGetValue<std::int32_t>("version", 0), 6);
  ASSERT_NE(login->SafeGetValue("appInfo").AsString(), nullptr) << "the app information travels as JSON text";
  EXPECT_EQ(Text(login, "appInfo"), TrelkConfig::AppInfo);
  EXPECT_TRUE(TrelkObject::FromJSONString(Text(login, "appInfo"))->ContainsKey("version"));

  EXPECT_EQ(registered, (std::vector<std::pair<std::string, std::int32_t>>{{"ok", account.id}}));
  EXPECT_TRUE(auth->JustRegistered());
  EXPECT_EQ(auth->UserID(), account.id);
  // No tracker is attached, so the id stays pending, which makes it visible here as text.
  EXPECT_EQ(Trelk::Analytics::PendingUserId(), std::to_string(account.id));
  EXPECT_EQ(TrelkAuthCommunicator::CurrentProvider(), nullptr) << "the authorisation is over";
  // Neither bind is forced, as nobody asked for the providers to be bound again.
  EXPECT_EQ(social->binds, (std::vector<bool>{false, false})) << "after the registration and after the login";

  // The password is only in the protected store; the plain store has the login and user id.
  EXPECT_EQ(ProtectedCredentialStore::Current().Get(TrelkPrefs::AUTH_KEY), account.password);
  EXPECT_FALSE(SettingsStore::Current().HasKey(TrelkPrefs::AUTH_KEY));
  EXPECT_EQ(SettingsStore::Current().GetString(TrelkPrefs::AUTH_UID), uid);
  EXPECT_EQ(SettingsStore::Current().GetString(TrelkPrefs::LOGIN_USER_ID), std::to_string(account.id));
  // The file is read while the game still runs, so a pair kept only in memory until exit would be
  // noticed.
  const std::string plain = ReadAll(PlainFile());
  EXPECT_NE(plain.find(uid), std::string::npos) << "written to disk at once";
  EXPECT_EQ(plain.find(account.password), std::string::npos);
  // The protected file must not show the password in readable form either, although the store
  // returns it on request.
  EXPECT_EQ(ReadAll(SecretFile()).find(account.password), std::string::npos);

  ExpectNeverLogged(log, {account.password, kClientKey});
  EXPECT_TRUE(log.Contains("\"password\":\"***\"")) << "the register answer is logged masked";
  EXPECT_TRUE(log.Contains("\"auth\":\"***\"")) << "the login is logged masked";
}

TEST_F(AuthTest, SecondStartLogsInWithTheStoredPair) {
  StartProcess();
  StartAndLogIn();
  // Accounts() returns a temporary map, so the entry is copied here and stays valid after this
  // statement.
  const auto [uid, account] = *accounts.Accounts().begin();
  StopProcess();
  peer.Server().ClearFrames();
  const std::size_t before = peer.Messages().size();

  LogCapture log;
  StartProcess();
  // Stopping the run cleared the provider list, so the provider has to be listed again, as a real
  // game does on every start.
  TrelkAuthCommunicator::AddAuthProvider<ScriptedSocialProvider>();
  StartAndLogIn();
  auto sent = peer.Messages();
  // Exactly one message was added by the second run, which rules out a registration as well as a
  // repeated login.
  ASSERT_EQ(sent.size(), before + 1);
  EXPECT_EQ(Text(sent.back(), "t"), "user.login");
  EXPECT_EQ(Text(Body(sent.back()), "login"), uid);
  EXPECT_EQ(Text(Body(sent.back()), "auth"), account.password);
  EXPECT_EQ(TrelkAuthCommunicator::GetAuthProvider<ScriptedSocialProvider>()->resets.size(), 0u)
      << "a stored pair needs no other provider";
  EXPECT_FALSE(auth->JustRegistered());
  EXPECT_TRUE(registered.empty());
  EXPECT_EQ(auth->UserID(), account.id);
  EXPECT_EQ(accounts.Accounts().size(), 1u);
  ExpectNeverLogged(log, {account.password, kClientKey});
}

TEST_F(AuthTest, NoSuchUserDeletesThePairTriesTheListedProviderAndRegisters) {
  LogCapture log;
  StartProcess();
  // The server has no account "ghost", so the login is refused with "noSuchUser". That is the one
  // refusal here that makes the client give up a stored pair.
  StorePair("ghost", "ghost-Kq2-secret");
  auto social = TrelkAuthCommunicator::AddAuthProvider<ScriptedSocialProvider>();
  StartAndLogIn();

  EXPECT_EQ(SentTypes(), (std::vector<std::string>{"user.login", "auth.register", "user.login"}));
  EXPECT_EQ(Text(Body(peer.Messages()[0]), "login"), "ghost");
  EXPECT_EQ(social->resets.size(), 1u);
  const auto [uid, account] = *accounts.Accounts().begin();
  // The new pair replaces the deleted one, so the next start would log in with it and not repeat
  // the whole chain.
  EXPECT_EQ(TrelkPrefs::GetString(TrelkPrefs::AUTH_UID), uid);
  EXPECT_EQ(TrelkPrefs::GetString(TrelkPrefs::AUTH_KEY), account.password);
  EXPECT_EQ(auth->UserID(), account.id);
  EXPECT_TRUE(auth->JustRegistered());
  ExpectNeverLogged(log, {"ghost-Kq2-secret", account.password, kClientKey});
}

TEST_F(AuthTest, StoredPairRefusedForOtherReasonsIsKeptAndNothingIsRegistered) {
  // One server code, with or without a second provider in the list. Both matter, because a listed
  // provider adds a step between the refusal and the final result.
  struct Case {
    const char* code;
    bool socialListed;
  };
  for (const Case& c : {Case{"gameServersOffline", true}, Case{"gameServersOffline", false},
                        Case{"alreadyLoggedIn", true}, Case{"alreadyLoggedIn", false}, Case{"wrongState", true}}) {
    SCOPED_TRACE(std::string(c.code) + (c.socialListed ? " with a listed provider" : ""));
    StartProcess();
    accounts.AddAccount("keeper", "keeper-Mv4-secret", 42);
    // Stored before authorising, so the default provider has a pair to try and its refusal is the
    // first thing that happens.
    StorePair("keeper", "keeper-Mv4-secret");
    std::shared_ptr<ScriptedSocialProvider> social;
    if (c.socialListed) social = TrelkAuthCommunicator::AddAuthProvider<ScriptedSocialProvider>();
    accounts.SetLoginCode(c.code);
    const std::size_t before = peer.Messages().size();

    auto [code, id] = AuthorizeDirectly();
    // The listed provider fails with "notInitialized" after this, but the caller gets the code of
    // the stored pair, which says why the player's own account could not log in.
    EXPECT_EQ(code, c.code) << "the stored pair's own failure ends the authorisation";
    EXPECT_EQ(id, 0);
    if (social) {
      EXPECT_EQ(social->resets.size(), 1u) << "the next provider is still tried";
    }
    // Registering here would give the player a new, empty account in place of one that is only out
    // of reach for now.
    for (std::size_t i = before; i < peer.Messages().size(); ++i)
      EXPECT_NE(Text(peer.Messages()[i], "t"), "auth.register");
    EXPECT_TRUE(registered.empty());
    EXPECT_EQ(TrelkPrefs::GetString(TrelkPrefs::AUTH_UID), "keeper");
    EXPECT_EQ(TrelkPrefs::GetString(TrelkPrefs::AUTH_KEY), "keeper-Mv4-secret");
    EXPECT_EQ(TrelkAuthCommunicator::CurrentProvider(), nullptr);

    // Once the server is back, the kept account logs in.
    accounts.SetLoginCode("");
    // Some refusals may leave the link open and others may close it, so the run reconnects only
    // when it has to.
    if (!communicator->Connected()) {
      communicator->StartCommunicator(false);
      ASSERT_TRUE(PumpUntil(*driver, [&] { return communicator->Connected(); }));
    }
    std::optional<std::int32_t> loggedIn;
    auth->Authorize([&](const std::string&, std::int32_t user) { loggedIn = user; });
    ASSERT_TRUE(PumpUntil(*driver, [&] { return loggedIn.has_value(); }));
    EXPECT_EQ(*loggedIn, 42);
    StopProcess();
    // Without this the next round would start with the pair of this one, as the folder outlives
    // the run.
    std::filesystem::remove(PlainFile());
    std::filesystem::remove(SecretFile());
  }
}

// Half a pair cannot log in, so a new account is registered; the half that
// survived is kept aside first and never written over, and when it cannot
// be kept aside the new pair is not stored but still logs in for this run.
TEST_F(AuthTest, ASurvivingHalfOfThePairIsKeptAsideBeforeANewPairIsStored) {
  // Two independent choices make four cases: which half is left, and whether a copy of it can be
  // written.
  struct Case {
    const char* what;
    bool loginSurvives;  // else the password does
    bool copyFails;
  };
  const Case cases[] = {
      {"the login survives", true, false},
      {"the password survives", false, false},
      {"the login survives, no copy can be made", true, true},
      {"the password survives, no copy can be made", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptying the whole folder also removes the ".kept" copy of the previous round, which would
    // otherwise make the check for its absence fail.
    std::filesystem::remove_all(folder.Path());
    std::filesystem::create_directories(folder.Path());
    LogCapture log;
    StartProcess();
    // The half decides the file too: the login lives in the plain settings and the password in the
    // protected store, so the copy has to be made of that file.
    const std::string& half = c.loginSurvives ? TrelkPrefs::AUTH_UID : TrelkPrefs::AUTH_KEY;
    const std::string old = c.loginSurvives ? "old-login" : "old-Zz9-secret";
    ASSERT_TRUE(TrelkPrefs::SetString(half, old));
    const std::filesystem::path file = c.loginSurvives ? PlainFile() : SecretFile();
    // The fault is set only after the old half has been stored, because that write has to succeed
    // for there to be something to keep.
    if (c.copyFails) {
      if (c.loginSurvives) SettingsStore::Current().SetWriteFault([](std::string_view) { return true; });
      else ProtectedCredentialStore::Current().SetWriteFault([] { return true; });
    }
    // The server keeps its accounts from round to round, so the checks compare with the counts
    // taken here and not with fixed numbers.
    const std::size_t accountsBefore = accounts.Accounts().size();
    const std::size_t sentBefore = SentTypes().size();
    StartAndLogIn();
    const auto all = accounts.Accounts();
    ASSERT_EQ(all.size(), accountsBefore + 1);
    // The map is sorted by uid text and not by age, so the newest account is found by its highest
    // id.
    auto newest = all.begin();
    for (auto it = newest; it != all.end(); ++it)
      if (it->second.id > newest->second.id) newest = it;
    const auto [uid, account] = *newest;
    const std::vector<std::string> sent = SentTypes();
    EXPECT_EQ(std::vector<std::string>(sent.begin() + sentBefore, sent.end()),
              (std::vector<std::string>{"auth.register", "user.login"}))
        << "registered once";
    EXPECT_EQ(auth->UserID(), account.id) << "the new account logs in";
    // The copy sits next to its source with ".kept" added to the full name, for example
    // "settings.prefs.kept".
    const std::filesystem::path kept = file.string() + ".kept";
    if (c.copyFails) {
      EXPECT_FALSE(std::filesystem::exists(kept));
      // The new account has logged in, yet nothing of it replaces the old half. Losing the new
      // pair after this run is preferred to destroying the old one.
      EXPECT_EQ(TrelkPrefs::GetString(half), old) << "the surviving half is not written over";
      DebugLogger::Flush();
      EXPECT_TRUE(log.Contains(platform::engine::LogLevel::Error, "could not be kept aside"));
    } else {
      EXPECT_TRUE(TrelkPrefs::HasStoredPair());
      EXPECT_EQ(TrelkPrefs::GetString(TrelkPrefs::AUTH_UID), uid);
      EXPECT_EQ(TrelkPrefs::GetString(TrelkPrefs::AUTH_KEY), account.password);
      if (c.loginSurvives) {
        // The copy is a complete store of its own, so it can be opened with the same class and
        // asked for the old value.
        EXPECT_EQ(SettingsStore(kept).GetString(half), old);
      } else {
        EXPECT_EQ(ProtectedCredentialStore(kept).Get(half), old);
      }
      DebugLogger::Flush();
      EXPECT_TRUE(log.Contains(kept.string())) << "where it went is logged";
    }
    // The old password is searched for in every case. The new one matters as well, most of all
    // where it could not be stored.
    ExpectNeverLogged(log, {"old-Zz9-secret", account.password});
    StopProcess();
  }
}

TEST_F(AuthTest, ResetPairOfAListedProviderBecomesTheStoredPairAndRebindsAll) {
  StartProcess();
  accounts.AddAccount("owner", "owner-Tt8-secret", 77);
  accounts.AddSocial("social-token-Yy1", "owner");
  // A pair of another account is already stored. It must not be used, and the owner's pair has to
  // take its place.
  StorePair("old", "old-secret");
  auto social = TrelkAuthCommunicator::AddAuthProvider<ScriptedSocialProvider>();
  social->token = "social-token-Yy1";
  // A social account found bound to another server account: forget this one
  // and log into the owner through the social provider.
  TrelkAuthCommunicator::ClearAuthDataAndSetCurrentProvider(social);
  // Raises a flag that the next successful authorisation uses up. It is set after the clearing and
  // before Authorize, so it applies to the login of the owner.
  TrelkAuthCommunicator::RebindAllProvidersAfterAuthorization();
  // The provider is told once that the stored data was dropped, so it can forget what it knew
  // about the old account.
  EXPECT_EQ(social->cleared, 1);
  EXPECT_FALSE(TrelkPrefs::HasKey(TrelkPrefs::AUTH_KEY));

  LogCapture log;
  auto [code, id] = AuthorizeDirectly();
  EXPECT_EQ(code, "ok");
  EXPECT_EQ(id, 77);
  // The social token is first traded for the owner's pair, and that pair then logs in. There is no
  // registration and no attempt with the "old" login.
  EXPECT_EQ(SentTypes(), (std::vector<std::string>{"auth.reset", "user.login"}));
  auto reset = Body(peer.Messages()[0]);
  EXPECT_EQ(Keys(*reset), (std::vector<std::string>{"ckey", "provider", "login", "auth"}));
  EXPECT_EQ(Text(reset, "provider"), "ts");
  EXPECT_EQ(Text(reset, "login"), "social-7");
  EXPECT_EQ(TrelkPrefs::GetString(TrelkPrefs::AUTH_UID), "owner");
  EXPECT_EQ(TrelkPrefs::GetString(TrelkPrefs::AUTH_KEY), "owner-Tt8-secret");
  EXPECT_EQ(social->binds, (std::vector<bool>{true})) << "the rebind flag forces every bind once";
  // The flag is down again, so a later authorisation would not force the binds a second time.
  EXPECT_FALSE(TrelkAuthCommunicator::RebindAllProviders());
  EXPECT_FALSE(auth->JustRegistered());
  ExpectNeverLogged(log, {"owner-Tt8-secret", "social-token-Yy1", kClientKey});
}

TEST_F(AuthTest, PasswordLeftInThePlainStoreMovesToProtectedStorage) {
  {
    // An older install wrote both halves into the plain settings file.
    SettingsStore old(PlainFile());
    // Both halves are written through the plain store itself. TrelkPrefs would send the password
    // to the protected store, and there would be nothing left to move.
    old.SetString(TrelkPrefs::AUTH_UID, "veteran");
    old.SetString(TrelkPrefs::AUTH_KEY, "veteran-Hh3-secret");
    ASSERT_TRUE(old.Save());
  }
  accounts.AddAccount("veteran", "veteran-Hh3-secret", 9);
  LogCapture log;
  StartProcess();
  StartAndLogIn();
  // A single login shows that the old pair was found complete. Had the password been missed, a
  // registration would come first.
  EXPECT_EQ(SentTypes(), (std::vector<std::string>{"user.login"}));
  EXPECT_EQ(Text(Body(peer.Messages()[0]), "auth"), "veteran-Hh3-secret");
  EXPECT_EQ(auth->UserID(), 9);
  EXPECT_EQ(ProtectedCredentialStore::Current().Get(TrelkPrefs::AUTH_KEY), "veteran-Hh3-secret");
  EXPECT_EQ(ReadAll(PlainFile()).find("veteran-Hh3-secret"), std::string::npos) << "the plain copy is gone from disk";
  // A separate store object opened on the same file shows what was saved, not what the running
  // store holds in memory.
  EXPECT_EQ(SettingsStore(PlainFile()).GetString(TrelkPrefs::AUTH_UID), "veteran");
  ExpectNeverLogged(log, {"veteran-Hh3-secret"});
}

TEST_F(AuthTest, PlainPasswordStaysWhereItIsWhenProtectedStorageCannotTakeIt) {
  StartProcess();
  // Puts the password into the plain store directly, to get the state in which a move is still
  // due.
  SettingsStore::Current().SetString(TrelkPrefs::AUTH_KEY, "stuck-secret");
  ASSERT_TRUE(SettingsStore::Current().Save());
  // Every write to the protected store now fails, so the move tried by the next read cannot
  // finish.
  ProtectedCredentialStore::Current().SetWriteFault([] { return true; });
  LogCapture log;
  // The read still returns the value. The plain copy may be removed only once the protected one
  // has been written, otherwise the account would be lost.
  EXPECT_EQ(TrelkPrefs::GetString(TrelkPrefs::AUTH_KEY), "stuck-secret");
  EXPECT_EQ(SettingsStore(PlainFile()).GetString(TrelkPrefs::AUTH_KEY), "stuck-secret") << "nothing is lost";
  // With writes working again, the next read makes the move by itself; no separate step has to be
  // called.
  ProtectedCredentialStore::Current().SetWriteFault(nullptr);
  EXPECT_EQ(TrelkPrefs::GetString(TrelkPrefs::AUTH_KEY), "stuck-secret");
  EXPECT_FALSE(SettingsStore(PlainFile()).HasKey(TrelkPrefs::AUTH_KEY)) << "moved on the next read";
  ExpectNeverLogged(log, {"stuck-secret"});
}

TEST_F(AuthTest, UserIdComesFromTheCacheThenTheStoreAndSurvivesClearing) {
  StartProcess();
  {
    // A new object has no cached id, so it shows what comes from the store alone. Nothing is
    // stored yet, which gives 0.
    TrelkAuthCommunicator fresh(nullptr);
    EXPECT_EQ(fresh.UserID(), 0);
    EXPECT_FALSE(Trelk::Analytics::PendingUserId().has_value()) << "no id is reported for nobody";
  }
  // The whole text has to be a number: "12x" counts as no id at all and is not read as 12.
  for (const char* stored : {"abc", "12x", ""}) {
    TrelkPrefs::SetString(TrelkPrefs::LOGIN_USER_ID, stored);
    TrelkAuthCommunicator fresh(nullptr);
    EXPECT_EQ(fresh.UserID(), 0) << '"' << stored << '"';
  }
  TrelkPrefs::SetString(TrelkPrefs::LOGIN_USER_ID, "314");
  {
    TrelkAuthCommunicator fresh(nullptr);
    EXPECT_EQ(fresh.UserID(), 314);
    // Reading the id from the store also passes it on to analytics, so a returning player is known
    // there before any login.
    EXPECT_EQ(Trelk::Analytics::PendingUserId(), "314");
  }
  TrelkAuthCommunicator user(nullptr);
  // Sets the cached id and writes it to the store as text, so from here on the two can be told
  // apart by clearing one of them.
  user.SetUserID(55);
  EXPECT_EQ(TrelkPrefs::GetString(TrelkPrefs::LOGIN_USER_ID), "55");
  TrelkAuthCommunicator::ClearAuthDataAndSetCurrentProvider(nullptr);
  EXPECT_FALSE(TrelkPrefs::HasKey(TrelkPrefs::LOGIN_USER_ID));
  EXPECT_EQ(user.UserID(), 55) << "the cached id stays until the next login";
  // The store is empty now and a new object has nothing cached, so the answer is 0 while the older
  // object still says 55.
  EXPECT_EQ(TrelkAuthCommunicator(nullptr).UserID(), 0);
}

// Adds nothing but an id and takes the rest from the base class. It stands for a provider that can
// be listed but cannot log anyone in.
class OtherProvider : public AuthProvider {
 public:
  std::string ProviderId() const override { return "ot"; }
};

TEST_F(AuthTest, ProviderListAndCurrentProviderRules) {
  StartProcess();
  EXPECT_EQ(TrelkAuthCommunicator::AuthProviders(), nullptr);
  EXPECT_EQ(TrelkAuthCommunicator::GetAuthProvider("ts"), nullptr);
  // With no list there is nothing to match the id against, so the object is refused even though
  // its class is a valid provider.
  EXPECT_FALSE(TrelkAuthCommunicator::SetCurrentProvider(std::make_shared<ScriptedSocialProvider>()))
      << "no list yet";

  auto social = TrelkAuthCommunicator::AddAuthProvider<ScriptedSocialProvider>();
  // Adding the same type again returns the first object, so its state and recorded calls are kept.
  EXPECT_EQ(TrelkAuthCommunicator::AddAuthProvider<ScriptedSocialProvider>(), social) << "listed once";
  auto other = TrelkAuthCommunicator::AddAuthProvider<OtherProvider>();
  EXPECT_EQ(TrelkAuthCommunicator::AuthProviders()->size(), 2u);
  EXPECT_EQ(TrelkAuthCommunicator::GetAuthProvider("ot"), other);
  EXPECT_EQ(TrelkAuthCommunicator::GetAuthProvider<OtherProvider>(), other);
  // The default provider is used without being listed, so a lookup in the list does not find it.
  EXPECT_EQ(TrelkAuthCommunicator::GetAuthProvider<DefaultAuthProvider>(), nullptr);

  // An unlisted object with a listed id stands for the listed one.
  EXPECT_TRUE(TrelkAuthCommunicator::SetCurrentProvider(std::make_shared<ScriptedSocialProvider>()));
  EXPECT_EQ(TrelkAuthCommunicator::CurrentProvider(), social);
  EXPECT_TRUE(TrelkAuthCommunicator::SetCurrentProvider(social)) << "already current";
  // An unknown id changes nothing.
  EXPECT_FALSE(TrelkAuthCommunicator::SetCurrentProvider(std::make_shared<DefaultAuthProvider>()));
  EXPECT_EQ(TrelkAuthCommunicator::CurrentProvider(), social);
  EXPECT_TRUE(TrelkAuthCommunicator::SetCurrentProvider(other));
  EXPECT_EQ(TrelkAuthCommunicator::CurrentProvider(), other);
  // This is the way to make the default provider current, because SetCurrentProvider accepts only
  // ids from the list.
  TrelkAuthCommunicator::SwitchToDefaultProvider();
  EXPECT_NE(dynamic_cast<DefaultAuthProvider*>(TrelkAuthCommunicator::CurrentProvider().get()), nullptr);
  // Null clears the current provider and still returns false, so the result alone does not tell
  // whether anything changed.
  EXPECT_FALSE(TrelkAuthCommunicator::SetCurrentProvider(nullptr));
  EXPECT_EQ(TrelkAuthCommunicator::CurrentProvider(), nullptr);

  // With nothing stored every listed provider is tried in order, then an
  // account is registered. The base provider always fails "notInitialized".
  auto [code, id] = AuthorizeDirectly();
  EXPECT_EQ(code, "ok");
  EXPECT_EQ(SentTypes(), (std::vector<std::string>{"auth.register", "user.login"}));
  // Switching the current provider back and forth above started no request; the single entry comes
  // from Authorize.
  EXPECT_EQ(social->resets.size(), 1u);
  EXPECT_EQ(registered.size(), 1u);
}

TEST_F(AuthTest, FailedRegistrationEndsTheAuthorisationWithItsCode) {
  // The server's answer and the code the game should see. They differ when the server says "ok"
  // but leaves out half of the pair.
  struct Case {
    const char* answer;
    std::vector<std::pair<const char*, const char*>> fields;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"registrationClosed", {}, "registrationClosed"},
      {"ok", {{"uid", "u"}}, "invalidData"},                // no password: nothing to log in with
      {"ok", {{"password", "p-Xx0-secret"}}, "invalidData"},  // no login
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer + std::string(" ") + std::to_string(c.fields.size()));
    StartProcess();
    // Takes over from the account server and answers registrations only. A login sent by mistake
    // would get no reply, and the message count below would show it.
    peer.SetResponder([&c](const TrelkObject& m, const auto& reply) {
      if (m.SafeGetValue<std::string>("t", "") != "auth.register") return;
      auto data = std::make_shared<TrelkObject>();
      for (auto [k, v] : c.fields) data->Set(k, v);
      reply(Reply("auth.register", c.answer, m.SafeGetValue<std::int32_t>("id", 0), data));
    });
    const std::size_t before = peer.Messages().size();
    auto [code, id] = AuthorizeDirectly();
    EXPECT_EQ(code, c.expected);
    EXPECT_EQ(id, 0);
    // The event carries the same final code as the callback. An "ok" without a full pair therefore
    // reaches both as "invalidData", with id 0.
    EXPECT_EQ(registered, (std::vector<std::pair<std::string, std::int32_t>>{{c.expected, 0}}));
    EXPECT_EQ(peer.Messages().size(), before + 1) << "one registration, nothing after it";
    EXPECT_FALSE(auth->JustRegistered());
    // A single half must not be stored either, or the next start would find a broken pair.
    EXPECT_FALSE(TrelkPrefs::HasStoredPair());
    StopProcess();
  }
}

}  // namespace

namespace {

TEST_F(AuthTest, LateAnswerToAnEarlierLoginDecidesNothing) {
  StartProcess();
  accounts.AddAccount("keeper", "keeper-Mv4-secret", 42);
  StorePair("keeper", "keeper-Mv4-secret");
  // Ahead of the real answer, the server delivers a refusal that belongs to
  // another (earlier) login.
  peer.SetResponder([this](const TrelkObject& m, const auto& reply) {
    // The false refusal uses the real request id plus 100, so with a request id of 3 it would
    // carry 103. Type and data look normal, and the id alone shows that it belongs elsewhere.
    const std::int32_t id = m.SafeGetValue<std::int32_t>("id", 0);
    if (m.SafeGetValue<std::string>("t", "") == "user.login") reply(Reply("user.login", "wrongState", id + 100));
    auto data = std::make_shared<TrelkObject>();
    data->Set("id", 42);
    reply(Reply("user.login", "ok", id, data));
  });
  auto [code, id] = AuthorizeDirectly();
  EXPECT_EQ(code, "ok");
  EXPECT_EQ(id, 42);
  // Had the stray refusal been counted, the result above would be "wrongState". The stored
  // password is checked as well, to show that it was left in place.
  EXPECT_EQ(TrelkPrefs::GetString(TrelkPrefs::AUTH_KEY), "keeper-Mv4-secret");
}

}  // namespace

namespace {

TEST_F(AuthTest, CommunicatorClosesTheLinkWhenTheStoredPairIsRefusedAndKeepsIt) {
  StartProcess();
  StorePair("keeper", "keeper-Mv4-secret");
  // Listed without a token, so it fails without sending anything, and the login below stays the
  // only message.
  TrelkAuthCommunicator::AddAuthProvider<ScriptedSocialProvider>();
  accounts.SetLoginCode("gameServersOffline");
  // Each entry is the will_restore flag of one report, so the vector shows both how often a
  // failure was reported and what was promised.
  std::vector<bool> failures;
  communicator->ConnectionFailed.Add([&](bool will_restore) { failures.push_back(will_restore); });
  // Unlike AuthorizeDirectly, this asks for the automatic login, so the communicator itself has to
  // deal with the refusal.
  communicator->StartCommunicator(true);
  ASSERT_TRUE(PumpUntil(*driver, [&] { return !failures.empty(); }));
  // Extra frames give a second report or a new attempt the time to appear before the counts are
  // checked.
  driver->Frames(5, 0.0);
  EXPECT_EQ(failures, (std::vector<bool>{false})) << "reported once; the game's policy decides what follows";
  EXPECT_FALSE(communicator->Connected());
  EXPECT_EQ(SentTypes(), (std::vector<std::string>{"user.login"}));
  EXPECT_TRUE(registered.empty());
  EXPECT_EQ(TrelkPrefs::GetString(TrelkPrefs::AUTH_UID), "keeper");
  EXPECT_EQ(TrelkPrefs::GetString(TrelkPrefs::AUTH_KEY), "keeper-Mv4-secret");
}

}  // namespace

namespace {

TEST_F(AuthTest, WrongTokenLogsInAgainAndOnlyTheNewAnswerCounts) {
  StartProcess();
  accounts.AddAccount("keeper", "keeper-Mv4-secret", 42);
  StorePair("keeper", "keeper-Mv4-secret");
  // Atomic because the responder may run on another thread than the test body that owns the
  // counter.
  std::atomic<int> logins{0};
  peer.SetResponder([&](const TrelkObject& m, const auto& reply) {
    if (m.SafeGetValue<std::string>("t", "") != "user.login") return;
    const std::int32_t id = m.SafeGetValue<std::int32_t>("id", 0);
    // The old value is compared, so only the first login is refused; the second and later ones
    // succeed.
    if (logins++ == 0) return reply(Reply("user.login", "wrongToken", id));
    auto data = std::make_shared<TrelkObject>();
    data->Set("id", 42);
    reply(Reply("user.login", "ok", id, data));
  });
  std::vector<bool> failures;
  communicator->ConnectionFailed.Add([&](bool will_restore) { failures.push_back(will_restore); });
  StartAndLogIn();
  driver->Frames(5, 0.0);
  // The same pair is sent twice: "wrongToken" leads to another login and not to deleting the pair
  // or registering.
  EXPECT_EQ(SentTypes(), (std::vector<std::string>{"user.login", "user.login"}));
  EXPECT_EQ(auth->UserID(), 42);
  EXPECT_TRUE(communicator->LoggedIn());
  EXPECT_TRUE(failures.empty()) << "the refused first login is not reported as a failure";
  EXPECT_EQ(TrelkPrefs::GetString(TrelkPrefs::AUTH_KEY), "keeper-Mv4-secret");
}

TEST_F(AuthTest, ALoginRefusedEveryTimeEndsInAFinalFailure) {
  StartProcess();
  accounts.AddAccount("keeper", "keeper-Mv4-secret", 42);
  StorePair("keeper", "keeper-Mv4-secret");
  // Each login gets the same refusal, so without a limit the client would go on asking for ever.
  peer.SetResponder([&](const TrelkObject& m, const auto& reply) {
    if (m.SafeGetValue<std::string>("t", "") != "user.login") return;
    reply(Reply("user.login", "wrongToken", m.SafeGetValue<std::int32_t>("id", 0)));
  });
  // Turns off the attempts to restore the link, so the repeats counted below come from the login
  // alone.
  communicator->RestoreConnectionAttempts = 0;
  std::vector<bool> failures;
  communicator->ConnectionFailed.Add([&](bool will_restore) { failures.push_back(will_restore); });
  communicator->StartCommunicator(true);
  ASSERT_TRUE(test_support::PumpUntil(*driver, [&] { return !failures.empty(); }));
  // Runs long enough for a further login or a second report to show up if the limit did not hold.
  driver->Frames(30, 0.0);
  // The first login plus three repeats makes four messages, and then the client gives up.
  EXPECT_EQ(SentTypes(), std::vector<std::string>(4, "user.login"));
  EXPECT_EQ(failures, std::vector<bool>{false});
  EXPECT_FALSE(communicator->Connected());
  // Even after the last refusal the pair stays, so the player can try the same account again
  // later.
  EXPECT_EQ(TrelkPrefs::GetString(TrelkPrefs::AUTH_KEY), "keeper-Mv4-secret");
}

}  // namespace
