/*
 * Runs a real game server and checks accounts over its own protocol: registration limits, login
 * codes and delays, social binding, what the log shows and what the database keeps. Tests built on
 * GameServerTest send requests over one or more connections and compare the answer's code. Where a
 * result depends on time they advance `now`, the clock the server's delays and windows follow,
 * instead of sleeping. StoredAccountsTest starts its own servers on a folder on disk, so a test
 * can stop one, look into its files and start the next on the same state.
 */
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "game_server/credentials.h"
#include "server_fixture.h"

namespace game_server::testing {
namespace {

using AccountsTest = GameServerTest;

// The default name is derived from the id, so account 1000 would be "User1000". The second
// registration uses the same connection, which shows that id, uid and password are made per
// account and not per connection.
TEST_F(AccountsTest, RegistrationIssuesAPairThatLogsInWithTheStoredName) {
  auto c = Connect();
  Account a = Register(*c);
  EXPECT_GE(a.id, 1000);
  EXPECT_EQ(a.uid.size(), 17u);
  EXPECT_EQ(a.password.size(), 32u) << "128 random bits as hex";
  auto login = Login(*c, a);
  ASSERT_EQ(Code(login), "ok");
  auto d = Data(login);
  EXPECT_EQ(d->SafeGetValue<std::int32_t>("id", 0), a.id);
  EXPECT_EQ(d->SafeGetValue<std::string>("name", ""), "User" + std::to_string(a.id));
  EXPECT_FALSE(d->SafeGetValue<std::string>("connectionID", "").empty());

  Account b = Register(*c);
  EXPECT_NE(b.id, a.id);
  EXPECT_NE(b.uid, a.uid);
  EXPECT_NE(b.password, a.password);
}

// Each failing row differs from the right pair in one point, so its code can have one cause. The
// final row shows that the account still logs in after them. One unknown login and two bad
// passwords stay below the four failures after which LoginThrottleTest sees answers held; further
// failing rows could make the last login wait for a clock that nobody moves here.
TEST_F(AccountsTest, LoginCodesNeverSendTheClientIntoALoopOrAwayFromItsAccount) {
  auto c = Connect();
  Account a = Register(*c);
  struct Case {
    std::string what;
    Account account;
    std::int32_t version;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"unknown login", {"u-nobody", a.password, 0}, 6, "noSuchUser"},
      {"wrong password", {a.uid, "0123456789abcdef0123456789abcdef", 0}, 6, "wrongPassword"},
      {"empty password", {a.uid, "", 0}, 6, "wrongPassword"},
      {"other protocol version", a, 5, "wrongVersion"},
      {"the right pair", a, 6, "ok"},
  };
  for (const auto& k : cases) EXPECT_EQ(Code(Login(*c, k.account, k.version)), k.code) << k.what;
}

// Five registrations pass and the sixth is refused. That one goes through Request because Register
// returns an Account, not the answer's code. The second connection succeeds at once, so the count
// belongs to the connection.
TEST_F(AccountsTest, RegistrationsPerConnectionAreLimited) {
  auto c = Connect();
  for (int i = 0; i < 5; ++i) ASSERT_NE(Register(*c).id, 0);
  EXPECT_EQ(Code(c->Request("auth.register", TrelkObject{{"ckey", kClientKey}})), "tooManyRegistrations");
  auto other = Connect();
  EXPECT_NE(Register(*other).id, 0);
}

// Sets the address limit to 7, just above the five a single connection may make. The address count
// then runs out on a second connection that is still well below its own limit.
class AddressLimitTest : public GameServerTest {
 protected:
  // Static because the result is handed to the base constructor, before any member of this object
  // exists.
  static ServerSettings Limited() {
    ServerSettings s = TestSettings();
    s.maxRegistrationsPerAddress = 7;
    s.registrationWindowSeconds = 600;
    return s;
  }
  AddressLimitTest() : GameServerTest(Limited()) {}
};

// The first connection uses 5 of the 7 registrations and the second the other 2. The second has
// made only 2 of its own 5 and the third none, so both refusals can come only from the address
// count.
TEST_F(AddressLimitTest, ReconnectingDoesNotStartTheRegistrationCountAgain) {
  auto first = Connect();
  for (int i = 0; i < 5; ++i) ASSERT_NE(Register(*first).id, 0);
  auto second = Connect();
  for (int i = 0; i < 2; ++i) ASSERT_NE(Register(*second).id, 0) << i;
  EXPECT_EQ(Code(second->Request("auth.register", TrelkObject{{"ckey", kClientKey}})), "tooManyRegistrations");
  auto third = Connect();
  EXPECT_EQ(Code(third->Request("auth.register", TrelkObject{{"ckey", kClientKey}})), "tooManyRegistrations")
      << "a new connection from the same address";
  // Exactly registrationWindowSeconds, so a registration is accepted again as soon as the full
  // window has passed, on the connection that was just refused.
  now += 600;
  EXPECT_NE(Register(*third).id, 0) << "the window has ended";
}

// Uses plain ServerSettings, not TestSettings(), because the defaults themselves are under test.
// An address limit no higher than the connection limit would leave a second connection from the
// same address no registrations.
TEST(RegistrationDefaultsTest, TheAddressLimitIsGenerousForTestsAndLocalPlayers) {
  const ServerSettings s;
  EXPECT_GE(s.maxRegistrationsPerAddress, 100);
  EXPECT_GT(s.maxRegistrationsPerAddress, s.maxRegistrationsPerConnection);
}

// Wrong passwords slow the answers for their account, connection or
// unknown login down; the answer never changes, so the owner still gets in.
class LoginThrottleTest : public GameServerTest {
 protected:
  // Sends a login and checks that its answer waits for the clock: held
  // until the clock has moved `seconds`, then read.
  TrelkObjectPtr HeldLogin(ProtocolClient& c, const Account& a, int seconds) {
    // Send returns without waiting for the answer. The clock may move only after the server
    // reports the held connection; moved earlier, the login could arrive afterwards and be held
    // from the later time. The wait is for exactly one held connection, so callers must have no
    // other answer pending. A hold longer than `seconds` would leave ReadReply without its answer.
    const std::int32_t id = c.Send("user.login", LoginBody(a));
    EXPECT_TRUE(WaitFor([&] { return server.HeldConnections() == 1; })) << "the answer waits";
    now += seconds;
    return c.ReadReply(id);
  }
  // Keeps the real uid, so the failure counts against the existing account and not as an unknown
  // login. The password has the issued length of 32 characters.
  const Account Wrong(const Account& a) { return {a.uid, "ffffffffffffffffffffffffffffffff", 0}; }
};

// Each guess comes from a new connection, so no connection collects more than one failure and only
// the account's count reaches four. The owner's own connection has none, yet its answer is held
// because it names the same account.
TEST_F(LoginThrottleTest, GuessesOfOneAccountSlowItsAnswersButTheRightPasswordIsStillAccepted) {
  auto owner = Connect();
  Account a = Register(*owner);
  for (int i = 0; i < 4; ++i) {
    auto guesser = Connect();
    ASSERT_EQ(Code(Login(*guesser, Wrong(a))), "wrongPassword") << "a few are answered at once: " << i;
  }
  EXPECT_EQ(server.HeldConnections(), 0);
  // The fifth attempt on the account waits one second although its password is right. Its success
  // resets the count, which is why the next login can use plain Login without moving the clock.
  EXPECT_EQ(Code(HeldLogin(*owner, a, 1)), "ok") << "held, never refused";
  auto again = Connect();
  EXPECT_EQ(Code(Login(*again, a)), "ok") << "the right password cleared the account's count";
}

// Four failures are answered at once, then the hold doubles from 1 second up to 8. New connections
// keep the connection count out of the result, so the growth comes from the account alone.
TEST_F(LoginThrottleTest, TheWaitGrowsToItsCapAndEndsWithTheWindow) {
  auto c = Connect();
  Account a = Register(*c);
  for (int i = 0; i < 4; ++i) {
    auto guesser = Connect();
    ASSERT_EQ(Code(Login(*guesser, Wrong(a))), "wrongPassword");
  }
  // 1, 2 and 4 seconds, then 8 at most however many follow.
  for (int wait : {1, 2, 4, 8, 8, 8}) {
    auto guesser = Connect();
    EXPECT_EQ(Code(HeldLogin(*guesser, Wrong(a), wait)), "wrongPassword") << wait;
  }
  // The loop has moved the clock 1+2+4+8+8+8 = 31 seconds, and the count was still growing.
  // Another 300 seconds ends the window, so this wrong password is a first failure again and is
  // not held.
  now += 300;
  auto later = Connect();
  EXPECT_EQ(Code(Login(*later, Wrong(a))), "wrongPassword");
  EXPECT_EQ(server.HeldConnections(), 0) << "a new window starts at once";
}

// An unknown login has no account to count against, so the name sent is counted instead. The first
// half repeats one name from new connections; the second half repeats one connection with new
// names.
TEST_F(LoginThrottleTest, UnknownLoginsAreCountedPerLoginAndPerConnection) {
  auto owner = Connect();
  Account a = Register(*owner);
  const Account nobody{"u-nobody", "x", 0};
  for (int i = 0; i < 4; ++i) {
    auto guesser = Connect();
    ASSERT_EQ(Code(Login(*guesser, nobody)), "noSuchUser");
  }
  auto fresh = Connect();
  EXPECT_EQ(Code(HeldLogin(*fresh, nobody, 1)), "noSuchUser") << "the same unknown login from a new connection";

  auto one = Connect();
  // The index makes each name different, so no name fails twice and only the connection reaches
  // four failures. The login after the loop uses a valid pair with no failures of its own, so only
  // the connection's count can hold it.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(Code(Login(*one, {"u-other-" + std::to_string(i), "x", 0})), "noSuchUser");
  EXPECT_EQ(Code(HeldLogin(*one, a, 1)), "ok") << "one connection's failures hold its next answer";
}

// The token is checked before the password: a forged one gives invalidToken whether the password
// is right or wrong. That attempt also adds nothing to the account's failures. If it did, the
// fourth guess below would be the fifth failure and its answer would wait for the clock.
TEST_F(AccountsTest, BindingWithoutAValidTokenSaysNothingOfThePasswordAndGuessesCountAsFailedLogins) {
  auto c = Connect();
  Account a = Register(*c);
  // Returns the request id from Send and takes the connection as a parameter, so that guesses can
  // come from separate connections.
  auto bind = [&](ProtocolClient& on, const std::string& token, const std::string& password) {
    return on.Send("auth.bind", TrelkObject{{"ckey", kClientKey},
                                           {"provider", "fb"},
                                           {"login", "fb-42"},
                                           {"auth", token},
                                           {"loginInt", a.uid},
                                           {"authInt", password}});
  };
  // Made for the right social id but with another secret, so only the signature can be the reason
  // for the refusal.
  const std::string forged = SocialToken("not-the-secret", "fb-42");
  const std::string wrong = "ffffffffffffffffffffffffffffffff";
  EXPECT_EQ(Code(c->ReadReply(bind(*c, forged, a.password))), "invalidToken");
  EXPECT_EQ(Code(c->ReadReply(bind(*c, forged, wrong))), "invalidToken") << "the same answer for either password";

  // With a good token, wrong passwords are failed logins of the account.
  const std::string token = SocialToken(kSocialSecret, "fb-42");
  for (int i = 0; i < 4; ++i) {
    auto guesser = Connect();
    ASSERT_EQ(Code(guesser->ReadReply(bind(*guesser, token, wrong))), "wrongPassword") << i;
  }
  // Four failed binds hold the next user.login of the account, so both messages share one count.
  // The connection is new and has no failures. As in HeldLogin, the clock moves only after the
  // answer is seen to be held.
  auto owner = Connect();
  const std::int32_t id = owner->Send("user.login", LoginBody(a));
  ASSERT_TRUE(WaitFor([&] { return server.HeldConnections() == 1; })) << "the account's logins are slowed down";
  now += 1;
  EXPECT_EQ(Code(owner->ReadReply(id)), "ok");
}

// Follows one social id through binding, lookup and reset. The order matters: later steps rely on
// fb-77 being bound to `a`, and the refused binds before it must leave no binding behind.
TEST_F(AccountsTest, SocialBindingResetAndExistsVerifyTheToken) {
  auto c = Connect();
  Account a = RegisterAndLogIn(*c);
  const std::string token = SocialToken(kSocialSecret, "fb-77");
  auto bind = [&](const std::string& login, const std::string& tok, const Account& acc) {
    return Code(c->Request("auth.bind", TrelkObject{{"ckey", kClientKey},
                                                    {"provider", "fb"},
                                                    {"login", login},
                                                    {"auth", tok},
                                                    {"loginInt", acc.uid},
                                                    {"authInt", acc.password}}));
  };
  EXPECT_EQ(bind("fb-77", SocialToken("another-secret", "fb-77"), a), "invalidToken");
  // The secret is right but the token was made for fb-78, so a token is valid only for the id it
  // was made for.
  EXPECT_EQ(bind("fb-77", SocialToken(kSocialSecret, "fb-78"), a), "invalidToken") << "a token of another id";
  // With a valid token the password decides. This is the account's first failure, too few to hold
  // the binds that follow.
  EXPECT_EQ(bind("fb-77", token, {a.uid, "not-the-password", 0}), "wrongPassword");
  EXPECT_EQ(bind("fb-77", token, a), "ok");
  // Repeating the same binding is answered with ok, so a client that missed the first answer can
  // send it again.
  EXPECT_EQ(bind("fb-77", token, a), "ok") << "binding again to the same account";
  EXPECT_EQ(bind("fb-79", SocialToken(kSocialSecret, "fb-79"), a), "alreadyBound") << "one binding per provider";

  // The opposite conflict to fb-79 above: there one account asked for a second social id, here a
  // second account asks for an id already taken. Token and password are both right, so the
  // existing binding is the only reason for the refusal.
  auto other = Connect();
  Account b = Register(*other);
  auto bindB = Code(other->Request("auth.bind", TrelkObject{{"ckey", kClientKey},
                                                            {"provider", "fb"},
                                                            {"login", "fb-77"},
                                                            {"auth", token},
                                                            {"loginInt", b.uid},
                                                            {"authInt", b.password}}));
  EXPECT_EQ(bindB, "alreadyBound");

  // isSame compares the bound account with the userID in the request, not with the connection: it
  // is asked on the connection that registered `b` and is true for a.id. The name is that of the
  // bound account.
  auto exists = other->Request("auth.exists", TrelkObject{{"ckey", kClientKey}, {"provider", "fb"}, {"login", "fb-77"},
                                                          {"userID", a.id}});
  ASSERT_EQ(Code(exists), "ok");
  EXPECT_TRUE(Data(exists)->SafeGetValue<bool>("isSame", false));
  EXPECT_EQ(Data(exists)->SafeGetValue<std::string>("name", ""), "User" + std::to_string(a.id));

  // A new device trades the token for a new credential of the bound account;
  // the first device's pair keeps working.
  auto device = Connect();
  auto forged = device->Request("auth.reset", TrelkObject{{"ckey", kClientKey}, {"provider", "fb"}, {"login", "fb-77"},
                                                          {"auth", "fb-77.forged"}});
  EXPECT_EQ(Code(forged), "invalidToken");
  auto reset = device->Request("auth.reset", TrelkObject{{"ckey", kClientKey}, {"provider", "fb"}, {"login", "fb-77"},
                                                         {"auth", token}});
  ASSERT_EQ(Code(reset), "ok");
  // The id is left at 0 because this answer is read for uid and password only. The login that
  // follows shows which account the new pair opens.
  Account again{Data(reset)->SafeGetValue<std::string>("uid", ""), Data(reset)->SafeGetValue<std::string>("password", ""), 0};
  EXPECT_EQ(again.uid, a.uid);
  EXPECT_NE(again.password, a.password);
  EXPECT_EQ(Data(Login(*device, again))->SafeGetValue<std::int32_t>("id", 0), a.id);
  // The first pair still works after the reset, so auth.reset adds a credential and replaces none.
  auto third = Connect();
  EXPECT_EQ(Code(Login(*third, a)), "ok");
  // The token is valid for fb-80, but no account is bound to that id, so the answer is noSuchAuth
  // and not invalidToken.
  auto unbound = third->Request("auth.reset", TrelkObject{{"ckey", kClientKey}, {"provider", "fb"}, {"login", "fb-80"},
                                                           {"auth", SocialToken(kSocialSecret, "fb-80")}});
  EXPECT_EQ(Code(unbound), "noSuchAuth");
}

// Follows one token the whole way: issued over HTTP on the same port as the game protocol, checked
// with the configured secret, accepted by the profile request and finally by auth.bind. The parts
// work together only while they share kSocialSecret and the same token format.
TEST_F(AccountsTest, SocialStandInIssuesTokensTheAccountMessagesAccept) {
  namespace http = boost::beast::http;
  Got login = Fetch(server.Port(), "/social/login?permissions=public_profile");
  ASSERT_EQ(login.status, 200);
  auto answer = TrelkObject::FromJSONString(login.body);
  const std::string socialId = answer->SafeGetValue<std::string>("user_id", "");
  const std::string token = answer->SafeGetValue<std::string>("access_token", "");
  EXPECT_EQ(socialId, "social-player-1");
  EXPECT_TRUE(VerifySocialToken(kSocialSecret, socialId, token));

  Got me = Fetch(server.Port(), "/social/graph/me?fields=id,first_name", http::verb::get, "Bearer " + token);
  EXPECT_EQ(me.status, 200);
  EXPECT_EQ(TrelkObject::FromJSONString(me.body)->SafeGetValue<std::string>("id", ""), socialId);
  // A forged token and a missing one both give 401, while an unknown path under /social gives 404.
  EXPECT_EQ(Fetch(server.Port(), "/social/graph/me", http::verb::get, "Bearer forged").status, 401);
  EXPECT_EQ(Fetch(server.Port(), "/social/graph/me").status, 401);
  EXPECT_EQ(Fetch(server.Port(), "/social/other").status, 404);

  auto c = Connect();
  Account a = RegisterAndLogIn(*c);
  auto bind = c->Request("auth.bind", TrelkObject{{"ckey", kClientKey}, {"provider", "fb"}, {"login", socialId},
                                                  {"auth", token}, {"loginInt", a.uid}, {"authInt", a.password}});
  EXPECT_EQ(Code(bind), "ok");
}

class NoSocialSecretTest : public GameServerTest {
 protected:
  static ServerSettings WithoutSecret() {
    ServerSettings s = TestSettings();
    s.socialSecret.clear();
    return s;
  }
  NoSocialSecretTest() : GameServerTest(WithoutSecret()) {}
};

// Clearing the secret switches the whole social side off. The login page is not served, and
// auth.bind answers invalidToken even though the account's uid and password are right.
TEST_F(NoSocialSecretTest, WithoutASecretThereIsNoStandInAndNoTokenPasses) {
  EXPECT_EQ(Fetch(server.Port(), "/social/login").status, 404);
  auto c = Connect();
  Account a = RegisterAndLogIn(*c);
  // Signed with an empty key, as a forger would.
  auto bind = c->Request("auth.bind", TrelkObject{{"ckey", kClientKey}, {"provider", "fb"}, {"login", "s-1"},
                                                  {"auth", SocialToken("", "s-1")}, {"loginInt", a.uid},
                                                  {"authInt", a.password}});
  EXPECT_EQ(Code(bind), "invalidToken");
}

// One bind request carries the password, the client key and the token together, after a
// registration and a login, so the scan covers all three kinds of message.
TEST_F(AccountsTest, SecretsNeverReachTheLog) {
  auto c = Connect();
  Account a = RegisterAndLogIn(*c);
  const std::string token = SocialToken(kSocialSecret, "fb-5");
  c->Request("auth.bind", TrelkObject{{"ckey", kClientKey}, {"provider", "fb"}, {"login", "fb-5"}, {"auth", token},
                                      {"loginInt", a.uid}, {"authInt", a.password}});
  for (const auto& line : log.Lines()) {
    EXPECT_EQ(line.find(a.password), std::string::npos) << line;
    EXPECT_EQ(line.find(kClientKey), std::string::npos) << line;
    EXPECT_EQ(line.find(token), std::string::npos) << line;
  }
  // The search above would also pass on an empty log; these two lines show that requests are
  // logged and that the token's field is kept with its value masked. id=2 depends on how many
  // requests RegisterAndLogIn sends before its login, so an extra one there breaks this check.
  EXPECT_TRUE(log.Contains("user.login id=2 code=ok")) << "one line per request with type, id and code";
  EXPECT_TRUE(log.Contains("\"auth\":\"***\""));
}

// Not based on GameServerTest, because these tests need to decide when a server starts and stops
// and to open its database in between.
class StoredAccountsTest : public ::testing::Test {
 protected:
  // The process id and test name keep parallel test runs out of each other's folders. Removing the
  // folder first clears what an aborted run with the same process id may have left.
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() / ("game-server-test-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    settings = TestSettings();
    settings.dbPath = (folder / "state.db").string();
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::filesystem::path folder;
  ServerSettings settings;
};

// Works in three stages on one database file: a server fills it and stops, the test reads tables
// and raw files directly, and a second server starts on it. The inner blocks close each owner of
// the file before the next stage.
TEST_F(StoredAccountsTest, PasswordsAreKeptOnlyAsSaltedHashesAndSurviveARestart) {
  std::vector<Account> accounts;
  {
    GameServer server(settings);
    server.Start();
    ProtocolClient c(server.Port());
    accounts = {Register(c), Register(c)};
    ProtocolClient d(server.Port());
    Account a = RegisterAndLogIn(d);
    // Gives the third account a value that the restarted server must return. This account is
    // accounts[2] below.
    d.Request("attr.set", TrelkObject{{"key", "bestExp"}, {"val", 321}});
    accounts.push_back(a);
    server.Stop();
  }
  {
    Database db(settings.dbPath);
    Statement& mode = db.Prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode.Step());
    EXPECT_EQ(mode.Text(0), "wal");
    // The statement has been stepped but not run to its end; resetting it ends its read before the
    // next queries.
    mode.Reset();
    std::vector<std::vector<std::uint8_t>> salts;
    for (const auto& a : accounts) {
      Statement& s = db.Prepare(
                           "SELECT c.salt, c.hash FROM credentials c JOIN accounts a ON a.id = c.account_id "
                           "WHERE a.uid = ?1")
                         .Bind(1, a.uid);
      ASSERT_TRUE(s.Step());
      auto salt = s.Blob(0);
      EXPECT_EQ(salt.size(), 16u);
      // Hashing the issued password with the stored salt must give the stored hash, which shows
      // how the two columns belong together.
      EXPECT_EQ(s.Blob(1), HashPassword(salt, a.password));
      salts.push_back(salt);
    }
    EXPECT_NE(salts[0], salts[1]) << "a salt per credential";
  }
  // Searches the raw bytes of every file in the folder, not just the table columns, so a password
  // left in a log or an unused page would be found too.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    // The empty braces are the default-constructed iterator, which marks the end of the stream.
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    for (const auto& a : accounts) EXPECT_EQ(bytes.find(a.password), std::string::npos) << entry.path();
  }

