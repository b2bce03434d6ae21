#include "account_handlers.h"

#include <algorithm>

#include "attribute_keys.h"
#include "credentials.h"
#include "request_fields.h"

namespace game_server {

namespace {

constexpr std::int32_t kProtocolVersion = 6;
constexpr std::int32_t kStarterCar = 11;

// Wrong passwords answered at once; past them each answer waits twice as long
// as the last, up to a cap below the client's 10-s wait for a login answer.
constexpr int kFreeLoginFailures = 4;
constexpr std::int64_t kMaxLoginDelaySeconds = 8;
// Windows kept for logins that name no account and for source addresses;
// beyond this the oldest go first.
constexpr std::size_t kMaxTrackedKeys = 4096;
// Longer logins are counted under their first bytes: no uid is this long.
constexpr std::size_t kMaxLoginKeyBytes = 64;

std::int64_t LoginDelaySeconds(int failures) {
  if (failures < kFreeLoginFailures) return 0;
  return std::min<std::int64_t>(kMaxLoginDelaySeconds, std::int64_t{1} << std::min(failures - kFreeLoginFailures, 8));
}

// The window of `key`, with the map kept to kMaxTrackedKeys: expired windows
// go first, then the oldest.
template <class Window>
Window& Tracked(std::map<std::string, Window, std::less<>>& windows, const std::string& key, std::int64_t now,
                std::int64_t length) {
  if (auto it = windows.find(key); it != windows.end()) return it->second;
  if (windows.size() >= kMaxTrackedKeys) {
    std::erase_if(windows, [&](const auto& kv) { return now >= kv.second.start + length; });
    if (windows.size() >= kMaxTrackedKeys)
      windows.erase(std::min_element(windows.begin(), windows.end(), [](const auto& a, const auto& b) {
        return a.second.start < b.second.start;
      }));
  }
  return windows[key];
}

}  // namespace

AccountHandlers::AccountHandlers(const ServerSettings& settings, AccountStore& store, const GameVariables& vars,
                                 Economy& economy)
    : settings_(settings), store_(store), vars_(vars), economy_(economy), connectionPrefix_(RandomHex(4)) {}

void AccountHandlers::Register(Dispatch& d) {
  d.Add("auth.register", this, &AccountHandlers::Register);
  d.Add("user.login", this, &AccountHandlers::Login);
  d.Add("auth.reset", this, &AccountHandlers::AuthReset);
  d.Add("auth.exists", this, &AccountHandlers::AuthExists);
  d.Add("auth.bind", this, &AccountHandlers::AuthBind);
}

std::int64_t AccountHandlers::NewAccount(std::int64_t now) {
  const std::int64_t account = store_.CreateAccount("u" + RandomHex(8), now);
  store_.SetName(account, "User" + std::to_string(account));
  for (const auto& key : AttributeKeys()) {
    TrelkValue v = key.kind == AttrKind::Text ? TrelkValue(std::string()) : TrelkValue(0);
    store_.SetAttribute(account, std::string(key.key), v);
  }
  store_.SetAttribute(account, "softMoney", 500);
  store_.SetAttribute(account, "hardMoney", 50);
  store_.SetAttribute(account, "level", 1);
  store_.SetAttribute(account, "energy", vars_.energyMax);
  store_.SetAttribute(account, "energyTS", now);
  store_.SetAttribute(account, "regTS", now);
  store_.SetAttribute(account, "avatarID", 1);
  store_.AddCar(account, kStarterCar, 1, economy_.PartItems(kStarterCar, 1));
  return account;
}

std::string AccountHandlers::Register(Request& r) {
  if (r.state.registrations >= settings_.maxRegistrationsPerConnection) return "tooManyRegistrations";
  // Reconnecting must not start the count again.
  if (!r.state.address.empty()) {
    FailureWindow& byAddress = Current(
        Tracked(registrationsByAddress_, r.state.address, r.now, settings_.registrationWindowSeconds), r.now);
    if (byAddress.count >= settings_.maxRegistrationsPerAddress) return "tooManyRegistrations";
    ++byAddress.count;
  }
  ++r.state.registrations;
  const std::int64_t account = NewAccount(r.now);
  const std::string password = RandomHex(16);
  CredentialRow credential{RandomBytes(16), {}};
  credential.hash = HashPassword(credential.salt, password);
  store_.AddCredential(account, credential, r.now);
  r.out.Set("uid", store_.FindById(account)->uid);
  r.out.Set("password", password);
  r.out.Set("id", static_cast<std::int32_t>(account));
  return "ok";
}

bool AccountHandlers::CredentialMatches(std::int64_t account, const std::string& password) {
  bool match = false;
  for (const auto& c : store_.Credentials(account))
    match = SameHash(HashPassword(c.salt, password), c.hash) || match;
  return match;
}

FailureWindow& AccountHandlers::Current(FailureWindow& w, std::int64_t now) const {
  if (now >= w.start + settings_.failedLoginWindowSeconds || now < w.start) w = {0, now};
  return w;
}

void AccountHandlers::HoldFor(Request& r, int failures) {
  r.fx.holdUntil = std::max(r.fx.holdUntil, r.now + LoginDelaySeconds(failures));
}

bool AccountHandlers::CheckPassword(Request& r, std::int64_t account, const std::string& password) {
  // Throttled, never locked: whoever knows the password still gets in, only
  // later while someone else is guessing.
  FailureWindow& byAccount = Current(failedLogins_[account], r.now);
  FailureWindow& byConnection = Current(r.state.failedLogins, r.now);
  HoldFor(r, std::max(byAccount.count, byConnection.count));
  if (CredentialMatches(account, password)) {
    failedLogins_.erase(account);
    return true;
  }
  ++byAccount.count;
  ++byConnection.count;
  return false;
}

std::string AccountHandlers::UnknownLoginFailed(Request& r, const std::string& login) {
  FailureWindow& byLogin = Current(
      Tracked(failedUnknownLogins_, login.substr(0, kMaxLoginKeyBytes), r.now, settings_.failedLoginWindowSeconds),
      r.now);
  FailureWindow& byConnection = Current(r.state.failedLogins, r.now);
  HoldFor(r, std::max(byLogin.count, byConnection.count));
  ++byLogin.count;
  ++byConnection.count;
  return "noSuchUser";
}

std::string AccountHandlers::Login(Request& r) {
  if (r.state.loginAttempts >= settings_.maxLoginAttemptsPerConnection) return "tooManyAttempts";
  ++r.state.loginAttempts;
  Fields f{r.in};
  const std::string* login = f.Text("login");
  const std::string* auth = f.Text("auth");
  const auto version = f.Int("version");
  if (f.bad) return kBadRequest;
  if (*version != kProtocolVersion) return "wrongVersion";
  auto account = store_.FindByUid(*login);
  if (!account) return UnknownLoginFailed(r, *login);
  // Not "wrongToken", "userNotFound" or "noSuchUser": those make the client
  // re-authorise at once or throw its account away.
  if (!CheckPassword(r, account->id, *auth)) return "wrongPassword";

  // The session changes only once the request has committed.
  r.fx.loggedIn = account->id;
  store_.SetLastLogin(account->id, r.now);
  r.out.Set("id", static_cast<std::int32_t>(account->id));
  r.out.Set("name", account->name);
  r.out.Set("connectionID", connectionPrefix_ + "-" + std::to_string(r.session));
  return "ok";
}

std::string AccountHandlers::AuthReset(Request& r) {
  Fields f{r.in};
  const std::string* provider = f.Text("provider");
  const std::string* login = f.Text("login");
  const std::string* token = f.Text("auth");
  if (f.bad) return kBadRequest;
  if (!VerifySocialToken(settings_.socialSecret, *login, *token)) return "invalidToken";
  auto account = store_.BoundAccount(*provider, *login);
  if (!account) return "noSuchAuth";
  // Only hashes are kept, so a reset issues a new credential; the other
  // devices' credentials stay valid.
  const std::string password = RandomHex(16);
  CredentialRow credential{RandomBytes(16), {}};
  credential.hash = HashPassword(credential.salt, password);
  store_.AddCredential(*account, credential, r.now);
  r.out.Set("uid", store_.FindById(*account)->uid);
  r.out.Set("password", password);
  return "ok";
}

std::string AccountHandlers::AuthExists(Request& r) {
  Fields f{r.in};
  const std::string* provider = f.Text("provider");
  const std::string* login = f.Text("login");
  const auto userID = f.Int("userID", false);
  if (f.bad) return kBadRequest;
  auto account = store_.BoundAccount(*provider, *login);
  if (!account) return "noSuchAuth";
  r.out.Set("isSame", userID.has_value() && *userID == *account);
  r.out.Set("name", store_.FindById(*account)->name);
  return "ok";
}

std::string AccountHandlers::AuthBind(Request& r) {
  Fields f{r.in};
  const std::string* provider = f.Text("provider");
  const std::string* login = f.Text("login");
  const std::string* token = f.Text("auth");
  const std::string* uid = f.Text("loginInt");
  const std::string* password = f.Text("authInt");
  if (f.bad) return kBadRequest;
  // The token first: without one, the answer says nothing about the
  // password; with one, a wrong password counts as a failed login.
  if (!VerifySocialToken(settings_.socialSecret, *login, *token)) return "invalidToken";
  auto account = store_.FindByUid(*uid);
  if (!account) return UnknownLoginFailed(r, *uid);
  if (!CheckPassword(r, account->id, *password)) return "wrongPassword";
  if (auto bound = store_.BoundAccount(*provider, *login)) return *bound == account->id ? "ok" : "alreadyBound";
  if (store_.HasBinding(account->id, *provider)) return "alreadyBound";
  store_.Bind(*provider, *login, account->id);
  return "ok";
}

}  // namespace game_server