  GameServer again(settings);
  again.Start();
  ProtocolClient c(again.Port());
  EXPECT_EQ(Code(Login(c, accounts[2])), "ok") << "the database outlives the process";
  auto best = c.Request("attr.get", TrelkObject{{"key", "bestExp"}});
  EXPECT_EQ(Data(best)->SafeGetValue<std::int32_t>("val", 0), 321);
}

// Constructing a server is enough to create the schema; it is never started. The recorded version
// is then raised by one, as a newer program would leave it, and the next construction must fail.
TEST_F(StoredAccountsTest, SchemaVersionIsRecordedAndANewerDatabaseIsRefused) {
  {
    GameServer server(settings);
  }
  {
    Database db(settings.dbPath);
    AccountStore store(db);
    EXPECT_EQ(store.SchemaVersion(), AccountStore::kSchemaVersion);
    db.Prepare("UPDATE meta SET value = ?1 WHERE key = 'schema_version'").Bind(1, AccountStore::kSchemaVersion + 1).Run();
  }
  // The braces matter: with parentheses this statement would declare a new variable named settings
  // and never use the database path.
  EXPECT_THROW(GameServer{settings}, DbError);
}

// Each case breaks a fresh copy of the good tables in one way and expects construction to fail.
// For example, copying Cars over Experience leaves a readable file with the wrong content, and the
// single message must name both the ids and the missing level chest.
TEST_F(StoredAccountsTest, InconsistentTablesAreRefusedWithEveryFaultListed) {
  struct Case {
    std::string what;
    // A table whose file replaces another's, or "" for none.
    std::string from, to;
    bool dropVersion;
    // Goes into the server settings, not the tables. The value 4 fits the packed chests; 1 makes
    // their imageIDs fall outside the range.
    int chestModels;
    // Parts of the exception text. All of them must appear, so a check that stops at the first
    // problem fails the cases with two entries.
    std::vector<std::string> faults;
  };
  const std::vector<Case> cases = {
      {"no version file", "", "", true, 4, {"version.txt"}},
      {"Experience without its ids and chests", "Cars", "Experience", false, 4,
       {"Experience ids", "missing level chest"}},
      {"fewer chest models than the chests use", "", "", false, 1, {"imageID outside the 1 chest models"}},
      {"material string ids without numbers", "Chests", "Materials", false, 4, {"Materials row 1 has a stringID"}},
      {"descriptions without tracks", "Tracks", "TracksDesc", false, 4, {"TracksDesc row 1 has no \"tracks\""}},
      {"cars without grades", "Chests", "Cars", false, 4, {"no CarsGrades row", "no row 11"}},
  };
  for (const auto& k : cases) {
    const auto tables = folder / "tables";
    // Removes the previous case's edits. Without this the copy would also fail on files that
    // already exist.
    std::filesystem::remove_all(tables);
    std::filesystem::copy(BuildTablesFolder(), tables);
    if (!k.from.empty())
      std::filesystem::copy_file(tables / (k.from + ".json.gz"), tables / (k.to + ".json.gz"),
                                 std::filesystem::copy_options::overwrite_existing);
    if (k.dropVersion) std::filesystem::remove(tables / "version.txt");
    ServerSettings s = settings;
    s.tablesDir = tables;
    s.chestModels = k.chestModels;
    // The message has to be read, so the exception is caught by hand. ADD_FAILURE does not throw,
    // so a server that starts by mistake is reported and the remaining cases still run.
    try {
      GameServer server(s);
      ADD_FAILURE() << k.what << ": started on an inconsistent set";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      for (const auto& fault : k.faults) EXPECT_NE(message.find(fault), std::string::npos) << k.what << "\n" << message;
    }
  }
  // The control case: the unedited tables are accepted with the same database path, so the
  // failures above came from the edits.
  settings.tablesDir = BuildTablesFolder();
  EXPECT_NO_THROW(GameServer{settings}) << "the packed set itself is consistent";
}

}  // namespace
}  // namespace game_server::testing
